#include "engine/core/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

using Lines = std::vector<std::string>;

const std::string kGlyph(MessageLog::kPromptGlyph);

// A paged log of the given rows holding lines L0, L1, ... none of them seen.
MessageLog logOf(int count, int rows = 12, bool paged = true) {
    MessageLog log(16, {.rows = rows});
    log.setPaged(paged);
    for (int i = 0; i < count; ++i)
        log.add("L" + std::to_string(i));
    return log;
}

Lines range(int first, int last) {
    Lines lines;
    for (int i = first; i <= last; ++i)
        lines.push_back("L" + std::to_string(i));
    return lines;
}

Lines withMore(Lines lines) {
    lines.emplace_back("[MORE]");
    return lines;
}

TEST(MessageLogWrap, BreaksAtBlanksAndCutsLongWords) {
    struct Case {
        std::string text;
        int width;
        Lines lines;
    };
    for (const Case& c : std::vector<Case>{
             {"", 16, {""}},
             {"a  b", 16, {"a  b"}},  // runs of blanks stay where they fit
             {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
             {"hello world", 11, {"hello world"}},
             {"hello world", 10, {"hello", "world"}},
             {"a bc", 3, {"a", "bc"}},
             {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
             {"abcdef gh", 4, {"abcd", "ef", "gh"}},  // a cut word's last piece goes on like a word
             {"abcde f", 4, {"abcd", "e f"}},
             {" lead", 8, {"lead"}},  // a leading blank is dropped
             {"end ", 8, {"end "}},
             {"a   ", 2, {"a ", ""}},
             {"x\ny", 8, {"x\ny"}},  // wrap itself does not split at line feeds
         }) {
        EXPECT_EQ(MessageLog::wrap(c.text, c.width), c.lines) << '"' << c.text << "\" " << c.width;
    }
}

TEST(MessageLogWrap, CountsUtf16CodeUnitsNotBytes) {
    const std::string e = "\xC3\xA9";  // é: two bytes, one unit
    EXPECT_EQ(MessageLog::wrap(e + e + e + e + e, 4), (Lines{e + e + e + e, e}));
    EXPECT_EQ(MessageLog::wrap(kGlyph + "Attack-North", 10), (Lines{kGlyph + "Attack-No", "rth"}));
    const std::string dragon = "\xF0\x9F\x90\x89";  // beyond the basic plane: two units
    EXPECT_EQ(MessageLog::wrap(dragon + dragon, 4), (Lines{dragon + dragon}));
    EXPECT_EQ(MessageLog::wrap(dragon + " " + dragon, 4), (Lines{dragon, dragon}));
}

TEST(MessageLogWrap, WidthBelowOneIsOne) {
    // A zero or negative width must not make the cutting loop spin forever.
    EXPECT_EQ(MessageLog::wrap("abc", 0), (Lines{"a", "b", "c"}));
    EXPECT_EQ(MessageLog::wrap("ab c", -7), (Lines{"a", "b", "c"}));
    MessageLog log(0);
    EXPECT_EQ(log.width(), 1);
    log.add("hi");
    EXPECT_EQ(log.lines(), (Lines{"h", "i"}));
    log.setWidth(-3);
    EXPECT_EQ(log.width(), 1);
}

// A game writes its first lines before the screen sizes the log to the
// message area: lines wider than the new width are wrapped again, the seen
// mark and the open line follow them, and a wider width changes nothing.
TEST(MessageLog, ANarrowerWidthWrapsTheKeptLinesAgain) {
    MessageLog log(16, {.rows = 4});
    log.setPaged(true);
    log.add("The nets hang on racks by the quay.");
    ASSERT_EQ(log.lines(), (Lines{"The nets hang on", "racks by the", "quay."}));
    log.markSeen();
    log.commandPrompt();

    log.setWidth(15);
    EXPECT_EQ(log.lines(), (Lines{"The nets hang", "on", "racks by the", "quay.", kGlyph}));
    EXPECT_EQ(log.seen(), 4);
    EXPECT_TRUE(log.keepOpen());
    log.append("Pass");
    EXPECT_EQ(log.lines().back(), kGlyph + "Pass");

    log.setWidth(40);
    EXPECT_EQ(log.lines(), (Lines{"The nets hang", "on", "racks by the", "quay.", kGlyph + "Pass"}));
}

TEST(MessageLog, AddSplitsAtLineFeedsButAppendDoesNot) {
    MessageLog log(16);
    log.add("one\ntwo\n");
    EXPECT_EQ(log.lines(), (Lines{"one", "two", ""}));
    log.prompt("Say?");
    log.append("a\nb");
    EXPECT_EQ(log.lines().back(), "Say?a\nb");
    EXPECT_FALSE(log.keepOpen());
    log.add("");
    EXPECT_EQ(log.lines().back(), "");  // an empty entry still makes one line
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST(MessageLog, CommandLineCollectsTheLabelAndTheAnswer) {
    MessageLog log(16);
    log.commandPrompt();
    EXPECT_EQ(log.lines(), (Lines{kGlyph}));
    EXPECT_TRUE(log.keepOpen());
    log.append("Attack-", true);
    EXPECT_EQ(log.lines(), (Lines{kGlyph + "Attack-"}));
    EXPECT_TRUE(log.keepOpen());
    log.append("North");
    EXPECT_EQ(log.lines(), (Lines{kGlyph + "Attack-North"}));
    EXPECT_FALSE(log.keepOpen());
    // With no line open, append starts an entry of its own.
    log.append("Pass");
    EXPECT_EQ(log.lines(), (Lines{kGlyph + "Attack-North", "Pass"}));

    // A continued line longer than the width wraps again.
    MessageLog narrow(10);
    narrow.commandPrompt();
    narrow.append("Attack-", true);
    narrow.append("North");
    EXPECT_EQ(narrow.lines(), (Lines{kGlyph + "Attack-No", "rth"}));
}

TEST(MessageLog, GapAddsOneEmptyLineOnlyAfterText) {
    MessageLog log(16);
    log.gap();
    EXPECT_TRUE(log.lines().empty());
    log.prompt("Buy?");
    log.gap();
    EXPECT_EQ(log.lines(), (Lines{"Buy?", ""}));
    EXPECT_FALSE(log.keepOpen());  // the gap closed the open line
    log.gap();
    EXPECT_EQ(log.lines(), (Lines{"Buy?", ""}));
}

TEST(MessageLog, OpenLineCanBeReplacedOrTakenOnlyWhileOpen) {
    MessageLog log(8);
    log.add("closed");
    log.replaceOpenLine([](const std::string&) { return std::string("changed"); });
    EXPECT_EQ(log.lines(), (Lines{"closed"}));
    EXPECT_EQ(log.takeOpenLine(), std::nullopt);
    EXPECT_EQ(log.lines(), (Lines{"closed"}));

    log.prompt("How many?");  // wraps to "How" and "many?"
    log.replaceOpenLine([](const std::string& old) { return old + " (not wrapped at all)"; });
    EXPECT_EQ(log.lines().back(), "many? (not wrapped at all)");
    EXPECT_TRUE(log.keepOpen());
    log.markSeen();
    EXPECT_EQ(log.takeOpenLine(), "many? (not wrapped at all)");
    EXPECT_FALSE(log.keepOpen());
    EXPECT_EQ(log.lines(), (Lines{"closed", "How"}));
    EXPECT_EQ(log.seen(), 2);  // lowered with the line count
    EXPECT_EQ(log.takeOpenLine(), std::nullopt);
}

// A prompt's answer is redrawn from its question whole, so that an entry that
// has wrapped onto several lines can also shrink back onto fewer.
TEST(MessageLog, TheOpenEntryIsRewrittenWholeOverTheLinesItFills) {
    MessageLog log(15);
    log.add("Earlier line");
    log.commandPrompt();
    log.append("Yell-", true);
    for (const char* typed : {"hello", " ", "world"})
        log.append(typed, true);
    EXPECT_EQ(log.lines(), (Lines{"Earlier line", kGlyph + "Yell-hello", "world"}));
    EXPECT_EQ(log.openEntry(), kGlyph + "Yell-hello world");

    log.markSeen();
    log.rewriteOpenEntry(kGlyph + "Yell-hell");
    EXPECT_EQ(log.lines(), (Lines{"Earlier line", kGlyph + "Yell-hell"}));
    EXPECT_EQ(log.seen(), 2);  // never past the lines there are
    EXPECT_TRUE(log.keepOpen());
    log.rewriteOpenEntry(kGlyph + "Yell-hellz and more words");
    EXPECT_EQ(log.lines(), (Lines{"Earlier line", kGlyph + "Yell-hellz and", "more words"}));
    log.append(" end", true);
    EXPECT_EQ(log.openEntry(), kGlyph + "Yell-hellz and more words end");
    log.rewriteOpenEntry(kGlyph);
    EXPECT_EQ(log.lines(), (Lines{"Earlier line", kGlyph}));

    // A question that wraps by itself is redrawn whole as well; the last piece
    // of a text with line feeds is the entry.
    log.add("Done");
    log.prompt("First\nWhat is the password, stranger?");
    EXPECT_EQ(log.openEntry(), "What is the password, stranger?");
    log.rewriteOpenEntry(log.openEntry() + "Swordfish");
    EXPECT_EQ(log.lines(), (Lines{"Earlier line", kGlyph, "Done", "First", "What is the",
                                  "password,", "stranger?Swordf", "ish"}));

    // Closed, or changed line by line, the entry is no longer the question.
    log.append("");
    EXPECT_EQ(log.openEntry(), "");
    const Lines before = log.lines();
    log.rewriteOpenEntry("anything");
    EXPECT_EQ(log.lines(), before);
    log.prompt("How many?");
    log.replaceOpenLine([](const std::string&) { return std::string("How many? 12"); });
    EXPECT_EQ(log.openEntry(), "How many? 12");
    log.rewriteOpenEntry("How many? 1");
    EXPECT_EQ(log.lines().back(), "How many? 1");
    EXPECT_EQ(log.lines().size(), before.size() + 1);
}

// The cursor stands in the cell after the open line, so that line never fills
// the area: a question as wide as it leaves an empty row for the answer, and an
// answer that would reach the edge starts the next row.
TEST(MessageLog, AnAnswerThatReachesTheWidthGoesOnTheNextRow) {
    struct Case {
        const char* question;
        const char* answer;
        Lines shown;
    } const cases[] = {
        {"How many packs?", "", {"How many packs?", ""}},
        {"How many packs?", "3", {"How many packs?", "3"}},
        {"How many?", "12345", {"How many?12345"}},
        {"How many?", "123456", {"How many?", "123456"}},
        {"Name?", "abc de fghijklmno", {"Name?", "abc de fghijklm", "no"}},
        {"Name?", "abcdefghijklmno", {"Name?", "abcdefghijklmno", ""}},
        {"What is the password, stranger?", "Sword",
         {"What is the", "password,", "stranger?Sword"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.question) + " / " + c.answer);
        MessageLog log(15);
        log.prompt(c.question);
        log.rewriteOpenEntry(log.openEntry(), c.answer);
        EXPECT_EQ(log.lines(), c.shown);
        EXPECT_TRUE(log.keepOpen());
        EXPECT_LT(log.lines().back().size(), 15u);
        // Taken back to nothing, the question stands as it was asked.
        log.rewriteOpenEntry(c.question, "");
        MessageLog asked(15);
        asked.prompt(c.question);
        EXPECT_EQ(log.lines(), asked.lines());
    }

    // A line continued up to the edge, as a key's answer or a command's
    // label, opens the next row as well.
    MessageLog log(15);
    log.prompt("Buy or sell?");
    log.append("abc", true);
    EXPECT_EQ(log.lines(), (Lines{"Buy or sell?abc", ""}));
    log.append("B");
    EXPECT_EQ(log.lines(), (Lines{"Buy or sell?abc", "B"}));
    EXPECT_FALSE(log.keepOpen());
}

TEST(MessageLog, ARewrittenEntryKeepsTheLineCapAndTheCapitals) {
    MessageLog log(10, {.uppercase = true});
    for (int i = 0; i < MessageLog::kMaxLines; ++i)
        log.add("L" + std::to_string(i));
    log.prompt("ask");
    log.append("abcdefghijklmnopqrstuvwxyz", true);  // three lines: the oldest go
    ASSERT_EQ(log.lines().size(), std::size_t(MessageLog::kMaxLines));
    EXPECT_EQ(log.lines().front(), "L3");
    log.rewriteOpenEntry("ask me");
    EXPECT_EQ(log.lines().size(), std::size_t(MessageLog::kMaxLines) - 2);
    EXPECT_EQ(log.lines().back(), "ASK ME");
    EXPECT_EQ(log.lines()[log.lines().size() - 2], "L199");
    log.rewriteOpenEntry(std::string(45, 'x'));
    EXPECT_EQ(log.lines().size(), std::size_t(MessageLog::kMaxLines));
    EXPECT_EQ(log.lines().back(), "XXXXX");
    EXPECT_EQ(log.openEntry(), std::string(45, 'X'));
}

TEST(MessageLog, CapitalsApplyToEveryTextThatEnters) {
    MessageLog log(16, {.uppercase = true});
    log.add(
        "stra\xC3\x9F"
        "e");
    log.prompt("Who?");
    log.append("ann", true);
    log.replaceOpenLine([](const std::string& old) { return old + "-e"; });
    EXPECT_EQ(log.lines(), (Lines{"STRASSE", "WHO?ANN-E"}));
    log.setUppercase(false);
    log.add("quiet");
    EXPECT_EQ(log.lines().back(), "quiet");  // only new text follows the setting
}

TEST(MessageLog, KeepsTheNewest200LinesAndLowersSeen) {
    MessageLog log(16);
    for (int i = 0; i < 200; ++i)
        log.add("L" + std::to_string(i));
    log.markSeen();
    EXPECT_EQ(log.seen(), 200);
    log.add("L200");
    ASSERT_EQ(log.lines().size(), 200u);
    EXPECT_EQ(log.lines().front(), "L1");
    EXPECT_EQ(log.lines().back(), "L200");
    EXPECT_EQ(log.seen(), 199);

    // A long entry drops several old lines at once; seen never goes below 0.
    MessageLog fresh(1);
    fresh.add("ab");
    fresh.markSeen();
    fresh.add(std::string(300, 'x'));
    EXPECT_EQ(fresh.lines().size(), 200u);
    EXPECT_EQ(fresh.seen(), 0);
}

// Forgotten lines leave their storage only now and then; nothing of that
// shows between reads of the lines.
TEST(MessageLog, ManyLinesBetweenReadsKeepOnlyTheNewest) {
    MessageLog log(16);
    for (int i = 0; i < 650; ++i) {
        log.add("L" + std::to_string(i));
        if (i == 600) log.markSeen();
    }
    EXPECT_EQ(log.seen(), 200 - 49);
    EXPECT_EQ(log.tail(2), (Lines{"L648", "L649"}));
    log.prompt("?");
    log.append("yes", true);
    EXPECT_EQ(log.takeOpenLine(), "?yes");
    log.gap();
    EXPECT_EQ(log.seen(), 200 - 50);
    EXPECT_EQ(log.tail(2), (Lines{"L649", ""}));
    ASSERT_EQ(log.lines().size(), 200u);
    EXPECT_EQ(log.lines().front(), "L451");
    EXPECT_EQ(log.lines().back(), "");
    log.clear();
    log.add("again");
    EXPECT_EQ(log.lines(), (Lines{"again"}));
}

TEST(MessageLog, ClearForgetsEverything) {
    MessageLog log = logOf(30);
    log.prompt("?");
    log.setHold(true);
    log.scroll(true);
    log.clear();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(log.keepOpen());
    EXPECT_FALSE(log.hold());
    EXPECT_EQ(log.seen(), 0);
    EXPECT_EQ(log.scrollBack(), 0);
    EXPECT_FALSE(log.showsMore());
}

TEST(MessageLogPaging, MoreMarkerTurnsPagesOfRowsMinusOneLines) {
    MessageLog log = logOf(30);
    ASSERT_TRUE(log.showsMore());
    EXPECT_EQ(log.tail(12), withMore(range(0, 10)));
    log.nextPage();
    EXPECT_EQ(log.seen(), 11);
    EXPECT_EQ(log.tail(12), withMore(range(11, 21)));
    log.nextPage();
    EXPECT_EQ(log.seen(), 22);
    // 8 unseen lines fit: the marker goes and the view shows the end.
    EXPECT_FALSE(log.showsMore());
    EXPECT_EQ(log.tail(12), range(18, 29));
    log.nextPage();  // nothing to turn
    EXPECT_EQ(log.seen(), 22);
}

TEST(MessageLogPaging, PagesStartAtTheFirstUnseenLine) {
    MessageLog log = logOf(5);
    log.markSeen();
    for (int i = 5; i < 25; ++i)
        log.add("L" + std::to_string(i));
    EXPECT_EQ(log.tail(12), withMore(range(5, 15)));
    // Exactly rows unseen lines need no marker.
    MessageLog exact = logOf(12);
    EXPECT_FALSE(exact.showsMore());
    MessageLog oneMore = logOf(13);
    EXPECT_TRUE(oneMore.showsMore());
    // Without paging nothing waits.
    MessageLog unpaged = logOf(30, 12, false);
    EXPECT_FALSE(unpaged.showsMore());
    EXPECT_EQ(unpaged.tail(12), range(18, 29));
}

TEST(MessageLogPaging, HoldShowsTheMarkerOverTheLastLines) {
    MessageLog log = logOf(3, 4, false);
    log.setHold(true);
    EXPECT_TRUE(log.showsMore());
    EXPECT_EQ(log.tail(4), withMore(range(0, 2)));
    EXPECT_EQ(log.tail(1), (Lines{"[MORE]"}));
    log.setUppercase(true);
    EXPECT_EQ(log.tail(1), (Lines{"[MORE]"}));
}

TEST(MessageLogPaging, TailPadsInFrontToTheRequestedCount) {
    MessageLog log = logOf(2);
    EXPECT_EQ(log.tail(4), (Lines{"", "", "L0", "L1"}));
    EXPECT_EQ(log.tail(1), (Lines{"L1"}));
    EXPECT_TRUE(log.tail(0).empty());
    EXPECT_TRUE(log.tail(-2).empty());
    EXPECT_EQ(MessageLog(16).tail(2), (Lines{"", ""}));
}

TEST(MessageLogPaging, ScrollMovesByAPageWithinTheShownLines) {
    MessageLog log = logOf(30, 12, false);
    log.scroll(true);
    EXPECT_EQ(log.scrollBack(), 11);
    EXPECT_EQ(log.tail(12), range(7, 18));
    log.scroll(true);
    EXPECT_EQ(log.scrollBack(), 18);  // clamped: 30 lines less the 12 visible
    EXPECT_EQ(log.tail(12), range(0, 11));
    log.scroll(false);
    EXPECT_EQ(log.scrollBack(), 7);
    log.scroll(false);
    EXPECT_EQ(log.scrollBack(), 0);
    log.scroll(false);
    EXPECT_EQ(log.scrollBack(), 0);

    log.scroll(true);
    log.add("L30");  // new text returns the view to its end
    EXPECT_EQ(log.scrollBack(), 0);
    log.scroll(true);
    log.scrollToEnd();
    EXPECT_EQ(log.scrollBack(), 0);
}

TEST(MessageLogPaging, ScrollingBackWhileTheMarkerWaitsHidesTheMarker) {
    MessageLog log = logOf(30);
    log.nextPage();  // seen 11; page shows L11..L21
    log.scroll(true);
    EXPECT_EQ(log.scrollBack(), 11);  // shown end 22 less 11 visible lines
    Lines back = {""};
    for (const std::string& line : range(0, 10))
        back.push_back(line);
    EXPECT_EQ(log.tail(12), back);
    EXPECT_TRUE(log.showsMore());  // still due once the view returns
}

TEST(MessageLogPaging, SingleRowLogStillAdvances) {
    MessageLog log = logOf(3, 1);
    EXPECT_TRUE(log.showsMore());
    EXPECT_EQ(log.tail(1), (Lines{"[MORE]"}));
    log.nextPage();
    EXPECT_EQ(log.seen(), 1);
    log.nextPage();
    EXPECT_EQ(log.seen(), 2);
    EXPECT_FALSE(log.showsMore());
    EXPECT_EQ(log.tail(1), (Lines{"L2"}));
    MessageLog zero(16, {.rows = 0});
    EXPECT_EQ(zero.rows(), 1);
}

}  // namespace
}  // namespace quillmoor
