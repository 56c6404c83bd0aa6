#pragma once

// Reads one definition record from JSON text the way the loader hands it
// over, keeping the report for whole-report comparisons.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "data/json_node.h"
#include "data/validation_report.h"

namespace quillmoor::testing {

using Lines = std::vector<std::string>;

template <typename Record>
struct ReadRecord {
    ValidationReport report;
    Record record;
};

inline std::shared_ptr<const Json> parseOrFail(std::string_view text) {
    JsonParseResult parsed = parseJson(text);
    EXPECT_TRUE(parsed.value.has_value()) << parsed.error << " in " << text;
    return std::make_shared<const Json>(parsed.value ? std::move(*parsed.value) : Json());
}

// One element of a list file: the object sits at [0], as in a bare list file.
template <typename Record>
ReadRecord<Record> readListItem(std::string_view objectText, std::string file) {
    ReadRecord<Record> out;
    JsonNode root(parseOrFail("[" + std::string(objectText) + "]"), std::move(file), out.report);
    out.record = Record::fromJson(root.at(0));
    return out;
}

// A whole file whose root is the record (a map or a dungeon).
template <typename Record>
ReadRecord<Record> readFileRoot(std::string_view text, std::string file) {
    ReadRecord<Record> out;
    JsonNode root(parseOrFail(text), std::move(file), out.report);
    out.record = Record::fromJson(root);
    return out;
}

}  // namespace quillmoor::testing
