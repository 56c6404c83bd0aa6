/*
 * Pins the engine version at 0.8 and checks how other version texts are judged against it. One
 * table puts each text through the validity check, the comparison and the support check, so the
 * three answers are tested together. The expected results assume 0.8 and have to be worked out
 * again when that constant changes.
 */
#include "data/engine_version.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(EngineVersion, Current) {
    EXPECT_EQ(EngineVersion::current, "0.8");
}

TEST(EngineVersion, ValidityOrderAndSupport) {
    // Thirty nines do not fit in 64 bits, so a comparison that overflowed would misplace these
    // versions.
    const std::string thirtyDigits(30, '9');
    struct Case {
        std::string version;
        bool valid;
        int compare;  // the engine against the version
        bool supported;
    };
    for (const auto& c : std::vector<Case>{
             {"0.8", true, 0, true},
             {"0.8.0", true, 0, true},
             {"0.08", true, 0, true},
             {"0.8.0.0", true, 0, true},
             {"00.8", true, 0, true},
             {"0.7.9", true, 1, true},
             {"0", true, 1, true},
             {"0.7", true, 1, true},
             {"0.9", true, -1, false},
             {"0.8.1", true, -1, false},
             {"0.10", true, -1, false},
             {"1", true, -1, false},
             {"0." + thirtyDigits, true, -1, false},
             {thirtyDigits, true, -1, false},
             {"0.8.0." + thirtyDigits, true, -1, false},
             {"0.0" + thirtyDigits, true, -1, false},
             {"0." + std::string(30, '0') + "8", true, 0, true},
             {"v0.8", false, 0, true},
             {"0.8 ", false, 0, true},
             {" 0.8", false, 0, true},
             {"0.8\n", false, 0, true},
             {"", false, 0, true},
             {".8", false, 0, true},
             {"0.", false, 0, true},
             {"0..8", false, 0, true},
             {"-1", false, 0, true},
             {"+1", false, 0, true},
             {"9.x", false, 0, true},
             {"\xd9\xa9", false, 0, true},  // a digit of another script
         }) {
        EXPECT_EQ(EngineVersion::isValid(c.version), c.valid) << c.version;
        EXPECT_EQ(EngineVersion::compare(c.version), c.compare) << c.version;
        EXPECT_EQ(EngineVersion::supports(c.version), c.supported) << c.version;
    }
}

TEST(EngineVersion, TooNewMessage) {
    EXPECT_EQ(tooNewMessage("0.9"),
              "this module needs Quillmoor Engine 0.9 or newer (this is 0.8)");
}

}  // namespace
}  // namespace quillmoor
