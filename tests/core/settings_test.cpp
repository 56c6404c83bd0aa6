/*
 * Checks how settings and module choices pass to and from JSON text. Decoding settings never fails
 * as a whole: each unusable value falls back on its own, and whole numbers out of range are
 * clamped. Reading a module choice is stricter and yields nothing unless the kind is known and the
 * location is a non-empty string.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include "engine/core/module_request.h"

namespace quillmoor {
namespace {

// Sets all five values, so the expected results don't lean on the defaults under test.
Settings make(int music, int sfx, bool sound, bool uppercase, std::optional<int> idle) {
    Settings settings;
    settings.music = music;
    settings.sfx = sfx;
    settings.sound = sound;
    settings.uppercase = uppercase;
    settings.idle = idle;
    return settings;
}

TEST(SettingsDecode, FallsBackValueByValueAndClampsRanges) {
    struct Case {
        std::optional<std::string> text;
        // Used when the text gives no boolean for uppercase; a stored false still wins over a
        // default of true.
        bool uppercaseDefault;
        Settings expected;
    };
    // Clamping takes music 15 to 10, sfx -3 to 0 and idle 90 to 60. A wrong type is not converted:
    // "off", 2.5 and even 3.0 count as absent. The largest unsigned value must end at 10; read as
    // a signed number it would be -1 and end at 0. An idle of -1 becomes 0, which differs from
    // unset.
    const std::vector<Case> cases = {
        {std::nullopt, true, make(6, 10, true, true, std::nullopt)},
        {std::nullopt, false, make(6, 10, true, false, std::nullopt)},
        {"not json", true, make(6, 10, true, true, std::nullopt)},
        {"[1, 2]", false, make(6, 10, true, false, std::nullopt)},
        {R"({"music": 15, "sfx": -3, "sound": "off", "idle": 90})", false,
         make(10, 0, true, false, 60)},
        {R"({"idle": 2.5})", false, make(6, 10, true, false, std::nullopt)},
        {R"({"idle": null, "music": 3.0})", false, make(6, 10, true, false, std::nullopt)},
        {R"({"idle": "5", "uppercase": 1})", true, make(6, 10, true, true, std::nullopt)},
        {R"({"music": 0, "sfx": 4, "sound": false, "uppercase": false, "idle": 0})", true,
         make(0, 4, false, false, 0)},
        {R"({"music": 18446744073709551615, "sfx": -9223372036854775808, "idle": -1})", false,
         make(10, 0, true, false, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Settings::decode(c.text, c.uppercaseDefault), c.expected) << c.text.value_or("null");
}

TEST(SettingsEncode, WritesTheKeysInOrderWithIdleNullWhenUnset) {
    EXPECT_EQ(make(6, 10, true, false, std::nullopt).encode(),
              R"({"music":6,"sfx":10,"sound":true,"uppercase":false,"idle":null})");
    const Settings settings = make(2, 7, false, true, 12);
    EXPECT_EQ(settings.encode(), R"({"music":2,"sfx":7,"sound":false,"uppercase":true,"idle":12})");
    // The default passed is false while the stored value is true, so uppercase has to come from
    // the text.
    EXPECT_EQ(Settings::decode(settings.encode(), false), settings);
}

TEST(ModuleChoiceJson, ReadsOnlyKnownKindsWithALocation) {
    struct Case {
        std::string json;
        std::optional<ModuleChoice> expected;
    };
    // A title that is empty, missing or not a string is replaced by the location. Kind names must
    // match exactly, so "Folder" is refused, and a byline or author in the JSON is ignored.
    const std::vector<Case> cases = {
        {R"({"title": "Vale", "kind": "folder", "location": "/m/vale"})",
         ModuleChoice{"Vale", ModuleSourceKind::folder, {}, {}, "/m/vale"}},
        {R"({"title": "", "kind": "url", "location": "https://x/m.zip"})",
         ModuleChoice{"https://x/m.zip", ModuleSourceKind::url, {}, {}, "https://x/m.zip"}},
        {R"({"kind": "file", "location": "/m.zip", "byline": "b", "author": "a"})",
         ModuleChoice{"/m.zip", ModuleSourceKind::file, {}, {}, "/m.zip"}},
        {R"({"title": 3, "kind": "bundled", "location": "assets/modules/x"})",
         ModuleChoice{"assets/modules/x", ModuleSourceKind::bundled, {}, {}, "assets/modules/x"}},
        {R"({"title": "T", "kind": "disk", "location": "/m"})", std::nullopt},
        {R"({"title": "T", "kind": "Folder", "location": "/m"})", std::nullopt},
        {R"({"title": "T", "kind": "folder", "location": ""})", std::nullopt},
        {R"({"title": "T", "kind": "folder"})", std::nullopt},
        {R"({"title": "T", "kind": "folder", "location": 5})", std::nullopt},
        {R"(["folder", "/m"])", std::nullopt},
        {R"("folder")", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleChoice::fromJson(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ModuleChoiceJson, KeepsTitleKindAndLocationOnly) {
    const ModuleChoice choice{"Brinehollow", ModuleSourceKind::bundled, "byline", "author",
                              "assets/modules/brinehollow"};
    EXPECT_EQ(choice.toJson().dump(),
              R"({"title":"Brinehollow","kind":"bundled","location":"assets/modules/brinehollow"})");
    // Identity rests on kind and location: another title still matches, while another kind at the
    // same location does not.
    EXPECT_TRUE(choice.sameAs({"Other title", ModuleSourceKind::bundled, {}, {},
                               "assets/modules/brinehollow"}));
    EXPECT_FALSE(choice.sameAs({"Brinehollow", ModuleSourceKind::folder, {}, {},
                                "assets/modules/brinehollow"}));
}

}  // namespace
}  // namespace quillmoor
