#pragma once

// Helpers for tests of play on maps: the sounds a game queued, the number of
// random draws between two generator states, and a game made of a module
// that may carry validator errors (a module's bad references are exactly what
// some rules must survive).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/game.h"
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {

class WorldTest : public GameTest {
  protected:
    // A game of the module even when reading it reported errors.
    Game& startAnyway(const TestModule& m, std::int64_t seed = 1) {
        ValidationReport report;
        std::shared_ptr<const GameModule> module = m.build(report);
        EXPECT_NE(module, nullptr) << report.toString();
        game = std::make_unique<Game>(module, seed, settings);
        if (logWidth > 0) game->log.setWidth(logWidth);
        return *game;
    }

    // The sound ids queued since the last call, in order.
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const GameEvent& event : game->takeEvents()) {
            if (const auto* sound = std::get_if<SoundEvent>(&event)) out.push_back(sound->sound);
        }
        return out;
    }

    // The log from the given line on, joined by "|".
    std::string logFrom(std::size_t first) const {
        std::string out;
        for (std::size_t i = first; i < lines().size(); ++i) {
            if (i > first) out += '|';
            out += lines()[i];
        }
        return out;
    }

    // Starts the log afresh with the command prompt, so that a test reads
    // only what its own inputs wrote.
    void freshLog() {
        game->log.clear();
        game->log.commandPrompt();
        game->takeEvents();
    }

    // How many numbers were drawn from the state `before` to reach `after`;
    // -1 when it is not reached within a hundred draws.
    static int drawsBetween(std::uint32_t before, std::uint32_t after) {
        Rng walk(before);
        for (int draws = 0; draws <= 100; ++draws) {
            if (walk.state() == after) return draws;
            walk.next();
        }
        return -1;
    }

    // Puts the party into a dungeon of the module without the dungeon's own
    // rules (which are another part's).
    void putInDungeon(const std::string& id, Direction facing = Direction::north,
                      std::int64_t atX = 0, std::int64_t atY = 0) {
        auto instance = std::make_shared<DungeonInstance>(
            std::shared_ptr<const DungeonDef>(game->module, game->module->dungeons.find(id)));
        game->dungeon = DungeonState{.instance = instance, .x = atX, .y = atY, .facing = facing};
    }

    // A roaming monster of the module's definition on the current map.
    void addMonster(const std::string& id, std::int64_t atX, std::int64_t atY) {
        game->mapInstance->monsters.push_back(Monster{
            .def = std::shared_ptr<const MonsterDef>(game->module, game->module->monsters.find(id)),
            .x = atX,
            .y = atY});
    }
};

}  // namespace quillmoor::testing
