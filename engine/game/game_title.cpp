// The title menu, its pages and the endings.

#include <algorithm>
#include <array>
#include <limits>

#include "data/engine_version.h"
#include "data/int_math.h"
#include "data/text.h"
#include "engine/core/text_pages.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The options page pads every label to this many characters, so that the
// values stand in one column.
constexpr std::size_t kOptionLabelWidth = 16;

// The slots the load page lists.
constexpr int kLoadSlots = 8;

// The auto-pass seconds the A key steps through; past the last it is off.
constexpr std::array<std::int64_t, 7> kAutoPassSteps = {0, 2, 3, 4, 6, 8, 10};

std::string onOff(bool on) {
    return on ? "On" : "Off";
}

// A label of 16 characters or more gets no padding. "Sound" has 5 and gets 11 blanks, so after "S)
// " and 16 columns of label its value starts in column 19, counted from 0.
std::string optionLine(const char* key, const char* label, const std::string& value) {
    std::string line = std::string(key) + ") " + label;
    if (const std::size_t length = utf16Length(label); length < kOptionLabelWidth)
        line.append(kOptionLabelWidth - length, ' ');
    return line + value;
}

}  // namespace

// ----------------------------------------------------------------------
// The title page

std::vector<MenuCell> TitleView::menuCells(int width) const {
    const std::size_t n = menu.size();
    // Rounded up, so the left column takes the odd entry: 7 entries split into 4 and 3. With 0 or
    // 1 entries the right column stays empty.
    const std::size_t firstColumn = (n + 1) / 2;
    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto length = static_cast<std::int64_t>(utf16Length(menu[i]));
        (i < firstColumn ? w1 : w2) = std::max(i < firstColumn ? w1 : w2, length);
    }
    const bool twoColumns = n > firstColumn;
    // Three blanks part the two columns. On a screen 40 wide with w1 = 14 and w2 = 12 the block is
    // 29, left is 5 and the right column starts at 5 + 14 + 3 = 22.
    const std::int64_t block = twoColumns ? w1 + 3 + w2 : w1;
    // Truncated toward zero, as a block wider than the screen must start at
    // its left edge rather than one column before it.
    const std::int64_t left = clampInt((std::int64_t{width} - block) / 2, 0, width);

    std::vector<MenuCell> cells;
    cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MenuCell cell;
        cell.text = menu[i];
        if (i < firstColumn) {
            cell.row = static_cast<int>(i);
            cell.col = static_cast<int>(left);
            // The gap counts to the left entry, so the two cells of a row meet without a hole
            // between them.
            cell.width = static_cast<int>(twoColumns ? w1 + 3 : w1);
        } else {
            cell.row = static_cast<int>(i - firstColumn);
            cell.col =
                static_cast<int>(clampInt(left + w1 + 3, 0, std::numeric_limits<int>::max()));
            cell.width = static_cast<int>(w2);
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Built from the current state at each call. The conditions on the entries are the ones _titleKey
// tests before it obeys a letter; change both together, or the page offers an entry that does
// nothing.
TitleView Game::_titleView() const {
    const ModuleInfo& info = module->info;
    TitleView view;
    view.name = info.title;
    // A byline that is present wins even when it is empty; the author stands in only when there is
    // none.
    view.byline =
        info.titleScreen && info.titleScreen->byline ? *info.titleScreen->byline : info.author;
    view.version = "v" + std::string(EngineVersion::current);
    view.credits = {"Quillmoor Engine", "Tile-map adventures, 8-bit style"};

    const bool saved = _anySave();
    if (saved) view.menu.emplace_back("C) Continue");
    view.menu.emplace_back("N) New game");
    if (saved) view.menu.emplace_back("L) Load a game");
    if (moduleMenu) view.menu.emplace_back("M) Modules");
    view.menu.emplace_back("I) Instructions");
    view.menu.emplace_back("A) About");
    view.menu.emplace_back("O) Options");
    if (canQuit) view.menu.emplace_back("Q) Quit");

    const MapDef* map = _titleMap();
    view.pan = map != nullptr && map->wrap;
    view.note = titleNote;
    return view;
}

// Takes the title screen's own map, or the start map if none is named or the module lacks the
// named one. The start map can be missing too, so callers test for null.
const MapDef* Game::_titleMap() const {
    const ModuleInfo& info = module->info;
    if (info.titleScreen && info.titleScreen->map) {
        if (const MapDef* map = module->maps.find(*info.titleScreen->map)) return map;
    }
    return module->maps.find(info.startMap);
}

std::optional<std::string> Game::_key(const GameInput& input) {
    return inputKey(input);
}

// Hands one input to the open menu page. The note is cleared first, so a message lasts until the
// next input and a handler below can still set a new one.
void Game::_menuInput(const GameInput& input) {
    titleNote.reset();
    if (!menuPage) return;
    const std::optional<std::string> key = _key(input);
    const bool cancel = std::holds_alternative<CancelInput>(input);
    switch (*menuPage) {
        case MenuPage::title:
            if (key) _titleKey(*key);
            return;
        case MenuPage::load:
            // The slot list goes with the page: left behind, it would be taken for the save panel
            // as soon as no menu page is open.
            if (cancel) {
                menuPage = MenuPage::title;
                slots.reset();
            } else if (key) {
                _loadKey(*key);
            }
            return;
        case MenuPage::options:
            if (cancel || std::holds_alternative<ConfirmInput>(input)) {
                menuPage = MenuPage::title;
            } else {
                _optionKey(key);
            }
            return;
        case MenuPage::modules:
            _modulesInput(input);
            return;
        case MenuPage::url:
            _urlInput(input);
            return;
    }
}

// Continue, Load, Modules and Quit repeat the tests of _titleView, so a letter whose entry is not
// on the page does nothing. The question mark works without an entry of its own.
void Game::_titleKey(const std::string& key) {
    const bool saved = _anySave();
    if (key == "N") {
        _newGame();
    } else if (key == "C" && saved) {
        if (const std::optional<int> slot = _newestSlot()) _loadSlot(*slot);
    } else if (key == "L" && saved) {
        menuPage = MenuPage::load;
        slots = _readSlots();
    } else if (key == "M" && moduleMenu) {
        menuPage = MenuPage::modules;
        modulesNote.reset();
        moduleCursor = 0;
        const std::vector<ModuleChoice>& choices = moduleMenu->choices;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].sameAs(moduleMenu->current)) {
                moduleCursor = static_cast<int>(i);
                break;
            }
        }
        moduleScroll = 0;
    } else if (key == "O") {
        menuPage = MenuPage::options;
    } else if (key == "I") {
        _openHelp(false);
    } else if (key == "A") {
        _openHelp(false, true);
    } else if (key == "?") {
        _openHelp(true);
    } else if (key == "Q" && canQuit) {
        events.push_back(kQuitEvent);
    }
}

void Game::_newGame() {
    // pageLines looks at menuPage before creation, so a page left open would hide the creation
    // pages.
    menuPage.reset();
    slots.reset();
    // Every creation has a first page (the name is always asked), so the
    // player can always finish it or back out of it.
    creation = std::make_unique<CharacterCreation>(module);
}

// ----------------------------------------------------------------------
// The load page and Continue

void Game::_loadKey(const std::string& key) {
    // A typed digit, or the number of a tapped slot line.
    if (key.empty() ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const std::optional<std::int64_t> number = parseDecimalInt64(key);
    if (!number || *number < 1 || *number > kLoadSlots || !slots) return;
    // The page shows what the file held when it opened; another copy of the
    // program may have saved since.
    slots = _readSlots();
    // Lines count from 1 and slots from 0: key 3 means slot 2. The fresh list may be shorter than
    // the page, hence the second bound.
    const auto slot = static_cast<std::size_t>(*number - 1);
    if (slot >= slots->size()) return;
    if ((*slots)[slot].summary) {
        _loadSlot(static_cast<int>(slot));
    } else if ((*slots)[slot].used) {
        titleNote = "That game cannot be loaded.";
    }
}

// Restores a saved game and only then leaves the menu. On failure the open page stays and carries
// the note: the title page after Continue, the last line of the load page after a choice there.
void Game::_loadSlot(int slot) {
    const std::optional<std::string> text = saves ? saves->read(slot) : std::nullopt;
    if (!text || !_restore(*text)) {
        titleNote = "That game cannot be loaded.";
        return;
    }
    menuPage.reset();
    slots.reset();
    log.clear();
    _say("Welcome back!");
    const std::string& version = module->info.version;
    if (savedVersion && *savedVersion != version)
        _say("Saved with version " + *savedVersion + " of this adventure (now " + version + ").");
    if (restoreNote) _say(*restoreNote);
    _sfx("portal");
    _done();
}

// Finds the slot that Continue loads. Slots without a summary are passed over, so newest only ever
// points at one whose summary can be compared. With one stamp in slot 0 and a later one in both 2
// and 5, the answer is 2.
std::optional<int> Game::_newestSlot() const {
    if (!saves) return std::nullopt;
    const std::vector<SaveSlot> list = _readSlots();
    std::optional<int> newest;
    for (std::size_t slot = 0; slot < list.size(); ++slot) {
        const std::optional<SaveSummary>& summary = list[slot].summary;
        // On equal stamps the lower slot stays.
        if (summary &&
            (!newest || summary->newerThan(*list[static_cast<std::size_t>(*newest)].summary)))
            newest = static_cast<int>(slot);
    }
    return newest;
}

std::vector<std::string> Game::_loadLines(int cols) const {
    std::vector<std::string> lines = {"Load which game?", ""};
    for (int n = 1; n <= kLoadSlots; ++n) {
        const std::string number = std::to_string(n);
        const auto slot = static_cast<std::size_t>(n - 1);
        // A missing list, or one shorter than the page, counts as empty slots; a used slot without
        // a summary is shown as unreadable.
        if (!slots || slot >= slots->size() || !(*slots)[slot].summary) {
            const bool unreadable = slots && slot < slots->size() && (*slots)[slot].used;
            lines.push_back(number + (unreadable ? ") ? (unreadable)" : ") -"));
            continue;
        }
        const SaveSummary& summary = *(*slots)[slot].summary;
        lines.push_back(utf16Slice(number + ") " + summary.leader + ", level " +
                                       std::to_string(summary.level) + " " + summary.className,
                                   0, static_cast<std::size_t>(std::max(cols, 0))));
        // The place, then the stamp against the right edge with at least one
        // blank before it. A page too narrow for the stamp shows it alone.
        const std::int64_t room =
            std::int64_t{cols} - 3 - static_cast<std::int64_t>(utf16Length(summary.savedAt));
        // With cols = 40 and a stamp of 16 characters room is 21: the place is cut to 20 and
        // padded to 21, and the stamp ends at the edge, as 3 + 21 + 16 = 40.
        std::string place = summary.place;
        if (static_cast<std::int64_t>(utf16Length(place)) > room - 1)
            place =
                utf16Slice(place, 0, static_cast<std::size_t>(std::max<std::int64_t>(room - 1, 0)));
        if (const auto length = static_cast<std::int64_t>(utf16Length(place)); length < room)
            place.append(static_cast<std::size_t>(room - length), ' ');
        std::string line = "   " + place + summary.savedAt;
        // For a line of blanks alone the search gives npos, which plus 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.push_back(titleNote ? *titleNote : "Esc) Back");
    return lines;
}

// ----------------------------------------------------------------------
// The options page

std::vector<std::string> Game::_optionLines() const {
    const std::int64_t idle = _autoPassSeconds();
    return {
        "Options",
        "",
        optionLine("M", "Music volume", std::to_string(settings.music)),
        optionLine("E", "Effects volume", std::to_string(settings.sfx)),
        optionLine("S", "Sound", onOff(settings.sound)),
        optionLine("C", "Capitals", onOff(settings.uppercase)),
        optionLine("A", "Auto-pass", idle == 0 ? "Off" : std::to_string(idle) + " s"),
        "",
        "A letter changes a value.",
        "Esc) Back",
    };
}

// The player's setting counts whenever it is present, 0 included, so switching auto-pass off holds
// against a module that asks for it.
std::int64_t Game::_autoPassSeconds() const {
    return settings.idle ? std::int64_t{*settings.idle} : module->info.idlePassSeconds;
}

// Steps the value behind a letter to its next one. Other keys leave in the last branch, so they
// send no settings event.
void Game::_optionKey(const std::optional<std::string>& key) {
    if (!key) return;
    if (*key == "M") {
        // Runs from 0 to 10 and wraps: 10 gives 11 % 11 = 0.
        settings.music = (settings.music + 1) % 11;
    } else if (*key == "E") {
        settings.sfx = (settings.sfx + 1) % 11;
    } else if (*key == "S") {
        settings.sound = !settings.sound;
    } else if (*key == "C") {
        settings.uppercase = !settings.uppercase;
    } else if (*key == "A") {
        // Takes the first step above the value in force, which need not be a step itself: 5 from a
        // module goes to 6. At 10 or more no step is left and next stays 0, which is off.
        const std::int64_t now = _autoPassSeconds();
        std::int64_t next = 0;
        for (const std::int64_t step : kAutoPassSteps) {
            if (step > now) {
                next = step;
                break;
            }
        }
        settings.idle = static_cast<int>(next);
    } else {
        return;
    }
    _settingsChanged();
}

void Game::_settingsChanged() {
    events.push_back(SettingsEvent{settings});
}

// ----------------------------------------------------------------------
// Page lines

std::optional<std::vector<std::string>> Game::_menuLines(int cols, int rows) {
    if (!menuPage) return std::nullopt;
    switch (*menuPage) {
        case MenuPage::title:
            return std::nullopt;
        case MenuPage::load:
            return _loadLines(cols);
        case MenuPage::options:
            return _optionLines();
        case MenuPage::modules:
            return _moduleLines(cols, rows);
        case MenuPage::url:
            return _urlLines(cols);
    }
    return std::nullopt;
}

// ----------------------------------------------------------------------
// Endings

void Game::_endingInput(const GameInput& input) {
    // An ending that is asked for but not yet open is opened by this input, which turns no page.
    if (!ending) {
        ending = pendingEnding;
        return;
    }
    // Ignoring input after the end keeps the title event from being sent twice.
    if (endingDone) return;
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    // Cancel goes back, except on the first page, where like any key it goes on.
    if (std::holds_alternative<CancelInput>(input) && endingPage > 0) {
        --endingPage;
        return;
    }
    // endingPages is the count from the last _endingLines, so it holds for the size laid out then.
    if (endingPage + 1 < endingPages) {
        ++endingPage;
        return;
    }
    endingDone = true;
    events.push_back(kTitleEvent);
}

const EndingSpec* Game::_endingSpec() const {
    if (!ending) return nullptr;
    return module->info.endings.find(*ending);
}

// Lays out the whole ending anew at each call and returns the page at endingPage. It also records
// the page count that _endingInput needs, so it changes the game's state while painting.
std::vector<std::string> Game::_endingLines(int cols, int rows) {
    std::vector<std::string> paragraphs;
    if (const EndingSpec* endingRecord = _endingSpec()) {
        paragraphs = endingRecord->text;
    } else {
        paragraphs = {ending == "victory" ? "Your quest is done." : "Your journey ends here."};
    }
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        for (std::string& line : MessageLog::wrap(paragraph, cols))
            lines.push_back(std::move(line));
        lines.emplace_back();
    }
    if (const PartyMember* leader = party.leader()) {
        const ClassDef* cls = module->classes.find(leader->classId);
        const std::string line = leader->name + ", level " + std::to_string(leader->level) + " " +
                                 (cls != nullptr ? cls->name : leader->classId);
        lines.push_back(utf16Slice(line, 0, static_cast<std::size_t>(std::max(cols, 0))));
    }
    lines.push_back("Turns: " + std::to_string(turn));
    lines.emplace_back();
    lines.emplace_back("Press any key.");

    std::vector<std::vector<std::string>> pages = textPages(lines, rows);
    endingPages = static_cast<int>(pages.size());
    // A larger screen needs fewer pages: with 3 left, index 4 becomes 2. The clamp needs at least
    // one page to have a valid range; the lines above are never empty.
    endingPage = std::clamp(endingPage, 0, endingPages - 1);
    return std::move(pages[static_cast<std::size_t>(endingPage)]);
}

std::string Game::_endingTitle() const {
    if (const EndingSpec* endingRecord = _endingSpec();
        endingRecord != nullptr && !endingRecord->title.empty())
        return endingRecord->title;
    return ending == "victory" ? "Victory!" : "The End";
}

}  // namespace quillmoor
