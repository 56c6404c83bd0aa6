/*
 * Splits lines into pages by taking one page at a time off the front while more than a screenful
 * remains, then puts the rest on the last page. It also words the markers for lists shown in part.
 */
#include "engine/core/text_pages.h"

#include <cstddef>

namespace quillmoor {

std::vector<std::vector<std::string>> textPages(const std::vector<std::string>& lines, int rows) {
    if (rows < 3 || static_cast<std::size_t>(rows) >= lines.size()) return {lines};
    const auto perPage = static_cast<std::size_t>(rows);
    std::vector<std::vector<std::string>> pages;
    std::size_t start = 0;  // the first line still to place
    while (lines.size() - start > perPage) {
        // A blank line in the lower half of the page is the natural break.
        std::size_t cut = perPage - 2;
        const std::size_t lowest = (perPage - 2) / 2;
        // Searches from the bottom up, so the fullest page wins: with 10 rows cut starts at 8 and
        // indexes 7 down to 5 are tried. With 3 rows the loop is skipped and cut stays 1.
        for (std::size_t i = perPage - 3; i > lowest; --i) {
            if (lines[start + i].empty()) {
                cut = i;
                break;
            }
        }
        // Blank lines before the break are left off the page, yet start still advances by the
        // whole cut, which is at least 1, so the outer loop ends.
        std::size_t end = start + cut;
        while (end > start && lines[end - 1].empty())
            --end;
        std::vector<std::string> page(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                      lines.begin() + static_cast<std::ptrdiff_t>(end));
        page.emplace_back();
        page.emplace_back("Press any key to continue.");
        pages.push_back(std::move(page));
        start += cut;
        // Blank lines at the break are dropped, so the next page does not open with them.
        while (start < lines.size() && lines[start].empty())
            ++start;
    }
    pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
    return pages;
}

std::string moreAbove(std::int64_t hidden) {
    return hidden > 0 ? "  ... " + std::to_string(hidden) + " more above" : "";
}

std::string moreBelow(std::int64_t hidden) {
    return hidden > 0 ? "  ... " + std::to_string(hidden) + " more below" : "";
}

}  // namespace quillmoor
