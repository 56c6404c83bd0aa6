#pragma once

// Helpers for tests of dungeons: a module with a dungeon "crypt" drawn in the
// test module's dungeon legend ("." floor, "#" wall, "+" door, "s" secret
// door, "<" ">" "=" ladders, "$" chest, "o" orb, fountains, traps, fields and
// "R" room; see TestModule::dungeon), the fight module's party of three and
// its open arena "field" for fights outside rooms, and the party put into the
// dungeon by the game's own entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {

class DungeonTest : public FightTest {
  protected:
    // The fight module with the dungeon "crypt" of these rows (level 0; more
    // levels go into its "levels" list) fought on the arena "field", and a
    // rules constant that makes no draw where a test does not want one:
    // monsters never move unless a test says so.
    static TestModule dungeonModule(std::vector<std::string> rows) {
        TestModule m = fightModule();
        Json& d = m.dungeon("crypt", std::move(rows));
        d["name"] = "The Crypt";
        d["arena"] = "field";
        m.rules["constants"]["monsterMovePct"] = 0;
        return m;
    }
    static Json& crypt(TestModule& m) {
        for (auto& [id, object] : m.dungeons) {
            if (id == "crypt") return object;
        }
        ADD_FAILURE() << "no crypt";
        static Json none;
        return none;
    }
    static void addLevel(TestModule& m, std::vector<std::string> rows) {
        crypt(m)["levels"].push_back(Json{{"rows", std::move(rows)}});
    }

    // Starts the module and enters the crypt at the cell, with a fresh log.
    Game& enter(const TestModule& m, std::int64_t atX, std::int64_t atY,
                Direction facing = Direction::north, std::int64_t level = 0,
                std::int64_t seed = 1) {
        start(m, seed);
        game->_enterDungeon("crypt", {.at = GridPoint{atX, atY}, .facing = facing, .level = level});
        freshLog();
        return *game;
    }

    DungeonState& state() { return *game->dungeon; }
    DungeonInstance& instance() { return *game->dungeon->instance; }

    // A roaming monster of the module on the party's level.
    Monster& addRoamer(const std::string& id, std::int64_t atX, std::int64_t atY) {
        std::vector<Monster>& level = instance().monstersOn(state().level);
        level.push_back(Monster{.def = monsterDef(id), .x = atX, .y = atY});
        return level.back();
    }
    std::vector<std::string> roamerCells() {
        std::vector<std::string> out;
        if (const std::vector<Monster>* level = instance().monstersIfAny(state().level)) {
            for (const Monster& m : *level)
                out.push_back(std::to_string(m.x) + "," + std::to_string(m.y));
        }
        return out;
    }

    // "level x,y facing" of the party, or "map x,y" outside the dungeon.
    std::string where() {
        if (!game->dungeon) return "map " + std::to_string(game->x) + "," + std::to_string(game->y);
        return std::to_string(state().level) + " " + std::to_string(state().x) + "," +
               std::to_string(state().y) + " " + std::string(directionName(state().facing));
    }

    // The hit points of the members, joined by spaces.
    std::string hps() {
        std::string out;
        for (const PartyMember& m : game->party.members)
            out += (out.empty() ? "" : " ") + std::to_string(m.hp);
        return out;
    }
    std::string statuses() {
        std::string out;
        for (const PartyMember& m : game->party.members)
            out += m.status;
        return out;
    }
};

}  // namespace quillmoor::testing
