// The title's modules page and web-address page: their lines and the rows
// they lay out for taps, their keys, the requests they queue and the
// outcomes that come back.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// Drives the modules page and the address page from the game's side alone: no module is opened
// here. Keys make the game queue a request as an event, the tests take it out with requests(), and
// they play the answer by calling moduleResult. Between the two the page is busy and ignores
// input. Laying the page out also matters to the keys, because it sets how many rows fit and so
// how far a page step moves. Tests therefore call page() before they scroll by pages or read the
// scroll position.
ModuleChoice builtin(const std::string& title, std::optional<std::string> byline = std::nullopt,
                     std::optional<std::string> author = std::nullopt) {
    return {.title = title,
            .kind = ModuleSourceKind::bundled,
            .byline = std::move(byline),
            .author = std::move(author),
            .location = "assets/modules/" + title};
}

ModuleChoice remembered(const std::string& title, ModuleSourceKind kind,
                        const std::string& location) {
    // Byline and author stay unset, so the details of such an entry come from its kind and
    // location.
    return {.title = title, .kind = kind, .location = location};
}

// The up and down arrow glyphs of the font begin the keys line.
const std::string kChoose = "\u00B0\u00B1) Choose  Enter) Open  Esc) Back";

// The fixture shares the menu with the game it starts. It can still look at the first list after
// the game has put another in its place.
class Modules : public GameTest {
  protected:
    // A game on its modules page with the menu.
    Game& onModules(std::vector<ModuleChoice> choices, std::size_t current = 0) {
        menu = std::make_shared<ModuleMenu>();
        menu->choices = std::move(choices);
        // Stores a copy of the entry, not its index. An index past the end, as with an empty list,
        // leaves no module marked as current.
        if (current < menu->choices.size()) menu->current = menu->choices[current];
        // The game opens on its title, so the M key is needed to reach the modules page.
        start(TestModule(), 1, {.create = true, .moduleMenu = menu, .title = true});
        press(CharInput{"m"});
        EXPECT_EQ(game->menuPage, MenuPage::modules);
        return *game;
    }
    std::vector<std::string> page(int cols = 36, int rows = 20) {
        // The result is dereferenced unchecked, so the game must be on a page that has lines.
        return *game->pageLines(cols, rows);
    }
    // Taking the events empties the queue: a second call returns just what was queued since. Some
    // tests call it and ignore the result, to clear the way for the next check.
    std::vector<ModuleRequest> requests() {
        std::vector<ModuleRequest> out;
        for (GameEvent& event : game->takeEvents()) {
            if (auto* module = std::get_if<ModuleEvent>(&event)) out.push_back(module->request);
        }
        return out;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const ModuleChoice& choice : game->moduleMenu->choices)
            out.push_back(choice.title);
        return out;
    }

    std::shared_ptr<ModuleMenu> menu;
};

// Ten built-in modules and two remembered ones.
std::vector<ModuleChoice> twelve() {
    // The remembered entries stand last, at 10 and 11, so clearing them leaves indices 0 to 9.
    std::vector<ModuleChoice> choices;
    for (int i = 1; i <= 10; ++i)
        choices.push_back(builtin("m" + std::to_string(i)));
    choices.push_back(remembered("Folder one", ModuleSourceKind::folder, "/home/me/one"));
    choices.push_back(remembered("Zip two", ModuleSourceKind::file, "/home/me/two.zip"));
    return choices;
}

// ----------------------------------------------------------------------
// Lines

TEST_F(Modules, ALongListScrollsUnderItsMarkersAndFillsThePage) {
    onModules(twelve());
    // Eight foot lines leave eight for the list on 18 rows: two markers and
    // six entries.
    const std::vector<std::string> top = page(36, 18);
    // Title and gap, eight rows of list and eight of foot make 18. The upper marker keeps its row
    // while blank, so entries do not shift when scrolling starts. ">" is the cursor and "*" the
    // current module.
    const std::vector<std::string> expected = {
        "Game modules",
        "",
        "",
        ">m1 *",
        " m2",
        " m3",
        " m4",
        " m5",
        " m6",
        "  ... 6 more below",
        "",
        " Built-in module",
        "",
        "",
        "F) Open ZIP              U) Open URL",
        "D) Open a module folder",
        "X) Clear recent modules",
        kChoose,
    };
    EXPECT_EQ(top, expected);
    EXPECT_EQ(game->moduleRows, 6);
    EXPECT_EQ(game->moduleScroll, 0);
    // Title, gap and upper marker take rows 0 to 2, so the first entry stands on row 3.
    EXPECT_EQ(game->moduleListRow, 3);

    // Six steps put the cursor on entry 6, one below the visible 0 to 5. The list scrolls by just
    // one row, showing m2 to m7 and leaving 12 - 7 = 5 below.
    for (int i = 0; i < 6; ++i)
        press(DirectionInput{Direction::south});
    const std::vector<std::string> moved = page(36, 18);
    ASSERT_EQ(moved.size(), 18u);
    EXPECT_EQ(game->moduleScroll, 1);
    EXPECT_EQ(moved[2], "  ... 1 more above");
    EXPECT_EQ(moved[3], " m2");
    EXPECT_EQ(moved[8], ">m7");
    EXPECT_EQ(moved[9], "  ... 5 more below");

    // To the end: the last entry's details, and the lower marker empty.
    for (int i = 0; i < 20; ++i)
        press(DirectionInput{Direction::south});
    // Twenty presses are more than the five steps left. The cursor stops at 11 and the scroll at
    // 12 - 6 = 6, so no rows are wasted under the last entry.
    const std::vector<std::string> bottom = page(36, 18);
    EXPECT_EQ(game->moduleCursor, 11);
    EXPECT_EQ(game->moduleScroll, 6);
    EXPECT_EQ(bottom[2], "  ... 6 more above");
    EXPECT_EQ(bottom[8], ">Zip two");
    EXPECT_EQ(bottom[9], "");
    EXPECT_EQ(bottom[11], " Opened from a file:");
    EXPECT_EQ(bottom[12], " /home/me/two.zip");
}

TEST_F(Modules, AShortListHasNoMarkersAndTheNoteSitsAtTheFoot) {
    onModules({builtin("Brinehollow", "A harbour town", "Quillmoor")});
    // Long enough to need more than four lines at 23 columns, so the cut is put to use.
    game->modulesNote =
        "The module has 2 errors: module.json: $.startMap: the map \"nowhere\" is not defined "
        "anywhere in this module, which is long enough to need many many lines of text here";
    const std::vector<std::string> lines = page(23, 20);
    // No entry is remembered, so the line for X is missing. The line with ZIP and URL keeps two
    // blanks between its keys and is 24 characters long, one over the 23 asked for: key lines are
    // not wrapped.
    const std::vector<std::string> expected = {
        "Game modules",
        "",
        ">Brinehollow *",
        "",
        " A harbour town",
        " By Quillmoor",
        "",
        "F) Open ZIP  U) Open URL",
        "D) Open a module folder",
        kChoose,
        "",
    };
    ASSERT_GE(lines.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), expected);
    // At most four lines of the note.
    EXPECT_EQ(lines.size(), expected.size() + 4);
    // Wrapped at words: these are 16 characters, and " errors:" would make 24.
    EXPECT_EQ(lines[11], "The module has 2");
    EXPECT_EQ(game->moduleRows, 1);
    // Without an upper marker the first entry moves up to row 2, so the row must be read after
    // each layout, not assumed.
    EXPECT_EQ(game->moduleListRow, 2);
}

TEST_F(Modules, DetailsTellWhereAnEntryCameFrom) {
    struct Case {
        ModuleChoice entry;
        int cols;
        std::vector<std::string> lines;
    };
    // The result has two lines in every case, the second blank if need be, which keeps the foot at
    // one height. Empty strings count as missing. A long byline loses its end, while a long path
    // loses its start, because the file name is at its end.
    const std::vector<Case> cases = {
        {remembered("F", ModuleSourceKind::folder, "/a/b"), 36, {" Opened from a folder:", " /a/b"}},
        {remembered("W", ModuleSourceKind::url, "https://example.org/m.zip"), 36,
         {" Opened from the web:", " https://example.org/m.zip"}},
        {remembered("Z", ModuleSourceKind::file, "/home/player/games/modules/a-long-name.zip"), 20,
         {" Opened from a file:", " .../a-long-name.zip"}},
        {builtin("B", "By the sea"), 36, {" By the sea", ""}},
        {builtin("B", std::nullopt, "Ann"), 36, {" By Ann", ""}},
        {builtin("B", "", ""), 36, {" Built-in module", ""}},
        {builtin("B", "A very long byline indeed", "Someone"), 10, {" A very lo", " By Someon"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Game::_moduleDetails(c.entry, c.cols), c.lines) << c.entry.location;
    EXPECT_EQ(Game::_tail("abcdef", 6), "abcdef");
    // The dots count towards the width: 6 leaves room for three letters. A width of 2 has no room
    // for dots and gives the last two letters; a negative one gives nothing.
    EXPECT_EQ(Game::_tail("abcdefg", 6), "...efg");
    EXPECT_EQ(Game::_tail("abcdefg", 2), "fg");
    EXPECT_EQ(Game::_tail("abc", -1), "");
}

// ----------------------------------------------------------------------
// Keys

TEST_F(Modules, ArrowsPagesAndTapsMoveTheCursorAndASecondTapOpens) {
    onModules(twelve());
    // Called for its effect: the number of rows it finds is the step of the ScrollInput presses
    // below.
    page(36, 18);  // six rows fit
    press(DirectionInput{Direction::north});
    EXPECT_EQ(game->moduleCursor, 0);
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->moduleCursor, 0);
    press(ScrollInput{.up = false});
    EXPECT_EQ(game->moduleCursor, 6);
    // The steps run from 6 to 12, held to 11, and then stay there; one page up gives 11 - 6 = 5.
    press(ScrollInput{.up = false});
    press(ScrollInput{.up = false});
    EXPECT_EQ(game->moduleCursor, 11);
    press(ScrollInput{.up = true});
    EXPECT_EQ(game->moduleCursor, 5);

    // SelectInput carries the index of an entry, not a row of the page. The cursor is on 5, so
    // this first tap only moves it.
    press(SelectInput{10});
    EXPECT_EQ(game->moduleCursor, 10);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(game->modulesBusy);
    press(SelectInput{12});  // past the list
    EXPECT_EQ(game->moduleCursor, 10);
    press(SelectInput{10});
    // The request carries the entry itself and compares by value, so a freshly built list serves
    // as the expectation.
    EXPECT_EQ(requests(), std::vector<ModuleRequest>{OpenChoice{twelve()[10]}});
    EXPECT_TRUE(game->modulesBusy);
    EXPECT_EQ(game->modulesNote, "Loading...");
}

TEST_F(Modules, EachKeyQueuesItsRequestWithItsNote) {
    struct Case {
        const char* what;
        GameInput input;
        std::optional<ModuleRequest> request;
        // "kept" means the key left the old note alone; no value means it wiped the note, as
        // leaving the page does.
        std::optional<std::string> note;
        MenuPage page;
    };
    const std::vector<Case> cases = {
        {"Enter", kConfirmInput, OpenChoice{builtin("m1")}, "Loading...", MenuPage::modules},
        {"f", CharInput{"f"}, PickModuleFile{}, "Choose in the window...", MenuPage::modules},
        {"pad D", CommandInput{"D"}, PickModuleFolder{}, "Choose in the window...",
         MenuPage::modules},
        {"u", CharInput{"u"}, std::nullopt, std::nullopt, MenuPage::url},
        {"Esc", kCancelInput, std::nullopt, std::nullopt, MenuPage::title},
        {"z", CharInput{"z"}, std::nullopt, "kept", MenuPage::modules},
        {"Space", kPassInput, std::nullopt, "kept", MenuPage::modules},
    };
    // Every case gets a new game, since a key may leave the page or make it busy and would spoil
    // the next case.
    for (const Case& c : cases) {
        onModules({builtin("m1"), builtin("m2")});
        game->modulesNote = "kept";
        press(c.input);
        const std::vector<ModuleRequest> queued = requests();
        EXPECT_EQ(queued, c.request ? std::vector<ModuleRequest>{*c.request}
                                    : std::vector<ModuleRequest>{})
            << c.what;
        EXPECT_EQ(game->modulesNote, c.note) << c.what;
        // Busy goes with a queued request and with nothing else, so a key that asks for nothing
        // cannot lock the page.
        EXPECT_EQ(game->modulesBusy, c.request.has_value()) << c.what;
        EXPECT_EQ(game->menuPage, c.page) << c.what;
    }

    onModules({builtin("m1")});
    // Changed while the page is open: both the key and its line follow the flag at once.
    game->moduleMenu->allowFolder = false;
    press(CharInput{"d"});
    EXPECT_TRUE(requests().empty());
    const std::vector<std::string> lines = page();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "D) Open a module folder"), 0);
}

TEST_F(Modules, ABusyPageTakesNothingUntilTheOutcome) {
    onModules({builtin("m1"), builtin("m2")});
    press(CharInput{"f"});
    // Throws away the request for the file chooser, so that the checks in the loop see only what
    // the ignored keys might add.
    requests();
    // Esc is among them: a busy page cannot be left either, so the outcome finds the page it
    // belongs to.
    for (const GameInput& input :
         std::vector<GameInput>{kCancelInput, kConfirmInput, DirectionInput{Direction::south},
                                SelectInput{1}, CharInput{"u"}, ScrollInput{}}) {
        press(input);
        EXPECT_EQ(game->menuPage, MenuPage::modules);
        EXPECT_EQ(game->moduleCursor, 0);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(game->modulesNote, "Choose in the window...");
    }
    EXPECT_EQ(page().back(), "Choose in the window...");

    // The chooser was closed: no message, and the page listens again.
    game->moduleResult(std::nullopt);
    EXPECT_FALSE(game->modulesBusy);
    EXPECT_FALSE(game->modulesNote);
    press(DirectionInput{Direction::south});
    EXPECT_EQ(game->moduleCursor, 1);

    press(kConfirmInput);
    requests();
    // A text is an error message and becomes the note; the page stays open and listens again, so
    // another entry can be tried.
    game->moduleResult(std::string("Cannot read /x.zip"));
    EXPECT_EQ(game->modulesNote, "Cannot read /x.zip");
    EXPECT_EQ(game->menuPage, MenuPage::modules);
    EXPECT_FALSE(game->modulesBusy);
}

TEST_F(Modules, ClearingAsksOnceAndListsTheBuiltInModulesOnlyWhenTheStoreHasForgotten) {
    const std::string question =
        "Clear the recent modules list? Only the built-in modules stay. (Y/N)";

    // Nothing remembered: X is not offered.
    onModules({builtin("m1")});
    // With built-in modules alone there is nothing to clear, so the key does not even ask.
    press(CharInput{"x"});
    EXPECT_FALSE(game->confirmClear);
    EXPECT_FALSE(game->modulesNote);

    // Any answer but Y drops the question, and only that.
    onModules(twelve());
    press(CharInput{"x"});
    EXPECT_TRUE(game->confirmClear);
    EXPECT_EQ(game->modulesNote, question);
    press(DirectionInput{Direction::south});
    EXPECT_FALSE(game->confirmClear);
    EXPECT_FALSE(game->modulesNote);
    // The key that drops the question is used up by it: south did not also move the cursor.
    EXPECT_EQ(game->moduleCursor, 0);
    EXPECT_EQ(game->moduleMenu->choices.size(), 12u);
    EXPECT_TRUE(requests().empty());

    // Y asks the store; the list stays until it answers.
    press(CharInput{"x"});
    press(CharInput{"y"});
    EXPECT_EQ(requests(), std::vector<ModuleRequest>{ClearRecentModules{}});
    EXPECT_TRUE(game->modulesBusy);
    EXPECT_EQ(game->modulesNote, "Clearing...");
    // Taking entries out before the answer would show a cleared list even if the store then
    // failed, as it does next.
    EXPECT_EQ(game->moduleMenu->choices.size(), 12u);

    // It failed: the error, the list as it was.
    game->moduleResult(std::string("Recent modules not cleared: disk I/O error"));
    EXPECT_EQ(game->modulesNote, "Recent modules not cleared: disk I/O error");
    EXPECT_EQ(game->moduleMenu->choices.size(), 12u);
    EXPECT_FALSE(game->modulesBusy);

    // It worked.
    game->moduleCursor = 11;
    press(CharInput{"X"});
    press(CommandInput{"Y"});
    requests();
    // The same empty outcome that meant a closed chooser before now means success, because the
    // game remembers that it asked for clearing.
    game->moduleResult(std::nullopt);
    EXPECT_EQ(game->modulesNote, "Recent modules cleared.");
    EXPECT_EQ(game->moduleMenu->choices.size(), 10u);
    EXPECT_EQ(game->moduleMenu->current, menu->current);
    EXPECT_EQ(menu->choices.size(), 12u);  // a copy replaced it
    const std::vector<std::string> lines = page();
    // Ten entries are left, so the cursor falls from 11 to 9, the last of them.
    EXPECT_EQ(game->moduleCursor, 9);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "X) Clear recent modules"), 0);
    EXPECT_EQ(lines.back(), "Recent modules cleared.");

    // A later outcome without a request is an ordinary one.
    game->moduleResult(std::nullopt);
    EXPECT_FALSE(game->modulesNote);
}

// ----------------------------------------------------------------------
// The web-address page

TEST_F(Modules, TheAddressIsTypedPastedMendedAndOpened) {
    onModules({builtin("m1")});
    press(CharInput{"u"});
    ASSERT_EQ(game->menuPage, MenuPage::url);
    type("http://127.0.0.1:8080/A.zip");
    EXPECT_EQ(game->urlText, "http://127.0.0.1:8080/A.zip");
    // Four presses take off ".zip", one character each.
    press(kBackspaceInput);
    press(kBackspaceInput);
    press(kBackspaceInput);
    press(kBackspaceInput);
    // Blanks, the tab, line ends, the no-break space and the line separator are dropped from
    // anywhere in the pasted text, which leaves ".zip?x=1".
    press(TextInput{" .z\tip\r\n\u00A0?x=1\u2028"});
    EXPECT_EQ(game->urlText, "http://127.0.0.1:8080/A.zip?x=1");
    // Nothing else types.
    for (const GameInput& input :
         std::vector<GameInput>{kPassInput, DirectionInput{Direction::west}, CommandInput{"A"},
                                ScrollInput{}, SelectInput{0}})
        press(input);
    // The CommandInput "A" adds nothing although a CharInput would: a command key is not text.
    EXPECT_EQ(game->urlText, "http://127.0.0.1:8080/A.zip?x=1");

    // Esc keeps the address for the next visit.
    press(kCancelInput);
    EXPECT_EQ(game->menuPage, MenuPage::modules);
    press(CharInput{"U"});
    EXPECT_EQ(game->urlText, "http://127.0.0.1:8080/A.zip?x=1");

    press(kConfirmInput);
    EXPECT_EQ(requests(),
              std::vector<ModuleRequest>{OpenModuleUrl{"http://127.0.0.1:8080/A.zip?x=1"}});
    // Enter goes back to the modules page, where the note and later the outcome are shown. The
    // address is kept, so a failed one can be mended rather than typed again.
    EXPECT_EQ(game->menuPage, MenuPage::modules);
    EXPECT_TRUE(game->modulesBusy);
    EXPECT_EQ(game->modulesNote, "Loading...");
    EXPECT_EQ(game->urlText, "http://127.0.0.1:8080/A.zip?x=1");
}

TEST_F(Modules, AnEmptyAddressIsNotRequestedAndBackspaceOnNothingIsHarmless) {
    onModules({builtin("m1")});
    press(CharInput{"u"});
    press(kBackspaceInput);
    press(kConfirmInput);
    // A paste of nothing but blanks leaves the address empty, so the Enter after it is ignored as
    // well.
    press(TextInput{" \n "});
    press(kConfirmInput);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(game->menuPage, MenuPage::url);
    // A character beyond the first plane goes as a whole.
    press(TextInput{"a\U0001F600"});
    // The character takes four bytes in UTF-8. Removing one byte would leave a broken string, so
    // backspace must go back to where the character starts.
    press(kBackspaceInput);
    EXPECT_EQ(game->urlText, "a");
}

TEST_F(Modules, TheAddressStopsAt1024Characters) {
    onModules({builtin("m1")});
    press(CharInput{"u"});
    press(TextInput{std::string(1020, 'a')});
    // 1020 + 6 is two over the limit: the first four letters are taken and "fg" is lost, rather
    // than the whole paste being refused.
    press(TextInput{"bcdefg"});
    EXPECT_EQ(game->urlText, std::string(1020, 'a') + "bcde");
    press(CharInput{"z"});
    EXPECT_EQ(game->urlText.size(), 1024u);
    EXPECT_EQ(game->urlText.back(), 'e');
    // Taking one character off makes room for exactly one more, so a full address can still be
    // edited.
    press(kBackspaceInput);
    press(CharInput{"z"});
    EXPECT_EQ(game->urlText.back(), 'z');
}

TEST_F(Modules, TheAddressPageShowsTheLastEightPiecesOfTheAddress) {
    onModules({builtin("m1")});
    press(CharInput{"u"});
    type("https://a.b/c.zip");
    const std::vector<std::string> expected = {
        "Open a web address",
        "",
        "Type or paste the address (URL) of a",
        "module package (.zip):",
        "",
        "https://a.b/c.zip_",
        "",
        "Enter) Open",
        "Esc) Back",
    };
    EXPECT_EQ(page(), expected);

    // 10 pieces of 36: the first two are left out.
    game->urlText.clear();
    // 359 letters change every 36: "a" to "i" fill nine pieces and "j" has 35. The cursor "_"
    // makes the tenth piece full, so it counts towards the width.
    std::string address;
    for (int i = 0; i < 359; ++i)
        address += char('a' + i / 36);
    press(TextInput{address});
    const std::vector<std::string> lines = page();
    // Five lines of heading, eight pieces and three lines of foot. Showing the end of the address
    // keeps the cursor in view while typing.
    ASSERT_EQ(lines.size(), 5u + 8u + 3u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], std::string(36, 'c'));
    EXPECT_EQ(lines[12], std::string(35, 'j') + "_");
    EXPECT_EQ(lines[13], "");
}

}  // namespace
}  // namespace quillmoor::testing
