/*
 * Checks that a bundle text is cut into paths and contents at lines beginning with "@@ ", and that
 * joining files and splitting them again gives the same list.
 */
#include "fuzz/module_bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillmoor::fuzz {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

Files split(std::string_view text) {
    Files out;
    for (auto& [path, bytes] :
         splitModuleFiles({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
        out.emplace_back(path, std::string(bytes->begin(), bytes->end()));
    }
    return out;
}

TEST(ModuleBundle, SplitsAtMarkerLinesOnly) {
    struct Case {
        std::string input;
        Files files;
    };
    // The line feed before a marker belongs to the marker: "1" loses it, while the last file keeps
    // "2\n". Text ahead of the first marker is dropped, and a repeated path stays as two entries
    // in order.
    const std::vector<Case> cases = {
        {"", {}},
        {"no marker at all", {}},
        {"@@ module.json\n{}", {{"module.json", "{}"}}},
        {"before\n@@ a.json\n1\n@@ b/c.json\n2\n", {{"a.json", "1"}, {"b/c.json", "2\n"}}},
        // An empty file, a file without a line feed after its name, and a
        // marker that does not begin a line.
        {"@@ a\n\n@@ b\nx @@ c\n@@ d", {{"a", ""}, {"b", "x @@ c"}, {"d", ""}}},
        {"@@ a\n@@ b\n", {{"a", ""}, {"b", ""}}},
        {"@@ \n{}", {{"", "{}"}}},
        {"@@ a\n1\n@@ a\n2", {{"a", "1"}, {"a", "2"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.input), c.files) << c.input;
}

TEST(ModuleBundle, JoinedFilesSplitBackAlike) {
    const Files files = {{"module.json", "{\"id\": \"m\"}\n"},
                         {"empty.json", ""},
                         {"maps/town.json", "{\n  \"rows\": [\"..\"]\n}"}};
    // The first file ends in a line feed of its own, which must survive the one that splitting
    // takes away.
    EXPECT_EQ(split(joinModuleFiles(files)), files);
}

}  // namespace
}  // namespace quillmoor::fuzz
