// Actions of modules run against a game, and the condition cache.

#include "engine/game/action_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// Every test starts a new game from the module below and runs JSON actions on it. The expected
// values rest on that start: count 3, three torches, 100 gold, and a party of two led by Ayla.
class Actions : public GameTest {
  protected:
    // The parts are chosen for the tests: Ayla's sex decides the pronoun in messages, the wolf's
    // group of 2 to 5 gives a range to draw from, and world, cave and crypt are three kinds of map
    // for teleports to tell apart.
    static TestModule module() {
        TestModule m;
        m.member("Ayla", "fighter", "female").member("Bram", "fighter");
        m.variables = json(R"J([{"id": "count", "type": "int", "initial": 3},
                               {"id": "flag", "type": "bool"},
                               {"id": "word", "type": "string"}])J");
        m.info["party"]["items"] = json(R"({"torch": 3})");
        m.monsters = json(R"J([{"id": "wolf", "name": "Wolf", "group": [2, 5]}])J");
        m.shops = json(R"J([{"id": "smithy", "kind": "weapons", "name": "Smithy"}])J");
        m.cutscenes = json(R"J([{"id": "dawn", "stage": {"map": "town", "x": 2, "y": 2},
                                "steps": []}])J");
        m.map("world", {"....", "....", "...."}, json(R"({"kind": "world"})"));
        m.map("cave", {"...", "..."});
        m.dungeon("crypt", {"...", "...", "..."});
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1})"));
        m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 3, "y": 3})"));
        return m;
    }

    void SetUp() override { start(module()); }

    // Runs the actions written as a JSON list.
    void run(std::string_view actions) {
        // The list needs a name of its own because begin and end must come from the same object;
        // two calls of json would give iterators into two different lists.
        const Json list = json(actions);
        ActionRunner::run(std::vector<Json>(list.begin(), list.end()), *game);
    }

    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const GameEvent& event : game->takeEvents()) {
            if (const auto* sound = std::get_if<SoundEvent>(&event)) out.push_back(sound->sound);
        }
        return out;
    }

    Counts& items() { return game->party.items; }
};

// ----------------------------------------------------------------------
// Conditionals and the choice of verb

TEST_F(Actions, AMissingOrBlankConditionHolds) {
    // The last action has its "then" before its "if", which shows that the order of these two keys
    // does not matter.
    run(R"J([{"if": null, "then": [{"give": "a"}]},
            {"if": "", "then": [{"give": "b"}]},
            {"if": " \t\n", "then": [{"give": "c"}]},
            {"then": [{"give": "d"}], "if": "count == 3"}])J");
    for (const char* item : {"a", "b", "c", "d"})
        EXPECT_TRUE(items().contains(item)) << item;
}

TEST_F(Actions, AFailingConditionRunsOnlyItsElse) {
    // The actions run in order and see each other's effects. The first has no else and does
    // nothing, the second gives c, and the third then finds c and goes on to its inner condition,
    // where flag is still false, so d is given.
    run(R"J([{"if": "count > 3", "then": [{"give": "a"}]},
            {"if": "count > 3", "then": [{"give": "b"}], "else": [{"give": "c"}]},
            {"if": "has_item('c')", "then": [{"if": "flag", "else": [{"give": "d"}]}]}])J");
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"torch":3,"c":1,"d":1})");
}

TEST_F(Actions, BranchesRunOnlyTheObjectsOfAList) {
    // A branch that is a bare object instead of a list runs nothing. Inside a list the number, the
    // text and the nested list are passed over, so b is the only item given.
    run(R"J([{"if": "true", "then": {"give": "a"}},
            {"if": "true", "then": [5, "give", {"give": "b"}, [{"give": "c"}]]},
            {"if": "true", "then": null}])J");
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"torch":3,"b":1})");
}

TEST_F(Actions, ABadConditionDoesNotHoldAndNeverThrows) {
    for (const char* condition : {"count >", "1 = 1", "'open", "((((", "f(1,",
                                  "99999999999999999999", "\xF0\x9F\x90\x89"}) {
        const Json action = {{"if", condition},
                             {"then", json(R"J([{"give": "then"}])J")},
                             {"else", json(R"J([{"give": "else"}])J")}};
        // A text that does not parse counts as a condition that fails, not as a missing one, so
        // the else branch runs. Seven texts therefore give seven of the item "else", which the
        // count after the loop checks.
        EXPECT_NO_THROW(ActionRunner::_one(action, *game)) << condition;
        EXPECT_FALSE(ActionRunner::test(std::string(condition), *game)) << condition;
    }
    EXPECT_FALSE(items().contains("then"));
    EXPECT_EQ(*items().find("else"), 7);
    // A hostile depth fails like any other bad text.
    EXPECT_FALSE(ActionRunner::test(std::string(100000, '(') + "1", *game));
}

TEST_F(Actions, AConditionThatIsNeitherTextNorNullRunsNoBranch) {
    // Only text and null are conditions. A JSON true or 0 is not converted to one, and unlike a
    // text that fails to parse it does not run the else branch either.
    run(R"J([{"if": true, "then": [{"give": "a"}], "else": [{"give": "b"}]},
            {"if": 0, "then": [{"give": "a"}], "else": [{"give": "b"}]}])J");
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"torch":3})");
}

TEST_F(Actions, TheFirstVerbKeyDecides) {
    // Keys are looked at as written: _note is no verb and is passed over, while sound comes before
    // message and wins. By alphabet message would come first, so this also needs a Json that keeps
    // the order of its keys. Verbs are case-sensitive, and an entry that is not an object does
    // nothing.
    run(R"J([{"_note": "a comment", "message": "Hello."},
            {"sound": "bell", "message": "Not said."},
            {"value": 3, "count": 2},
            {"Message": "Not a verb."},
            "give"])J");
    EXPECT_EQ(lastLine(), "Hello.");
    EXPECT_EQ(sounds(), std::vector<std::string>{"bell"});
    ActionRunner::_one(json("[1]"), *game);
    ActionRunner::_one(json("null"), *game);
}

// ----------------------------------------------------------------------
// Variables and items

TEST_F(Actions, SetAndAdd) {
    // Gold stops at 9999 although 100 + 20000 is more. Text put into a number becomes 0, and "gold
    // + 1" is such a text, not a formula to work out, so count drops from 3 to 0. Adding 2 to a
    // false flag makes it true, and an unknown name creates no variable.
    run(R"J([{"add": "gold", "value": 20000},
            {"set": "food", "value": "abc"},
            {"set": "count", "value": "gold + 1"},
            {"add": "flag", "value": 2},
            {"set": "word", "value": 12},
            {"set": "nothing", "value": 1},
            {"add": "nothing", "value": 1}])J");
    EXPECT_EQ(game->party.gold, 9999);
    EXPECT_EQ(game->party.food, 0);
    EXPECT_EQ(game->vars.toJson().dump(), R"({"count":0,"flag":true,"word":"12"})");
}

TEST_F(Actions, SetNeedsAValueAndAddAnInteger) {
    // The last value is one less than 2 to the power of 64 and does not fit a signed 64-bit
    // integer. It must be ignored: wrapped around it would be -1 and leave 99 gold instead of 100.
    run(R"J([{"set": "count"},
            {"set": "count", "value": null},
            {"add": "count", "value": 2.5},
            {"add": "count", "value": "4"},
            {"add": "count"},
            {"add": "gold", "value": 18446744073709551615}])J");
    EXPECT_EQ(game->vars["count"], Value(std::int64_t{3}));
    EXPECT_EQ(game->party.gold, 100);
    // Values of another type are converted to that of the variable: a list with an element is
    // true, an object becomes its JSON text, and true becomes 1.
    run(R"J([{"set": "flag", "value": [1]}, {"set": "word", "value": {"a": 1}},
            {"set": "count", "value": true}])J");
    EXPECT_EQ(game->vars.toJson().dump(), R"({"count":1,"flag":true,"word":"{\"a\":1}"})");
}

TEST_F(Actions, GiveAndTakeItems) {
    // A count that is not an integer falls back to 1, as a missing one does, so 2.5 gives one
    // sword. Taking 5 of 3 torches removes the entry instead of leaving 0 or -2, and taking a rope
    // nobody has changes nothing.
    run(R"J([{"give": "sword", "count": 2.5},
            {"give": "gem", "count": 4},
            {"take": "torch", "count": 5},
            {"take": "rope"},
            {"take": "gem"}])J");
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"sword":1,"gem":3})");
}

TEST_F(Actions, AGiveOfNothingLeavesNoEntry) {
    // A negative count does not turn a give into a take or a take into a give, so the torches stay
    // at 3.
    run(R"J([{"give": "sword", "count": 0},
            {"give": "gem", "count": -3},
            {"take": "torch", "count": -4},
            {"give": 5}])J");
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"torch":3})");
    EXPECT_EQ(game->_fillName("{var:count}"), "3");
    // An item without an entry reads as not held and as a count of 0, so conditions need no
    // special case for it.
    EXPECT_EQ(Expr::parse("has_item('gem') || count_item('sword') != 0").eval(*game), Value(false));
}

// ----------------------------------------------------------------------
// Words, sounds, music, readers

TEST_F(Actions, MessageIsFilledAndSaidAsOneEntry) {
    // The text has 47 characters with its placeholders and 34 once they are filled. At a width of
    // 40 it stays on one line only if the filling comes before any wrapping.
    game->log.setWidth(40);
    run(R"J([{"message": "{Name} counts {var:count} torches; {he} smiles."},
            {"message": 12}])J");
    EXPECT_EQ(lastLine(), "Ayla counts 3 torches; she smiles.");
}

TEST_F(Actions, SoundAndMusic) {
    run(R"J([{"sound": "door"}, {"music": "storm"}, {"sound": 7}, {"music": null}])J");
    EXPECT_EQ(sounds(), std::vector<std::string>{"door"});
    EXPECT_EQ(game->music, "storm");
}

TEST_F(Actions, ReadQueuesAPageOfTextOrPicture) {
    // A page needs a paragraph or a picture. Text that is empty, blank or missing gives no
    // paragraph, so without an image nothing is queued.
    run(R"J([{"read": "Empty", "text": ""},
            {"read": "Blank", "text": " \n\n "},
            {"read": "Nothing"}])J");
    EXPECT_TRUE(game->readers.empty());
    // Blank lines split a text into paragraphs, while a list gives one paragraph for each element.
    // An empty image name counts as no image, and a title that is not text becomes empty without
    // stopping the page.
    run(R"J([{"read": "Letter to {name}", "text": "Dear {name},\n\nCome.", "image": ""},
            {"read": 5, "text": ["one", "two"], "image": "map_pic"},
            {"read": "Map", "image": "map_pic"}])J");
    ASSERT_EQ(game->readers.size(), 3u);
    EXPECT_EQ(game->readers[0].title, "Letter to Ayla");
    EXPECT_EQ(game->readers[0].paragraphs, (std::vector<std::string>{"Dear Ayla,", "Come."}));
    EXPECT_FALSE(game->readers[0].image);
    EXPECT_EQ(game->readers[1].title, "");
    EXPECT_EQ(game->readers[1].paragraphs, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(game->readers[1].image, "map_pic");
    EXPECT_TRUE(game->readers[2].paragraphs.empty());
}

// ----------------------------------------------------------------------
// Places, fights, endings, shops, people and scenes

TEST_F(Actions, TeleportMovesThePartyToAMapOrNowhere) {
    // The entry shows which teleports clear the way back: going to the cave keeps it, going to the
    // world map empties the stack.
    game->returnStack.push_back({"town", 2, 2});
    run(R"J([{"teleport": {"map": "cave", "x": 1, "y": 1}}])J");
    EXPECT_EQ(game->mapInstance->def->id, "cave");
    EXPECT_EQ(game->x, 1);
    EXPECT_EQ(game->returnStack.size(), 1u);
    game->combat = std::make_unique<Combat>();
    run(R"J([{"teleport": {"map": "world"}}])J");
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_EQ(game->x, 0);
    EXPECT_EQ(game->y, 0);
    EXPECT_TRUE(game->returnStack.empty());
    EXPECT_FALSE(game->combat);
    EXPECT_TRUE(game->visited.contains("cave"));
    // An unknown map, a map that is not text and a teleport that is not an object are ignored as a
    // whole, so the party stays on the world map.
    run(R"J([{"teleport": {"map": "atlantis", "x": 1, "y": 1}},
            {"teleport": {"map": 5}},
            {"teleport": "cave"}])J");
    EXPECT_EQ(game->mapInstance->def->id, "world");
}

TEST_F(Actions, TeleportIntoADungeonEndsTheFight) {
    game->combat = std::make_unique<Combat>();
    run(R"J([{"teleport": {"map": "crypt", "x": 1, "y": 2}}])J");
    EXPECT_FALSE(game->combat);
}

TEST_F(Actions, CombatDrawsTheGroupOnlyForACountBelowOne) {
    // Whether the group was drawn shows only in the random state. The first four fights must leave
    // it alone: no count, a count of 3, a count given as text, and an unknown monster.
    const std::uint32_t state = game->rng.state();
    run(R"J([{"combat": "wolf"}, {"combat": "wolf", "count": 3}, {"combat": "wolf", "count": "0"},
            {"combat": "ghost", "count": 0}])J");
    EXPECT_EQ(game->rng.state(), state);
    run(R"J([{"combat": "wolf", "count": 0}])J");
    // A second generator set to the same state makes the one expected draw. Equal states
    // afterwards mean that the game drew just as much, which keeps later random results
    // reproducible.
    Rng expected(state);
    expected.range(2, 5);
    EXPECT_EQ(game->rng.state(), expected.state());
}

TEST_F(Actions, SetTileChangesAMapForGood) {
    // Without a map the tile goes to the map the party is on. A cell outside it or a missing tile
    // changes nothing, so tiles holds one change. Naming the cave creates its state before the
    // party has been there, but an unknown map gets none.
    run(R"J([{"set_tile": {"x": 1, "y": 0, "tile": "wall"}},
            {"set_tile": {"map": "cave", "x": 2, "y": 1, "tile": "water"}},
            {"set_tile": {"map": "atlantis", "x": 0, "y": 0, "tile": "wall"}},
            {"set_tile": {"x": 99, "y": -4, "tile": "wall"}},
            {"set_tile": {"x": 0, "y": 0}}])J");
    EXPECT_EQ(game->mapInstance->tileAt(1, 0), "wall");
    EXPECT_EQ(game->mapInstance->tiles.size(), 1u);
    ASSERT_TRUE(game->maps.contains("cave"));
    EXPECT_EQ((*game->maps.find("cave"))->tileAt(2, 1), "water");
    EXPECT_FALSE(game->maps.contains("atlantis"));
}

TEST_F(Actions, SetTileInADungeonRoomFightChangesTheArena) {
    const DungeonRoom room;
    game->combat = std::make_unique<Combat>();
    game->combat->room = &room;
    // During a fight in a room a set_tile without a map goes to the arena, and one that names a
    // map still changes that map. Arena cells are numbered y * 11 + x, so (3, 2) is 25. Without a
    // check of x, (11, 0) would become 11, which is the cell (0, 1).
    run(R"J([{"set_tile": {"x": 3, "y": 2, "tile": "wall"}},
            {"set_tile": {"x": 11, "y": 0, "tile": "wall"}},
            {"set_tile": {"x": 0, "y": 0, "tile": "lava"}},
            {"set_tile": {"map": "town", "x": 4, "y": 4, "tile": "water"}}])J");
    EXPECT_EQ(game->combat->tiles.size(), 1u);
    EXPECT_EQ(*game->combat->tiles.find(2 * 11 + 3), "wall");
    EXPECT_EQ(game->mapInstance->tileAt(4, 4), "water");
    EXPECT_EQ(game->mapInstance->tileAt(3, 2), "grass");
}

TEST_F(Actions, EndingsShopsAndScenesAreQueued) {
    // "Victory" with a capital is not a known ending, and the shop and the scene are ids the
    // module does not have, so nothing is queued.
    run(R"J([{"end_game": "Victory"}, {"shop": "bazaar"}, {"cutscene": "nightfall"}])J");
    EXPECT_FALSE(game->pendingEnding);
    EXPECT_FALSE(game->queuedShop);
    EXPECT_TRUE(game->sceneQueue.empty());
    // The verbs only note what is to come; the ending, the shop and the scene wait in the game's
    // fields when run returns.
    run(R"J([{"end_game": "defeat"}, {"shop": "smithy"}, {"cutscene": "dawn"}])J");
    EXPECT_EQ(game->pendingEnding, "defeat");
    EXPECT_EQ(game->queuedShop, "smithy");
    EXPECT_EQ(game->sceneQueue, std::deque<std::string>{"dawn"});
}

TEST_F(Actions, RemoveNpcForGoodOnlyWithTrue) {
    ASSERT_EQ(game->npcs.size(), 2u);
    // The text "true" is not the JSON value true, so Bob leaves the map now but is not noted as
    // removed for good, and entering the town again brings him back.
    run(R"J([{"remove_npc": "bob", "forever": "true"}])J");
    ASSERT_EQ(game->npcs.size(), 1u);
    EXPECT_EQ(game->npcs[0].def->id, "ann");
    EXPECT_FALSE(game->removedNpcs.contains("bob"));
    run(R"J([{"remove_npc": "ann", "forever": true}])J");
    EXPECT_TRUE(game->npcs.empty());
    EXPECT_TRUE(game->removedNpcs.contains("ann"));
    // Back on the map, only the one removed for good stays away.
    game->_goTo("cave", 0, 0);
    game->_goTo("town", 2, 2);
    ASSERT_EQ(game->npcs.size(), 1u);
    EXPECT_EQ(game->npcs[0].def->id, "bob");
}

TEST_F(Actions, VehicleParksWhereItsKeysSay) {
    // The second horse has its x as text and its y as 2.0, and neither is an integer, so it stands
    // at (0, 0). An unknown map or the kind "foot" creates no vehicle. Two horses on one map may
    // stand side by side.
    run(R"J([{"vehicle": {"kind": "horse", "map": "world", "x": 3, "y": 1, "facing": "north"}},
            {"vehicle": {"kind": "horse", "map": "world", "x": "2", "y": 2.0}},
            {"vehicle": {"kind": "horse", "map": "atlantis"}},
            {"vehicle": {"kind": "foot", "map": "world"}}])J");
    // Integer keys of another kind count as 0; without a facing the vehicle
    // faces west.
    EXPECT_EQ(game->vehicles,
              (std::vector<Vehicle>{{Transport::horse, "world", 3, 1, Direction::north},
                                    {Transport::horse, "world", 0, 0, Direction::west}}));
}

// ----------------------------------------------------------------------
// The members' health and experience

TEST_F(Actions, HealCureAndExperience) {
    auto& members = game->party.members;
    for (PartyMember& member : members) {
        member.maxHp = 100;
        member.hp = 50;
        member.status = "P";
        member.xp = 9990;
    }
    members[1].status = "S";
    // Members are numbered from 1, so 2 means members[1]: it alone gets the 5 experience and is
    // cured, while the heal without a "who" raises both.
    run(R"J([{"heal": 30}, {"xp": 5, "who": 2}, {"cure": 2}])J");
    EXPECT_EQ(members[0].hp, 80);
    EXPECT_EQ(members[0].xp, 9990);
    EXPECT_EQ(members[1].xp, 9995);
    EXPECT_EQ(members[0].status, "P");
    EXPECT_EQ(members[1].status, "G");
    // A negative heal hurts; a member it brings to 0 dies.
    members[1].hp = 30;
    // The first member goes from 80 to 50 and the second from 30 to 0, which kills it. The cure
    // that follows heals the poisoned one but does not bring back the dead, and 2.5 experience is
    // no integer and is ignored.
    run(R"J([{"heal": -30}, {"cure": "all"}, {"xp": 2.5}])J");
    EXPECT_EQ(members[0].hp, 50);
    EXPECT_EQ(members[0].status, "G");
    EXPECT_EQ(members[0].xp, 9990);
    EXPECT_EQ(members[1].hp, 0);
    EXPECT_EQ(members[1].status, "D");
    // A "who" given as text names nobody, so the experience goes to all the living: 9990 + 50
    // stops at 9999, while the dead second member keeps 9995.
    run(R"J([{"heal": "all"}, {"xp": 50, "who": "2"}])J");
    EXPECT_EQ(members[0].hp, 100);
    EXPECT_EQ(members[1].hp, 0);  // the dead stay as they are
    EXPECT_EQ(members[0].xp, 9999);
    EXPECT_EQ(members[1].xp, 9995);
    // Named by its number, even a dead member has its experience changed, and the result stops at
    // 0. There is no ninth member, so that cure does nothing.
    run(R"J([{"xp": -20000, "who": 2}, {"cure": 9}])J");
    EXPECT_EQ(members[1].xp, 0);
    EXPECT_EQ(members[1].status, "D");
}

TEST_F(Actions, VerbsOfPartsStillToComeRunWithoutHarm) {
    const Json before = game->party.toJson();
    run(R"J([{"join": "bob", "level": "leader"}, {"leave": "bob"}, {"level_up": true},
            {"vehicle": {"kind": "ship", "map": "world", "x": 1, "y": 1, "facing": "east"}}])J");
    EXPECT_EQ(game->party.toJson(), before);
}

// ----------------------------------------------------------------------
// The condition cache

TEST(ConditionCache, TextsAreParsedOnceAndKeptAsWritten) {
    // The cache belongs to ActionRunner and not to a game, so it outlives each test. The text is
    // one that no other test uses, which makes the first call here the one that parses it.
    const std::string text = "turn >= 0 && 'cache-once'";
    const std::optional<Expr> first = ActionRunner::parsed(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source(), text);
    EXPECT_TRUE(ActionRunner::cached(text));
    // The key is the text as written: a blank more is another text.
    EXPECT_FALSE(ActionRunner::cached(" " + text));
    const std::size_t size = ActionRunner::cacheSize();
    EXPECT_TRUE(ActionRunner::parsed(text));
    EXPECT_EQ(ActionRunner::cacheSize(), size);
}

TEST(ConditionCache, BlankAndBadTextsAreNeverKept) {
    // The cache may already hold texts of earlier tests, so the size is compared with this one and
    // not with 0.
    const std::size_t size = ActionRunner::cacheSize();
    for (const char* text : {"", "   ", "gold >", "a = b"}) {
        // Blank and bad texts both give no expression here, though test lets a blank condition
        // hold and a bad one fail. Whoever calls parsed has to tell the two apart.
        EXPECT_FALSE(ActionRunner::parsed(text)) << text;
        EXPECT_FALSE(ActionRunner::cached(text)) << text;
    }
    EXPECT_EQ(ActionRunner::cacheSize(), size);
}

TEST(ConditionCache, IsEmptiedWhenANewTextPassesTheLimit) {
    const std::string kept = "1 == 1 && 'kept'";
    ASSERT_TRUE(ActionRunner::parsed(kept));
    // The loop goes by the size and not by a number of rounds, because the cache may hold other
    // texts at the start and a text it already has adds nothing.
    for (int i = 0; ActionRunner::cacheSize() < ActionRunner::kCacheLimit; ++i)
        ASSERT_TRUE(ActionRunner::parsed("turn > " + std::to_string(i)));
    EXPECT_EQ(ActionRunner::cacheSize(), ActionRunner::kCacheLimit);
    // A text already held never clears it.
    ASSERT_TRUE(ActionRunner::parsed(kept));
    EXPECT_EQ(ActionRunner::cacheSize(), ActionRunner::kCacheLimit);
    // One more new text leaves only itself.
    ASSERT_TRUE(ActionRunner::parsed("'one more'"));
    EXPECT_EQ(ActionRunner::cacheSize(), 1u);
    EXPECT_TRUE(ActionRunner::cached("'one more'"));
    EXPECT_FALSE(ActionRunner::cached(kept));
}

TEST_F(Actions, TestReadsTheGame) {
    // A missing condition and a blank one hold, while "flag" is parsed and read from the game,
    // where it is still false.
    EXPECT_TRUE(ActionRunner::test(std::nullopt, *game));
    EXPECT_TRUE(ActionRunner::test(std::optional<std::string>("  "), *game));
    EXPECT_TRUE(ActionRunner::test("count == 3 && has_item('torch')", *game));
    EXPECT_FALSE(ActionRunner::test(std::optional<std::string>("flag"), *game));
    EXPECT_TRUE(ActionRunner::test(std::string_view("party_size == 2"), *game));
}

}  // namespace
}  // namespace quillmoor::testing
