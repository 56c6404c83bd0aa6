/*
 * Tests how a party and its members are made from a module, and how they are written to and read
 * from a save. Party::start takes gold, food, items and members from the module, and
 * PartyMember::create works out a member's values from its class. Saving goes through toJson and
 * fromJson, which restore exactly what was stored and need no module. The sample party built
 * halfway down serves the save tests and the one for replacing a party in place.
 */
#include "engine/model/party.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/model/save_json.h"
#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;
using testing::TestModule;

// The test module's classes replaced by the given list.
std::shared_ptr<const GameModule> withClasses(const Json& classes,
                                              const Json& creationClasses = Json::array()) {
    // The creation list is a separate setting: it names which of the classes a new character may
    // have, and is empty unless a test passes one.
    TestModule m;
    m.classes = classes;
    m.info["creation"] = Json{{"classes", creationClasses}};
    return m.build();
}

TEST(PartyStart, TakesTheModulesGoldFoodItemsAndMembers) {
    TestModule m;
    // An entry below 1 is no item the party holds.
    TestModule::add(m.items, json(R"({"id": "rope", "name": "Rope", "kind": "consumable"})"));
    TestModule::add(m.items, json(R"({"id": "bread", "name": "Bread", "kind": "consumable"})"));
    // Of the four entries two survive: "rope" with 0 and "bread" with -2 are left out, not stored
    // with their numbers. Iteration starts at "torch", the first one listed.
    m.info["party"] = json(
        R"({"gold": 30, "food": 7, "items": {"torch": 2, "rope": 0, "sword": 1, "bread": -2}})");
    m.member("Ayla", "fighter", "female").member("Bran", "fighter");
    // The second argument decides whether members are filled in at once. With false the party
    // stays empty, as a later test shows.
    Party party = Party::start(*m.build(), true);
    EXPECT_EQ(party.gold, 30);
    EXPECT_EQ(party.food, 7);
    EXPECT_EQ(party.items.size(), 2u);
    EXPECT_EQ(party.items.begin()->first, "torch");
    EXPECT_FALSE(party.items.contains("rope"));
    EXPECT_FALSE(party.items.contains("bread"));
    ASSERT_EQ(party.members.size(), 2u);
    EXPECT_EQ(party.members[0].name, "Ayla");
    EXPECT_EQ(party.members[0].sex, "female");
    EXPECT_EQ(party.members[1].name, "Bran");
    EXPECT_EQ(party.transport, Transport::foot);
    EXPECT_EQ(party.facing, Direction::west);
    EXPECT_FALSE(party.aloft);
    EXPECT_EQ(party.light, 0);
    EXPECT_TRUE(party.mixtures.empty());
}

// The creation list goes first, so "thief" is chosen although "mage" stands before it among the
// classes. With no creation list the first class is taken, and with no classes at all the id falls
// back to "fighter", whether or not the module defines it.
TEST(PartyStart, AModuleWithoutMembersGetsOneWandererOfTheFirstFittingClass) {
    struct Case {
        const char* classes;
        const char* creationClasses;
        const char* expected;
    } const cases[] = {
        {R"([{"id": "mage", "name": "Mage"}, {"id": "thief", "name": "Thief"}])", R"(["thief"])",
         "thief"},
        {R"([{"id": "mage", "name": "Mage"}, {"id": "thief", "name": "Thief"}])", "[]", "mage"},
        {"[]", "[]", "fighter"},
    };
    for (const Case& c : cases) {
        Party party = Party::start(*withClasses(json(c.classes), json(c.creationClasses)), true);
        ASSERT_EQ(party.members.size(), 1u) << c.expected;
        EXPECT_EQ(party.members[0].name, "Wanderer");
        EXPECT_EQ(party.members[0].sex, "male");
        EXPECT_EQ(party.members[0].classId, c.expected);
    }
}

TEST(PartyStart, TheDefaultMemberOfAnUndefinedClassHasTheBareMinimum) {
    std::shared_ptr<const GameModule> module = withClasses(json("[]"));
    // The member is copied out, since the party it comes from is a temporary that is gone after
    // this statement.
    const PartyMember m = Party::start(*module, true).members.at(0);
    EXPECT_EQ(m.classId, "fighter");
    EXPECT_EQ(m.level, 1);
    EXPECT_EQ(m.hp, 100);
    EXPECT_EQ(m.maxHp, 100);
    // No class gives any stat here, so each of the module's three stats sits at the lower bound of
    // 1 instead of being left out.
    for (const auto& [id, value] : m.stats)
        EXPECT_EQ(value, 1) << id;
    EXPECT_EQ(m.stats.size(), 3u);
    EXPECT_EQ(m.weapon, std::nullopt);
    EXPECT_EQ(m.armour, std::nullopt);
    EXPECT_EQ(m.mp, 0);
}

TEST(PartyStart, WithCharacterCreationThePartyWaitsEmpty) {
    TestModule m;
    EXPECT_TRUE(Party::start(*m.build(), false).members.empty());
}

// A stat is the class value plus the bonus, then held between 1 and the module's cap. The result
// covers the module's stats and no others: "int" is there though neither source names it, and
// "luck" is dropped though the bonus does.
TEST(PartyMemberCreate, StatsComeFromTheClassAndBonusWithinOneAndTheCap) {
    std::shared_ptr<const GameModule> module =
        withClasses(json(R"([{"id": "brute", "name": "Brute", "stats": {"str": 60, "dex": 3}}])"));
    // The bonus is filled by a function called on the spot, because the counts are built up by put
    // calls and have to be ready as part of the argument.
    PartyMember m = PartyMember::create(*module, "brute", "Gor", "male", {.bonus = [] {
        Counts bonus;
        bonus.put("dex", -5);
        bonus.put("luck", 9);
        return bonus;
    }()});
    EXPECT_EQ(m.stat("str"), 50);  // 60 over the cap of 50
    EXPECT_EQ(m.stat("dex"), 1);   // 3 - 5 held at 1
    EXPECT_EQ(m.stat("int"), 1);   // not listed: 0 held at 1
    EXPECT_FALSE(m.stats.contains("luck"));
    std::vector<std::string> order;
    for (const auto& [id, value] : m.stats)
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"str", "dex", "int"}));
}

// Hit points are 100 for each level, so level 3 starts with 300, and experience is read from the
// module's table for that level. A start level of 12 lies past the table's end, so the lookup must
// be held at the last entry instead of reading beyond it.
TEST(PartyMemberCreate, LevelHitPointsExperienceAndGearFollowTheClass) {
    TestModule m;
    m.classes = json(R"([{"id": "knight", "name": "Knight", "startLevel": 3,
                          "startWeapon": "sword", "startArmour": "mail"},
                         {"id": "elder", "name": "Elder", "startLevel": 12}])");
    std::shared_ptr<const GameModule> module = m.build();
    PartyMember knight =
        PartyMember::create(*module, "knight", "Sir", "male", {.npcId = std::string("sir_npc")});
    EXPECT_EQ(knight.level, 3);
    EXPECT_EQ(knight.hp, 300);
    EXPECT_EQ(knight.maxHp, 300);
    EXPECT_EQ(knight.xp, 200);
    EXPECT_EQ(knight.weapon, "sword");
    EXPECT_EQ(knight.armour, "mail");
    EXPECT_EQ(knight.status, "G");
    EXPECT_EQ(knight.npc, "sir_npc");
    // A start level past the table takes its last entry.
    EXPECT_EQ(PartyMember::create(*module, "elder", "Old", "other").xp, 6400);
}

// Holding the level at the last entry does not help when there is none, so an empty table needs
// its own answer of 0.
TEST(PartyMemberCreate, AnEmptyExperienceTableGivesNoExperience) {
    // A built module is const and shared; the test copies it so that its rules can be changed.
    GameModule module = *TestModule().build();
    module.rules.xp.clear();
    EXPECT_EQ(PartyMember::create(module, "fighter", "A", "male").xp, 0);
}

TEST(PartyMemberCreate, MagicPointsStartFull) {
    std::shared_ptr<const GameModule> module = withClasses(json(
        R"([{"id": "mage", "name": "Mage", "stats": {"int": 7}, "mp": {"stat": "int", "mult": 1.5}}])"));
    PartyMember mage = PartyMember::create(*module, "mage", "Ilse", "female");
    // 7 times 1.5 is 10.5, and the fraction is dropped.
    EXPECT_EQ(mage.maxMp(*module), 10);
    EXPECT_EQ(mage.mp, 10);
    // The maximum is worked out from the class on each call and not stored in the member, so a
    // class the module does not know gives 0.
    mage.classId = "unknown";
    EXPECT_EQ(mage.maxMp(*module), 0);
}

// Only status "D" takes a member out of the count: the one with "P" and the one left at its
// default are both alive, which makes 2 of 3. The leader is the first member, and callers must
// expect null while the party is empty.
TEST(Party, CountsTheLivingAndGuardsTheLeaderOfAnEmptyParty) {
    Party party;
    EXPECT_EQ(party.leader(), nullptr);
    EXPECT_EQ(party.aliveCount(), 0);
    party.members.resize(3);
    party.members[1].status = "D";
    party.members[2].status = "P";
    EXPECT_EQ(party.aliveCount(), 2);
    EXPECT_EQ(party.leader(), &party.members[0]);
}

// The first member has nearly every field set to a value of its own, so that a field lost or
// swapped in a save shows up. The second keeps most defaults and has a class no module defines,
// which a save must carry without complaint.
Party sampleParty() {
    Party party(120, 40, {});
    party.items.put("torch", 3);
    party.mixtures.put("heal", 2);
    party.light = 17;
    party.transport = Transport::ship;
    party.facing = Direction::south;
    party.aloft = false;
    PartyMember a;
    a.name = "Ayla";
    a.classId = "mage";
    a.sex = "female";
    a.hp = 80;
    a.maxHp = 100;
    a.level = 2;
    a.status = "P";
    a.stats.put("str", 5);
    a.stats.put("int", 14);
    a.mp = 9;
    a.xp = 150;
    a.weapon = "staff";
    PartyMember b;
    b.name = "Bran";
    b.classId = "ghost_class";
    b.sex = "male";
    b.npc = "bran";
    b.hp = 0;
    b.status = "D";
    party.members = {a, b};
    return party;
}

// Both the order and the names of the keys belong to the save format; the field classId, for
// example, is written as "class". Optional fields without a value are written as null and not left
// out.
TEST(PartyJson, WritesKeysInOrderWithExplicitNulls) {
    const Json out = sampleParty().toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : out.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"gold", "food", "items", "transport", "facing",
                                              "aloft", "mixtures", "light", "members"}));
    EXPECT_EQ(out["transport"], "ship");
    EXPECT_EQ(out["facing"], "south");
    EXPECT_EQ(out["members"][0].dump(),
              R"({"name":"Ayla","class":"mage","sex":"female","hp":80,"maxHp":100,"level":2,)"
              R"("status":"P","stats":{"str":5,"int":14},"mp":9,"xp":150,"weapon":"staff",)"
              R"("armour":null,"npc":null})");
}

TEST(PartyJson, RoundTripsEveryField) {
    const Party party = sampleParty();
    EXPECT_EQ(Party::fromJson(party.toJson()), party);
    // Through text as a save stores it.
    EXPECT_EQ(Party::fromJson(json(party.toJson().dump())), party);
}

// These two keys are optional: one is erased and the other set to null, and both ways must read as
// nothing. The other party keys in the sample are required.
TEST(PartyJson, MissingLightAndMixturesReadAsNone) {
    Json saved = sampleParty().toJson();
    saved.erase("light");
    saved["mixtures"] = nullptr;
    const Party party = Party::fromJson(saved);
    EXPECT_EQ(party.light, 0);
    EXPECT_TRUE(party.mixtures.empty());
}

// 999 hit points are kept even though the same member's maximum is 100. Reading checks types and
// does not apply game rules, so a save comes back as it was written.
TEST(PartyJson, NothingIsClampedOrRecomputedOnReading) {
    Json saved = sampleParty().toJson();
    saved["gold"] = 123456;
    saved["members"][0]["hp"] = 999;
    const Party party = Party::fromJson(saved);
    EXPECT_EQ(party.gold, 123456);
    EXPECT_EQ(party.members[0].hp, 999);
}

// Types are checked strictly and nothing is converted: the gold 120.0 is refused because it is a
// real, even though its value is whole. An optional key may be missing, yet once present it must
// have the right type, as the cases for light, mixtures, weapon and npc show.
TEST(PartyJson, RefusesAMissingKeyOrAValueOfTheWrongType) {
    // The text names the case in a failure message. The lambdas capture nothing, so they fit a
    // plain function pointer.
    struct Change {
        const char* what;
        void (*apply)(Json&);
    } const changes[] = {
        {"no gold", [](Json& j) { j.erase("gold"); }},
        {"food as text", [](Json& j) { j["food"] = "40"; }},
        {"gold as a whole real", [](Json& j) { j["gold"] = 120.0; }},
        {"no items", [](Json& j) { j.erase("items"); }},
        {"item count as text", [](Json& j) { j["items"]["torch"] = "3"; }},
        {"items as a list", [](Json& j) { j["items"] = Json::array(); }},
        {"unknown transport", [](Json& j) { j["transport"] = "carpet"; }},
        {"transport by index", [](Json& j) { j["transport"] = 2; }},
        {"unknown facing", [](Json& j) { j["facing"] = "up"; }},
        {"no facing", [](Json& j) { j.erase("facing"); }},
        {"aloft as number", [](Json& j) { j["aloft"] = 0; }},
        {"light as text", [](Json& j) { j["light"] = "5"; }},
        {"mixtures as list", [](Json& j) { j["mixtures"] = Json::array(); }},
        {"no members", [](Json& j) { j.erase("members"); }},
        {"members as object", [](Json& j) { j["members"] = Json::object(); }},
        {"member as text", [](Json& j) { j["members"][0] = "Ayla"; }},
        {"member without name", [](Json& j) { j["members"][0].erase("name"); }},
        {"member without class", [](Json& j) { j["members"][1].erase("class"); }},
        {"member status null", [](Json& j) { j["members"][0]["status"] = nullptr; }},
        {"member without stats", [](Json& j) { j["members"][0].erase("stats"); }},
        {"member stat as real", [](Json& j) { j["members"][0]["stats"]["str"] = 5.5; }},
        {"member xp missing", [](Json& j) { j["members"][0].erase("xp"); }},
        {"member weapon as number", [](Json& j) { j["members"][0]["weapon"] = 4; }},
        {"member npc as bool", [](Json& j) { j["members"][1]["npc"] = false; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const Change& change : changes) {
        // Each change is made to a new copy of a valid save, so the refusal can come from that one
        // change alone.
        Json saved = sampleParty().toJson();
        change.apply(saved);
        EXPECT_THROW(Party::fromJson(saved), SaveFormatError) << change.what;
    }
}

// toJson always writes these keys, with null for no value, but the reader accepts their absence as
// well. The other member keys have no such leniency: a member without "xp" is refused.
TEST(PartyJson, AMemberWithoutWeaponArmourOrNpcKeysReadsThemAsNone) {
    Json member = sampleParty().toJson()["members"][0];
    member.erase("weapon");
    member.erase("armour");
    member.erase("npc");
    const PartyMember m = PartyMember::fromJson(member);
    EXPECT_EQ(m.weapon, std::nullopt);
    EXPECT_EQ(m.armour, std::nullopt);
    EXPECT_EQ(m.npc, std::nullopt);
}

// The party object stays where it is and only its contents change, so code that holds a pointer or
// reference to it sees the new state. Nothing of the old state may remain: the "old" item would
// make the final comparison fail.
TEST(Party, ReplaceWithTakesOverTheWholeStateInPlace) {
    Party party(5, 5, {});
    party.items.put("old", 1);
    Party* const held = &party;
    party.replaceWith(sampleParty());
    EXPECT_EQ(held, &party);
    EXPECT_EQ(party, sampleParty());
}

}  // namespace
}  // namespace quillmoor
