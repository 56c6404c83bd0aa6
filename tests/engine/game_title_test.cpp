// The title menu: its entries and their places, its keys, the options page,
// and a game led from the title into play.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "tests/engine/game_fixture.h"

namespace quillmoor {

// For readable failures.
inline void PrintTo(const MenuCell& cell, std::ostream* out) {
    *out << "{row " << cell.row << ", col " << cell.col << ", width " << cell.width << ", \""
         << cell.text << "\"}";
}

namespace testing {
namespace {

// A store of eight slots, the given ones holding the texts.
std::shared_ptr<MemorySaveStore> slotsStore(const std::map<int, std::string>& texts = {}) {
    auto store = std::make_shared<MemorySaveStore>();
    // The texts go in as they are, so a test can plant one that does not parse.
    for (const auto& [slot, text] : texts)
        store->write(slot, text);
    return store;
}

// Most tests here begin with atTitle, send keys through press and then compare the game's public
// state or the lines of its page.
class Title : public GameTest {
  protected:
    // A game at its title page, as the application makes it.
    Game& atTitle(const TestModule& m = TestModule(), GameOptions options = {}) {
        // Both flags are set over what the caller passed, so a test names just the options it
        // varies. A test may call this again to begin afresh at the title with a changed module or
        // store.
        options.create = true;
        options.title = true;
        start(m, 1, std::move(options));
        EXPECT_EQ(game->menuPage, MenuPage::title);
        return *game;
    }
    // Takes the waiting events and keeps the settings changes. Events of other kinds taken along
    // with them are dropped, so a test that needs those must call takeEvents itself.
    std::vector<SettingsEvent> settingsEvents() {
        std::vector<SettingsEvent> out;
        for (GameEvent& event : game->takeEvents()) {
            if (auto* changed = std::get_if<SettingsEvent>(&event)) out.push_back(*changed);
        }
        return out;
    }
};

// ----------------------------------------------------------------------
// The menu

TEST_F(Title, TheMenuOffersWhatTheGameCanDo) {
    struct Case {
        const char* what;
        std::shared_ptr<SaveStore> saves;
        bool modules;
        bool canQuit;
        std::vector<std::string> menu;
    };
    // Continue and Load depend on a filled slot, Modules on a module menu being there, and Quit on
    // canQuit. The cases compare the whole list, so the order counts too.
    const std::vector<Case> cases = {
        {"nothing but the fixed entries",
         nullptr,
         false,
         false,
         {"N) New game", "I) Instructions", "A) About", "O) Options"}},
        {"an empty store",
         slotsStore(),
         false,
         true,
         {"N) New game", "I) Instructions", "A) About", "O) Options", "Q) Quit"}},
        // A slot holding any text at all counts as a save.
        {"a save, modules and quitting",
         slotsStore({{7, "not a save"}}),
         true,
         true,
         {"C) Continue", "N) New game", "L) Load a game", "M) Modules", "I) Instructions",
          "A) About", "O) Options", "Q) Quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A module menu without choices is enough for its entry to appear; leaving the pointer
        // null takes the entry away.
        atTitle(TestModule(), {.canQuit = c.canQuit,
                               .moduleMenu = c.modules ? std::make_shared<ModuleMenu>() : nullptr,
                               .saves = c.saves});
        const std::optional<TitleView> view = game->titleView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->menu, c.menu);
        EXPECT_EQ(view->credits.size(), 2u);
        EXPECT_EQ(view->credits[0], "Quillmoor Engine");
        EXPECT_EQ(view->version, "v0.8");
    }
}

TEST_F(Title, TheBylineAndThePan) {
    TestModule m;
    m.info["title"] = "The Ember Crown";
    m.info["author"] = "A. Writer";
    m.map("sea", {"~~~", "~~~"}, json(R"({"kind": "world", "wrap": true})"));
    // No titleScreen is set yet, so the byline falls back to the author and the pan is judged by
    // the start map.
    atTitle(m);
    EXPECT_EQ(game->titleView()->byline, "A. Writer");
    EXPECT_FALSE(game->titleView()->pan);  // the start map does not wrap
    // Now the byline given here wins over the author, and the wrapping sea is judged in place of
    // the start map. The module is built anew by the next atTitle, so this later change is seen.
    m.info["titleScreen"] = json(R"({"map": "sea", "byline": "A tale"})");
    atTitle(m);
    EXPECT_EQ(game->titleView()->name, "The Ember Crown");
    EXPECT_EQ(game->titleView()->byline, "A tale");
    EXPECT_TRUE(game->titleView()->pan);
}

TEST_F(Title, MenuCellsFillTheLeftColumnFirstAndCentreTheBlock) {
    // Rows count from 0 within the menu block. The width of a left cell includes the gap of 3
    // before the right column, so 15 letters make a cell 18 wide.
    auto cell = [](int row, int col, int width, std::string text) {
        return MenuCell{.row = row, .col = col, .width = width, .text = std::move(text)};
    };
    struct Case {
        const char* what;
        std::vector<std::string> menu;
        int width;
        std::vector<MenuCell> cells;
    };
    // The left column takes half the entries, rounded up. With w1 and w2 the longest entries of
    // the columns, the block is w1 + 3 + w2 wide and starts at half the room left over, but not
    // below column 0. In the last two-column case the widths are 8 + 3 + 7, and the right column
    // starts at 11 although the screen has no room.
    const std::vector<Case> cases = {
        // Six entries: N, M, I on the left; A, O, Q on the right. w1 = 15,
        // w2 = 10, the block 28 wide from column (40 - 28) / 2 = 6.
        {"six entries",
         {"N) New game", "M) Modules", "I) Instructions", "A) About", "O) Options", "Q) Quit"},
         40,
         {cell(0, 6, 18, "N) New game"), cell(1, 6, 18, "M) Modules"),
          cell(2, 6, 18, "I) Instructions"), cell(0, 24, 10, "A) About"),
          cell(1, 24, 10, "O) Options"), cell(2, 24, 10, "Q) Quit")}},
        // An odd count puts the extra entry on the left: the block is
        // 15 + 3 + 8 wide, from column 7.
        {"three entries",
         {"N) New game", "I) Instructions", "A) About"},
         40,
         {cell(0, 7, 18, "N) New game"), cell(1, 7, 18, "I) Instructions"),
          cell(0, 25, 8, "A) About")}},
        // One column is as wide as its longest entry, without the gap.
        {"one entry", {"N) New game"}, 40, {cell(0, 14, 11, "N) New game")}},
        {"one entry, odd room", {"N) New game"}, 12, {cell(0, 0, 11, "N) New game")}},
        // (5 - 11) / 2 truncates to -3, held at the left edge.
        {"wider than the screen", {"N) New game"}, 5, {cell(0, 0, 11, "N) New game")}},
        {"no room at all",
         {"A) About", "Q) Quit"},
         -4,
         {cell(0, 0, 11, "A) About"), cell(0, 11, 7, "Q) Quit")}},
        {"no entries", {}, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view is filled by hand with a menu alone, so the layout is tested without starting a
        // game.
        TitleView view;
        view.menu = c.menu;
        EXPECT_EQ(view.menuCells(c.width), c.cells);
    }
}

TEST_F(Title, TheFullMenuReadsContinueToModulesThenInstructionsToQuit) {
    // A filled slot, a module menu and canQuit together bring out all eight entries, which split
    // into four and four.
    atTitle(TestModule(), {.canQuit = true,
                           .moduleMenu = std::make_shared<ModuleMenu>(),
                           .saves = slotsStore({{0, "{}"}})});
    std::vector<std::string> left, right;
    // The first cell belongs to the left column, so a cell with the same col is on the left and
    // the others are on the right. Each entry is known by its first letter.
    for (const MenuCell& cell : game->titleView()->menuCells(40))
        (cell.col == game->titleView()->menuCells(40)[0].col ? left : right)
            .push_back(cell.text.substr(0, 1));
    EXPECT_EQ(left, (std::vector<std::string>{"C", "N", "L", "M"}));
    EXPECT_EQ(right, (std::vector<std::string>{"I", "A", "O", "Q"}));
}

// ----------------------------------------------------------------------
// The title page's keys

TEST_F(Title, EachKeyOpensItsPageAndUnofferedKeysDoNothing) {
    // The page and help expected after one key. Help opens over the title, so in those cases the
    // page stays MenuPage::title.
    struct Case {
        const char* what;
        GameInput input;
        bool canQuit;
        std::optional<MenuPage> page;
        std::optional<Help> help;
        bool quits;
    };
    const std::vector<Case> cases = {
        {"o", CharInput{"o"}, false, MenuPage::options, std::nullopt, false},
        {"pad O", CommandInput{"O"}, false, MenuPage::options, std::nullopt, false},
        {"I", CharInput{"I"}, false, MenuPage::title, Help{.keysOnly = false}, false},
        {"a", CharInput{"a"}, false, MenuPage::title, Help{.about = true}, false},
        {"?", CharInput{"?"}, false, MenuPage::title, Help{.keysOnly = true}, false},
        {"q", CharInput{"q"}, true, MenuPage::title, std::nullopt, true},
        // Not offered: no save, no module menu, no quitting.
        {"q, no quitting", CharInput{"q"}, false, MenuPage::title, std::nullopt, false},
        {"c", CharInput{"c"}, true, MenuPage::title, std::nullopt, false},
        {"l", CharInput{"l"}, true, MenuPage::title, std::nullopt, false},
        {"m", CharInput{"m"}, true, MenuPage::title, std::nullopt, false},
        {"z", CharInput{"z"}, true, MenuPage::title, std::nullopt, false},
        {"Esc", kCancelInput, true, MenuPage::title, std::nullopt, false},
        {"east", DirectionInput{Direction::east}, true, MenuPage::title, std::nullopt, false},
        {"Space", kPassInput, true, MenuPage::title, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own game, since the key before may have left another page or the help
        // open.
        atTitle(TestModule(), {.canQuit = c.canQuit});
        // Planted so that even a key that does nothing else can be seen to clear it.
        game->titleNote = "A note.";
        press(c.input);
        EXPECT_FALSE(game->titleNote);  // every input clears it
        EXPECT_EQ(game->menuPage, c.page);
        // First whether help is open at all, then the two flags that tell the instructions, the
        // key list and the about page apart.
        EXPECT_EQ(game->help.has_value(), c.help.has_value());
        if (c.help && game->help) {
            EXPECT_EQ(game->help->keysOnly, c.help->keysOnly);
            EXPECT_EQ(game->help->about, c.help->about);
        }
        const std::vector<GameEvent> events = game->takeEvents();
        // The queue must match exactly: one quit event where Q is offered, and nothing for the
        // other keys.
        EXPECT_EQ(events, c.quits ? std::vector<GameEvent>{kQuitEvent} : std::vector<GameEvent>{});
        // East and Space would act in play, so the turn shows that the title page keeps them from
        // the game.
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(Title, ModulesOpensOnTheEntryOfTheModuleBeingPlayed) {
    auto menu = std::make_shared<ModuleMenu>();
    // Two choices share location b, and differ in kind.
    menu->choices = {
        {.title = "Brinehollow", .kind = ModuleSourceKind::bundled, .location = "a"},
        {.title = "Other", .kind = ModuleSourceKind::folder, .location = "b"},
        {.title = "Mine", .kind = ModuleSourceKind::file, .location = "b"},
    };
    // The title matches no choice, so the entry must be found by kind and location together:
    // location alone would stop at index 1, while the file at b is index 2.
    menu->current = {.title = "renamed", .kind = ModuleSourceKind::file, .location = "b"};
    atTitle(TestModule(), {.moduleMenu = menu});
    // Stale values from an earlier visit, which opening the page must replace.
    game->moduleCursor = 7;
    game->moduleScroll = 4;
    game->modulesNote = "old";
    press(CharInput{"m"});
    EXPECT_EQ(game->menuPage, MenuPage::modules);
    EXPECT_EQ(game->moduleCursor, 2);
    EXPECT_EQ(game->moduleScroll, 0);
    EXPECT_FALSE(game->modulesNote);

    // With no choice at this location, the cursor goes to the first entry and does not keep the 7
    // set below.
    menu->current.location = "elsewhere";
    atTitle(TestModule(), {.moduleMenu = menu});
    game->moduleCursor = 7;
    press(CharInput{"m"});
    EXPECT_EQ(game->moduleCursor, 0);
}

TEST_F(Title, HelpOpenedFromTheTitleClosesBackToIt) {
    atTitle();
    press(CharInput{"i"});
    ASSERT_TRUE(game->help);
    // While help is open there is no title view, although menuPage still says title. Closing help
    // is therefore enough to bring the title back.
    EXPECT_FALSE(game->titleView());
    press(kCancelInput);
    EXPECT_FALSE(game->help);
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_TRUE(game->titleView());
}

// New game: the module's character creation makes the leader, the module's
// own party follows it, the introduction scene starts and play begins.
TEST_F(Title, NewGameWalksCreationIntoPlay) {
    TestModule m;
    m.map("field", {".....", ".....", "....."});
    // The party starts at column 2, so the single step east at the end of the test must land on
    // column 3.
    m.start("field", 2, 1);
    // The module's own member. She must end up behind the created leader, not in place of him.
    m.member("Wren", "fighter", "female");
    m.info["intro"] = "opening";
    // With askSex off, creation skips that question, and the keys below hold no answer for it. The
    // intro text gives creation a page of its own before the name.
    m.info["creation"] = json(R"({"askSex": false, "intro": ["The fog rolls in."]})");
    // The scene's id is the one info.intro names, which is what ties it to the start of play.
    m.cutscenes = json(R"([{"id": "opening", "stage": {"map": "field", "x": 2, "y": 1},
                           "steps": [{"say": "", "text": "The fog rolls in."}]}])");
    atTitle(m);
    press(CharInput{"n"});
    // Creation is not a menu page: menuPage empties, and play has not begun until the last page is
    // confirmed.
    EXPECT_FALSE(game->menuPage);
    ASSERT_TRUE(game->creation);
    EXPECT_FALSE(game->begun);
    EXPECT_EQ(game->pageLines(36, 20), (std::vector<std::string>{"The fog rolls in.", "",
                                                                 "Press any key."}));
    // Creation takes every key, the title's letters and the commands' too.
    for (const GameInput& input :
         std::vector<GameInput>{kConfirmInput, CharInput{"K"}, CharInput{"i"}, CharInput{"t"},
                                kConfirmInput, CharInput{"a"}})
        press(input);
    // The first Confirm left the intro page, K, i and t spelled the name, the second Confirm took
    // it and a answered the choice after it. Had the title still been listening, i would have
    // opened the instructions.
    ASSERT_TRUE(game->creation);
    EXPECT_EQ(game->creation->step(), CreationStep::confirm);
    EXPECT_EQ(game->turn, 0);
    press(CharInput{"y"});
    EXPECT_FALSE(game->creation);
    EXPECT_TRUE(game->begun);
    // The created leader comes first and the module's Wren second.
    ASSERT_EQ(game->party.members.size(), 2u);
    EXPECT_EQ(game->party.members[0].name, "Kit");
    EXPECT_EQ(game->party.members[1].name, "Wren");
    // The introduction starts at once; Esc skips it, and the game plays.
    ASSERT_TRUE(game->cutscene);
    press(kCancelInput);
    EXPECT_FALSE(game->cutscene);
    // The first step after the scene is also the first turn; neither creation nor the scene used
    // one up.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 3);
    EXPECT_EQ(game->turn, 1);
}

// Esc on the first page of creation is the way back to the title, which
// offers Continue and Load only with a save to go back to.
TEST_F(Title, EscOnTheFirstCreationPageReturnsToTheTitle) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        // The text {} is no real save, but a slot with any text is enough for the title to offer
        // Continue and Load.
        atTitle(TestModule(), {.saves = slotsStore(saved ? std::map<int, std::string>{{2, "{}"}}
                                                          : std::map<int, std::string>{})});
        press(CharInput{"n"});
        ASSERT_TRUE(game->creation);
        // This module has no creation intro, so the name is the first page. The letter types a
        // name and Confirm moves on, which lets the next Esc be tried from a later page.
        press(CharInput{"a"});
        press(kConfirmInput);
        press(kCancelInput);  // past the first page: back to the name
        ASSERT_TRUE(game->creation);
        EXPECT_EQ(game->creation->step(), CreationStep::name);
        press(kCancelInput);
        EXPECT_FALSE(game->creation);
        ASSERT_TRUE(game->titleView());
        const std::vector<std::string> menu = game->titleView()->menu;
        // Counting, not just finding, also catches an entry that was added twice on the way back.
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "C) Continue"), saved ? 1 : 0);
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "L) Load a game"), saved ? 1 : 0);
        // Creation given up halfway leaves no member behind.
        EXPECT_TRUE(game->party.members.empty());
    }
}

// ----------------------------------------------------------------------
// Options

TEST_F(Title, TheOptionsPageShowsTheSettings) {
    TestModule m;
    // The player has set no auto-pass of their own, so the page shows the module's 5 seconds.
    m.info["idlePassSeconds"] = 5;
    atTitle(m);
    press(CharInput{"o"});
    const std::vector<std::string> expected = {
        "Options",
        "",
        "M) Music volume    6",
        "E) Effects volume  10",
        "S) Sound           On",
        "C) Capitals        Off",
        "A) Auto-pass       5 s",
        "",
        "A letter changes a value.",
        "Esc) Back",
    };
    EXPECT_EQ(game->pageLines(36, 20), expected);
    EXPECT_EQ(game->pageTitle(), game->module->info.title);

    // Changed while the page is open: the lines are made from the current settings at each call,
    // without reopening the page.
    settings.sound = false;
    settings.uppercase = true;
    // Zero is a choice of its own and reads Off. It does not fall back to the module's 5 seconds
    // as an unset value does.
    settings.idle = 0;
    const std::vector<std::string> lines = *game->pageLines(36, 20);
    EXPECT_EQ(lines[4], "S) Sound           Off");
    EXPECT_EQ(lines[5], "C) Capitals        On");
    EXPECT_EQ(lines[6], "A) Auto-pass       Off");
}

TEST_F(Title, EachOptionLetterChangesOneSettingAndSaysSoOnce) {
    struct Case {
        const char* key;
        Settings before;
        Settings after;
    };
    // Builds settings that differ from the defaults in one place. The cases compare whole
    // Settings, so a letter that touched a second value would fail.
    auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
    // A volume goes up by one and from 10 back to 0. Auto-pass goes to the next step above the
    // present value, as from 4 to 6, and to 0 from 10 or from a value beyond the steps such as 45.
    const std::vector<Case> cases = {
        {"m", with([](Settings& s) { s.music = 3; }), with([](Settings& s) { s.music = 4; })},
        {"M", with([](Settings& s) { s.music = 10; }), with([](Settings& s) { s.music = 0; })},
        {"e", with([](Settings& s) { s.sfx = 10; }), with([](Settings& s) { s.sfx = 0; })},
        {"s", Settings{}, with([](Settings& s) { s.sound = false; })},
        {"c", with([](Settings& s) { s.uppercase = true; }), Settings{}},
        // Unset: the module's 5 seconds, then the next step above it.
        {"a", Settings{}, with([](Settings& s) { s.idle = 6; })},
        {"a", with([](Settings& s) { s.idle = 0; }), with([](Settings& s) { s.idle = 2; })},
        {"a", with([](Settings& s) { s.idle = 4; }), with([](Settings& s) { s.idle = 6; })},
        {"a", with([](Settings& s) { s.idle = 10; }), with([](Settings& s) { s.idle = 0; })},
        {"a", with([](Settings& s) { s.idle = 45; }), with([](Settings& s) { s.idle = 0; })},
    };
    TestModule m;
    m.info["idlePassSeconds"] = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The game changes the fixture's settings in place, so each case sets them anew before its
        // game starts.
        settings = c.before;
        atTitle(m);
        press(CharInput{"o"});
        press(CharInput{c.key});
        EXPECT_EQ(settings, c.after);
        const std::vector<SettingsEvent> events = settingsEvents();
        // Exactly one event for one key, carrying the settings as they are after the change.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].settings, c.after);
        EXPECT_EQ(game->menuPage, MenuPage::options);
    }

    // Other letters and keys change nothing and say nothing.
    settings = Settings{};
    atTitle(m);
    press(CharInput{"o"});
    // Backspace and Space are among them: neither leaves the page nor counts as a letter.
    for (const GameInput& input :
         std::vector<GameInput>{CharInput{"x"}, CharInput{"1"}, kPassInput, BackspaceInput{}}) {
        press(input);
        EXPECT_EQ(settings, Settings{});
        EXPECT_TRUE(settingsEvents().empty());
        EXPECT_EQ(game->menuPage, MenuPage::options);
    }
    // Cancel and Confirm go back to the title.
    press(kCancelInput);
    EXPECT_EQ(game->menuPage, MenuPage::title);
    press(CharInput{"o"});
    press(kConfirmInput);
    EXPECT_EQ(game->menuPage, MenuPage::title);
}

// ----------------------------------------------------------------------
// Continue and the load page

class Loading : public Title {
  protected:
    // A field to walk on, at version 2, with a party of one.
    static TestModule field(const std::string& version = "2") {
        TestModule m;
        m.info["version"] = version;
        // Eight columns with the start in column 1 leave room for six steps east. The Continue
        // test walks one step more than the slot number, so slot 5 ends on the last column and a
        // save in a higher slot would stop at the edge.
        m.map("field", {"........", "........", "........"},
              json(R"({"kind": "world", "name": "The Field"})"));
        m.start("field", 1, 1);
        m.member("Wren", "fighter", "female");
        return m;
    }
    // The text of a save of a game of the module walked `steps` cells east,
    // stamped as given.
    std::string saveAfter(const TestModule& m, int steps, const std::string& stamp) {
        // The walked game has its own settings and is local, so making a save disturbs neither the
        // fixture's game nor its settings.
        Settings own;
        Game walked(m.build(), 1, own);
        for (int i = 0; i < steps; ++i)
            walked.handle(DirectionInput{Direction::east});
        Json document = walked._saveJson();
        // Written over the game's own stamp, so that the order of saves and the text of the load
        // page do not hang on the clock.
        document["summary"]["savedAt"] = stamp;
        return document.dump();
    }
    // Takes all waiting events, so a second call reports just the sounds queued since the first.
    std::vector<std::string> soundsQueued() {
        std::vector<std::string> out;
        for (const GameEvent& event : game->takeEvents()) {
            if (const auto* sound = std::get_if<SoundEvent>(&event)) out.push_back(sound->sound);
        }
        return out;
    }
};

TEST_F(Loading, LoadPageLinesPutThePlaceAndTheStampOnTheSecondLine) {
    const SaveSummary wren{.leader = "Wren",
                           .className = "Fighter",
                           .place = "The Brine Coast",
                           .level = 3,
                           .savedAt = "2025-03-07 09:05"};
    // The same summary with another place, for the cases that turn on the length of the place.
    auto at = [&](std::string place) {
        SaveSummary s = wren;
        s.place = std::move(place);
        return s;
    };
    struct Case {
        const char* what;
        SaveSummary summary;
        int cols;
        std::string first, second;
    };
    // The second line is a margin of 3, the place, and a stamp of 16 characters. The place is cut
    // one short of its field: at 36 columns the field is 17, so 16 letters fit. The first line is
    // cut to the page's width, but the second keeps its margin and stamp whole, 19 characters even
    // at 10 columns.
    const std::vector<Case> cases = {
        // 36 columns: the place padded to 36 - 3 - 16 = 17, the stamp at the edge.
        {"a short place", wren, 36, "3) Wren, level 3 Fighter",
         "   The Brine Coast  2025-03-07 09:05"},
        {"a place of 16", at("Brinehollow Road"), 36, "3) Wren, level 3 Fighter",
         "   Brinehollow Road 2025-03-07 09:05"},
        // Longer: cut to 16, one blank kept before the stamp.
        {"a place of 17", at("Brinehollow Roads"), 36, "3) Wren, level 3 Fighter",
         "   Brinehollow Road 2025-03-07 09:05"},
        // 20 columns: room for one blank and no place.
        {"20 columns", wren, 20, "3) Wren, level 3 Fig", "    2025-03-07 09:05"},
        // Narrower than the stamp needs: no place, and nothing negative.
        {"19 columns", wren, 19, "3) Wren, level 3 Fi", "   2025-03-07 09:05"},
        {"10 columns", wren, 10, "3) Wren, l", "   2025-03-07 09:05"},
        {"0 columns", wren, 0, "", "   2025-03-07 09:05"},
        // No stamp: the padding goes.
        {"no stamp",
         SaveSummary{.leader = "Wren", .className = "Fighter", .place = "Sea", .level = 1}, 36,
         "3) Wren, level 1 Fighter", "   Sea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        atTitle();
        // The page and its slots are set by hand, so no store or save text is needed. Slot index 2
        // is listed as number 3.
        game->menuPage = MenuPage::load;
        game->slots = std::vector<SaveSlot>(8);
        (*game->slots)[2] = SaveSlot{.used = true, .summary = c.summary};
        const std::optional<std::vector<std::string>> lines = game->pageLines(c.cols, 20);
        ASSERT_TRUE(lines);
        // An empty slot takes one line and a readable save two, so the slots after it move down by
        // one.
        const std::vector<std::string> expected = {"Load which game?",
                                                   "",
                                                   "1) -",
                                                   "2) -",
                                                   c.first,
                                                   c.second,
                                                   "4) -",
                                                   "5) -",
                                                   "6) -",
                                                   "7) -",
                                                   "8) -",
                                                   "",
                                                   "Esc) Back"};
        EXPECT_EQ(*lines, expected);
    }
}

TEST_F(Loading, ContinueLoadsTheSaveWrittenLast) {
    const TestModule m = field();
    constexpr std::int64_t kNone = -1;  // a document of before the finer stamp
    struct Case {
        const char* what;
        std::map<int, std::pair<std::string, std::int64_t>> saves;  // stamp and savedAtMs
        int loaded;
    };
    // The minute stamp is compared first, then savedAtMs, then the lower slot wins. In the first
    // case slot 3 wins with 100 against 900, because its minute is later. A missing savedAtMs
    // loses even to 1.
    const std::vector<Case> cases = {
        {"the latest minute",
         {{0, {"2025-03-07 09:05", 900}},
          {3, {"2025-03-08 10:00", 100}},
          {5, {"2025-03-07 09:59", 800}}},
         3},
        {"within one minute, the later write, whichever its slot",
         {{1, {"2025-03-08 10:00", 1741428040000}}, {5, {"2025-03-08 10:00", 1741428010000}}},
         1},
        {"within one minute, the later write in a higher slot",
         {{1, {"2025-03-08 10:00", 1741428010000}}, {5, {"2025-03-08 10:00", 1741428040000}}},
         5},
        {"one minute, no finer stamps: the lower slot",
         {{3, {"2025-03-08 10:00", kNone}}, {5, {"2025-03-08 10:00", kNone}}},
         3},
        {"one minute, a finer stamp beats none",
         {{3, {"2025-03-08 10:00", kNone}}, {5, {"2025-03-08 10:00", 1}}},
         5},
        {"equal in everything: the lower slot",
         {{3, {"2025-03-08 10:00", 7}}, {5, {"2025-03-08 10:00", 7}}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 6 holds text that is no save, and must be passed over in each case.
        auto store = slotsStore({{6, "not a save"}});
        for (const auto& [slot, stamp] : c.saves) {
            // The number of steps depends on the slot, so the position after loading tells which
            // save was taken.
            Json doc = parseJson(saveAfter(m, slot + 1, stamp.first)).value.value();
            // Removed first, so that a case marked kNone has no finer stamp at all and the others
            // have just the one given.
            doc["summary"].erase("savedAtMs");
            if (stamp.second != kNone) doc["summary"]["savedAtMs"] = stamp.second;
            store->write(slot, doc.dump());
        }
        atTitle(m, {.saves = store});
        EXPECT_EQ(game->_newestSlot(), c.loaded);
        press(CharInput{"c"});
        EXPECT_FALSE(game->menuPage);
        // Start column 1 plus slot + 1 steps: slot 3 was saved after 4 steps and loads at x = 5.
        EXPECT_EQ(game->x, 1 + c.loaded + 1);
    }

    // Nothing readable: C does nothing.
    atTitle(m, {.saves = slotsStore({{2, "not a save"}})});
    EXPECT_EQ(game->_newestSlot(), std::nullopt);
    press(CharInput{"c"});
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_FALSE(game->titleNote);
}

TEST_F(Loading, AnUnreadableSlotIsListedAsSuchAndCannotBeLoaded) {
    const TestModule m = field();
    // The first text is valid JSON whose summary is not an object, so it is the summary that fails
    // to read and not the parsing.
    auto store = slotsStore({{2, "{\"summary\": 3}"}, {4, saveAfter(m, 2, "2025-03-07 09:05")}});
    atTitle(m, {.saves = store});
    press(CharInput{"l"});
    const std::vector<std::string> lines = *game->pageLines(36, 20);
    EXPECT_EQ(lines[4], "3) ? (unreadable)");
    EXPECT_EQ(lines[6], "5) Wren, level 1 Fighter");
    press(CharInput{"3"});
    EXPECT_EQ(game->menuPage, MenuPage::load);
    EXPECT_EQ(game->titleNote, "That game cannot be loaded.");
    // An empty slot's number still says nothing.
    press(CharInput{"4"});
    // The note from the refused 3 is gone as well, since each input clears the last note before it
    // acts.
    EXPECT_FALSE(game->titleNote);
    press(CharInput{"5"});
    EXPECT_FALSE(game->menuPage);
}

TEST_F(Loading, SavesKeptOnlyInMemoryAreToldOfOnceOnTheTitle) {
    auto memory = slotsStore();
    atTitle(TestModule(), {.saves = memory});
    EXPECT_EQ(game->titleView()->note, "Saves last only until the program ends.");
    // Leaving the title for another page and coming back is enough to take the note away.
    press(CharInput{"o"});
    press(kCancelInput);
    EXPECT_EQ(game->titleView()->note, std::nullopt);
    // The next title of the same store, after a game, says it no more.
    atTitle(TestModule(), {.saves = memory});
    EXPECT_EQ(game->titleView()->note, std::nullopt);
}

TEST_F(Loading, FromTheTitleIntoALoadedGame) {
    // Two builds of one module that differ in the version alone, so the save fits and just the
    // version line is added to the log.
    const TestModule saved = field("1");
    const TestModule now = field("2");
    auto store = slotsStore({{1, saveAfter(saved, 2, "2025-03-07 09:05")}});
    atTitle(now, {.saves = store});
    press(CharInput{"l"});
    EXPECT_EQ(game->menuPage, MenuPage::load);
    ASSERT_TRUE(game->slots);
    // Keys count from 1 and slots from 0: the save in slot 1 is loaded with the key 2.
    EXPECT_TRUE((*game->slots)[1].summary);
    // Empty slots and keys that name no slot do nothing.
    for (const char* key : {"1", "3", "9", "0", "a"}) {
        press(CharInput{key});
        EXPECT_EQ(game->menuPage, MenuPage::load) << key;
    }
    press(CharInput{"2"});
    EXPECT_FALSE(game->menuPage);
    // The slot list is held just while the load page is open.
    EXPECT_FALSE(game->slots);
    // Column 1 and the two steps walked before saving.
    EXPECT_EQ(game->x, 3);
    // In logText a bar ends each line. The version message is one sentence that the log's width
    // breaks in two.
    EXPECT_EQ(logText(),
              "Welcome back!|Saved with version 1 of this adventure|(now 2).||" + kPrompt);
    EXPECT_EQ(soundsQueued(), std::vector<std::string>{"portal"});
    // And the game plays on from there.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 4);

    // The same version says nothing of it, nor does a save that names none.
    store->write(1, saveAfter(now, 2, "2025-03-07 09:05"));
    Json unnamed = parseJson(saveAfter(now, 2, "2025-03-07 09:05")).value.value();
    unnamed.erase("version");
    store->write(2, unnamed.dump());
    for (const char* key : {"2", "3"}) {
        atTitle(now, {.saves = store});
        press(CharInput{"l"});
        press(CharInput{key});
        EXPECT_EQ(logText(), "Welcome back!||" + kPrompt) << key;
    }
}

TEST_F(Loading, ARefusedSaveLeavesTheGameAsItWasWithANote) {
    const TestModule m = field();
    // A document with a good summary that another module wrote.
    Json other = parseJson(saveAfter(m, 2, "2025-03-07 09:05")).value.value();
    // The summary stays readable, so the slot is listed like a good save and the refusal comes
    // from the load itself.
    other["module"] = "elsewhere";
    auto store = slotsStore({{0, other.dump()}});
    atTitle(m, {.saves = store});
    press(CharInput{"l"});
    press(CharInput{"1"});
    EXPECT_EQ(game->menuPage, MenuPage::load);
    EXPECT_EQ(game->titleNote, "That game cannot be loaded.");
    // The note is added below Esc) Back, which is the last line again once the note is gone.
    EXPECT_EQ(game->pageLines(36, 20)->back(), "That game cannot be loaded.");
    // The save was at column 3. Still being at the start column shows that nothing of it was
    // applied before the refusal.
    EXPECT_EQ(game->x, 1);
    EXPECT_FALSE(game->begun);
    // The next input takes the note away.
    press(CharInput{"x"});
    EXPECT_FALSE(game->titleNote);
    EXPECT_EQ(game->pageLines(36, 20)->back(), "Esc) Back");

    // Continue says so under the title menu.
    press(kCancelInput);
    EXPECT_EQ(game->menuPage, MenuPage::title);
    // Going back to the title lets go of the slots that were read.
    EXPECT_FALSE(game->slots);
    // The slot has a readable summary, so Continue does pick it and is refused by the load, unlike
    // a store with nothing readable, where the key does nothing.
    press(CharInput{"c"});
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_EQ(game->titleView()->note, "That game cannot be loaded.");
}

TEST_F(Loading, LoadReadsTheSlotsAfresh) {
    const TestModule m = field();
    auto store = slotsStore({{0, saveAfter(m, 1, "2025-03-07 09:05")}});
    atTitle(m, {.saves = store});
    press(CharInput{"l"});
    EXPECT_FALSE((*game->slots)[4].used);
    press(kCancelInput);
    // Written while the title is showing, after the slots have been read once. A list kept from
    // the first visit would still show slot 4 as empty.
    store->write(4, saveAfter(m, 2, "2025-03-09 10:00"));
    press(CharInput{"l"});
    EXPECT_TRUE((*game->slots)[4].summary);
    EXPECT_EQ((*game->pageLines(36, 20))[7], "5) Wren, level 1 Fighter");
}

}  // namespace
}  // namespace testing
}  // namespace quillmoor
