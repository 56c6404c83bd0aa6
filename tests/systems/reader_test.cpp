#include "engine/systems/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

// A reader of count one-word paragraphs on lines of their own: with the
// empty line between paragraphs, 2 * count - 1 lines.
Reader linesReader(int lineCount) {
    std::string text;
    for (int i = 1; i <= lineCount; ++i) {
        if (i > 1) text += '\n';
        text += "line" + std::to_string(i);
    }
    return Reader("Title", {text});
}

TEST(ReaderLines, ParagraphsAreWrappedWithAnEmptyLineBetween) {
    Reader reader("T", {"one two three", "four\nfive   \nsix"});
    EXPECT_EQ(reader.lines(9),
              (std::vector<std::string>{"one two", "three", "", "four", "five", "six"}));
    // Another width makes the lines afresh.
    EXPECT_EQ(reader.lines(20),
              (std::vector<std::string>{"one two three", "", "four", "five", "six"}));
}

TEST(ReaderLines, APictureTakesItsRowsAndOneEmptyLineBeforeTheText) {
    Reader reader("T", {"text"}, "portrait");
    // Until the painter knows the picture's size, only the empty line.
    EXPECT_EQ(reader.textStart(), 1);
    reader.setImageRows(3);
    EXPECT_EQ(reader.textStart(), 4);
    EXPECT_EQ(reader.lines(10), (std::vector<std::string>{"", "", "", "", "text"}));
    // A new picture size drops the lines made before; a negative one is 0.
    reader.setImageRows(-2);
    EXPECT_EQ(reader.imageRows(), 0);
    EXPECT_EQ(reader.lines(10), (std::vector<std::string>{"", "text"}));

    Reader pictureOnly("T", {}, "map");
    pictureOnly.setImageRows(2);
    EXPECT_EQ(pictureOnly.lines(10), (std::vector<std::string>{"", ""}));
    // Without a picture its rows do not count.
    Reader noPicture("T", {"text"});
    noPicture.setImageRows(5);
    EXPECT_EQ(noPicture.lines(10), std::vector<std::string>{"text"});
}

TEST(ReaderPaging, AShortTextFitsOnOnePage) {
    Reader reader = linesReader(10);
    EXPECT_EQ(reader.footer(), "Any key: close");
    EXPECT_FALSE(reader.hasMore());
    EXPECT_FALSE(reader.nextPage());
    EXPECT_EQ(reader.scroll(1), 0);
    EXPECT_EQ(reader.scroll(-1), 0);
}

TEST(ReaderPaging, FooterTellsWhereThePlayerIs) {
    Reader reader = linesReader(40);  // 14 rows by default
    EXPECT_EQ(reader.footer(), "1-14 of 40  Any key: more");
    EXPECT_TRUE(reader.nextPage());
    EXPECT_EQ(reader.top, 13);
    EXPECT_EQ(reader.footer(), "14-27 of 40  Any key: more");
    EXPECT_TRUE(reader.nextPage());
    EXPECT_EQ(reader.footer(), "27-40 of 40  Any key: close");
    EXPECT_FALSE(reader.nextPage());
    // The last page ends with the text: a page forward stops at the last top.
    EXPECT_EQ(reader.top, 26);
    reader.previousPage();
    EXPECT_EQ(reader.top, 13);
    reader.previousPage();
    reader.previousPage();
    EXPECT_EQ(reader.top, 0);
}

TEST(ReaderPaging, PagesStopAtTheLastTop) {
    Reader reader = linesReader(20);
    EXPECT_TRUE(reader.nextPage());
    EXPECT_EQ(reader.top, 6);  // 20 lines less 14 rows
    EXPECT_EQ(reader.footer(), "7-20 of 20  Any key: close");
    EXPECT_EQ(reader.scroll(1000), 6);
    EXPECT_EQ(reader.scroll(-1000), 0);
}

TEST(ReaderPaging, OneRowStillMovesAPageAtATime) {
    Reader reader = linesReader(3);
    reader.rows = 1;
    EXPECT_TRUE(reader.nextPage());
    EXPECT_EQ(reader.top, 1);
    EXPECT_EQ(reader.footer(), "2-2 of 3  Any key: more");
}

TEST(ReaderView, TakesThePaintersSizeAndKeepsTopWithinTheText) {
    Reader reader = linesReader(40);
    reader.scroll(30);
    ReaderView shown = reader.view(36, 14);
    EXPECT_EQ(reader.top, 26);
    EXPECT_EQ(shown.title, "Title");
    EXPECT_EQ(shown.footer, "27-40 of 40  Any key: close");
    ASSERT_EQ(shown.lines.size(), 14u);
    EXPECT_EQ(shown.lines.front(), "line27");
    // A taller page shows everything from the top.
    shown = reader.view(36, 50);
    EXPECT_EQ(reader.top, 0);
    EXPECT_EQ(shown.footer, "Any key: close");
    EXPECT_EQ(shown.lines.size(), 40u);
    // Sizes below 1 count as 1.
    shown = reader.view(0, -3);
    EXPECT_EQ(reader.width, 1);
    EXPECT_EQ(reader.rows, 1);
    EXPECT_EQ(shown.lines.size(), 1u);
}

TEST(ReaderParagraphs, BlankLinesSeparateParagraphs) {
    struct Case {
        Json value;
        std::vector<std::string> paragraphs;
    };
    for (const Case& c : std::vector<Case>{
             {Json("first\n\nsecond"), {"first", "second"}},
             {Json("first\nsecond"), {"first\nsecond"}},
             {Json("first\n \t \nsecond"), {"first", "second"}},
             {Json("first\r\n\r\nsecond\r\nthird"), {"first", "second\nthird"}},
             {Json("\n\n  \n\n"), {}},
             {Json::parse(R"(["a", 2, true])"), {"a", "2", "true"}},
             {Json(5), {}},
             {Json(), {}},
         }) {
        EXPECT_EQ(Reader::paragraphsOf(c.value), c.paragraphs) << c.value.dump();
    }
}

}  // namespace
}  // namespace quillmoor
