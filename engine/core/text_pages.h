#pragma once

// Cuts already wrapped lines into full-screen pages (the ending text, the
// character-creation intro). Every page but the last ends with an empty line
// and "Press any key to continue.", and breaks at a blank line in its lower
// half when there is one.

#include <cstdint>
#include <string>
#include <vector>

namespace quillmoor {

// With rows at least the number of lines, or below 3, one page of all the
// lines as they are. Otherwise pages of at most rows - 2 text lines plus the
// two closing lines, and the rest, as it is, on the last page.
std::vector<std::vector<std::string>> textPages(const std::vector<std::string>& lines, int rows);

// The marker lines around a list shown in part (the modules page, a long
// list of options): "  ... ", the count and " more above" or " more below",
// or an empty line when nothing is hidden on that side, so that the list
// keeps its place on the page.
std::string moreAbove(std::int64_t hidden);
std::string moreBelow(std::int64_t hidden);

}  // namespace quillmoor
