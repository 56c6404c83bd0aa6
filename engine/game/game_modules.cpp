// The title's modules page and web-address page. Neither opens anything: each
// request goes out as a ModuleEvent and its outcome comes back through
// moduleResult.

#include <unicode/uchar.h>

#include <algorithm>
#include <string_view>

#include "data/text.h"
#include "engine/core/text_pages.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The longest web address the page takes, in characters.
constexpr std::int64_t kUrlLimit = 1024;

// The pieces of a long address the page shows, the last ones.
constexpr std::size_t kUrlPieces = 8;

// Lines of a note at the foot of the modules page.
constexpr std::size_t kNoteLines = 4;

// The two labels of the page's two-sided line, and the line when the page is
// too narrow to hold them apart.
constexpr std::string_view kZipLabel = "F) Open ZIP";
constexpr std::string_view kUrlLabel = "U) Open URL";
constexpr std::string_view kZipAndUrl = "F) Open ZIP  U) Open URL";

// The up and down arrows of the font, then the keys.
constexpr std::string_view kChooseKeys = "\u00B0\u00B1) Choose  Enter) Open  Esc) Back";

constexpr std::string_view kClearQuestion =
    "Clear the recent modules list? Only the built-in modules stay. (Y/N)";

// The empty list is static so that a missing menu still yields a reference that outlives the call.
// With a menu, the reference points into it and holds only while that menu lives.
const std::vector<ModuleChoice>& choicesOf(const std::shared_ptr<ModuleMenu>& menu) {
    static const std::vector<ModuleChoice> none;
    return menu ? menu->choices : none;
}

// A negative width counts as 0; cast as it is, -1 would become a huge length and nothing would be
// cut.
std::string cut(std::string_view text, int cols) {
    return utf16Slice(text, 0, static_cast<std::size_t>(std::max(cols, 0)));
}

// Every white-space character, ASCII or not, is left out.
std::string withoutWhiteSpace(std::string_view text) {
    // Testing one UTF-16 unit at a time is enough, because no white-space character of Unicode
    // lies beyond U+FFFF and half of a surrogate pair is never taken for one.
    std::u16string units = toUtf16(text);
    std::erase_if(units, [](char16_t unit) { return u_isUWhiteSpace(unit); });
    return fromUtf16(units);
}

}  // namespace

// ----------------------------------------------------------------------
// The modules page

void Game::_modulesInput(const GameInput& input) {
    // While a request is out, all input is dropped, Esc included, until _moduleResult lowers the
    // flag. This keeps a second request from overwriting moduleRequest before the first is
    // answered.
    if (modulesBusy) return;
    const std::optional<std::string> key = _key(input);
    const std::vector<ModuleChoice>& choices = choicesOf(moduleMenu);
    const int n = static_cast<int>(choices.size());

    // Whatever comes next answers the question: Y clears, anything else means no. Esc is used up
    // here too, so it withdraws the question without leaving the page. The note goes first because
    // _requestModule writes its own.
    if (confirmClear) {
        confirmClear = false;
        modulesNote.reset();
        // The list is replaced only once the store has forgotten it too: the
        // outcome of the request says which.
        if (key == "Y") _requestModule(ClearRecentModules{});
        return;
    }
    // Stands before the menu check so that the page can be left even when there is no menu.
    if (std::holds_alternative<CancelInput>(input)) {
        menuPage = MenuPage::title;
        modulesNote.reset();
        return;
    }
    // Everything below reads moduleMenu directly, so this check must stay ahead of it.
    if (!moduleMenu) return;
    if (const auto* direction = std::get_if<DirectionInput>(&input)) {
        // With no choices the upper bound would be -1, below the lower bound 0, which std::clamp
        // does not allow.
        if (n == 0) return;
        if (direction->direction == Direction::north)
            moduleCursor = std::clamp(moduleCursor - 1, 0, n - 1);
        else if (direction->direction == Direction::south)
            moduleCursor = std::clamp(moduleCursor + 1, 0, n - 1);
        return;
    }
    if (const auto* scroll = std::get_if<ScrollInput>(&input)) {
        if (n == 0) return;
        // A scroll moves by as many rows as _moduleLines last showed. With the cursor at 3, 10
        // rows and 12 choices, scrolling down gives 13, which is clamped to 11. The sum is taken
        // in 64 bits so that it cannot overflow.
        const std::int64_t moved =
            std::int64_t{moduleCursor} + (scroll->up ? -std::int64_t{moduleRows} : moduleRows);
        moduleCursor = static_cast<int>(std::clamp<std::int64_t>(moved, 0, n - 1));
        return;
    }
    if (std::holds_alternative<ConfirmInput>(input)) {
        // The cursor is brought into range when keys move it or the page is laid out, not when the
        // menu is replaced, so it is checked again here. An empty list fails the check as well.
        if (moduleCursor >= 0 && moduleCursor < n)
            _requestModule(OpenChoice{choices[static_cast<std::size_t>(moduleCursor)]});
        return;
    }
    if (const auto* select = std::get_if<SelectInput>(&input)) {
        if (select->index < 0 || select->index >= n) return;
        // A first tap on a row selects it, a second opens it.
        if (select->index != moduleCursor) {
            moduleCursor = select->index;
        } else {
            _requestModule(OpenChoice{choices[static_cast<std::size_t>(select->index)]});
        }
        return;
    }
    if (!key) return;
    // D and X depend on the same menu conditions under which _moduleLines prints their lines, so a
    // key that is not offered does nothing. Change both places together.
    if (*key == "F") {
        _requestModule(PickModuleFile{});
    } else if (*key == "D" && moduleMenu->allowFolder) {
        _requestModule(PickModuleFolder{});
    } else if (*key == "U") {
        menuPage = MenuPage::url;
        modulesNote.reset();
    } else if (*key == "X" && moduleMenu->hasRecent()) {
        // Only asks: the question stands as the note, and the confirmClear branch at the top takes
        // the next input as the answer.
        confirmClear = true;
        modulesNote = std::string(kClearQuestion);
    }
}

// Raises the busy flag, picks the waiting note by the kind of request and queues the event. The
// request is also kept in moduleRequest, since the outcome arrives as a bare message and
// _moduleResult must know what it answers.
void Game::_requestModule(const ModuleRequest& request) {
    modulesBusy = true;
    if (std::holds_alternative<OpenChoice>(request) ||
        std::holds_alternative<OpenModuleUrl>(request)) {
        modulesNote = "Loading...";
    } else if (std::holds_alternative<ClearRecentModules>(request)) {
        modulesNote = "Clearing...";
    } else {
        modulesNote = "Choose in the window...";
    }
    moduleRequest = request;
    events.push_back(ModuleEvent{request});
}

// No message means success. Only a clear has work left to do on success; for other requests the
// waiting note simply disappears.
void Game::_moduleResult(const std::optional<std::string>& message) {
    // Must be worked out before moduleRequest is reset on the next line.
    const bool cleared = !message && moduleRequest &&
                         std::holds_alternative<ClearRecentModules>(*moduleRequest);
    moduleRequest.reset();
    modulesBusy = false;
    if (cleared && moduleMenu) {
        // A new menu object replaces the old one, so any other holder of the old pointer keeps an
        // unchanged list. The cursor may now lie past the end; _moduleLines pulls it back.
        moduleMenu = std::make_shared<ModuleMenu>(moduleMenu->bundledOnly());
        modulesNote = "Recent modules cleared.";
        return;
    }
    modulesNote = message;
    // A message brings the modules page forward from whichever page is showing, because that is
    // where the note is printed.
    if (message && moduleMenu) menuPage = MenuPage::modules;
}

// Builds the foot first, since its height decides how many rows are left for the list. Laying out
// also updates the cursor, moduleRows, moduleScroll and moduleListRow, which the input side
// depends on.
std::vector<std::string> Game::_moduleLines(int cols, int rows) {
    const std::vector<ModuleChoice>& choices = choicesOf(moduleMenu);
    const int n = static_cast<int>(choices.size());
    if (n > 0) moduleCursor = std::clamp(moduleCursor, 0, n - 1);

    std::vector<std::string> foot;
    if (n > 0) {
        foot.emplace_back();
        for (std::string& line : _moduleDetails(choices[static_cast<std::size_t>(moduleCursor)], cols))
            foot.push_back(std::move(line));
    }
    foot.emplace_back();
    // Each label is 11 characters, so 22 is the pair and gap the space between them: 18 at 40
    // columns. Below a gap of 2 the fixed line is used.
    const std::int64_t gap = std::int64_t{cols} - 22;
    if (gap >= 2) {
        foot.push_back(std::string(kZipLabel) + std::string(static_cast<std::size_t>(gap), ' ') +
                       std::string(kUrlLabel));
    } else {
        foot.emplace_back(kZipAndUrl);
    }
    if (moduleMenu && moduleMenu->allowFolder) foot.emplace_back("D) Open a module folder");
    if (moduleMenu && moduleMenu->hasRecent()) foot.emplace_back("X) Clear recent modules");
    foot.emplace_back(n > 0 ? kChooseKeys : std::string_view("Esc) Back"));
    if (modulesNote) {
        foot.emplace_back();
        std::vector<std::string> note = MessageLog::wrap(*modulesNote, cols);
        if (note.size() > kNoteLines) note.resize(kNoteLines);
        for (std::string& line : note)
            foot.push_back(std::move(line));
    }

    // Two rows go to the title and the blank under it. With 24 rows and a foot of 6, avail is 16:
    // 16 choices fit whole, while 20 leave 14 rows, the other two going to the markers.
    const std::int64_t avail = std::int64_t{rows} - 2 - static_cast<std::int64_t>(foot.size());
    std::int64_t visible = n > avail ? avail - 2 : avail;
    // At least one row is shown however low the page is, and std::max keeps the upper bound from
    // falling below 1 for an empty list.
    visible = std::clamp<std::int64_t>(visible, 1, std::max(n, 1));
    moduleRows = static_cast<int>(visible);

    // The window moves only as far as the cursor forces it. With 14 visible rows and scroll 0, a
    // cursor at 14 gives scroll 1. The clamp then closes any gap left at the end when the list
    // shrank or the page grew.
    std::int64_t scroll = moduleScroll;
    if (moduleCursor < scroll) scroll = moduleCursor;
    if (moduleCursor >= scroll + visible) scroll = moduleCursor - visible + 1;
    scroll = std::clamp<std::int64_t>(scroll, 0, std::max<std::int64_t>(n - visible, 0));
    moduleScroll = static_cast<int>(scroll);
    const std::int64_t end = std::min<std::int64_t>(scroll + visible, n);

    std::vector<std::string> lines = {"Game modules", ""};
    const bool markers = visible < n;
    // Both markers are added whenever the list is cut, even with nothing hidden on one side, so
    // the rows do not shift while scrolling.
    if (markers) lines.push_back(moreAbove(scroll));
    // The index of the line holding the first visible choice: 2, or 3 under a marker.
    moduleListRow = static_cast<int>(lines.size());
    for (std::int64_t i = scroll; i < end; ++i) {
        const ModuleChoice& choice = choices[static_cast<std::size_t>(i)];
        std::string row = (i == moduleCursor ? ">" : " ") + choice.title;
        if (moduleMenu && choice.sameAs(moduleMenu->current)) row += " *";
        lines.push_back(cut(row, cols));
    }
    if (markers) lines.push_back(moreBelow(n - end));
    for (std::string& line : foot)
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> Game::_moduleDetails(const ModuleChoice& entry, int cols) {
    if (entry.kind != ModuleSourceKind::bundled) {
        const char* from = entry.kind == ModuleSourceKind::folder ? " Opened from a folder:"
                           : entry.kind == ModuleSourceKind::url  ? " Opened from the web:"
                                                                  : " Opened from a file:";
        // The end of the location is kept, as that is where a file or folder name stands. One
        // column goes to the leading space.
        return {from, " " + _tail(entry.location, cols - 1)};
    }
    std::vector<std::string> lines;
    if (entry.byline && !entry.byline->empty()) lines.push_back(cut(" " + *entry.byline, cols));
    if (entry.author && !entry.author->empty()) lines.push_back(cut(" By " + *entry.author, cols));
    if (lines.empty()) lines.emplace_back(" Built-in module");
    // There are one or two lines by now, so this only pads. Every entry then gives exactly two
    // lines, and the foot keeps its height as the cursor moves.
    lines.resize(2);
    return lines;
}

std::string Game::_tail(std::string_view text, int width) {
    const std::size_t length = utf16Length(text);
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    // Lengths are in UTF-16 units. For "abcdefghij", width 6 gives "...hij", width 3 gives "hij"
    // and width 0 gives nothing.
    if (length <= w) return std::string(text);
    // Too narrow for the dots and a character: the end alone.
    if (w < 4) return utf16Slice(text, length - w);
    return "..." + utf16Slice(text, length - (w - 3));
}

// ----------------------------------------------------------------------
// The web-address page

void Game::_urlInput(const GameInput& input) {
    if (std::holds_alternative<CancelInput>(input)) {
        menuPage = MenuPage::modules;
    } else if (std::holds_alternative<ConfirmInput>(input)) {
        // The typed address stays, to be mended when it does not open.
        const std::string_view address = trimAsciiBlanks(urlText);
        if (address.empty()) return;
        // The page changes before the request because the "Loading..." note is drawn by the
        // modules page, not by this one.
        menuPage = MenuPage::modules;
        _requestModule(OpenModuleUrl{std::string(address)});
    } else if (std::holds_alternative<BackspaceInput>(input)) {
        std::u16string units = toUtf16(urlText);
        if (units.empty()) return;
        // A character beyond U+FFFF takes two units and must go as a whole. For U+1F600 the units
        // are D83D and DE00, which mask to D800 and DC00, so both are removed; dropping one would
        // leave half a character.
        const bool pair = units.size() >= 2 && (units.back() & 0xFC00) == 0xDC00 &&
                          (units[units.size() - 2] & 0xFC00) == 0xD800;
        units.resize(units.size() - (pair ? 2 : 1));
        urlText = fromUtf16(units);
    } else if (const auto* typed = std::get_if<CharInput>(&input)) {
        _typeUrl(typed->text);
    } else if (const auto* pasted = std::get_if<TextInput>(&input)) {
        // Pasted text loses its white space, so an address broken over several lines is joined
        // again. Typed characters go in as they are, and blanks at the ends are trimmed on Enter.
        _typeUrl(withoutWhiteSpace(pasted->text));
    }
}

void Game::_typeUrl(std::string_view text) {
    // Text that does not fit is shortened, not refused: with 1020 units already there, a paste of
    // 10 adds its first 4.
    const std::int64_t room = kUrlLimit - static_cast<std::int64_t>(utf16Length(urlText));
    if (room <= 0) return;
    urlText += utf16Slice(text, 0, static_cast<std::size_t>(room));
}

std::vector<std::string> Game::_urlLines(int cols) const {
    std::vector<std::string> lines = {"Open a web address", ""};
    for (std::string& line :
         MessageLog::wrap("Type or paste the address (URL) of a module package (.zip):", cols))
        lines.push_back(std::move(line));
    lines.emplace_back();
    // The underscore marks where typing goes on. It also keeps the text from being empty, so there
    // is at least one piece to show.
    const std::u16string shown = toUtf16(urlText + "_");
    const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
    // Rounds up: 100 characters and the underscore at 40 columns make (101 + 39) / 40 = 3 pieces.
    // The loop starts late enough to skip all but the last kUrlPieces, keeping the end being typed
    // in view.
    const std::size_t pieces = (shown.size() + width - 1) / width;
    for (std::size_t piece = pieces > kUrlPieces ? pieces - kUrlPieces : 0; piece < pieces; ++piece)
        lines.push_back(fromUtf16(std::u16string_view(shown).substr(piece * width, width)));
    lines.emplace_back();
    lines.emplace_back("Enter) Open");
    lines.emplace_back("Esc) Back");
    return lines;
}

}  // namespace quillmoor
