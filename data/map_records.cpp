/*
 * Reads one map file into a tree of plain records, with MapDef::fromJson at the top. It settles
 * the kind first, because several defaults depend on it, and the grid next, because a missing
 * start is worked out from the grid's size. The lists go through readEach, which calls the
 * fromJson of the record type; people pass on to their topics in the same way, and topics to their
 * yes and no replies. Each record comes back by value, and the node handed down is all that the
 * levels share.
 */
#include "data/map_records.h"

#include <utility>

namespace quillmoor {
namespace {

// Works for any type with a static fromJson that takes a JsonNode. It makes one record per element
// in list order, so a faulty element still holds its place.
template <typename Record>
std::vector<Record> readEach(const JsonNode& list) {
    std::vector<Record> out;
    std::vector<JsonNode> elements = list.items();
    out.reserve(elements.size());
    for (const JsonNode& element : elements)
        out.push_back(Record::fromJson(element));
    return out;
}

// tx decides alone: with it, ty is read too, in that order, since braced initialisers run from
// left to right. Without tx, ty is not read and targetAt stays empty.
Entrance readEntrance(const JsonNode& node) {
    Entrance e;
    e.at = _xy(node);
    e.target = node.str("target");
    // The key alone asks for a target cell, even when it holds null.
    if (node.has("tx")) e.targetAt = GridPoint{node.integer("tx"), node.integer("ty")};
    return e;
}

// Does the work of readEach for Entrance, which has no fromJson of its own to call.
std::vector<Entrance> readEntrances(const JsonNode& list) {
    std::vector<Entrance> out;
    std::vector<JsonNode> elements = list.items();
    out.reserve(elements.size());
    for (const JsonNode& element : elements)
        out.push_back(readEntrance(element));
    return out;
}

}  // namespace

DialogReply DialogReply::fromJson(const JsonNode& node) {
    node.allowKeys({"text", "actions"});
    DialogReply r;
    r.text = node.str("text", "");
    r.actions = _actions(node["actions"]);
    return r;
}

Topic Topic::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "words", "text", "if", "actions", "once", "ask"});
    Topic t;
    t.id = node.optStr("id");
    t.words = node.strList("words", true);
    t.text = node.str("text");
    t.condition = node.optStr("if");
    t.actions = _actions(node["actions"]);
    t.once = node.boolean("once", false);
    // The two replies are independent, and the key alone creates one: {"yes": {}} gives t.yes a
    // reply with empty text and leaves t.no without a value.
    JsonNode ask = node["ask"];
    if (ask.has("yes")) t.yes = DialogReply::fromJson(ask["yes"]);
    if (ask.has("no")) t.no = DialogReply::fromJson(ask["no"]);
    return t;
}

NpcDef NpcDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id",   "name",      "pronoun", "sprite", "x",      "y",       "movement",
                    "look", "greeting",  "job",     "health", "topics", "unknown", "bye",
                    "shop", "joinClass", "monster", "if",     "guard",  "turnAway"});
    NpcDef n;
    n.movement = node.str("movement", "fixed");
    checkOneOf(node, "movement", n.movement, kNpcMovements);
    n.pronoun = node.str("pronoun", "they");
    n.id = node.str("id");
    n.name = node.str("name");
    n.sprite = node.str("sprite", "npc_villager");
    n.at = _xy(node);
    n.look = node.str("look", "");
    n.greeting = node.str("greeting", "");
    n.job = node.str("job", "");
    // The stock sentences, like the default sprite, pronoun and movement, are repeated as member
    // initialisers in NpcDef. Change both places together, or a person built in code will answer
    // differently from one read from JSON.
    n.health = node.str("health", "I'm feeling fine.");
    n.topics = readEach<Topic>(node["topics"]);
    n.unknown = node.str("unknown", "I'm not sure about that.");
    n.bye = node.str("bye", "BYE.");
    n.shop = node.optStr("shop");
    n.joinClass = node.optStr("joinClass");
    n.monster = node.optStr("monster");
    n.condition = node.optStr("if");
    n.guard = node.boolean("guard", false);
    n.turnAway = node.integer("turnAway", {.def = 0, .min = 0, .max = 100});
    return n;
}

MapObject MapObject::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "type", "x", "y", "gold", "items", "trap", "if"});
    MapObject o;
    o.type = node.str("type");
    checkOneOf(node, "type", o.type, kMapObjectTypes);
    o.trap = node.optStr("trap");
    // No trap is a normal chest, so only a given text is checked; the optional must hold a value
    // before it is dereferenced.
    if (o.trap) checkOneOf(node, "trap", *o.trap, kChestTraps);
    o.at = _xy(node);
    o.gold = node.range("gold", {0, 0});
    o.items = readIntMap(node, "items");
    o.condition = node.optStr("if");
    o.id = node.optStr("id");
    return o;
}

EventDef EventDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "trigger", "x", "y", "w", "h", "if", "actions", "once", "item"});
    EventDef e;
    e.trigger = node.str("trigger");
    checkOneOf(node, "trigger", e.trigger, kEventTriggers);
    // Reported on the event itself, as there is no item value to point at. An item on any other
    // trigger is read and kept without a report.
    if (e.trigger == "use_item" && !node.has("item")) node.error("use_item event needs \"item\"");
    e.id = node.optStr("id");
    // The key alone places the event, even when it holds null.
    if (node.has("x")) e.at = _xy(node);
    // Read even for an event without a place, where there is no corner to measure from. The
    // default of 1 by 1 covers just the cell at x, y; with x 4 and w 3 the area spans columns 4 to
    // 6.
    e.w = node.integer("w", {.def = 1, .min = 1});
    e.h = node.integer("h", {.def = 1, .min = 1});
    e.condition = node.optStr("if");
    e.actions = _actions(node["actions"]);
    e.once = node.boolean("once", false);
    e.item = node.optStr("item");
    return e;
}

MapDef MapDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id",     "name",         "displayName", "kind", "width",
                    "height", "wrap",         "legend",      "rows", "music",
                    "start",  "exit",         "entrances",   "npcs", "objects",
                    "events", "encounterPct", "encounters",  "lit",  "lineOfSight"});
    MapDef m;
    m.kind = node.str("kind", "town");
    checkOneOf(node, "kind", m.kind, kMapKinds);
    // Only the exact text "world" counts, so an unknown kind gets the town defaults: no wrap, no
    // encounters and no line of sight.
    const bool world = m.kind == "world";

    // The size keys only state what the rows should measure.
    std::optional<int64_t> width, height;
    // Tested with has so that a missing key leaves the optional empty instead of filling it with a
    // fallback number.
    if (node.has("width")) width = node.integer("width");
    if (node.has("height")) height = node.integer("height");
    m.grid = Grid::parse(node, width, height);

    // Looks at the raw id only to find a default for the name; the proper read of the id follows.
    // An id of 7 is not text, so the name then falls back to empty.
    const Json* id = node["id"].value();
    m.name = node.str("name", id && id->is_string() ? id->get_ref<const std::string&>() : "");
    m.id = node.str("id");
    // Last link of a chain that needs this order: a map giving only the id "oak" gets "oak" as its
    // name and its display name.
    m.displayName = node.optStr("displayName").value_or(m.name);
    m.wrap = node.boolean("wrap", world);
    m.music = node.optStr("music");
    if (node.has("start")) {
        m.start = _xy(node["start"]);
    } else {
        // Needs the parsed grid. Cells count from 0, so an 11 by 11 map starts at column 5, row
        // 10.
        m.start = {m.grid.width() / 2, m.grid.height() - 1};
    }
    m.exit = readMapPoint(node, "exit");
    m.entrances = readEntrances(node["entrances"]);
    m.npcs = readEach<NpcDef>(node["npcs"]);
    m.objects = readEach<MapObject>(node["objects"]);
    m.events = readEach<EventDef>(node["events"]);
    // The kind sets only the default, 4 for a world and 0 otherwise; a town may give its own
    // percentage.
    m.encounterPct = node.integer("encounterPct", {.def = world ? 4 : 0, .min = 0, .max = 100});
    m.encounters = node.strList("encounters");
    // The result is dropped; the call is there for the check made while reading.
    node.boolean("lit", true);
    m.lineOfSight = node.boolean("lineOfSight", world);
    return m;
}

}  // namespace quillmoor
