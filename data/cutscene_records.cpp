/*
 * Reads cutscene JSON into plain records, reporting flaws on the node at fault and still returning
 * what was read. The scene reader hands the stage and the actors to their own readers and then
 * takes the steps and closing actions as lists. A returned record is therefore no proof that the
 * rules held.
 */
#include "data/cutscene_records.h"

namespace quillmoor {

CutsceneStage CutsceneStage::fromJson(const JsonNode& node) {
    node.allowKeys({"arena", "map", "x", "y", "npcs"});
    CutsceneStage s;
    s.arena = node.optStr("arena");
    s.map = node.optStr("map");
    if (s.arena.has_value() == s.map.has_value()) {
        node.error("stage needs exactly one of \"arena\" or \"map\"");
    }
    // The position is read only beside a map, so an arena stage is not told that x and y are
    // missing.
    if (s.map) s.at = _xy(node);
    s.npcs = node.boolean("npcs", false);
    return s;
}

CutsceneActor CutsceneActor::fromJson(const JsonNode& node) {
    node.allowKeys(
        {"id", "x", "y", "sprite", "npc", "monster", "party", "name", "portrait", "hidden"});
    CutsceneActor a;
    if (const Json* party = node["party"].value()) {
        const bool leader = party->is_string() && party->get_ref<const std::string&>() == "leader";
        // A member number is a true integer: 2.0 is a real and is refused.
        std::optional<int64_t> member = jsonToInt64(*party, false);
        if (!leader && !(member && *member >= 1)) {
            node["party"].error("party is \"leader\" or a member number (1, 2, ...)");
        }
        a.party = *party;
    }
    a.id = node.str("id");
    a.at = _xy(node);
    a.sprite = node.optStr("sprite");
    a.npc = node.optStr("npc");
    a.monster = node.optStr("monster");
    a.name = node.optStr("name");
    a.portrait = node.optStr("portrait");
    a.hidden = node.boolean("hidden", false);

    // Counts what the document holds, not what was accepted: a refused party such as 0 still
    // counts as 1 and draws just its own error. Sprite and npc together give 2, and none of the
    // four gives 0; both are reported.
    int given = 0;
    for (const char* key : {"sprite", "npc", "monster", "party"})
        given += node[key].isNull() ? 0 : 1;
    if (given != 1) {
        node.error("actor needs exactly one of \"sprite\", \"npc\", \"monster\" or \"party\"");
    }
    return a;
}

CutsceneDef CutsceneDef::fromJson(const JsonNode& node) {
    node.allowKeys(
        {"id", "title", "stage", "actors", "steps", "then", "music", "skippable", "stepMs"});
    CutsceneDef c;
    c.id = node.str("id");
    c.title = node.optStr("title");
    c.stage = CutsceneStage::fromJson(node["stage"]);
    std::vector<JsonNode> actors = node["actors"].items();
    c.actors.reserve(actors.size());
    for (const JsonNode& actor : actors)
        c.actors.push_back(CutsceneActor::fromJson(actor));
    c.steps = _actions(node["steps"]);
    c.then = _actions(node["then"]);
    c.music = node.optStr("music");
    c.skippable = node.boolean("skippable", true);
    // The default repeats the member's initial value in the header, so the two must change
    // together.
    c.stepMs = node.integer("stepMs", {.def = 300, .min = 0});
    return c;
}

}  // namespace quillmoor
