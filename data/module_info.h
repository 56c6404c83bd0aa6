#pragma once

// The header of a module (module.json): identity, start, files, starting
// party, character creation, title screen, endings, music, theme, font, word
// overrides and the engine version it needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_node.h"
#include "data/ordered_map.h"
#include "data/terms.h"
#include "data/values.h"

namespace quillmoor {

// Lower-case ASCII letters, digits and "_", at least one. Only theme ids and
// picture ids must have this form; record ids are compared exactly as written.
inline constexpr std::string_view pictureIdPattern = "^[a-z0-9_]+$";

// Whether the text has the form of pictureIdPattern (and of the theme pattern).
bool matchesIdPattern(std::string_view text);

// One member of the starting party.
struct StartMember {
    std::string name;
    std::string classId;  // JSON key "class"
    std::string sex;      // "male", "female" or "other", stored as written
    bool operator==(const StartMember&) const = default;
};

struct CreationQuestionOption {
    std::string text;
    std::optional<std::string> classId;  // JSON key "class": the class this answer votes for
    OrderedMap<int64_t> stats;           // stat id to bonus
    bool operator==(const CreationQuestionOption&) const = default;
};

// A creation page's options are picked by the letters A to Z: no more of
// them can be chosen.
inline constexpr std::size_t kCreationOptionLetters = 26;

struct CreationQuestion {
    std::string text;
    std::vector<CreationQuestionOption> options;
    bool operator==(const CreationQuestion&) const = default;
};

// How characters are created.
struct CreationSpec {
    std::string mode = "pick";       // "questionnaire" or "pick", stored as written
    std::vector<std::string> intro;  // the lines of the introduction pages
    std::vector<CreationQuestion> questions;
    std::vector<std::string> classes;  // class ids offered
    bool askSex = true;
    int64_t nameLength = 9;  // the longest name that can be typed

    // A null node gives every default without a message.
    static CreationSpec fromJson(const JsonNode& node);
    bool operator==(const CreationSpec&) const = default;
};

// What the title menu shows behind it.
struct TitleScreenSpec {
    std::optional<std::string> map;  // the map shown behind the menu
    std::optional<GridPoint> at;     // the cell the picture centres on
    std::optional<std::string> byline;

    static TitleScreenSpec fromJson(const JsonNode& node);
    bool operator==(const TitleScreenSpec&) const = default;
};

// One entry of endings ("victory", "defeat").
struct EndingSpec {
    std::string title;
    std::vector<std::string> text;  // the ending's lines
    std::optional<std::string> music;
    std::optional<std::string> cutscene;

    static EndingSpec fromJson(const JsonNode& node);
    bool operator==(const EndingSpec&) const = default;
};

struct ModuleInfo {
    static constexpr std::string_view themePattern = pictureIdPattern;

    std::string id;
    std::string title;
    std::string version = "1";
    std::string author;
    std::optional<std::string> intro;  // cutscene played once creation is complete
    std::optional<std::string> minEngineVersion;
    std::string startMap;
    GridPoint startAt;
    std::vector<std::string> maps;      // each names maps/<id>.json
    std::vector<std::string> dungeons;  // each names dungeons/<id>.json
    int64_t partyGold = 0;
    int64_t partyFood = 0;
    OrderedMap<int64_t> partyItems;  // item id to count
    std::vector<StartMember> partyMembers;
    CreationSpec creation;
    bool npcUppercase = false;  // people's speech and shop prompts in capitals
    int64_t idlePassSeconds = 4;
    OrderedMap<std::string> music;  // cue name to music id
    std::optional<TitleScreenSpec> titleScreen;
    OrderedMap<EndingSpec> endings;  // in document order
    std::optional<std::string> theme;
    std::optional<std::string> font;
    Terms terms;

    // Never fails: every flaw becomes a report line and the field keeps its
    // fallback, or the value as read when only its range or spelling is wrong.
    static ModuleInfo fromJson(const JsonNode& root);
    bool operator==(const ModuleInfo&) const = default;
};

}  // namespace quillmoor
