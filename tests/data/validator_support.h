#pragma once

// Table tests of the module validator: each case changes the small clean
// module of TestModule in one way and states the whole report it then gets,
// the readers' lines and the validator's, in order.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/validation_report.h"
#include "tests/support/test_module.h"

namespace quillmoor::testing {

using Lines = std::vector<std::string>;

struct ValidatorCase {
    std::string name;
    std::function<void(TestModule&)> edit;
    Lines errors;
    Lines warnings = {};
};

inline ValidationReport reportOf(const TestModule& module) {
    ValidationReport report;
    module.build(report);
    return report;
}

inline void expectReports(const std::vector<ValidatorCase>& cases) {
    for (const ValidatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module;
        c.edit(module);
        const ValidationReport report = reportOf(module);
        EXPECT_EQ(report.errors, c.errors);
        EXPECT_EQ(report.warnings, c.warnings);
    }
}

// An 11 by 11 arena of grass with the eight party cells a default party
// needs, and one foe cell.
inline Json fieldArena(const std::string& id = "field") {
    Json arena = json(R"({
        "legend": {".": "grass"},
        "party": [{"x": 1, "y": 9}, {"x": 2, "y": 9}, {"x": 3, "y": 9}, {"x": 4, "y": 9},
                  {"x": 5, "y": 9}, {"x": 6, "y": 9}, {"x": 7, "y": 9}, {"x": 8, "y": 9}],
        "monsters": [{"x": 5, "y": 1}]
    })");
    arena["id"] = id;
    arena["rows"] = Json::array();
    for (int y = 0; y < 11; ++y)
        arena["rows"].push_back(std::string(11, '.'));
    return arena;
}

// A text of n rows of n grass cells.
inline std::vector<std::string> grassRows(int width, int height) {
    return std::vector<std::string>(static_cast<std::size_t>(height),
                                    std::string(static_cast<std::size_t>(width), '.'));
}

}  // namespace quillmoor::testing
