/*
 * Decides whether the engine is new enough for a version text that a module asks for. The text is
 * split at its dots and checked to be digits, then compared part by part with the engine's own
 * version, and the first difference decides.
 */
#include "data/engine_version.h"

#include <algorithm>
#include <vector>

namespace quillmoor {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part;
// isValid relies on this to refuse them. The parts are views into the given text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view version) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Compares two runs of digits as numbers without converting them, so a part
// of any length is compared exactly and never overflows.
int compareNumbers(std::string_view a, std::string_view b) {
    // A run of zeros becomes empty, so "00" equals "0". Without leading zeros the longer run is
    // the larger number, and runs of equal length sort as text: "007" against "12" is 1 digit
    // against 2, giving -1.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

bool EngineVersion::isValid(std::string_view version) {
    for (std::string_view part : split(version)) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), isDigit)) return false;
    }
    return true;
}

int EngineVersion::compare(std::string_view version) {
    if (!isValid(version)) return 0;
    std::vector<std::string_view> mine = split(current);
    std::vector<std::string_view> theirs = split(version);
    std::size_t count = std::max(mine.size(), theirs.size());
    // Against engine 0.8, "0.8.0" gives 0, while "0.10" gives -1 because 8 is below 10.
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view a = i < mine.size() ? mine[i] : "0";
        std::string_view b = i < theirs.size() ? theirs[i] : "0";
        if (int order = compareNumbers(a, b); order != 0) return order;
    }
    return 0;
}

bool EngineVersion::supports(std::string_view version) {
    return !isValid(version) || compare(version) >= 0;
}

std::string tooNewMessage(std::string_view version) {
    std::string message = "this module needs Quillmoor Engine ";
    message.append(version);
    message += " or newer (this is ";
    message.append(EngineVersion::current);
    message += ")";
    return message;
}

}  // namespace quillmoor
