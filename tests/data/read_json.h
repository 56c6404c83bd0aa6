#pragma once

// The root node of a module file given as text, for record reader tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "data/json.h"
#include "data/json_node.h"
#include "data/validation_report.h"

namespace quillmoor::testing {

inline JsonNode readJson(std::string_view text, std::string file, ValidationReport& report) {
    JsonParseResult parsed = parseJson(text);
    EXPECT_TRUE(parsed.value.has_value()) << parsed.error << " in " << text;
    return JsonNode(std::make_shared<const Json>(parsed.value.value_or(Json())), std::move(file),
                    report);
}

}  // namespace quillmoor::testing
