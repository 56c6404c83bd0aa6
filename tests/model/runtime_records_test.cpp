/*
 * Pins down how vehicles, return points, monsters and NPCs are built from definitions and names
 * and how they are written as JSON. The JSON checks compare the exact text, so key order and the
 * spelling of names count as part of the format. Reading is strict: an unknown name, a missing
 * field or a value of the wrong type throws SaveFormatError and is not replaced by a default.
 */
#include <gtest/gtest.h>

#include "engine/model/monster.h"
#include "engine/model/npc.h"
#include "engine/model/save_json.h"
#include "engine/model/vehicle.h"
#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

// The match is exact and minds case. Transport::foot exists as a value, yet "foot" gives nothing,
// because being on foot leaves no vehicle to park.
TEST(Vehicle, KindFromNameKnowsOnlyTheThreeParkableKinds) {
    EXPECT_EQ(Vehicle::kindFromName("ship"), Transport::ship);
    EXPECT_EQ(Vehicle::kindFromName("horse"), Transport::horse);
    EXPECT_EQ(Vehicle::kindFromName("balloon"), Transport::balloon);
    EXPECT_EQ(Vehicle::kindFromName("foot"), std::nullopt);
    EXPECT_EQ(Vehicle::kindFromName("Ship"), std::nullopt);
    EXPECT_EQ(Vehicle::kindFromName("chest"), std::nullopt);
}

// Sprites do not exist for each facing: a horse facing north borrows the east picture, and the
// balloon's name carries no facing at all.
TEST(Vehicle, SpritesFollowKindAndFacing) {
    struct Case {
        Transport kind;
        Direction facing;
        const char* sprite;
    } const cases[] = {
        {Transport::foot, Direction::east, "party"},
        {Transport::horse, Direction::north, "horse_east"},
        {Transport::horse, Direction::west, "horse_west"},
        {Transport::ship, Direction::south, "ship_south"},
        {Transport::ship, Direction::west, "ship_west"},
        {Transport::balloon, Direction::north, "balloon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vehicle::spriteFor(c.kind, c.facing), c.sprite);
    EXPECT_EQ(Vehicle{.kind = Transport::balloon}.termKey(), "vehicle.balloon");
}

TEST(Vehicle, JsonRoundTripsAndRefusesUnknownNames) {
    const Vehicle ship{
        .kind = Transport::ship, .map = "world", .x = 4, .y = -2, .facing = Direction::north};
    EXPECT_EQ(ship.toJson().dump(),
              R"({"kind":"ship","map":"world","x":4,"y":-2,"facing":"north"})");
    EXPECT_EQ(Vehicle::fromJson(ship.toJson()), ship);
    // Each text has a single fault, so each refusal has one cause: an unknown kind, an unknown
    // facing, a missing y, and a number where the map's name belongs.
    for (const char* bad : {R"({"kind":"boat","map":"w","x":0,"y":0,"facing":"north"})",
                            R"({"kind":"ship","map":"w","x":0,"y":0,"facing":"up"})",
                            R"({"kind":"ship","map":"w","x":0,"facing":"north"})",
                            R"({"kind":"ship","map":3,"x":0,"y":0,"facing":"north"})"}) {
        EXPECT_THROW(Vehicle::fromJson(json(bad)), SaveFormatError) << bad;
    }
}

TEST(ReturnPoint, JsonRoundTrips) {
    const ReturnPoint point{.map = "town", .x = 3, .y = 9};
    EXPECT_EQ(point.toJson().dump(), R"({"map":"town","x":3,"y":9})");
    EXPECT_EQ(ReturnPoint::fromJson(point.toJson()), point);
    // A number written as a string is refused, not converted.
    EXPECT_THROW(ReturnPoint::fromJson(json(R"({"map":"town","x":"3","y":9})")), SaveFormatError);
}

// One movement flag decides which tiles will do: flies takes walk or fly, swims takes swim, sails
// takes sail. A monster with none of them, such as one that is just undead, needs walk.
TEST(Monster, CanStandByItsFirstMovementFlag) {
    // Flags are given as JSON text so that the same string can be printed when a case fails.
    auto monster = [](const char* flags) {
        MonsterDef def;
        def.flags = FlagSet(json(flags).get<std::vector<std::string>>());
        return def;
    };
    auto tile = [](const char* flags) {
        TileDef def;
        def.flags = FlagSet(json(flags).get<std::vector<std::string>>());
        return def;
    };
    struct Case {
        const char* monsterFlags;
        const char* tileFlags;
        bool stands;
    } const cases[] = {
        {R"(["flies"])", R"(["walk"])", true},
        {R"(["flies"])", R"(["fly"])", true},
        {R"(["flies"])", R"(["sail"])", false},
        {R"(["swims"])", R"(["sail"])", false},
        {R"(["swims"])", R"(["swim"])", true},
        {R"(["sails"])", R"(["sail"])", true},
        {R"(["sails"])", R"(["walk"])", false},
        {R"(["undead"])", R"(["walk"])", true},
        {R"([])", R"(["fly"])", false},
        // swims is tested before flies, whatever order the module wrote.
        {R"(["flies", "swims"])", R"(["walk"])", false},
    };
    for (const Case& c : cases) {
        // Kept in a variable because canStand takes the tile by pointer.
        const TileDef t = tile(c.tileFlags);
        EXPECT_EQ(Monster::canStand(monster(c.monsterFlags), &t), c.stands)
            << c.monsterFlags << " on " << c.tileFlags;
    }
    // No tile at all is no place to stand.
    EXPECT_FALSE(Monster::canStand(monster("[]"), nullptr));
}

TEST(Monster, JsonNamesItsDefinition) {
    auto def = std::make_shared<MonsterDef>();
    def->id = "orc";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Monster{.def = def, .x = 5, .y = 1}).toJson().dump(), R"({"id":"orc","x":5,"y":1})");
}

TEST(Npc, StartsAtHomePresentAndHostileByMovement) {
    auto def = std::make_shared<NpcDef>();
    def->at = {3, 4};
    def->movement = "hostile";
    const Npc npc = Npc::fromDef(def);
    EXPECT_EQ(npc.x, 3);
    EXPECT_EQ(npc.y, 4);
    EXPECT_TRUE(npc.hostile);
    EXPECT_TRUE(npc.present);
    EXPECT_FALSE(npc.attacked);
    EXPECT_FALSE(npc.defeated);
    // The definition is shared and changed in place, so a second NPC is built from it to see the
    // new movement.
    def->movement = "follow";
    EXPECT_FALSE(Npc::fromDef(def).hostile);
}

}  // namespace
}  // namespace quillmoor
