// The title menu: its entries and their places, its keys, the options page,
// and a game led from the title into play.

#include <gtest/gtest.h>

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
    for (const auto& [slot, text] : texts)
        store->write(slot, text);
    return store;
}

class Title : public GameTest {
  protected:
    // A game at its title page, as the application makes it.
    Game& atTitle(const TestModule& m = TestModule(), GameOptions options = {}) {
        options.create = true;
        options.title = true;
        start(m, 1, std::move(options));
        EXPECT_EQ(game->menuPage, MenuPage::title);
        return *game;
    }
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
    atTitle(m);
    EXPECT_EQ(game->titleView()->byline, "A. Writer");
    EXPECT_FALSE(game->titleView()->pan);  // the start map does not wrap
    m.info["titleScreen"] = json(R"({"map": "sea", "byline": "A tale"})");
    atTitle(m);
    EXPECT_EQ(game->titleView()->name, "The Ember Crown");
    EXPECT_EQ(game->titleView()->byline, "A tale");
    EXPECT_TRUE(game->titleView()->pan);
}

TEST_F(Title, MenuCellsFillTheLeftColumnFirstAndCentreTheBlock) {
    auto cell = [](int row, int col, int width, std::string text) {
        return MenuCell{.row = row, .col = col, .width = width, .text = std::move(text)};
    };
    struct Case {
        const char* what;
        std::vector<std::string> menu;
        int width;
        std::vector<MenuCell> cells;
    };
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
        {"no room at all", {"A) About", "Q) Quit"}, -4, {cell(0, 0, 11, "A) About"),
                                                         cell(0, 11, 7, "Q) Quit")}},
        {"no entries", {}, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleView view;
        view.menu = c.menu;
        EXPECT_EQ(view.menuCells(c.width), c.cells);
    }
}

TEST_F(Title, TheFullMenuReadsContinueToModulesThenInstructionsToQuit) {
    atTitle(TestModule(), {.canQuit = true,
                           .moduleMenu = std::make_shared<ModuleMenu>(),
                           .saves = slotsStore({{0, "{}"}})});
    std::vector<std::string> left, right;
    for (const MenuCell& cell : game->titleView()->menuCells(40))
        (cell.col == game->titleView()->menuCells(40)[0].col ? left : right)
            .push_back(cell.text.substr(0, 1));
    EXPECT_EQ(left, (std::vector<std::string>{"C", "N", "L", "M"}));
    EXPECT_EQ(right, (std::vector<std::string>{"I", "A", "O", "Q"}));
}

// ----------------------------------------------------------------------
// The title page's keys

TEST_F(Title, EachKeyOpensItsPageAndUnofferedKeysDoNothing) {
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
        atTitle(TestModule(), {.canQuit = c.canQuit});
        game->titleNote = "A note.";
        press(c.input);
        EXPECT_FALSE(game->titleNote);  // every input clears it
        EXPECT_EQ(game->menuPage, c.page);
        EXPECT_EQ(game->help.has_value(), c.help.has_value());
        if (c.help && game->help) {
            EXPECT_EQ(game->help->keysOnly, c.help->keysOnly);
            EXPECT_EQ(game->help->about, c.help->about);
        }
        const std::vector<GameEvent> events = game->takeEvents();
        EXPECT_EQ(events, c.quits ? std::vector<GameEvent>{kQuitEvent} : std::vector<GameEvent>{});
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(Title, ModulesOpensOnTheEntryOfTheModuleBeingPlayed) {
    auto menu = std::make_shared<ModuleMenu>();
    menu->choices = {
        {.title = "Brinehollow", .kind = ModuleSourceKind::bundled, .location = "a"},
        {.title = "Other", .kind = ModuleSourceKind::folder, .location = "b"},
        {.title = "Mine", .kind = ModuleSourceKind::file, .location = "b"},
    };
    menu->current = {.title = "renamed", .kind = ModuleSourceKind::file, .location = "b"};
    atTitle(TestModule(), {.moduleMenu = menu});
    game->moduleCursor = 7;
    game->moduleScroll = 4;
    game->modulesNote = "old";
    press(CharInput{"m"});
    EXPECT_EQ(game->menuPage, MenuPage::modules);
    EXPECT_EQ(game->moduleCursor, 2);
    EXPECT_EQ(game->moduleScroll, 0);
    EXPECT_FALSE(game->modulesNote);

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
    EXPECT_FALSE(game->titleView());
    press(kCancelInput);
    EXPECT_FALSE(game->help);
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_TRUE(game->titleView());
}

// New game, until character creation can make a character: the module's own
// party, and play begins where the module starts it.
TEST_F(Title, NewGameBeginsPlayWithTheModulesParty) {
    TestModule m;
    m.map("field", {".....", ".....", "....."});
    m.start("field", 2, 1);
    m.member("Wren", "fighter", "female");
    m.info["intro"] = "opening";
    m.cutscenes = json(R"([{"id": "opening", "stage": {"map": "field", "x": 2, "y": 1},
                           "steps": [{"say": "", "text": "The fog rolls in."}]}])");
    atTitle(m);
    EXPECT_FALSE(game->begun);
    press(CharInput{"n"});
    EXPECT_FALSE(game->menuPage);
    EXPECT_FALSE(game->creation);
    EXPECT_TRUE(game->begun);
    ASSERT_EQ(game->party.members.size(), 1u);
    EXPECT_EQ(game->party.members[0].name, "Wren");
    // The module's introduction waits for a party made by creation.
    EXPECT_FALSE(game->cutscene);
    EXPECT_TRUE(game->sceneQueue.empty());

    // A module that names nobody gives the lone wanderer.
    TestModule empty;
    empty.map("field", {".....", ".....", "....."});
    empty.start("field", 2, 1);
    atTitle(empty);
    EXPECT_TRUE(game->party.members.empty());
    press(CommandInput{"N"});
    ASSERT_EQ(game->party.members.size(), 1u);
    EXPECT_EQ(game->party.members[0].name, "Wanderer");
    EXPECT_EQ(logText(), kPrompt);

    // And then the game plays: a step east takes a turn.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 3);
    EXPECT_EQ(game->turn, 1);
}

// ----------------------------------------------------------------------
// Options

TEST_F(Title, TheOptionsPageShowsTheSettings) {
    TestModule m;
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

    settings.sound = false;
    settings.uppercase = true;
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
    auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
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
        settings = c.before;
        atTitle(m);
        press(CharInput{"o"});
        press(CharInput{c.key});
        EXPECT_EQ(settings, c.after);
        const std::vector<SettingsEvent> events = settingsEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].settings, c.after);
        EXPECT_EQ(game->menuPage, MenuPage::options);
    }

    // Other letters and keys change nothing and say nothing.
    settings = Settings{};
    atTitle(m);
    press(CharInput{"o"});
    for (const GameInput& input : std::vector<GameInput>{CharInput{"x"}, CharInput{"1"},
                                                         kPassInput, BackspaceInput{}}) {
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

}  // namespace
}  // namespace testing
}  // namespace quillmoor
