/*
 * Checks what a ValidationReport keeps and what it only counts once errors or warnings pass its
 * limits. One helper fills a report with numbered lines and another builds the text expected when
 * nothing is left out, so the tests can compare whole texts or pick out the first and last lines.
 * Errors and warnings have separate lists, limits and counts of what was left out. The last test
 * reaches the limits through JsonNode readers that write into one report.
 */
#include "data/validation_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/json_node.h"

namespace quillmoor {
namespace {

using Lines = std::vector<std::string>;

// Most amounts below are relative to this limit, but the last test also spells out the indexes
// 4999 and 9999, which hold only while the limit is 10000.
constexpr std::size_t kCap = ValidationReport::kMaxLines;

// n errors "e.json: [i]: bad" and m warnings "w.json: [i]: odd".
ValidationReport reportOf(std::size_t errors, std::size_t warnings) {
    ValidationReport report;
    for (std::size_t i = 0; i < errors; ++i)
        report.error("e.json", "[" + std::to_string(i) + "]", "bad");
    for (std::size_t i = 0; i < warnings; ++i)
        report.warn("w.json", "[" + std::to_string(i) + "]", "odd");
    return report;
}

// The text a report of every line gives, as it read before there was a cap.
std::string uncappedText(std::size_t errors, std::size_t warnings) {
    std::string out;
    if (errors) out += std::to_string(errors) + " error(s):";
    for (std::size_t i = 0; i < errors; ++i)
        out += "\n  e.json: [" + std::to_string(i) + "]: bad";
    // The line break is added only after errors, so a report with warnings alone starts with its
    // heading and not with an empty line.
    if (warnings)
        out += std::string(out.empty() ? "" : "\n") + std::to_string(warnings) + " warning(s):";
    for (std::size_t i = 0; i < warnings; ++i)
        out += "\n  w.json: [" + std::to_string(i) + "]: odd";
    return out;
}

TEST(ReportCap, BelowTheCapEveryLineIsKeptAndTheTextIsUnchanged) {
    ValidationReport report = reportOf(kCap, kCap);
    EXPECT_EQ(report.errors.size(), kCap);
    EXPECT_EQ(report.warnings.size(), kCap);
    EXPECT_EQ(report.moreErrors, 0u);
    EXPECT_EQ(report.moreWarnings, 0u);
    EXPECT_EQ(report.errorCount(), kCap);
    EXPECT_EQ(report.toString(), uncappedText(kCap, kCap));
    EXPECT_TRUE(report.errorsFull());  // the next one will only be counted
}

TEST(ReportCap, PastTheCapLinesAreCountedAndTheTextSaysHowManyMore) {
    struct Case {
        std::size_t errors, warnings;
        std::string lastLine;
    };
    // The rows cover the three forms of the last line: errors only, warnings only, and both joined
    // by "and". The number named is what lies beyond the cap, so kCap + 3 errors give 3, and the 2
    // warnings beside them are not mentioned.
    const std::vector<Case> cases = {
        {kCap + 3, 2, "... 3 more error(s) not listed"},
        {1, kCap + 5, "... 5 more warning(s) not listed"},
        {kCap + 3, kCap + 5, "... 3 more error(s) and 5 more warning(s) not listed"},
    };
    for (const Case& c : cases) {
        ValidationReport report = reportOf(c.errors, c.warnings);
        EXPECT_EQ(report.errorCount(), c.errors);
        EXPECT_EQ(report.warningCount(), c.warnings);
        EXPECT_EQ(report.errors.size(), std::min(c.errors, kCap));
        EXPECT_EQ(report.warnings.size(), std::min(c.warnings, kCap));
        // The kept lines are the first ones found.
        EXPECT_EQ(report.errors.front(), "e.json: [0]: bad");
        EXPECT_EQ(report.errors.back(),
                  "e.json: [" + std::to_string(std::min(c.errors, kCap) - 1) + "]: bad");

        std::string text = report.toString();
        EXPECT_TRUE(text.starts_with(std::to_string(c.errors) + " error(s):\n  e.json: [0]: bad"));
        EXPECT_NE(text.find("\n" + std::to_string(c.warnings) + " warning(s):\n  w.json: [0]: odd"),
                  std::string::npos);
        EXPECT_TRUE(text.ends_with("\n" + c.lastLine)) << text.substr(text.size() - 200);
        // One line per kept line, a count line per kind and the last line.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  report.errors.size() + report.warnings.size() + 2);
    }
}

TEST(ReportCap, TextIsCappedByItsSizeAsWellAndKeepsOnlyTheFirstLines) {
    ValidationReport report;
    // Each line is a quarter of the text limit plus its file name, so three fit and a fourth goes
    // over. Of the seven errors three are kept and four counted, the small one included: a full
    // list does not open again for a shorter line.
    const std::string huge(ValidationReport::kMaxTextBytes / 4, 'x');
    for (int i = 0; i < 6; ++i)
        report.error("e.json", "", huge);  // the fourth would pass the cap
    report.error("e.json", "", "small");   // and nothing after it is kept
    report.warn("w.json", "", huge);       // warnings have their own cap
    EXPECT_EQ(report.errors.size(), 3u);
    EXPECT_EQ(report.moreErrors, 4u);
    EXPECT_EQ(report.warnings.size(), 1u);
    EXPECT_TRUE(report.errorsFull());
    EXPECT_FALSE(report.warningsFull());
    EXPECT_TRUE(report.toString().ends_with("\n... 4 more error(s) not listed"));
}

TEST(ReportCap, AnErrorPutFirstStaysFirstAtTheCap) {
    ValidationReport below = reportOf(2, 0);
    below.errorFirst("module.json", "minEngineVersion", "too new");
    EXPECT_EQ(below.errors, (Lines{"module.json: minEngineVersion: too new", "e.json: [0]: bad",
                                   "e.json: [1]: bad"}));
    EXPECT_EQ(below.moreErrors, 0u);

    // The report starts with kCap lines kept and 2 counted. The line put in front pushes the last
    // kept one, [kCap - 1], into the count, so 3 are counted and the list ends at [kCap - 2].
    ValidationReport full = reportOf(kCap + 2, 0);
    full.errorFirst("module.json", "minEngineVersion", "too new");
    EXPECT_EQ(full.errors.size(), kCap);
    EXPECT_EQ(full.errors.front(), "module.json: minEngineVersion: too new");
    EXPECT_EQ(full.errors.back(), "e.json: [" + std::to_string(kCap - 2) + "]: bad");
    EXPECT_EQ(full.moreErrors, 3u);
    EXPECT_EQ(full.errorCount(), kCap + 3);

    ValidationReport tooLong;
    // The message alone fills the text limit and the file name takes it over, so even an empty
    // report does not keep the line, yet still counts it.
    tooLong.errorFirst("module.json", "", std::string(ValidationReport::kMaxTextBytes, 'v'));
    EXPECT_TRUE(tooLong.errors.empty());
    EXPECT_EQ(tooLong.errorCount(), 1u);
}

TEST(ReportCap, ReadersPastTheCapOnlyCount) {
    // Every element of this list makes two errors and one warning.
    std::string text = "[";
    for (std::size_t i = 0; i < kCap; ++i)
        text += std::string(i ? "," : "") + R"({"name": 1, "x": true, "y": [], "extra": 0})";
    text += "]";
    ValidationReport report;
    JsonNode root(std::make_shared<const Json>(*parseJson(text).value), "maps/town.json", report);
    // Two errors an element fill that list halfway, at [4999], and later errors are only counted.
    // Warnings come one an element and reach the cap just at the last, [9999], so all of them are
    // kept.
    for (const JsonNode& element : root.items()) {
        element.allowKeys({"name", "x", "y"});
        element.str("name");
        element.boolean("x");
        element.integer("y", {.def = 0});
    }
    EXPECT_EQ(report.errorCount(), 2 * kCap);
    EXPECT_EQ(report.warningCount(), kCap);
    EXPECT_EQ(report.errors.size(), kCap);
    EXPECT_EQ(report.errors[0], "maps/town.json: [0].name: expected a string");
    EXPECT_EQ(report.errors[1], "maps/town.json: [0].y: expected an integer");
    EXPECT_EQ(report.errors.back(), "maps/town.json: [4999].y: expected an integer");
    EXPECT_EQ(report.warnings.back(),
              "maps/town.json: [9999].extra: unknown key (allowed: name, x, y)");
}

}  // namespace
}  // namespace quillmoor
