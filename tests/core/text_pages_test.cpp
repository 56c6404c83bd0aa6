#include "engine/core/text_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

// Lines "0", "1", ... with empty lines at the given indexes.
std::vector<std::string> numbered(int count, std::vector<int> blanks = {}) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(std::to_string(i));
    for (int blank : blanks)
        lines[static_cast<std::size_t>(blank)].clear();
    return lines;
}

std::vector<std::string> slice(const std::vector<std::string>& lines, int from, int to) {
    return {lines.begin() + from, lines.begin() + to};
}

std::vector<std::string> closed(std::vector<std::string> page) {
    page.emplace_back();
    page.emplace_back("Press any key to continue.");
    return page;
}

TEST(TextPages, FewLinesOrFewRowsGiveOnePage) {
    const std::vector<std::string> ten = numbered(10);
    EXPECT_EQ(textPages(ten, 10), std::vector<std::vector<std::string>>{ten});
    EXPECT_EQ(textPages(ten, 40), std::vector<std::vector<std::string>>{ten});
    EXPECT_EQ(textPages(ten, 2), std::vector<std::vector<std::string>>{ten});
    EXPECT_EQ(textPages(ten, 0), std::vector<std::vector<std::string>>{ten});
    EXPECT_EQ(textPages({}, 5), std::vector<std::vector<std::string>>{{}});
}

TEST(TextPages, BreaksAtABlankLineInTheLowerHalf) {
    // 20 rows: blanks are looked for at indexes 17 down to 10.
    const std::vector<std::string> lines = numbered(50, {15});
    const auto pages = textPages(lines, 20);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[0], closed(slice(lines, 0, 15)));
    // The blank line does not open the next page.
    EXPECT_EQ(pages[1].front(), "16");
}

TEST(TextPages, WithoutABlankLineThePageTakesRowsLessTwo) {
    // Blanks at 9 (upper half) and 18 (past the search) do not count.
    const std::vector<std::string> lines = numbered(50, {9, 18});
    const auto pages = textPages(lines, 20);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], closed(slice(lines, 0, 18)));
    // The second page starts after the blank at 18, and the last page holds
    // the rest as it is, without a continue line.
    EXPECT_EQ(pages[1], closed(slice(lines, 19, 37)));
    EXPECT_EQ(pages[2], slice(lines, 37, 50));
}

TEST(TextPages, EmptyLinesAroundTheCutAreDropped) {
    // Blank lines at 12 to 14: the cut is at 14, the page ends at 11, and the
    // next page starts at 15.
    const std::vector<std::string> lines = numbered(30, {12, 13, 14});
    const auto pages = textPages(lines, 20);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], closed(slice(lines, 0, 12)));
    EXPECT_EQ(pages[1], slice(lines, 15, 30));
}

TEST(TextPages, TheSmallestPagesStillAdvance) {
    // Three rows leave one text line a page.
    const std::vector<std::string> lines = numbered(6, {1});
    const auto pages = textPages(lines, 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], closed({"0"}));
    EXPECT_EQ(pages[1], closed({"2"}));
    EXPECT_EQ(pages[2], (std::vector<std::string>{"3", "4", "5"}));
}

}  // namespace
}  // namespace quillmoor
