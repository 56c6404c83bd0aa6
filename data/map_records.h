#pragma once

// The records of one map file (maps/<id>.json): the map itself, its entrances,
// people with their conversation topics, chests and parked vehicles, and
// scripted events. Conditions stay texts and actions stay raw JSON; the
// engine's runtime state keeps every change, so these never change after
// reading.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/grid.h"
#include "data/json_node.h"
#include "data/record_reading.h"
#include "data/values.h"

namespace quillmoor {

inline constexpr std::array<std::string_view, 2> kMapKinds{"world", "town"};
inline constexpr std::array<std::string_view, 4> kNpcMovements{"fixed", "wander", "follow",
                                                               "hostile"};
inline constexpr std::array<std::string_view, 4> kMapObjectTypes{"chest", "ship", "horse",
                                                                 "balloon"};
inline constexpr std::array<std::string_view, 4> kChestTraps{"acid", "poison", "bomb", "sleep"};
inline constexpr std::array<std::string_view, 8> kEventTriggers{
    "step", "search", "look", "use_item", "enter", "turn", "klimb", "descend"};

// A cell that leads into another map or a dungeon.
struct Entrance {
    GridPoint at;
    std::string target;                 // map id or dungeon id
    std::optional<GridPoint> targetAt;  // JSON tx, ty; none: the target's own start
    bool operator==(const Entrance&) const = default;
};

// The reply said after a yes or a no to a topic's question.
struct DialogReply {
    std::string text;
    Actions actions;

    static DialogReply fromJson(const JsonNode& node);
    bool operator==(const DialogReply&) const = default;
};

// One conversation topic of an NPC.
struct Topic {
    std::optional<std::string> id;   // names the topic for its once-key
    std::vector<std::string> words;  // keywords that lead here
    std::string text;
    std::optional<std::string> condition;  // JSON "if"
    Actions actions;
    bool once = false;
    std::optional<DialogReply> yes;  // JSON ask.yes: the answer ends with a question
    std::optional<DialogReply> no;   // JSON ask.no

    static Topic fromJson(const JsonNode& node);
    bool operator==(const Topic&) const = default;
};

// One of the map's people.
struct NpcDef {
    std::string id;
    std::string name;
    std::string pronoun = "they";
    std::string sprite = "npc_villager";
    GridPoint at;                    // home cell
    std::string movement = "fixed";  // see kNpcMovements
    std::string look;
    std::string greeting;
    std::string job;
    std::string health = "I'm feeling fine.";
    std::string unknown = "I'm not sure about that.";
    std::string bye = "BYE.";
    std::vector<Topic> topics;
    std::optional<std::string> shop;
    std::optional<std::string> joinClass;
    std::optional<std::string> monster;
    std::optional<std::string> condition;  // JSON "if": whether the NPC is present
    bool guard = false;
    int64_t turnAway = 0;  // percent chance of refusing to talk

    static NpcDef fromJson(const JsonNode& node);
    bool operator==(const NpcDef&) const = default;
};

// A chest, or a vehicle standing on the map when it is first visited.
struct MapObject {
    std::optional<std::string> id;
    std::string type;  // see kMapObjectTypes
    GridPoint at;
    IntRange gold{0, 0};
    IntMap items;                          // item id to count
    std::optional<std::string> trap;       // see kChestTraps
    std::optional<std::string> condition;  // JSON "if"

    static MapObject fromJson(const JsonNode& node);
    bool operator==(const MapObject&) const = default;
};

// A scripted event of a map or of a dungeon room.
struct EventDef {
    std::optional<std::string> id;  // names the event for its once-key
    std::string trigger;            // see kEventTriggers
    std::optional<GridPoint> at;    // top-left of its area; none: anywhere
    int64_t w = 1;
    int64_t h = 1;
    std::optional<std::string> condition;  // JSON "if"
    Actions actions;
    bool once = false;
    std::optional<std::string> item;  // the item that sets off a use_item event

    static EventDef fromJson(const JsonNode& node);
    bool operator==(const EventDef&) const = default;
};

// A world map or a town.
struct MapDef {
    std::string id;
    std::string name;           // the id unless given (when the id is text)
    std::string displayName;    // the name unless given
    std::string kind = "town";  // see kMapKinds; an unknown kind behaves as a town
    Grid grid;                  // legend values are tile ids
    bool wrap = false;
    std::optional<std::string> music;
    GridPoint start;  // the middle of the bottom row unless given
    std::optional<MapPoint> exit;
    std::vector<Entrance> entrances;
    std::vector<NpcDef> npcs;
    std::vector<MapObject> objects;
    std::vector<EventDef> events;
    int64_t encounterPct = 0;
    std::vector<std::string> encounters;  // monster ids; empty: any with terrains
    bool lineOfSight = false;

    static MapDef fromJson(const JsonNode& node);
    bool operator==(const MapDef&) const = default;

    // A map's size is its rows, whatever its width and height keys said.
    int64_t width() const { return grid.width(); }
    int64_t height() const { return grid.height(); }
};

}  // namespace quillmoor
