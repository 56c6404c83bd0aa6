#pragma once

// Helpers for tests of fights: a module with an open arena and a party of
// three fighters, fights set up by hand on it, and the events a fight queued
// as one line of text, sounds and effect frames in order:
//
//   "attack_miss [fx_bolt@5,8 fx_miss@5,7!]"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {

// An arena of 11 rows drawn with "." grass, "#" wall, "~" water, "d" deep
// water (a tile of that id only where a test defines it), "f" fire field,
// "p" poison field and "z" sleep field; party and monster cells as x, y
// pairs.
inline Json arenaJson(const std::string& id, const std::vector<std::string>& rows,
                      const std::vector<std::pair<int, int>>& partyCells,
                      const std::vector<std::pair<int, int>>& monsterCells) {
    Json arena = Json::object();
    arena["id"] = id;
    arena["legend"] = json(R"({".": "grass", "#": "wall", "~": "water", "d": "deep",
                               "f": "field_fire", "p": "field_poison", "z": "field_sleep"})");
    arena["rows"] = rows;
    auto cells = [](const std::vector<std::pair<int, int>>& list) {
        Json out = Json::array();
        for (const auto& [x, y] : list)
            out.push_back(Json{{"x", x}, {"y", y}});
        return out;
    };
    arena["party"] = cells(partyCells);
    arena["monsters"] = cells(monsterCells);
    return arena;
}

inline std::vector<std::string> openRows() {
    return std::vector<std::string>(11, "...........");
}

// The arena "field" of open grass with walls on the given cells, one party
// cell (5, 9) and one monster cell (5, 1), as the module's only arena.
inline Json fieldWithWalls(const std::vector<GridPoint>& walls) {
    std::vector<std::string> rows = openRows();
    for (const GridPoint& wall : walls)
        rows[static_cast<std::size_t>(wall.y)][static_cast<std::size_t>(wall.x)] = '#';
    return Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
}

class FightTest : public WorldTest {
  protected:
    // A town of grass with the party of three at (2, 2), and the arena
    // "field": open grass, party cells (5, 9), (4, 9), (6, 9), monster cells
    // (5, 1), (4, 1), (6, 1). Fire, poison and sleep fields are tiles.
    static TestModule fightModule() {
        TestModule m;
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        TestModule::add(m.tiles,
                        json(R"({"id": "field_fire", "flags": ["walk"], "damage": "fire"})"));
        TestModule::add(m.tiles,
                        json(R"({"id": "field_poison", "flags": ["walk"], "damage": "poison"})"));
        TestModule::add(m.tiles,
                        json(R"({"id": "field_sleep", "flags": ["walk"], "damage": "sleep"})"));
        m.arenas = Json::array(
            {arenaJson("field", openRows(), {{5, 9}, {4, 9}, {6, 9}}, {{5, 1}, {4, 1}, {6, 1}})});
        return m;
    }

    std::shared_ptr<const MonsterDef> monsterDef(const std::string& id) const {
        return std::shared_ptr<const MonsterDef>(game->module, game->module->monsters.find(id));
    }

    // A fight on the arena with nobody on it yet; the acting member is none.
    Combat& handFight(const std::string& arenaId = "field") {
        const ArenaDef* arena = game->module->arenas.find(arenaId);
        EXPECT_NE(arena, nullptr) << arenaId;
        game->combat =
            std::make_shared<Combat>(std::shared_ptr<const ArenaDef>(game->module, arena));
        return *game->combat;
    }
    Combat& fight() { return *game->combat; }
    void place(std::int64_t member, std::int64_t x, std::int64_t y) {
        fight().positions.put(member, GridPoint{x, y});
    }
    // A foe of the module's monster; its serial finds it again.
    std::uint64_t addFoe(const std::string& id, std::int64_t x, std::int64_t y,
                         std::int64_t hp = 10) {
        const std::shared_ptr<const MonsterDef> def = monsterDef(id);
        return fight()
            .add(Foe{.def = def,
                     .name = def->name,
                     .sprite = def->sprite,
                     .x = x,
                     .y = y,
                     .hp = hp,
                     .maxHp = hp,
                     .hidden = def->flags.has("hides")})
            .serial;
    }
    Foe& foe(std::uint64_t serial) {
        Foe* found = fight().foe(serial);
        EXPECT_NE(found, nullptr);
        static Foe none;
        return found != nullptr ? *found : none;
    }
    // The foes' cells as "x,y" in their order.
    std::vector<std::string> foeCells() {
        std::vector<std::string> out;
        for (const Foe& f : fight().foes)
            out.push_back(std::to_string(f.x) + "," + std::to_string(f.y));
        return out;
    }
    std::vector<std::string> memberCells() {
        std::vector<std::string> out;
        for (const auto& [member, cell] : fight().positions)
            out.push_back(std::to_string(member) + "@" + std::to_string(cell.x) + "," +
                          std::to_string(cell.y));
        return out;
    }

    // The events queued since the last call: sounds by id, effects as their
    // frames in brackets, all in order and joined by spaces.
    std::string eventsText() {
        std::string out;
        for (const GameEvent& event : game->takeEvents()) {
            std::string one;
            if (const auto* sound = std::get_if<SoundEvent>(&event)) {
                one = sound->sound;
            } else if (const auto* effect = std::get_if<EffectEvent>(&event)) {
                one = "[";
                for (const EffectFrame& frame : effect->frames)
                    one += (one.size() > 1 ? " " : "") + frame.toString();
                one += "]";
            } else {
                one = "(other)";
            }
            out += (out.empty() ? "" : " ") + one;
        }
        return out;
    }

    PartyMember& member(std::size_t index) { return game->party.members.at(index); }
};

}  // namespace quillmoor::testing
