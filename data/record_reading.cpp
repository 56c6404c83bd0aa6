/*
 * Turns parts of a JSON document into the plain values that records hold, and sends flaws to the
 * node's report instead of stopping. An unknown word or a text outside its list is reported but
 * kept, while an action that is no object is reported and dropped. Both word checks go through
 * isOneOf, which compares whole words exactly, case included.
 */
#include "data/record_reading.h"

#include <algorithm>
#include <unordered_set>

#include "data/grid.h"

namespace quillmoor {

FlagSet::FlagSet(const std::vector<std::string>& words) {
    members_.reserve(words.size());
    // A hashed view of what is kept so far: a module may write any number of
    // words, and the set must not cost their square to build.
    std::unordered_set<std::string_view> seen;
    seen.reserve(words.size());
    for (const std::string& word : words) {
        // The set holds views into the caller's strings, which outlive it, so testing a word
        // copies nothing. For "a", "b", "a" the third insert fails and members_ ends as "a", "b".
        if (seen.insert(word).second) members_.push_back(word);
    }
}

// The hashed view is gone once the constructor returns, so each lookup walks the words in order.
bool FlagSet::has(std::string_view word) const {
    return std::find(members_.begin(), members_.end(), word) != members_.end();
}

Actions _actions(const JsonNode& node) {
    Actions out;
    std::vector<JsonNode> elements = node.items();
    out.reserve(elements.size());
    for (const JsonNode& element : elements) {
        const Json* value = element.value();
        if (value && value->is_object()) {
            out.push_back(*value);
        } else {
            element.error("action must be an object");
        }
    }
    return out;
}

FlagSet readFlagSet(const JsonNode& node, std::string_view key,
                    std::span<const std::string_view> allowed, std::string_view unknownWord) {
    FlagSet set(node.strList(key));
    ValidationReport& report = node.report();
    // Walking the set instead of the raw list is what limits a repeated unknown word to one report
    // line.
    for (const std::string& word : set) {
        if (isOneOf(word, allowed)) continue;
        // Past the report's cap a line is only counted: its text is not built.
        if (report.errorsFull()) {
            report.error({}, {}, {});
        } else {
            report.error(node.file(), node.pathOf(key),
                         std::string(unknownWord) + " \"" + word + "\"");
        }
    }
    return set;
}

bool isOneOf(std::string_view value, std::span<const std::string_view> members) {
    return std::find(members.begin(), members.end(), value) != members.end();
}

void checkOneOf(const JsonNode& node, std::string_view key, std::string_view value,
                std::span<const std::string_view> members) {
    if (isOneOf(value, members)) return;
    ValidationReport& report = node.report();
    if (report.errorsFull()) return report.error({}, {}, {});
    report.error(node.file(), node.pathOf(key), "must be one of " + joinWords(members, "/"));
}

std::string joinWords(std::span<const std::string_view> words, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // No separator goes before the first word, so one word stands alone and an empty list
        // gives an empty text.
        if (i) out.append(separator);
        out.append(words[i]);
    }
    return out;
}

std::optional<MapPoint> readMapPoint(const JsonNode& node, std::string_view key) {
    JsonNode child = node[key];
    const Json* value = child.value();
    // This test must come before the field reads, so that an absent destination brings no reports
    // about its map or cell.
    if (!value || !value->is_object()) return std::nullopt;
    MapPoint point;
    point.map = child.str("map");
    point.at = _xy(child);
    return point;
}

std::vector<GridPoint> readCells(const JsonNode& list, bool required) {
    std::vector<GridPoint> out;
    std::vector<JsonNode> elements = list.items(required);
    out.reserve(elements.size());
    for (const JsonNode& element : elements)
        out.push_back(_xy(element));
    return out;
}

IntMap readIntMap(const JsonNode& node, std::string_view key) {
    IntMap out;
    for (auto& [name, value] : node[key].intMap())
        out.put(std::move(name), value);
    return out;
}

}  // namespace quillmoor
