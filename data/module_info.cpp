/*
 * Reads the module's root object into a ModuleInfo. ModuleInfo::fromJson goes through the root's
 * keys and hands the nested objects to CreationSpec, TitleScreenSpec, EndingSpec and readTerms,
 * each of which builds its own part and returns it by value. Faults found here are reported on the
 * child node they belong to, and reading goes on, with no early return. matchesIdPattern stands
 * apart from the readers, as a test on text alone.
 */
#include "data/module_info.h"

#include <algorithm>

#include "data/grid.h"

namespace quillmoor {

// The test for empty text is needed because all_of is true for an empty range. Plain range
// comparisons keep the locale out of it: "fire_2" passes, while "Fire", "fire-2" and any text with
// a non-ASCII byte fail.
bool matchesIdPattern(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

namespace {

// Enumerated texts are reported when outside their list and kept as written,
// so the author sees exactly what was read.
void checkOneOf(const JsonNode& node, std::string_view key, const std::string& value,
                std::initializer_list<std::string_view> allowed) {
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return;
    std::string message = "must be one of ";
    // Joins the choices with slashes, giving for instance "must be one of questionnaire/pick".
    for (auto it = allowed.begin(); it != allowed.end(); ++it) {
        if (it != allowed.begin()) message += '/';
        message.append(*it);
    }
    node[key].error(message);
}

// Only texts reach the overrides. A term of any other kind, null included, is reported and left
// out, so it overrides nothing. The finished map is moved into the Terms.
Terms readTerms(const JsonNode& node) {
    OrderedMap<std::string> overrides;
    for (const auto& [key, child] : node.entries()) {
        const Json* value = child.value();
        if (value && value->is_string()) {
            overrides.put(key, value->get<std::string>());
        } else {
            child.error("term must be a string");
        }
    }
    return Terms(std::move(overrides));
}

}  // namespace

// Runs whether or not the module has a creation key, unlike the title screen's reader. The
// defaults below therefore also describe a module that says nothing: mode "pick", sex asked for,
// and names of up to 9.
CreationSpec CreationSpec::fromJson(const JsonNode& node) {
    CreationSpec record;
    node.allowKeys({"mode", "intro", "questions", "classes", "askSex", "nameLength"});

    record.mode = node.str("mode", "pick");
    checkOneOf(node, "mode", record.mode, {"questionnaire", "pick"});
    record.intro = node.strList("intro");

    for (const JsonNode& q : node["questions"].items()) {
        CreationQuestion question;
        question.text = q.str("text");
        for (const JsonNode& o : q["options"].items(true)) {
            CreationQuestionOption option;
            option.text = o.str("text");
            option.classId = o.optStr("class");
            // The loop gives each stat name away with std::move, so stat must not be read after
            // the put.
            for (auto& [stat, bonus] : o["stats"].intMap())
                option.stats.put(std::move(stat), bonus);
            question.options.push_back(std::move(option));
        }
        // Moved in only now that its options are complete. The local is made anew on each pass, so
        // nothing carries over from one question to the next.
        record.questions.push_back(std::move(question));
    }

    record.classes = node.strList("classes");
    record.askSex = node.boolean("askSex", true);
    record.nameLength = node.integer("nameLength", {.def = 9, .min = 1, .max = 9});
    return record;
}

// With neither x nor y the record's cell stays empty, which is not a fault.
TitleScreenSpec TitleScreenSpec::fromJson(const JsonNode& node) {
    TitleScreenSpec record;
    node.allowKeys({"map", "x", "y", "byline"});
    record.map = node.optStr("map");
    // Either coordinate asks for a cell, so the other one is then reported
    // when missing.
    if (node.has("x") || node.has("y")) record.at = _xy(node);
    record.byline = node.optStr("byline");
    return record;
}

EndingSpec EndingSpec::fromJson(const JsonNode& node) {
    EndingSpec record;
    node.allowKeys({"title", "text", "music", "cutscene"});
    record.title = node.str("title", "");
    record.text = node.strList("text");
    record.music = node.optStr("music");
    record.cutscene = node.optStr("cutscene");
    return record;
}

ModuleInfo ModuleInfo::fromJson(const JsonNode& root) {
    ModuleInfo info;
    root.allowKeys({"id",          "title",    "version",     "author",
                    "description", "start",    "maps",        "dungeons",
                    "party",       "creation", "text",        "idlePassSeconds",
                    "music",       "files",    "titleScreen", "endings",
                    "theme",       "font",     "terms",       "minEngineVersion",
                    "intro"});

    info.id = root.str("id");
    info.title = root.str("title");
    // The version is kept as text, so its default is the text "1" and not a number.
    info.version = root.str("version", "1");
    info.minEngineVersion = root.optStr("minEngineVersion");
    info.author = root.str("author", "");
    root.str("description", "");  // only its kind is checked; it is not kept

    // The starting place is one nested object: {"map": "oak", "x": 3, "y": 4} sets startMap to
    // "oak" and startAt to 3, 4.
    JsonNode start = root["start"];
    info.startMap = start.str("map");
    info.startAt = _xy(start);

    info.maps = root.strList("maps", true);
    info.dungeons = root.strList("dungeons");

    // Looked up once and used for the gold, food, items and members that follow.
    JsonNode party = root["party"];
    info.partyGold = party.integer("gold", {.def = 0, .min = 0});
    info.partyFood = party.integer("food", {.def = 0, .min = 0});
    for (auto& [item, count] : party["items"].intMap())
        info.partyItems.put(std::move(item), count);
    for (const JsonNode& m : party["members"].items()) {
        // One member per list element, in list order. An unknown sex is reported but the member
        // still joins with the text as written.
        StartMember member;
        member.name = m.str("name");
        member.classId = m.str("class");
        member.sex = m.str("sex", "male");
        checkOneOf(m, "sex", member.sex, {"male", "female", "other"});
        info.partyMembers.push_back(std::move(member));
    }

    info.creation = CreationSpec::fromJson(root["creation"]);
    info.npcUppercase = root["text"].boolean("npcUppercase", false);
    info.idlePassSeconds = root.integer("idlePassSeconds", {.def = 4, .min = 0});

    // Each cue gets an entry: {"town": null} stores "town" with empty text, while a cue that is
    // not named has no entry at all. Unlike readTerms, this loop reports nothing for a value that
    // is not text.
    for (const auto& [cue, child] : root["music"].entries()) {
        // A cue of any other kind, null included, plays nothing.
        const Json* value = child.value();
        info.music.put(cue,
                       value && value->is_string() ? value->get<std::string>() : std::string());
    }

    // The key alone asks for a title screen, even with a null value.
    if (root.has("titleScreen")) {
        info.titleScreen = TitleScreenSpec::fromJson(root["titleScreen"]);
    }

    // Each key gets a record whatever its child holds, and an ending without a title has an empty
    // one.
    for (const auto& [key, child] : root["endings"].entries()) {
        info.endings.put(key, EndingSpec::fromJson(child));
    }

    info.theme = root.optStr("theme");
    info.font = root.optStr("font");
    info.terms = readTerms(root["terms"]);
    info.intro = root.optStr("intro");
    return info;
}

}  // namespace quillmoor
