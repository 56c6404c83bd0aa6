/*
 * Lays a dungeon's recorded changes over the level grids of its definition, which are never
 * written. A read wraps the coordinates, looks for a change under the cell's text key and falls
 * back to the grid; a write wraps the same way, so one cell has one key however it was reached.
 * Monsters and rooms are found by comparing wrapped coordinates instead of keys. Loading replays
 * saved changes through the same write as play, so both obey the same rules.
 */
#include "engine/model/dungeon_state.h"

#include <array>
#include <charconv>

#include "data/int_math.h"
#include "data/json_node.h"
#include "data/text.h"
#include "engine/model/save_json.h"

namespace quillmoor {
namespace {

// A string object, not a literal, because the lookups below return references to it that must
// outlive the call.
const std::string kWall = "wall";

// The types drawn as a thing standing in the cell under their own name.
constexpr std::array<std::string_view, 10> kOwnPictures = {
    "chest",        "orb",        "altar",        "ladder_up",   "ladder_down",
    "ladder_both",  "field_poison", "field_fire", "field_energy", "field_sleep"};

// The three integers of a "level,x,y" key; none for any other text.
std::optional<std::array<std::int64_t, 3>> parseCellKey(std::string_view key) {
    std::array<std::int64_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // "1,2" fails at its second part, where a comma is due, and "1,2,3,4" at its third, where
        // none may follow.
        const std::size_t comma = key.find(',');
        const bool last = i + 1 == parts.size();
        // Exactly three parts: commas after the first two, none after the last.
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        // On the last part the comma position is npos, so substr takes all the remaining text.
        const std::optional<std::int64_t> value = parseDecimalInt64(key.substr(0, comma));
        if (!value) return std::nullopt;
        parts[i] = *value;
        if (!last) key.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace

std::int64_t DungeonInstance::wrap(std::int64_t v) const {
    // A plain % would keep the sign: with size 8, -1 must become 7, not -1.
    return floorMod(v, size());
}

std::string DungeonInstance::cellKey(std::int64_t level, std::int64_t x, std::int64_t y) {
    std::string key;
    key.reserve(16);
    for (const std::int64_t part : {level, x, y}) {
        if (!key.empty()) key += ',';
        // The longest 64-bit value takes 20 characters with its sign, so the conversion always
        // fits and its error code needs no test.
        std::array<char, 24> digits{};
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), part);
        key.append(digits.data(), written.ptr);
    }
    return key;
}

const std::string& DungeonInstance::gridType(std::int64_t level, std::int64_t x,
                                             std::int64_t y) const {
    // The index is not checked here; cellAt and setCell ask hasLevel first.
    const std::string* type = def->levels[static_cast<std::size_t>(level)].idAt(x, y);
    return type != nullptr ? *type : kWall;
}

const std::string& DungeonInstance::cellAt(std::int64_t level, std::int64_t x,
                                           std::int64_t y) const {
    // The result may refer to a string held in the changes, so don't keep it across a setCell or
    // loadJson.
    if (!hasLevel(level)) return kWall;
    const std::int64_t wx = wrap(x);
    const std::int64_t wy = wrap(y);
    // The view reads a dozen cells at every paint; most dungeons change few.
    if (!changes.empty()) {
        if (const std::string* changed = changes.find(cellKey(level, wx, wy))) return *changed;
    }
    return gridType(level, wx, wy);
}

void DungeonInstance::setCell(std::int64_t level, std::int64_t x, std::int64_t y,
                              const std::string& type) {
    if (!hasLevel(level)) return;
    const std::int64_t wx = wrap(x);
    const std::int64_t wy = wrap(y);
    const std::string key = cellKey(level, wx, wy);
    // Compared with the grid, not with the present change: a chest changed to another type and
    // then back leaves no entry to save.
    if (type == gridType(level, wx, wy)) {
        changes.erase(key);
    } else {
        changes.put(key, type);
    }
}

std::vector<Monster>& DungeonInstance::monstersOn(std::int64_t level) {
    // Indexing creates a missing list, which is why monsterAt, being const, uses find.
    return monsters[level];
}

Monster* DungeonInstance::monsterAt(std::int64_t level, std::int64_t x, std::int64_t y) {
    // Without as_const this overload would call itself forever. Casting const away is sound
    // because this instance is not const.
    return const_cast<Monster*>(std::as_const(*this).monsterAt(level, x, y));
}

const Monster* DungeonInstance::monsterAt(std::int64_t level, std::int64_t x,
                                          std::int64_t y) const {
    const std::vector<Monster>* roamers = monsters.find(level);
    if (roamers == nullptr) return nullptr;
    const std::int64_t wx = wrap(x);
    const std::int64_t wy = wrap(y);
    // Stored positions are compared as they stand, so a monster must be kept at wrapped
    // coordinates: with size 8, one stored at x 8 would never match.
    for (const Monster& m : *roamers) {
        if (m.x == wx && m.y == wy) return &m;
    }
    return nullptr;
}

const DungeonRoom* DungeonInstance::roomAt(std::int64_t level, std::int64_t x,
                                           std::int64_t y) const {
    const std::int64_t wx = wrap(x);
    const std::int64_t wy = wrap(y);
    for (const DungeonRoom& room : def->rooms) {
        if (room.level == level && room.at.x == wx && room.at.y == wy) return &room;
    }
    return nullptr;
}

void DungeonInstance::resetTemporary() {
    monsters.clear();
    clearedRooms.clear();
}

bool DungeonInstance::blocks(std::string_view type) {
    return type == "wall" || type == "field_energy";
}

bool DungeonInstance::opaque(std::string_view type) {
    return type == "wall" || type == "door" || type == "secret_door";
}

bool DungeonInstance::monsterCanStand(std::string_view type) {
    // Must come before the general test, since opaque also holds for a door and would refuse it. A
    // secret door stays refused.
    if (type == "door") return true;
    return !opaque(type) && !blocks(type) && type != "room" && !type.starts_with("field_");
}

std::optional<std::string_view> DungeonInstance::objectTexture(std::string_view type) {
    if (type.starts_with("fountain_")) return std::string_view("fountain");
    for (const std::string_view own : kOwnPictures) {
        // Returns the table's entry, not the argument, so the view stays valid after the caller's
        // text is gone.
        if (type == own) return own;
    }
    return std::nullopt;
}

Json DungeonInstance::toJson() const {
    Json out = Json::object();
    // Cell keys hold only numbers and commas, so none can clash with the "drops" member.
    for (const auto& [key, type] : changes)
        save_json::appendNew(out, key, type);
    if (!drops.empty()) {
        Json gold = Json::object();
        for (const auto& [key, amount] : drops)
            save_json::appendNew(gold, key, amount);
        out["drops"] = std::move(gold);
    }
    return out;
}

void DungeonInstance::loadJson(const Json& object) {
    if (!object.is_object()) throw SaveFormatError("dungeon: expected an object");
    // Checked before anything changes, so that a refused form leaves the
    // instance as it was.
    const auto dropped = object.find("drops");
    if (dropped != object.end() && !dropped->is_null() && !dropped->is_object())
        throw SaveFormatError("drops: expected an object");

    changes.clear();
    drops.clear();
    if (dropped != object.end() && dropped->is_object()) {
        for (const auto& [key, gold] : dropped->items()) {
            // Integers only: reals, even whole ones, and numbers past 64 bits
            // are skipped.
            if (const std::optional<std::int64_t> amount = jsonToInt64(gold, false))
                drops.put(key, *amount);
        }
    }
    // This also meets "drops", which is no cell key and is skipped.
    for (const auto& [key, type] : object.items()) {
        const std::optional<std::array<std::int64_t, 3>> cell = parseCellKey(key);
        if (!cell || !type.is_string()) continue;
        // With size 8, "0,9,3" is stored as "0,1,3"; if both are present, the later one decides.
        setCell((*cell)[0], (*cell)[1], (*cell)[2], type.get<std::string>());
    }
}

const std::string& DungeonState::cell(std::int64_t dx, std::int64_t dy) const {
    // Saturating keeps the sum from overflowing; cellAt then wraps it, so with size 8, x 7 and dx
    // 1 read column 0.
    return instance->cellAt(level, saturatingAdd(x, dx), saturatingAdd(y, dy));
}

}  // namespace quillmoor
