/*
 * Checks how the JSON header of a module turns into a ModuleInfo and which messages the reading
 * leaves behind. The read tests go through Read, which parses a text and keeps the filled
 * ModuleInfo next to its ValidationReport, so that values and messages can be compared side by
 * side. Wrong types, missing keys and bad ranges show up as errors, while unknown keys show up as
 * warnings. Messages are compared as whole ordered lists, so a change to the wording or to the
 * order of reading in ModuleInfo::fromJson shows up here. The last test leaves JSON aside and
 * checks the form of ids.
 */
#include "data/module_info.h"

#include <gtest/gtest.h>

#include "tests/data/read_json.h"

namespace quillmoor {
namespace {

using Lines = std::vector<std::string>;

// One reading of one text, with a report of its own, so messages from one case can't leak into the
// next.
struct Read {
    ValidationReport report;
    ModuleInfo info;

    // The report is handed to readJson and not to fromJson, yet messages about single keys end up
    // in it, so they travel through the value that readJson returns. The name "module.json" is
    // what opens the expected messages. Read stores no view of the text itself, which lets callers
    // pass the temporary string from header().
    explicit Read(std::string_view text) {
        info = ModuleInfo::fromJson(testing::readJson(text, "module.json", report));
    }
};

// The smallest header that reads without a message; cases add one key to it.
std::string header(std::string_view extra) {
    // The closing brace is left off here so that more keys can be appended. A key that is already
    // present may be given again: with "start" in extra, the text holds "start" twice and the
    // tests expect the later one to count.
    std::string text = R"({"id": "m", "title": "M", "start": {"map": "w", "x": 0, "y": 0},
                           "maps": ["w"])";
    // With nothing to add there must be no comma either, since JSON allows none before the closing
    // brace.
    if (!extra.empty()) {
        text += ", ";
        text += extra;
    }
    return text + "}";
}

// Separates the required keys from those with a default: the listed six lines are errors, and the
// other fields fall back without a message.
TEST(ModuleInfoRead, EmptyObject) {
    Read r("{}");
    // A missing "start" gets no line of its own. Its map, x and y are reported one by one, just as
    // if it had been given as an empty object.
    EXPECT_EQ(r.report.errors, (Lines{
                                   "module.json: id: missing string",
                                   "module.json: title: missing string",
                                   "module.json: start.map: missing string",
                                   "module.json: start.x: missing integer",
                                   "module.json: start.y: missing integer",
                                   "module.json: maps: missing list of strings",
                               }));
    EXPECT_TRUE(r.report.warnings.empty());
    const ModuleInfo& info = r.info;
    EXPECT_EQ(info.id, "");
    EXPECT_EQ(info.title, "");
    // The default version is the text "1". A number is refused for this key, as the Reports cases
    // show.
    EXPECT_EQ(info.version, "1");
    EXPECT_EQ(info.author, "");
    // An absent intro stays distinct from an empty one, whereas an absent author above simply
    // reads as an empty string.
    EXPECT_EQ(info.intro, std::nullopt);
    EXPECT_EQ(info.minEngineVersion, std::nullopt);
    EXPECT_EQ(info.startMap, "");
    EXPECT_EQ(info.startAt, (GridPoint{0, 0}));
    EXPECT_TRUE(info.maps.empty());
    EXPECT_TRUE(info.dungeons.empty());
    EXPECT_EQ(info.partyGold, 0);
    EXPECT_EQ(info.partyFood, 0);
    EXPECT_TRUE(info.partyItems.empty());
    EXPECT_TRUE(info.partyMembers.empty());
    EXPECT_EQ(info.creation.mode, "pick");
    EXPECT_TRUE(info.creation.intro.empty());
    EXPECT_TRUE(info.creation.questions.empty());
    EXPECT_TRUE(info.creation.classes.empty());
    EXPECT_TRUE(info.creation.askSex);
    // The default is also the upper limit: 9 is accepted, and 12 is reported in the tests below.
    EXPECT_EQ(info.creation.nameLength, 9);
    EXPECT_FALSE(info.npcUppercase);
    EXPECT_EQ(info.idlePassSeconds, 4);
    EXPECT_TRUE(info.music.empty());
    EXPECT_EQ(info.titleScreen, std::nullopt);
    EXPECT_TRUE(info.endings.empty());
    EXPECT_EQ(info.theme, std::nullopt);
    EXPECT_EQ(info.font, std::nullopt);
    EXPECT_TRUE(info.terms.overrides().empty());
}

// Uses each key from the allowed list once, plus "_comment", and expects silence. A key newly
// added to the header belongs here as well as in the allowed text of the Reports test.
TEST(ModuleInfoRead, FullHeader) {
    Read r(R"({
        "_comment": "a sample",
        "id": "brinehollow", "title": "Brinehollow", "version": "2.1", "author": "Quill",
        "description": "A coastal tale.",
        "start": {"map": "world", "x": 12, "y": 7},
        "maps": ["world", "harbour"], "dungeons": "grotto",
        "party": {"gold": 150, "food": 200, "items": {"torch": 3, "key": 1},
                  "members": [{"name": "Ayla", "class": "ranger", "sex": "female"},
                              {"name": "Bo", "class": "mage"}]},
        "creation": {"mode": "questionnaire", "intro": ["Long ago", "..."],
                     "questions": [{"text": "A wolf?",
                                    "options": [{"text": "Fight", "class": "fighter",
                                                 "stats": {"str": 2, "dex": 1}},
                                                {"text": "Run", "class": null}]}],
                     "classes": ["fighter", "mage"], "askSex": false, "nameLength": 6},
        "text": {"npcUppercase": true},
        "idlePassSeconds": 0,
        "music": {"title": "theme", "combat": "drums"},
        "files": ["anything"],
        "titleScreen": {"map": "harbour", "x": 3, "y": 4, "byline": "by Quill"},
        "endings": {"victory": {"title": "Won", "text": ["The end."], "music": "fanfare",
                                "cutscene": "finale"},
                    "defeat": {}},
        "theme": "sea", "font": "fantasy",
        "terms": {"page.armour": "ARMOUR", "cmd.Q": ""},
        "minEngineVersion": "0.8", "intro": "opening"
    })");
    // The report is printed only on failure, to show which message was not expected.
    EXPECT_TRUE(r.report.errors.empty()) << r.report.toString();
    EXPECT_TRUE(r.report.warnings.empty()) << r.report.toString();
    const ModuleInfo& info = r.info;
    EXPECT_EQ(info.id, "brinehollow");
    EXPECT_EQ(info.title, "Brinehollow");
    EXPECT_EQ(info.version, "2.1");
    EXPECT_EQ(info.author, "Quill");
    EXPECT_EQ(info.intro, "opening");
    EXPECT_EQ(info.minEngineVersion, "0.8");
    EXPECT_EQ(info.startMap, "world");
    EXPECT_EQ(info.startAt, (GridPoint{12, 7}));
    EXPECT_EQ(info.maps, (Lines{"world", "harbour"}));
    // The text gives a bare string, "dungeons": "grotto", which reads as a list of one.
    EXPECT_EQ(info.dungeons, Lines{"grotto"});
    EXPECT_EQ(info.partyGold, 150);
    EXPECT_EQ(info.partyFood, 200);
    // ASSERT ends the test here if the count is wrong, so the indexing below never runs past the
    // end.
    ASSERT_EQ(info.partyItems.size(), 2u);
    // Items keep the order of the text: sorted by name, "key" would come before "torch".
    EXPECT_EQ(info.partyItems[0], (std::pair<std::string, int64_t>{"torch", 3}));
    EXPECT_EQ(info.partyItems[1], (std::pair<std::string, int64_t>{"key", 1}));
    ASSERT_EQ(info.partyMembers.size(), 2u);
    EXPECT_EQ(info.partyMembers[0].name, "Ayla");
    EXPECT_EQ(info.partyMembers[0].classId, "ranger");
    EXPECT_EQ(info.partyMembers[0].sex, "female");
    // Bo has no "sex" in the text, so this is the default for a member.
    EXPECT_EQ(info.partyMembers[1].sex, "male");

    const CreationSpec& creation = info.creation;
    EXPECT_EQ(creation.mode, "questionnaire");
    EXPECT_EQ(creation.intro, (Lines{"Long ago", "..."}));
    ASSERT_EQ(creation.questions.size(), 1u);
    EXPECT_EQ(creation.questions[0].text, "A wolf?");
    ASSERT_EQ(creation.questions[0].options.size(), 2u);
    const CreationQuestionOption& fight = creation.questions[0].options[0];
    EXPECT_EQ(fight.text, "Fight");
    EXPECT_EQ(fight.classId, "fighter");
    ASSERT_EQ(fight.stats.size(), 2u);
    EXPECT_EQ(*fight.stats.find("str"), 2);
    // Stats keep the order of the text too, with "str" before "dex".
    EXPECT_EQ(fight.stats[1].first, "dex");
    // A null class means no class and gives no message. A class of the wrong type also ends up as
    // nullopt, but with an error.
    EXPECT_EQ(creation.questions[0].options[1].classId, std::nullopt);
    EXPECT_EQ(creation.classes, (Lines{"fighter", "mage"}));
    EXPECT_FALSE(creation.askSex);
    EXPECT_EQ(creation.nameLength, 6);

    EXPECT_TRUE(info.npcUppercase);
    // An explicit 0 is kept and not taken for an absent key, which would give 4.
    EXPECT_EQ(info.idlePassSeconds, 0);
    ASSERT_EQ(info.music.size(), 2u);
    EXPECT_EQ(*info.music.find("combat"), "drums");
    ASSERT_TRUE(info.titleScreen.has_value());
    EXPECT_EQ(info.titleScreen->map, "harbour");
    EXPECT_EQ(info.titleScreen->at, (GridPoint{3, 4}));
    EXPECT_EQ(info.titleScreen->byline, "by Quill");
    ASSERT_EQ(info.endings.size(), 2u);
    EXPECT_EQ(info.endings[0].first, "victory");
    const EndingSpec& won = info.endings[0].second;
    EXPECT_EQ(won.title, "Won");
    EXPECT_EQ(won.text, Lines{"The end."});
    EXPECT_EQ(won.music, "fanfare");
    EXPECT_EQ(won.cutscene, "finale");
    const EndingSpec& lost = info.endings[1].second;
    // The "defeat" ending is an empty object: it still gets an entry, and none of its keys is
    // required.
    EXPECT_EQ(lost.title, "");
    EXPECT_TRUE(lost.text.empty());
    EXPECT_EQ(lost.music, std::nullopt);
    EXPECT_EQ(info.theme, "sea");
    EXPECT_EQ(info.font, "fantasy");
    EXPECT_EQ(info.terms("page.armour"), "ARMOUR");
    // An override with an empty text counts as an override, so the lookup returns it instead of
    // falling back.
    EXPECT_EQ(info.terms("cmd.Q"), "");
    // "cmd.A" is not overridden in this header, so the built-in term comes back.
    EXPECT_EQ(info.terms("cmd.A"), "Attack-");
}

TEST(ModuleInfoRead, Reports) {
    // Cases that leave out the last member get an empty warnings list, so they also check that no
    // warning is given.
    struct Case {
        std::string extra;
        Lines errors;
        Lines warnings;
    };
    // The whole list is part of the warning for an unknown key at the top level. Nested objects
    // such as creation, titleScreen and endings name their own keys instead.
    const std::string allowed =
        "unknown key (allowed: id, title, version, author, description, start, maps, "
        "dungeons, party, creation, text, idlePassSeconds, music, files, titleScreen, endings, "
        "theme, font, terms, minEngineVersion, intro)";
    // Some cases expect silence on purpose: "creation": 5 is passed over without a message, while
    // "music": ["x"] is an error, and so is a number inside "music" ignored. Numbers are checked
    // for type before range: food 1.5 is not an integer, and gold -5 is one but lies below 0.
    // Choices are case sensitive, so "Male" is refused. One bad key doesn't stop the reading, so a
    // single case can collect several lines.
    for (
        const auto& c : std::vector<Case>{
            {"", {}, {}},
            {R"("_note": "hi", "Title": "X")", {}, {"module.json: Title: " + allowed}},
            {R"("start": {"map": "w", "x": -1, "y": 2})",
             {"module.json: start.x: must be >= 0 (got -1)"}},
            {R"("version": 2, "description": 5, "author": null)",
             {"module.json: version: expected a string",
              "module.json: description: expected a string"}},
            {R"("minEngineVersion": 0.9)", {"module.json: minEngineVersion: expected a string"}},
            {R"("dungeons": [1])", {"module.json: dungeons: expected a list of strings"}},
            {R"("party": {"gold": -5, "food": 1.5, "items": {"torch": "x"}})",
             {"module.json: party.gold: must be >= 0 (got -5)",
              "module.json: party.food: expected an integer",
              "module.json: party.items.torch: expected an integer"}},
            {R"("party": {"members": [{"name": "Ayla", "class": "ranger", "sex": "Male"}]})",
             {"module.json: party.members[0].sex: must be one of male/female/other"}},
            {R"("party": {"members": [{"sex": "other"}, {"sex": 1, "name": "B", "class": "c"}]})",
             {"module.json: party.members[0].name: missing string",
              "module.json: party.members[0].class: missing string",
              "module.json: party.members[1].sex: expected a string"}},
            {R"("creation": {"nameLength": 12})",
             {"module.json: creation.nameLength: must be <= 9 (got 12)"}},
            {R"("creation": {"nameLength": 0, "mode": "random", "colour": 1})",
             {"module.json: creation.mode: must be one of questionnaire/pick",
              "module.json: creation.nameLength: must be >= 1 (got 0)"},
             {"module.json: creation.colour: unknown key (allowed: mode, intro, questions, "
              "classes, askSex, nameLength)"}},
            {R"("creation": {"questions": [{"text": "Q"}, {"options": [{"class": 3, "stats": []}]}]})",
             {"module.json: creation.questions[0].options: missing list",
              "module.json: creation.questions[1].text: missing string",
              "module.json: creation.questions[1].options[0].text: missing string",
              "module.json: creation.questions[1].options[0].class: expected a string",
              "module.json: creation.questions[1].options[0].stats: expected an object"}},
            {R"("creation": 5)", {}},
            {R"("text": {"npcUppercase": "yes"}, "idlePassSeconds": -1)",
             {"module.json: text.npcUppercase: expected true/false",
              "module.json: idlePassSeconds: must be >= 0 (got -1)"}},
            {R"("music": {"title": 3})", {}},
            {R"("music": ["x"])", {"module.json: music: expected an object"}},
            {R"("titleScreen": {"x": 4})", {"module.json: titleScreen.y: missing integer"}},
            {R"("titleScreen": {"y": 4, "zoom": 2})",
             {"module.json: titleScreen.x: missing integer"},
             {"module.json: titleScreen.zoom: unknown key (allowed: map, x, y, byline)"}},
            {R"("endings": {"victory": {"text": [1], "image": "x"}})",
             {"module.json: endings.victory.text: expected a list of strings"},
             {"module.json: endings.victory.image: unknown key (allowed: title, text, music, "
              "cutscene)"}},
            {R"("terms": {"cmd.A": 3, "cmd.B": "Hop"})",
             {"module.json: terms.cmd.A: term must be a string"}},
            {R"("theme": 1, "font": [], "intro": {})",
             {"module.json: theme: expected a string", "module.json: font: expected a string",
              "module.json: intro: expected a string"}},
        }) {
        Read r(header(c.extra));
        // EXPECT lets the remaining cases run after a failure, and the printed extra tells which
        // case it was. Errors and warnings are separate lists, so their order relative to each
        // other is not checked.
        EXPECT_EQ(r.report.errors, c.errors) << c.extra;
        EXPECT_EQ(r.report.warnings, c.warnings) << c.extra;
    }
}

// The header's own order of reading decides the order of its lines.
TEST(ModuleInfoRead, ReportFollowsReadingOrder) {
    // The keys stand in a different order from the one expected below: "intro" opens the text but
    // closes the list, and "id" does the reverse. A reader that reported in the order of the text
    // would fail here.
    Read r(R"({"intro": 1, "terms": {"x": 1}, "creation": {"mode": "x"}, "party": {"gold": -1},
               "maps": 3, "start": {"x": -2}, "author": 1, "minEngineVersion": 1, "version": 1,
               "title": 1, "id": 1})");
    // An absent required key is "missing", while one of the wrong type is "expected a ...".
    // Compare start.map, which is absent, with maps, which is 3.
    EXPECT_EQ(r.report.errors, (Lines{
                                   "module.json: id: expected a string",
                                   "module.json: title: expected a string",
                                   "module.json: version: expected a string",
                                   "module.json: minEngineVersion: expected a string",
                                   "module.json: author: expected a string",
                                   "module.json: start.map: missing string",
                                   "module.json: start.x: must be >= 0 (got -2)",
                                   "module.json: start.y: missing integer",
                                   "module.json: maps: expected a list of strings",
                                   "module.json: party.gold: must be >= 0 (got -1)",
                                   "module.json: creation.mode: must be one of questionnaire/pick",
                                   "module.json: terms.x: term must be a string",
                                   "module.json: intro: expected a string",
                               }));
}

// Reporting a value doesn't correct it: gold stays -5 and a name length of 12 is not cut to 9.
// Code that uses a ModuleInfo can therefore rely on ranges and choices only after looking at the
// errors.
TEST(ModuleInfoRead, ValuesOutOfRangeOrListAreKeptAsRead) {
    Read r(header(R"("party": {"gold": -5, "members": [{"name": "A", "class": "c", "sex": "Male"}]},
                    "creation": {"mode": "random", "nameLength": 12},
                    "start": {"map": "w", "x": -1, "y": 3})"));
    EXPECT_EQ(r.info.partyGold, -5);
    EXPECT_EQ(r.info.partyMembers[0].sex, "Male");
    EXPECT_EQ(r.info.creation.mode, "random");
    EXPECT_EQ(r.info.creation.nameLength, 12);
    // This is the second "start" of the text; the one written by header() would give 0, 0.
    EXPECT_EQ(r.info.startAt, (GridPoint{-1, 3}));
}

TEST(ModuleInfoRead, OddValuesAndNulls) {
    Read r(header(R"("music": {"title": 3, "town": "tune", "combat": null},
                    "terms": {"cmd.A": 3, "cmd.B": null, "cmd.C": "Conjure"},
                    "creation": {"questions": [{"text": "Q", "options": [{"text": "o", "class": 3}]}]},
                    "titleScreen": {"x": 4},
                    "endings": {"victory": null, "defeat": {"title": "Lost"}})"));
    ASSERT_EQ(r.info.music.size(), 3u);
    EXPECT_EQ(*r.info.music.find("title"), "");  // kept, without a message
    EXPECT_EQ(*r.info.music.find("town"), "tune");
    EXPECT_EQ(*r.info.music.find("combat"), "");  // null too
    // Terms treat odd values differently from music: "cmd.A" and "cmd.B" are reported and dropped,
    // leaving "cmd.C" as the one override.
    EXPECT_EQ(r.info.terms.overrides().size(), 1u);
    EXPECT_EQ(r.info.terms("cmd.A"), "Attack-");
    // Since the null was dropped, the lookup falls back to the built-in term.
    EXPECT_EQ(r.info.terms("cmd.B"), "Board");
    EXPECT_EQ(r.info.terms("cmd.C"), "Conjure");
    EXPECT_EQ(r.info.creation.questions[0].options[0].classId, std::nullopt);
    // One coordinate is enough to make a cell. The missing y is reported and reads as 0.
    EXPECT_EQ(r.info.titleScreen->at, (GridPoint{4, 0}));
    // An ending given as null is an ending with every default.
    ASSERT_EQ(r.info.endings.size(), 2u);
    EXPECT_EQ(r.info.endings[0].first, "victory");
    // Comparing the whole struct also covers fields added to EndingSpec later, as far as its
    // comparison includes them.
    EXPECT_EQ(r.info.endings[0].second, EndingSpec{});
    EXPECT_EQ(r.info.endings[1].first, "defeat");
    // The lines follow the order of reading, creation, then titleScreen, then terms, although the
    // text puts terms first.
    EXPECT_EQ(r.report.errors,
              (std::vector<std::string>{
                  "module.json: creation.questions[0].options[0].class: expected a string",
                  "module.json: titleScreen.y: missing integer",
                  "module.json: terms.cmd.A: term must be a string",
                  "module.json: terms.cmd.B: term must be a string",
              }));

    // The key alone asks for a title screen: given as null, it has every
    // default; given as an object without a cell, it has none.
    Read nullTitle(header(R"("titleScreen": null)"));
    ASSERT_TRUE(nullTitle.info.titleScreen.has_value());
    EXPECT_EQ(nullTitle.info.titleScreen->at, std::nullopt);
    EXPECT_TRUE(nullTitle.report.errors.empty());
    // Without the key there is no title screen at all, which is the contrast to the null above.
    EXPECT_EQ(Read(header("")).info.titleScreen, std::nullopt);
    // A map without x and y is complete here and gives no error, unlike "start", where both
    // coordinates are required.
    Read bare(header(R"("titleScreen": {"map": "w"})"));
    ASSERT_TRUE(bare.info.titleScreen.has_value());
    EXPECT_EQ(bare.info.titleScreen->at, std::nullopt);
    EXPECT_TRUE(bare.report.errors.empty());
}

// The two patterns are compared as text, and matchesIdPattern is tried on samples. A change to the
// form of ids has to keep all three in step.
TEST(ModuleInfoPatterns, IdForm) {
    EXPECT_EQ(ModuleInfo::themePattern, "^[a-z0-9_]+$");
    EXPECT_EQ(pictureIdPattern, "^[a-z0-9_]+$");
    // A digit or an underscore may stand first, and a single character is enough.
    for (std::string_view good : {"sea", "a", "tile_07", "_", "9"}) {
        EXPECT_TRUE(matchesIdPattern(good)) << good;
    }
    // The empty string fails because the pattern asks for at least one character, and the accented
    // letter because its bytes lie outside a-z. The trailing newline is its own case because in
    // some regex dialects $ also matches just before a final newline.
    for (std::string_view bad : {"", "Sea", "sea-side", "sea side", "s\xc3\xa9", "sea\n"}) {
        EXPECT_FALSE(matchesIdPattern(bad)) << bad;
    }
}

}  // namespace
}  // namespace quillmoor
