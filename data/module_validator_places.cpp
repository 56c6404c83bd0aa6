// The checks of maps with their people, objects and events, of dungeons with
// their rooms, and of shops.

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "data/int_math.h"
#include "data/module_validator.h"
#include "data/module_validator_text.h"
#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {

using validator_text::inQuotes;

namespace {

// The frame of the map view shows no more of a map's name than this.
constexpr std::size_t kMaxDisplayName = 22;

// How a conversation compares a word: trimmed, in capitals, and no more than
// its first four characters.
std::string wordKey(std::string_view word) {
    // The cut comes last, after trimming and capitals, so the words "name", " Name " and "named"
    // all end as "NAME" and count as one and the same word in _shadowedWords.
    std::string key = toUpperCase(trimAsciiBlanks(word));
    // Plain ASCII, the common case, counts one unit a byte.
    if (isAscii(key)) return key.size() > 4 ? key.substr(0, 4) : key;
    // Outside ASCII the limit counts UTF-16 units, not bytes: an accented letter that takes two
    // bytes in UTF-8 still uses up one of the four places, and the slice does not split it.
    return utf16Length(key) > 4 ? utf16Slice(key, 0, 4) : key;
}

}  // namespace

// ---------------------------------------------------------------- maps

void ModuleValidator::_map(const std::string& id, const MapDef& map) {
    // Messages name the file by this path, built from the id: the map "town" is reported under
    // maps/town.json.
    const std::string file = "maps/" + id + ".json";
    // The map's own size bounds its start, entrances, people, objects and events. Cells that lie
    // on another map, as those of an exit or an arrival, are measured against that map instead.
    const int64_t width = map.width();
    const int64_t height = map.height();

    _grid(file, "", map.grid);
    if (map.displayName.empty()) _err(file, "displayName", "must not be empty");
    // The length is in UTF-16 units, and 22 still fits: the warning starts at 23. When both names
    // hold the same text it is placed on "name", otherwise on "displayName".
    if (utf16Length(map.displayName) > kMaxDisplayName) {
        _warn(file, map.displayName == map.name ? "name" : "displayName",
              "longer than 22 characters: clipped in the map frame (set a shorter "
              "\"displayName\")");
    }
    _pos(file, "start", map.start, width, height);
    // The exit's cell can be judged only against the map it leads to, so an unknown map gets the
    // reference message and no position check. The lookup covers maps alone; a dungeon's id ends
    // in the same branch as an unknown one.
    if (map.exit) {
        if (const MapDef* to = module_.maps.find(map.exit->map)) {
            _pos(file, "exit", map.exit->at, to->width(), to->height());
        } else {
            _ref(file, "exit.map", map.exit->map, module_.maps, "map");
        }
    }

    const Path entrances("entrances");
    for (std::size_t i = 0; i < map.entrances.size(); ++i) {
        const Entrance& entrance = map.entrances[i];
        const Path path = entrances.at(i);
        _pos(file, path, entrance.at, width, height);
        // Unlike an exit, an entrance may lead to a dungeon as well as to a map. With an unknown
        // target there is no grid to measure the arrival cell against, so the rest of this
        // entrance is skipped and the loop goes on with the next.
        if (!_isPlace(entrance.target)) {
            _err(file, path.key("target"), "unknown map/dungeon " + inQuotes(entrance.target));
            continue;
        }
        // A dungeon's arrival cell lies on one of its levels, not on a map.
        const MapDef* target = module_.maps.find(entrance.target);
        // The arrival cell is optional. A message about it stands at "tx", also when it is the y
        // that lies outside.
        if (entrance.targetAt && target)
            _pos(file, path.key("tx"), *entrance.targetAt, target->width(), target->height());
    }

    for (const NpcDef& npc : map.npcs)
        _npc(file, map, npc);

    // Conditions, actions and cutscenes name a person by id alone, so an id
    // may stand once in the whole module: only the later of two is reported.
    const Path npcs("npcs");
    // Repeats within this map are caught here, repeats of people on maps checked before by
    // earlierNpcIds_. The views point into map.npcs, which does not change during the call.
    std::unordered_set<std::string_view> here;
    for (const NpcDef& npc : map.npcs) {
        const bool repeated = !here.insert(npc.id).second;
        if (repeated || earlierNpcIds_.contains(npc.id))
            _err(file, npcs.id(npc.id), "duplicate npc id");
    }
    // The ids join the shared set only after the check above, else a person would be found as a
    // duplicate of itself. They stay for the maps that follow, so the order in which maps are
    // checked decides which file gets the message.
    for (const NpcDef& npc : map.npcs)
        earlierNpcIds_.insert(npc.id);

    const Path objects("objects");
    // One entry for each object, null where it has no id, so a position in this list is also the
    // object's position in the file. The pointers lead into map.objects and are not owned.
    std::vector<const std::string*> objectIds;
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        const MapObject& object = map.objects[i];
        const Path path = objects.at(i);
        _pos(file, path, object.at, width, height);
        // Only the item's id is looked up; the count beside it is not examined here.
        for (const auto& [itemId, count] : object.items)
            _ref(file, path.key("items"), itemId, module_.items, "item");
        _condition(file, path.key("if"), object.condition);
        objectIds.push_back(object.id ? &*object.id : nullptr);
    }
    _uniqueIds(file, objects, objectIds);

    _events(file, "events", map.events, width, height);
    for (const std::string& monster : map.encounters)
        _ref(file, "encounters", monster, module_.monsters, "monster");
}

// Checks one person of the map, with texts and topics. Messages address the person by id and not
// by position, so two people with the same id share one path; _map reports the repetition itself
// after this has run for the whole list.
void ModuleValidator::_npc(const std::string& file, const MapDef& map, const NpcDef& npc) {
    const Path npcs("npcs");
    const Path n = npcs.id(npc.id);
    _pos(file, n, npc.at, map.width(), map.height());
    _ref(file, n.key("shop"), npc.shop, module_.shops, "shop");
    _ref(file, n.key("joinClass"), npc.joinClass, module_.classes, "class");
    _ref(file, n.key("monster"), npc.monster, module_.monsters, "monster");
    _condition(file, n.key("if"), npc.condition);
    // A guard needs a monster whatever the movement is. A person who is both hostile and a guard
    // gets one warning, worded as "hostile".
    if ((npc.movement == "hostile" || npc.guard) && !npc.monster) {
        _warn(file, n,
              std::string(npc.movement == "hostile" ? "hostile" : "guard") +
                  " npc has no \"monster\" to fight as");
    }
    _textTokens(file, n.key("look"), npc.look);
    _textTokens(file, n.key("greeting"), npc.greeting);
    _textTokens(file, n.key("job"), npc.job);
    _textTokens(file, n.key("health"), npc.health);
    _textTokens(file, n.key("unknown"), npc.unknown);
    _textTokens(file, n.key("bye"), npc.bye);

    const Path topics = n.key("topics");
    std::vector<const std::string*> topicIds;
    for (std::size_t j = 0; j < npc.topics.size(); ++j) {
        const Topic& topic = npc.topics[j];
        const Path t = topics.at(j);
        _textTokens(file, t.key("text"), topic.text);
        // In the file the two answers lie under "ask", while the topic read from it holds yes and
        // no directly; the paths follow the file, so that a message leads to the right spot. They
        // are built for a topic without answers too, but used only where the answer exists.
        const Path ask = t.key("ask");
        const Path yes = ask.key("yes");
        const Path no = ask.key("no");
        if (topic.yes) _textTokens(file, yes.key("text"), topic.yes->text);
        if (topic.no) _textTokens(file, no.key("text"), topic.no->text);
        _condition(file, t.key("if"), topic.condition);
        _actions(file, t.key("actions"), topic.actions);
        if (topic.yes) _actions(file, yes.key("actions"), topic.yes->actions);
        if (topic.no) _actions(file, no.key("actions"), topic.no->actions);
        // Pushed for a topic without an id too, as null, so that the list keeps step with j.
        topicIds.push_back(topic.id ? &*topic.id : nullptr);
    }
    _uniqueIds(file, topics, topicIds);
    _shadowedWords(file, n, npc);
}

// Serves the events of maps and of dungeon rooms alike: the caller hands over the path of the list
// and the size of the ground, which is the map's own or 11 by 11 for a room.
void ModuleValidator::_events(const std::string& file, const Path& path,
                              const std::vector<EventDef>& events, int64_t width, int64_t height) {
    std::vector<const std::string*> ids;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EventDef& event = events[i];
        const Path p = path.at(i);
        // An event without a cell has no area to check; its item, condition and actions are
        // checked all the same.
        if (event.at) {
            _pos(file, p, *event.at, width, height);
            // The last cell the event covers. On ground 11 wide, an event at x 9 with w 3 reaches
            // x 11, one past the last column, 10. With sizes of at least 1, both corners inside
            // mean that the whole area is inside. The sums saturate because the numbers come from
            // the file: a huge one stays at the limit, outside the ground, where a plain signed
            // sum could overflow.
            const GridPoint corner{saturatingAdd(event.at->x, saturatingSub(event.w, 1)),
                                   saturatingAdd(event.at->y, saturatingSub(event.h, 1))};
            _pos(file, p, corner, width, height);
        }
        _ref(file, p.key("item"), event.item, module_.items, "item");
        _condition(file, p.key("if"), event.condition);
        _actions(file, p.key("actions"), event.actions);
        ids.push_back(event.id ? &*event.id : nullptr);
    }
    _uniqueIds(file, path, ids);
}

// Walks the topics in their order and warns of words that an earlier topic already answers. If
// topic 0 has "name" and topic 3 has "named", both words have the key "NAME", and the warning
// falls on topic 3.
void ModuleValidator::_shadowedWords(const std::string& file, const Path& path, const NpcDef& npc) {
    const Path topics = path.key("topics");
    // Word key to the first topic that always answers it. A topic with a
    // condition or a once can be shadowed but never shadows: it may not answer.
    std::unordered_map<std::string, std::size_t> owner;
    // The current topic's own keys wait here until its words are done. Put into owner at once,
    // they would make a topic shadow itself: "heal" and "health" in one topic share the key "HEAL"
    // and must not warn.
    std::vector<std::string> keys;
    for (std::size_t j = 0; j < npc.topics.size(); ++j) {
        const Topic& topic = npc.topics[j];
        const Path at = topics.at(j);
        keys.clear();
        for (const std::string& word : topic.words) {
            keys.push_back(wordKey(word));
            auto found = owner.find(keys.back());
            if (found == owner.end()) continue;
            _warn(file, at.key("words"),
                  inQuotes(word) + " never matches: topic " + std::to_string(found->second) +
                      " answers " + inQuotes(keys.back()) + " first");
        }
        if (topic.condition || topic.once) continue;
        for (std::string& key : keys)
            owner.try_emplace(std::move(key), j);
    }
}

// ---------------------------------------------------------------- dungeons

void ModuleValidator::_dungeon(const std::string& id, const DungeonDef& dungeon) {
    const std::string file = "dungeons/" + id + ".json";
    // The reader has said that the levels are missing; nothing stands on none.
    if (dungeon.levels.empty()) return;
    // One number serves for width and height, as levels are square. The start names no level: it
    // is read on level 0.
    const int64_t size = dungeon.size;

    _pos(file, "start", dungeon.start, size, size);
    // Cells are read through the grid, which answers none outside any row:
    // a start off the grid, or past a short row, is no wall.
    const std::string* startCell = dungeon.levels[0].idAt(dungeon.start.x, dungeon.start.y);
    if (startCell && *startCell == "wall") _err(file, "start", "start cell is a wall");

    // The list keeps the order of reading, level by level and row by row, for the messages at the
    // end. The set answers whether a room's cell is a room cell.
    std::vector<LevelCell> roomCells;
    std::set<LevelCell> isRoomCell;
    for (std::size_t level = 0; level < dungeon.levels.size(); ++level) {
        const Grid& grid = dungeon.levels[level];
        // The bounds are those of the grid, not of dungeon.size, so a room cell is found even
        // where a level's shape differs from the stated size. In a row shorter than the rest, idAt
        // gives null.
        for (int64_t y = 0; y < grid.height(); ++y) {
            for (int64_t x = 0; x < grid.width(); ++x) {
                const std::string* cell = grid.idAt(x, y);
                if (cell && *cell == "room") {
                    roomCells.emplace_back(static_cast<int64_t>(level), x, y);
                    isRoomCell.insert(roomCells.back());
                }
            }
        }
    }

    // Signed, because room.level may be negative: compared with an unsigned count it would turn
    // into a huge number and be taken for a level past the end.
    const auto levels = static_cast<int64_t>(dungeon.levels.size());
    // The cells that some room lays claim to. Compared with roomCells after the loop, it shows
    // which room cells were left without a room.
    std::set<LevelCell> defined;
    const Path rooms("rooms");
    for (const DungeonRoom& room : dungeon.rooms) {
        const Path r = rooms.id(room.id);
        // A negative level was reported by the reader; it is no room cell of
        // any level, which the lookup below says without indexing by it.
        if (room.level >= levels) {
            _err(file, r.key("level"), "dungeon has " + std::to_string(levels) + " levels");
            continue;
        }
        const LevelCell at{room.level, room.at.x, room.at.y};
        // A room on the wrong cell is reported, yet its grid, monsters, party and events are still
        // checked. Its entry in defined does no harm, as the last loop asks only about real room
        // cells.
        if (!isRoomCell.contains(at)) {
            _err(file, r,
                 "cell (" + std::to_string(room.at.x) + "," + std::to_string(room.at.y) +
                     ") on level " + std::to_string(room.level) + " is not a room cell");
        }
        defined.insert(at);
        _grid(file, r, room.grid);
        // Walkable ground with none of it on the border shuts the party in:
        // it fights there, then is put back outside, never walking out.
        bool ground = false;
        bool edge = false;
        // A room is 11 by 11, so columns and rows run from 0 to 10, and a 0 or a 10 in either
        // marks the border. A cell that is missing or names an unknown tile counts as no ground.
        for (int64_t y = 0; y < 11; ++y) {
            for (int64_t x = 0; x < 11; ++x) {
                const std::string* id = room.grid.idAt(x, y);
                const TileDef* tile = id ? module_.tiles.find(*id) : nullptr;
                if (!tile || !tile->walk()) continue;
                ground = true;
                if (x == 0 || y == 0 || x == 10 || y == 10) edge = true;
            }
        }
        // A room without any walkable cell does not get this warning; it is about ground that
        // exists but is closed in.
        if (ground && !edge)
            _warn(file, r, "no walkable ground reaches the edge: nobody can walk out of the room");
        for (const RoomMonster& monster : room.monsters) {
            _ref(file, r.key("monsters"), monster.monster, module_.monsters, "monster");
            _pos(file, r.key("monsters"), monster.at, 11, 11);
        }
        const Path party = r.key("party");
        // The cells under an unknown side are still measured, so one run reports both mistakes.
        for (const auto& [side, cells] : room.party) {
            const Path p = party.key(side);
            if (side != "north" && side != "east" && side != "south" && side != "west" &&
                side != "any") {
                _err(file, p, "expected north/east/south/west/any");
            }
            for (const GridPoint& cell : cells)
                _pos(file, p, cell, 11, 11);
        }
        _events(file, r.key("events"), room.events, 11, 11);
    }

    const Path levelsPath("levels");
    // The reverse of the check in the room loop: there a room needs a room cell, here a room cell
    // needs a room. The message goes to the level that holds the cell, because there is no room to
    // name.
    for (const auto& [level, x, y] : roomCells) {
        if (defined.contains({level, x, y})) continue;
        _err(file, levelsPath.at(static_cast<std::size_t>(level)),
             "room cell (" + std::to_string(x) + "," + std::to_string(y) +
                 ") has no room definition");
    }

    for (const std::string& monster : dungeon.encounters)
        _ref(file, "encounters", monster, module_.monsters, "monster");
    _ref(file, "arena", dungeon.arena, module_.arenas, "arena");
    // The arena matters here only if wandering monsters can turn up, which takes both a list of
    // them and a chance above zero. Without either, a missing arena goes unmentioned.
    if (!dungeon.arena && !dungeon.encounters.empty() && dungeon.encounterPct > 0) {
        _warn(file, "arena",
              "no corridor arena: wandering monsters fight on the first arena that fits");
    }
}

// ---------------------------------------------------------------- shops

namespace {

struct ShopKind {
    std::string_view kind;
    // Stock shops: the item kind sold, empty for a guild, which sells anything.
    std::string_view itemKind;
    // Tells which of a shop's two tables counts: true for stock, false for prices. _shops warns
    // when the other one is filled.
    bool stock;
    // Service shops: the named prices, in the order messages list them.
    std::vector<std::string_view> prices;
};

// Gives null for an unknown kind. The row belongs to a static table, so the pointer stays valid
// after the call and must not be freed.
const ShopKind* shopKind(std::string_view kind) {
    // Built once, on the first call. The vectors in the rows keep the table from being constexpr.
    static const std::array<ShopKind, 9> kinds{{
        {"weapons", "weapon", true, {}},
        {"armour", "armour", true, {}},
        {"reagents", "reagent", true, {}},
        {"guild", "", true, {}},
        {"food", "", false, {"per25"}},
        {"inn", "", false, {"room"}},
        {"healer", "", false, {"cure", "heal", "resurrect"}},
        {"tavern", "", false, {"meal", "tip"}},
        {"stable", "", false, {"horse"}},
    }};
    for (const ShopKind& row : kinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

}  // namespace

void ModuleValidator::_shops() {
    const std::string file = "shops.json";
    // Items are lettered A to Z within their kind, in item-table order.
    std::unordered_map<std::string_view, std::size_t> itemsOfKind;
    for (const auto& [id, item] : module_.items)
        ++itemsOfKind[item.kind];

    const Path shops("shops");
    for (const auto& [id, shop] : module_.shops) {
        const Path r = shops.id(id);
        // A kind the reader did not know gets only the checks of its stock.
        const ShopKind* kind = shopKind(shop.kind);
        // Runs for service shops too. They and the guild have an empty itemKind, so there only
        // unknown items are reported; a weapons shop also gets an error for a reagent.
        for (const auto& [itemId, price] : shop.stock) {
            const ItemDef* item = module_.items.find(itemId);
            if (!item) {
                _ref(file, r.key("stock"), itemId, module_.items, "item");
            } else if (kind && !kind->itemKind.empty() && item->kind != kind->itemKind) {
                _err(file, r.key("stock"),
                     inQuotes(itemId) + " is a " + item->kind + " item; this shop sells " +
                         std::string(kind->itemKind) + " items");
            }
        }
        if (!kind) continue;

        if (kind->stock) {
            if (shop.stock.empty()) _warn(file, r.key("stock"), "shop has nothing to sell");
            if (!shop.prices.empty())
                _warn(file, r.key("prices"), "ignored by a " + shop.kind + " shop (use stock)");
            // A guild letters its own stock. The other stock shops share the letters of the item
            // table, so what counts is how many items of the kind the module has: with 30 weapons
            // a shop that sells five of them is warned too, since one of the five may stand past
            // the 26th.
            const std::size_t lettered =
                kind->itemKind.empty() ? shop.stock.size() : itemsOfKind[kind->itemKind];
            if (lettered > 26) _warn(file, r.key("stock"), "only the first 26 items get a letter");
            continue;
        }

        if (!shop.stock.empty())
            _warn(file, r.key("stock"), "ignored by a " + shop.kind + " shop (use prices)");
        // One known price is enough: a healer with "cure" alone passes. Unknown prices only warn
        // and do not count, so a shop with nothing else gets the error below as well.
        bool priced = false;
        const Path prices = r.key("prices");
        for (const auto& [key, price] : shop.prices) {
            if (std::find(kind->prices.begin(), kind->prices.end(), key) != kind->prices.end()) {
                priced = true;
            } else {
                _warn(file, prices.key(key),
                      "unknown price; expected " + joinWords(kind->prices, "/"));
            }
        }
        if (!priced) {
            _err(file, r.key("prices"),
                 "a " + shop.kind + " shop needs " + joinWords(kind->prices, " or "));
        }
    }
}

}  // namespace quillmoor
