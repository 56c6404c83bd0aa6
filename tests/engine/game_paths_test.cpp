// The hunters' steps, turn after turn, against a plain breadth-first search
// written here over the same cells: walls, doors that open and shut, people,
// monsters and vehicles put in the way, and a party on the move.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

constexpr std::int64_t kReach = 24;

std::int64_t apart(GridPoint a, GridPoint b) {
    return (a.x > b.x ? a.x - b.x : b.x - a.x) + (a.y > b.y ? a.y - b.y : b.y - a.y);
}

// Breadth first from the start, neighbours north, east, south, west, cells
// within reach of the start on the grid; the first cell taken beside the
// target ends it, and the step is that cell's ancestor next to the start.
template <typename CanEnter>
std::optional<GridPoint> plainStep(GridPoint start, GridPoint target, std::int64_t width,
                                   std::int64_t height, CanEnter canEnter) {
    std::vector<int> parent(static_cast<std::size_t>(width * height), -2);  // -2: not reached
    auto index = [&](GridPoint cell) { return static_cast<std::size_t>(cell.y * width + cell.x); };
    parent[index(start)] = -1;
    std::deque<GridPoint> queue{start};
    while (!queue.empty()) {
        const GridPoint cell = queue.front();
        queue.pop_front();
        if (apart(cell, target) == 1) {
            if (cell == start) return std::nullopt;
            GridPoint step = cell;
            while (parent[index(step)] != static_cast<int>(index(start))) {
                const int up = parent[index(step)];
                step = GridPoint{up % width, up / width};
            }
            return step;
        }
        for (const Direction way : kDirections) {
            const GridPoint next{cell.x + dx(way), cell.y + dy(way)};
            if (next.x < 0 || next.y < 0 || next.x >= width || next.y >= height) continue;
            if (apart(next, start) > kReach) continue;
            if (parent[index(next)] != -2 || !canEnter(next)) continue;
            parent[index(next)] = static_cast<int>(index(cell));
            queue.push_back(next);
        }
    }
    return std::nullopt;
}

class Hunters : public WorldTest {
  protected:
    // "+" a door, shut; the test opens and shuts doors for a while with
    // temporary tiles, as Open does.
    static TestModule town() {
        TestModule m;
        m.map("town", {
                          "..............................",
                          "..######......#########.......",
                          "..#....#......#.......#.......",
                          "..#....+......#.......#...~~..",
                          "..#....#......####+####...~~..",
                          "..######......................",
                          "..............................",
                          ".........~~~~~~~~.............",
                          ".........~......~.............",
                          "......#..~......~....#####....",
                          "......#..~~~~+~~~....#...#....",
                          "......#..............#...#....",
                          "......#..............##+##....",
                          "..............................",
                          "....#########.................",
                          "....#.......#.........#.......",
                          "....#...+...#.........#.......",
                          "....#.......#.........#.......",
                          "....####+####.........#.......",
                          "..............................",
                      });
        m.mapJson("town")["legend"]["+"] = "door";
        TestModule::add(m.tiles, json(R"({"id": "door", "special": "door",
                                          "opensTo": "open_door"})"));
        TestModule::add(m.tiles, json(R"({"id": "open_door", "flags": ["walk"]})"));
        const GridPoint hunters[] = {{1, 1},  {4, 3},  {18, 2},  {12, 9},
                                     {24, 10}, {6, 16}, {28, 18}, {15, 19}};
        int n = 0;
        for (const GridPoint& at : hunters) {
            const std::string id = "hunter" + std::to_string(n++);
            m.npc("town", Json{{"id", id}, {"name", id}, {"x", at.x}, {"y", at.y},
                               {"movement", "hostile"}});
        }
        const GridPoint standers[] = {{10, 5}, {20, 6}, {3, 12}, {17, 13}};
        for (const GridPoint& at : standers) {
            const std::string id = "stander" + std::to_string(n++);
            m.npc("town", Json{{"id", id}, {"name", id}, {"x", at.x}, {"y", at.y}});
        }
        // The rats put in the way only stand there: they neither move nor
        // attack at the turn's end.
        for (Json& monster : m.monsters) {
            if (monster["id"] == "rat") monster["flags"] = Json::array({"peaceful", "immobile"});
        }
        m.start("town", 14, 6);
        return m;
    }

    // Whether a person may stand on the cell by its tile, read from the
    // instance's layers themselves: temporary over persistent over grid.
    bool walkable(GridPoint cell) const {
        const MapInstance& map = *game->mapInstance;
        const std::int64_t index = map.cellIndex(cell);
        const std::string* id = map.temp.find(index);
        if (id == nullptr) id = map.tiles.find(index);
        if (id == nullptr) id = map.def->grid.idAt(cell.x, cell.y);
        if (id == nullptr) return false;
        const TileDef* tile = game->module->tiles.find(*id);
        return tile != nullptr && tile->walk();
    }

    // Where every person should stand after the people's moves of a turn,
    // from where they stood before it, the party standing where it now is.
    std::vector<GridPoint> expectedMoves(std::vector<GridPoint> at) const {
        const GridPoint party{game->x, game->y};
        const MapInstance& map = *game->mapInstance;
        for (std::size_t i = 0; i < at.size(); ++i) {
            const Npc& npc = game->npcs[i];
            if (!npc.present || !npc.hostile || apart(at[i], party) == 1) continue;
            auto canEnter = [&](GridPoint cell) {
                if (!walkable(cell) || cell == party) return false;
                for (std::size_t j = 0; j < at.size(); ++j) {
                    if (game->npcs[j].present && at[j] == cell) return false;
                }
                for (const Vehicle& vehicle : game->vehicles) {
                    if (vehicle.map == map.def->id && vehicle.x == cell.x && vehicle.y == cell.y)
                        return false;
                }
                for (const Monster& monster : map.monsters) {
                    if (monster.x == cell.x && monster.y == cell.y) return false;
                }
                return true;
            };
            if (const std::optional<GridPoint> step =
                    plainStep(at[i], party, map.width(), map.height(), canEnter))
                at[i] = *step;
        }
        return at;
    }

    std::vector<GridPoint> where() const {
        std::vector<GridPoint> out;
        for (const Npc& npc : game->npcs)
            out.push_back(GridPoint{npc.x, npc.y});
        return out;
    }
};

TEST_F(Hunters, StepAsAPlainBreadthFirstSearchWouldTurnAfterTurn) {
    start(town());
    MapInstance& map = *game->mapInstance;
    std::vector<GridPoint> doors;
    std::vector<GridPoint> open;
    for (std::int64_t y = 0; y < map.height(); ++y) {
        for (std::int64_t x = 0; x < map.width(); ++x) {
            if (map.tileAt(x, y) == "door") doors.push_back(GridPoint{x, y});
            if (map.tileAt(x, y) == "grass") open.push_back(GridPoint{x, y});
        }
    }
    ASSERT_EQ(doors.size(), 6u);

    std::uint32_t state = 11;
    auto roll = [&](std::size_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::size_t>((state >> 16) % n);
    };
    const std::size_t hunters = 8;
    int steps = 0;
    int turns = 0;
    for (int input = 0; input < 400; ++input) {
        SCOPED_TRACE("input " + std::to_string(input));
        // The world changes between turns, directly, as other rules change it.
        if (input % 5 == 0) {
            const GridPoint door = doors[roll(doors.size())];
            if (map.tileAt(door.x, door.y) == "door") {
                map.setTemp(door.x, door.y, "open_door");
            } else {
                map.clearTemp(door.x, door.y);
            }
        }
        if (input % 23 == 0) {
            const GridPoint cell = open[roll(open.size())];
            map.setTile(cell.x, cell.y, map.baseTileAt(cell.x, cell.y) == "wall" ? "grass" : "wall");
        }
        if (input % 3 == 0) {
            // Hunters that caught up stop stepping: one of them, or of the
            // others, is put somewhere else.
            Npc& someone = game->npcs[roll(game->npcs.size())];
            const GridPoint cell = open[roll(open.size())];
            someone.x = cell.x;
            someone.y = cell.y;
        }
        if (input % 17 == 0) {
            if (map.monsters.size() < 3) {
                const GridPoint cell = open[roll(open.size())];
                addMonster("rat", cell.x, cell.y);
            } else {
                map.monsters.erase(map.monsters.begin());
            }
        }
        if (input % 19 == 0) {
            if (game->vehicles.size() < 2) {
                const GridPoint cell = open[roll(open.size())];
                game->vehicles.push_back(
                    Vehicle{.kind = Transport::horse, .map = "town", .x = cell.x, .y = cell.y});
            } else {
                game->vehicles.erase(game->vehicles.begin());
            }
        }

        const std::vector<GridPoint> before = where();
        const std::int64_t turn = game->turn;
        const std::size_t way = roll(8);
        press(way < 4 ? GameInput(DirectionInput{kDirections[way]}) : GameInput(kPassInput));
        game->takeEvents();
        if (game->turn == turn) {
            EXPECT_EQ(where(), before);
            continue;
        }
        ++turns;
        const std::vector<GridPoint> expected = expectedMoves(before);
        const std::vector<GridPoint> now = where();
        for (std::size_t i = 0; i < hunters; ++i) {
            EXPECT_EQ(now[i], expected[i])
                << game->npcs[i].def->id << " went to " << now[i].x << "," << now[i].y
                << " not " << expected[i].x << "," << expected[i].y << "; party at " << game->x
                << "," << game->y;
            if (now[i] != before[i]) ++steps;
        }
        for (std::size_t i = hunters; i < now.size(); ++i)
            EXPECT_EQ(now[i], before[i]);
    }
    // Enough happened to mean something.
    EXPECT_GT(turns, 250);
    EXPECT_GT(steps, 500);
}

}  // namespace
}  // namespace quillmoor::testing
