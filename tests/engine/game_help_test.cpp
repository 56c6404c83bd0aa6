// The help tour, the key guide and the about page: their pages at every size,
// the module's own words in them, and the keys that turn them.

#include <gtest/gtest.h>

#include <string>

#include "data/text.h"
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// Opens the help in a running game and checks the pages it lays out, mostly by calling the game's
// underscore methods directly. The page size is state on the game, not an argument: textPages
// writes it and then collects the lines of what _helpPages returns. A test therefore calls start
// and _openHelp before textPages, and a new start means setting the size again. The word lists
// behind the pages are compared on their own, without opening help. The key test goes through
// press and follows help->page until help is gone.
class HelpPages : public GameTest {
  protected:
    // The text pages of the open help as the screen lays them out.
    std::vector<std::vector<std::string>> textPages(int cols, int rows) {
        // The size stays on the game afterwards, so a later _helpPages call in the same test is
        // laid out alike; the first test relies on this when it compares page counts.
        game->pageCols = cols;
        game->pageRows = rows;
        std::vector<std::vector<std::string>> pages;
        for (const HelpPage& page : game->_helpPages()) {
            // Pages without lines are skipped, so an index into the result need not be the same
            // index into _helpPages.
            if (page.lines) pages.push_back(*page.lines);
        }
        return pages;
    }
    // Matches whole lines, not parts of them: a text that wraps at the chosen width is not found.
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(HelpPages, TheKeyGuideAloneIsTheKeysSection) {
    start();
    game->_openHelp(true);
    const auto pages = textPages(36, 20);
    ASSERT_EQ(pages.size(), game->_helpPages().size());  // no overlays
    // With one page the loop would meet just the closing footer; two are needed to see both.
    ASSERT_GE(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i][0], "Keys");
        EXPECT_EQ(pages[i][1], "");
        EXPECT_EQ(pages[i].back(), i + 1 == pages.size() ? "Press any key to close."
                                                         : "Press any key to continue.");
    }
    // The first line is exactly 36 characters, the full width, so "beside you" moves to a second
    // line, indented by two.
    EXPECT_EQ(pages[0][2], "A Attack: fight someone or something");
    EXPECT_EQ(pages[0][3], "  beside you");
    EXPECT_TRUE(contains(pages.back(), "Ctrl+V paste into a typed line"));
}

// Lays the same guide out at seven sizes and puts the page bodies back together, to compare them
// with the blocks that _keyGuide gives for that width.
TEST_F(HelpPages, PagesKeepBlocksWholeWithinTheLimit) {
    struct Case {
        int cols, rows;
    };
    // The body limits come out as 16, 20, 6, 3, 1, 1 and 1. The last two would be 0 and -3 without
    // the floor of one line.
    const Case cases[] = {{36, 20}, {36, 24}, {30, 10}, {40, 7}, {36, 5}, {36, 4}, {36, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        start();
        game->_openHelp(true);
        const auto pages = textPages(c.cols, c.rows);
        const std::vector<std::vector<std::string>> blocks = game->_keyGuide(c.cols);
        // The floor is applied before the cast: -3 turned into a std::size_t would be a huge limit
        // that no page could exceed.
        const std::size_t limit = std::size_t(std::max(c.rows - 4, 1));
        // Every line of every block appears, in order, blocks unbroken.
        std::vector<std::string> shown;
        for (const auto& page : pages) {
            // The subtraction is unsigned, so it needs the four fixed lines on every page; a
            // shorter page would wrap round to a huge body.
            const std::size_t body = page.size() - 4;  // title, gap; gap, footer
            // A page over the limit holds one block alone.
            if (body > limit) {
                const bool single = std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) {
                    // The form of std::equal with four iterators also compares lengths, so a page
                    // that holds just the start of a block does not pass.
                    return std::equal(page.begin() + 2, page.end() - 2, b.begin(), b.end());
                });
                EXPECT_TRUE(single) << page[2];
            }
            // With an empty body, page[page.size() - 3] would be the gap under the title, which is
            // blank by design, and the check would fail.
            if (body > 0) {
                EXPECT_NE(page[page.size() - 3], "");  // trailing blanks removed
            }
            shown.insert(shown.end(), page.begin() + 2, page.end() - 2);
        }
        std::vector<std::string> all;
        for (const auto& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        // The one empty block shows only where it does not start a page.
        std::erase(all, "");
        std::erase(shown, "");
        // Blanks are gone from both sides, yet equality still shows that no text line is lost,
        // doubled or out of order.
        EXPECT_EQ(shown, all);
        // At the smallest limit every block is a page, the empty one too.
        if (limit == 1) {
            EXPECT_EQ(pages.size(), blocks.size());
        }
    }
}

TEST_F(HelpPages, WithoutSpellsTheGuideHasNoCastOrMix) {
    TestModule m;
    start(m);
    std::string letters;
    for (const auto& [letter, text] : game->_commandHelp())
        letters += letter;
    // One string checks the order as well as the set. C and M are missing here; H is missing from
    // both lists.
    EXPECT_EQ(letters, "ABDEFGIJKLNOPQRSTUVWXYZ");

    m.spells = json(R"([{"id": "heal", "name": "Heal", "letter": "H", "mp": 2, "effect": "heal"}])");
    // start builds the module anew, so the spell added to m counts from this game on, not in the
    // one before.
    start(m);
    letters.clear();
    for (const auto& [letter, text] : game->_commandHelp())
        letters += letter;
    EXPECT_EQ(letters, "ABCDEFGIJKLMNOPQRSTUVWXYZ");
    // Looking up a letter that is missing gives an empty string, so a lost entry fails the
    // comparison instead of stopping the test.
    std::map<std::string, std::string> help;
    for (const auto& [letter, text] : game->_commandHelp())
        help[letter] = text;
    EXPECT_EQ(help["C"], "use one of your mixtures");
    EXPECT_EQ(help["M"], "make mixtures from reagents");
}

TEST_F(HelpPages, TheGuideSpeaksTheModulesWords) {
    TestModule m;
    // Two of these reach the guide changed: "Board-" loses its dash as a command name, and "MAIL"
    // turns to small letters inside a sentence.
    m.info["terms"] = json(R"({"cmd.T": "Speak", "vehicle.ship": "Junk", "place.dungeon": "Cave",
                               "page.armour": "MAIL", "cmd.B": "Board-"})");
    // This rule changes the text for P: with it the item is used up everywhere, without it the
    // second game below names dungeons alone.
    m.rules["peerNeedsItem"] = true;
    start(m);
    EXPECT_EQ(game->_cmdName("T"), "Speak");
    EXPECT_EQ(game->_cmdName("B"), "Board");
    // No term is given for A, so the engine's own word stays.
    EXPECT_EQ(game->_cmdName("A"), "Attack");
    std::map<std::string, std::string> help;
    for (const auto& [letter, text] : game->_commandHelp())
        help[letter] = text;
    EXPECT_EQ(help["F"], "fire the Junk's cannons");
    EXPECT_EQ(help["I"], "make light in a Cave");
    EXPECT_EQ(help["W"], "choose mail for a member");
    EXPECT_EQ(help["P"], "see a map of the area (uses up an item)");
    EXPECT_EQ(game->_talkHelp(80)[0][0],
              "Stand next to someone, press T (Speak) and the direction they are in. Across a");

    start();
    // Drops the first game's texts; a letter missing from the second would otherwise still find
    // its old entry.
    help.clear();
    for (const auto& [letter, text] : game->_commandHelp())
        help[letter] = text;
    EXPECT_EQ(help["P"], "see a map of the area (in a dungeon it uses up an item)");
    // The line stops at 30 characters because " (Talk)" would bring it to 37, one more than the
    // width.
    EXPECT_EQ(game->_talkHelp(36)[0][0], "Stand next to someone, press T");
    EXPECT_EQ(game->_talkHelp(36)[0][1], "(Talk) and the direction they are");
}

TEST_F(HelpPages, HangingLinesIndentAllButTheFirst) {
    struct Case {
        std::string text;
        int width, indent;
        std::vector<std::string> lines;
    };
    // The indent counts towards the width: at 20 columns "  someone or" is 12 long and "
    // something" would make it 22, so it breaks. An empty text gives one empty line, not an empty
    // list.
    const std::vector<Case> cases = {
        {"Space pass a turn", 36, 6, {"Space pass a turn"}},
        {"A Attack: fight someone or something beside you", 20, 2,
         {"A Attack: fight", "  someone or", "  something beside", "  you"}},
        {"Backspace delete a typed letter", 20, 10,
         {"Backspace delete a", "          typed", "          letter"}},
        {"", 10, 2, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Game::_hanging(c.text, c.width, c.indent), c.lines) << c.text;
}

TEST_F(HelpPages, TheTourShowsSixOverlaysThenTalkThenKeys) {
    TestModule m;
    m.info["idlePassSeconds"] = 0;
    start(m);
    game->_openHelp(false);
    game->pageCols = 36;
    game->pageRows = 20;
    const std::vector<HelpPage> pages = game->_helpPages();
    // Six overlays and one talk page make seven, so an eighth guarantees that pages[6] and
    // pages.back() are different pages.
    ASSERT_GT(pages.size(), 7u);
    const std::vector<std::optional<std::string>> regions = {
        std::nullopt, "map", "frame", "roster", "status", "messages"};
    for (std::size_t i = 0; i < 6; ++i) {
        // Stops the test here, as the next lines dereference the overlay.
        ASSERT_TRUE(pages[i].overlay);
        EXPECT_FALSE(pages[i].lines);
        EXPECT_EQ(pages[i].overlay->region, regions[i]);
    }
    EXPECT_EQ(pages[1].overlay->lines[1], "Space passes a turn. The world waits for you.");
    EXPECT_EQ(pages[4].overlay->lines[1], "G: gold to spend in shops.");
    // The two escaped bytes are the UTF-8 form of the cent sign, which the log uses as its prompt.
    EXPECT_EQ(pages[5].overlay->lines[0],
              "What happens is written here. The \xC2\xA2 prompt waits for a command key.");
    ASSERT_TRUE(pages[6].lines);
    EXPECT_EQ((*pages[6].lines)[0], "Talking to people");
    EXPECT_EQ(pages[6].lines->back(), "Press any key to continue.");
    EXPECT_EQ((*pages.back().lines)[0], "Keys");
    EXPECT_EQ(pages.back().lines->back(), "Press any key to close.");

    // The running game sees this change without a new start, so it reads the fixture's Settings
    // and not a copy. The 8 seconds also win over the module's 0.
    settings.idle = 8;
    EXPECT_EQ(game->_helpOverlays()[1].lines[1],
              "Space passes a turn. Wait 8 seconds and a turn passes by itself.");
}

TEST_F(HelpPages, TheSampleLogShowsOnlyWhileThereIsNothingToShow) {
    TestModule m;
    // A member is needed because an empty party alone is enough to bring up the sample, as the end
    // of this test shows.
    m.member("Ayla", "fighter");
    start(m);
    // A party, but nothing in the log yet.
    game->log.clear();
    // Holding the shared pointer keeps the sample alive once the list of overlays it came from is
    // gone.
    std::shared_ptr<MessageLog> sample = game->_helpOverlays()[0].sample;
    ASSERT_TRUE(sample);
    const std::string prompt(MessageLog::kPromptGlyph);
    EXPECT_EQ(sample->lines(),
              (std::vector<std::string>{prompt + "North", "", prompt + "Talk-East",
                                        "You meet a cheerful baker.", "", "Your interest:",
                                        "?JOB", "", "I bake the best bread in town!", "",
                                        prompt}));
    EXPECT_TRUE(sample->keepOpen());
    EXPECT_EQ(sample->width(), game->log.width());
    for (const HelpOverlay& overlay : game->_helpOverlays())
        EXPECT_TRUE(overlay.sample);

    // With a party and lines of its own the game shows its own log.
    game->log.add("You enter the town.");
    for (const HelpOverlay& overlay : game->_helpOverlays())
        EXPECT_FALSE(overlay.sample);
    // Without members the sample shows whatever the log holds.
    game->party.members.clear();
    EXPECT_TRUE(game->_helpOverlays()[3].sample);

    // The sample speaks the module's word for T, in capitals when the log does.
    TestModule talk;
    // A word that ends in a blank takes the direction without a dash: "Speak to " gives "SPEAK TO
    // EAST", where the default gave "Talk-East".
    talk.info["terms"] = json(R"({"cmd.T": "Speak to "})");
    start(talk);
    game->log.clear();
    game->log.setUppercase(true);
    EXPECT_EQ(game->_sampleLog()->lines()[2], prompt + "SPEAK TO EAST");
}

TEST_F(HelpPages, KeysTurnThePagesAndCloseHelp) {
    start();
    game->_openHelp(false);
    const int count = int(game->_helpPages().size());
    // Back on the first page does nothing.
    press(BackspaceInput{});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->help->page, 0);
    // Space and an ordinary letter each turn one page, which leads from 0 to 2.
    press(kPassInput);
    press(CharInput{"x"});
    EXPECT_EQ(game->help->page, 2);
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->help->page, 1);
    // A pass that comes from waiting must not turn the page, or the help would leaf on while
    // someone reads it.
    press(kIdlePassInput);
    EXPECT_EQ(game->help->page, 1);
    // From page 1 it takes count - 2 presses to reach the last page, which must still be open
    // afterwards.
    for (int i = 1; i < count - 1; ++i)
        press(kConfirmInput);
    ASSERT_TRUE(game->help);
    EXPECT_EQ(game->help->page, count - 1);
    press(kConfirmInput);
    EXPECT_FALSE(game->help);
    // Space was pressed on the way, but while help is open it turns pages and passes no turn in
    // the world.
    EXPECT_EQ(game->turn, 0);

    // Esc closes from any page.
    game->_openHelp(false);
    press(kPassInput);
    press(kPassInput);
    press(kCancelInput);
    EXPECT_FALSE(game->help);
}

TEST_F(HelpPages, TheAboutPageTellsOfTheEngineAndItsAdventures) {
    start();
    // The second argument selects the about page instead of the tour.
    game->_openHelp(false, true);
    EXPECT_EQ(game->pageTitle(), "About");
    const auto pages = textPages(36, 20);
    ASSERT_FALSE(pages.empty());
    // Lines of all pages are pooled, since the list of adventures may fall on any page.
    std::vector<std::string> all;
    for (const auto& page : pages) {
        EXPECT_EQ(page[0], "Quillmoor Engine");
        all.insert(all.end(), page.begin(), page.end());
    }
    EXPECT_EQ(pages[0][2], "Version 0.8");
    EXPECT_TRUE(contains(all, "Adventures included"));
    const auto brinehollow = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.starts_with("Brinehollow - ");
    });
    ASSERT_NE(brinehollow, all.end());
    EXPECT_TRUE((brinehollow + 1)->starts_with("  "));
    EXPECT_EQ(pages.back().back(), "Press any key to close.");
    // Length is counted in UTF-16 units; size() would count the bytes of UTF-8 and find accented
    // text too long.
    for (const std::string& line : all)
        EXPECT_LE(utf16Length(line), 36u) << line;
}

}  // namespace
}  // namespace quillmoor::testing
