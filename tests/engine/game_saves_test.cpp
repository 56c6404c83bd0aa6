// Save games: the document, the restore, the slots' summaries and the
// quit-save dialogue.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <system_error>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {
namespace {

// A local time as the game's clock gives it.
std::chrono::system_clock::time_point localAt(int year, int month, int day, int hour,
                                              int minute) {
    // std::tm counts years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
    // mktime() reads the fields as local time, hence the same stamp text in any time zone but not
    // the same milliseconds.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime() find out whether daylight saving time is in force on that
    // date. A fixed 0 could shift a summer time by an hour.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Slots in memory whose confirmed writes are answered only when the test
// says so, as a store on a slow disk would answer.
class SlowStore final : public SaveStore {
  public:
    int slotCount() const override { return 8; }
    std::optional<std::string> read(int slot) const override { return memory.read(slot); }
    void write(int slot, const std::string& text) override { memory.write(slot, text); }
    void writeConfirmed(int slot, const std::string& text, WriteDone done) override {
        // The old text must be read before the write below replaces it, since a failed answer puts
        // it back. An empty slot gives no text, which answer() treats as a case of its own.
        before = memory.read(slot);
        waitingSlot = slot;
        memory.write(slot, text);
        // There is room for one waiting write. A second one before answer() would replace both the
        // callback and the text kept for the first.
        waiting = std::move(done);
    }
    // Answers the waiting write; a failure leaves the slot as it was.
    void answer(const std::optional<std::string>& error) {
        // No error means success, and the new text written earlier simply stays. answer() may be
        // called only while a write is waiting, because it calls the stored callback at its end.
        if (error) {
            if (before) {
                memory.write(waitingSlot, *before);
            } else {
                memory = MemorySaveStore();  // the only slot written was this one
            }
        }
        // The callback is moved out and waiting cleared before the call. If the callback began
        // another write, clearing afterwards would throw that write's callback away.
        WriteDone done = std::move(waiting);
        waiting = nullptr;
        done(error);
    }

    MemorySaveStore memory;
    WriteDone waiting;
    std::optional<std::string> before;
    int waitingSlot = -1;
};

// Slots in memory whose confirmed write throws, as a store that cannot start
// its thread or get memory would.
class ThrowingStore final : public SaveStore {
  public:
    int slotCount() const override { return 8; }
    std::optional<std::string> read(int slot) const override { return memory.read(slot); }
    void write(int slot, const std::string& text) override { memory.write(slot, text); }
    // Throws before anything is stored and without calling the callback, so the exception is the
    // only answer the game gets and the slot stays empty.
    void writeConfirmed(int, const std::string&, WriteDone) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread for the write");
    }

    MemorySaveStore memory;
};

// Milliseconds since 1970 of a time point, as the summary keeps them.
std::int64_t msOf(std::chrono::system_clock::time_point when) {
    // The tick of system_clock differs between platforms, so the count has to be converted to
    // milliseconds before it can be compared with a saved number.
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

// A world map that does not wrap with two chests (the first with an id) and
// a parked horse; a sea that wraps; a town; a crypt of two levels; a party of one.
TestModule saveModule() {
    // The world is 6 columns by 4 rows and the party starts at 2,2. Its chests are objects 0 and
    // 1, and as only the first has an id, both ways of naming a chest in a save are used. The
    // crypt has the levels 0 and 1, which makes 2 the first level out of range.
    TestModule m;
    m.info["id"] = "vale";
    m.info["version"] = "1.2";
    m.map("world", {"......", "......", "......", "......"},
          json(R"({"kind": "world", "wrap": false, "name": "The Vale",
                 "displayName": "Vale of Ash"})"));
    m.object("world", json(R"({"id": "gold_box", "type": "chest", "x": 1, "y": 1})"));
    m.object("world", json(R"({"type": "chest", "x": 2, "y": 1})"));
    m.object("world", json(R"({"type": "horse", "x": 4, "y": 3})"));
    m.map("sea", {"~~~~", "~~~~"}, json(R"({"kind": "world", "wrap": true})"));
    m.mapJson("town")["name"] = "Ashford";
    m.object("town", json(R"({"type": "chest", "x": 1, "y": 1})"));
    Json& crypt = m.dungeon("crypt", {"....", "....", "....", "...."});
    crypt["name"] = "The Crypt";
    crypt["levels"].push_back(Json{{"rows", {"....", "....", "....", "...."}}});
    m.dungeon("plain", {"..", ".."});
    m.variables = json(R"([{"id": "count", "type": "int", "initial": 0},
                            {"id": "flag", "type": "bool", "initial": false},
                            {"id": "word", "type": "string", "initial": "none"}])");
    m.member("Mira", "fighter", "female");
    m.start("world", 2, 2);
    return m;
}

class SaveGames : public WorldTest {
  protected:
    Game& startSaving(std::int64_t seed = 7, std::shared_ptr<SaveStore> saves = nullptr) {
        GameOptions options;
        // Without a store of its own a game uses the fixture's, which outlives the game. What one
        // game saves is there for the next, until a test puts a new store in place.
        options.saves = saves ? std::move(saves) : store;
        start(saveModule(), seed, std::move(options));
        // The clock stands still, so two saves of the same state give the same text and saveText()
        // can be compared as a whole.
        game->clock = [] { return localAt(2025, 3, 7, 9, 5); };
        return *game;
    }

    // Some of everything a save holds, on the world map.
    void play() {
        Game& g = *game;
        MapInstance& world = *g.mapInstance;
        world.setTile(0, 0, "water");
        world.setTemp(5, 3, "swamp");
        world.doors.put(world.cellIndex({0, 3}), DoorState{.closed = "wall", .turns = 3});
        // Chest 1 goes in before chest 0, and the fired keys and removed people below are also
        // entered backwards. The expected document lists them in order, so a writer that kept the
        // order of insertion would fail.
        world.chests.insert(1);
        world.chests.insert(0);
        world.drops.put(world.cellIndex({3, 2}), 40);
        world.drops.put(world.cellIndex({1, 3}), 5);
        world.monsters.push_back(Monster{.def = std::shared_ptr<const MonsterDef>(
                                             g.module, g.module->monsters.find("rat")),
                                         .x = 5,
                                         .y = 0});
        g.turn = 12;
        g.foodMoves = 3;
        g.wind = Direction::east;
        // The last entry of the stack is the one that the document also repeats as returnTo, here
        // the world at 1,0.
        g.returnStack = {ReturnPoint{.map = "town", .x = 2, .y = 4},
                         ReturnPoint{.map = "world", .x = 1, .y = 0}};
        g.vars.set("count", Value(std::int64_t{4}));
        g.vars.set("word", Value(std::string("hello")));
        g.firedOnce.insert("z.topic");
        g.firedOnce.insert("a.event");
        g.removedNpcs.insert("zed");
        g.removedNpcs.insert("abe");
        g.party.gold = 250;
        g.party.items.put("torch", 2);
        // A known state makes the number in the document predictable, whatever the game drew while
        // it started.
        g.rng.setState(123456789);
    }

    std::string saveText() const { return game->_saveJson().dump(); }

    std::shared_ptr<MemorySaveStore> store = std::make_shared<MemorySaveStore>();
};

// ----------------------------------------------------------------------
// The document

TEST_F(SaveGames, ASmallGameWritesThisDocument) {
    startSaving();
    play();
    // The expected text is split where savedAtMs belongs. That number depends on the time zone of
    // the machine and is worked out below, while the local stamp beside it can be written out.
    const std::string head =
        R"({"format":1,"module":"vale","version":"1.2",)"
        R"("summary":{"leader":"Mira","level":1,"class":"Fighter","place":"The Vale",)"
        R"("savedAt":"2025-03-07 09:05","savedAtMs":)";
    // The comparison is between texts, so the order of the fields counts as well as their values.
    // Tiles are keyed "column,row", while doors, drops and monsters carry x and y; a drop put at a
    // cell index comes back as its column and row.
    const std::string rest =
        R"(},"rng":123456789,"turn":12,"foodMoves":3,"wind":"east","map":"world","x":2,"y":2,)"
        R"("returnTo":{"map":"world","x":1,"y":0},)"
        R"("returnStack":[{"map":"town","x":2,"y":4},{"map":"world","x":1,"y":0}],)"
        R"("party":{"gold":250,"food":50,"items":{"torch":2},"transport":"foot",)"
        R"("facing":"west","aloft":false,"mixtures":{},"light":0,)"
        R"("members":[{"name":"Mira","class":"fighter","sex":"female","hp":100,"maxHp":100,)"
        R"("level":1,"status":"G","stats":{"str":12,"dex":9,"int":4},"mp":0,"xp":0,)"
        R"("weapon":null,"armour":null,"npc":null}]},)"
        R"("vehicles":[{"kind":"horse","map":"world","x":4,"y":3,"facing":"west"}],)"
        R"("maps":{"world":{"tiles":{"0,0":"water"},"temp":{"5,3":"swamp"},)"
        R"("doors":[{"x":0,"y":3,"turns":3,"closed":"wall"}],"chests":["gold_box",1],)"
        R"("drops":[{"x":3,"y":2,"gold":40},{"x":1,"y":3,"gold":5}],)"
        R"("monsters":[{"id":"rat","x":5,"y":0}]}},)"
        R"("dungeon":null,"dungeons":{},)"
        R"("vars":{"count":4,"flag":false,"word":"hello"},)"
        R"("firedOnce":["a.event","z.topic"],"visited":["world"],"removedNpcs":["abe","zed"]})";
    EXPECT_EQ(saveText(), head + std::to_string(msOf(localAt(2025, 3, 7, 9, 5))) + rest);
}

TEST_F(SaveGames, ATownKeepsOnlyItsTilesAndADungeonItsPlaceAndChanges) {
    startSaving();
    game->_goTo("town", 1, 2);
    MapInstance& town = *game->mapInstance;
    town.setTile(0, 0, "wall");
    // The swamp, the chest and the drop are there to be left out: of all the changes to a town,
    // the document keeps the tile set for good.
    town.setTemp(1, 0, "swamp");
    town.chests.insert(0);
    town.drops.put(3, 9);
    // Entering a dungeon does not take the party off its map. The document therefore still gives
    // town as the map, while the summary's place is the dungeon's name.
    game->_enterDungeon("crypt", EnterDungeonOptions{
                                     .at = GridPoint{2, 3}, .facing = Direction::south, .level = 1});
    // A dungeon cell is keyed by its level first, so this one becomes "1,0,0". Changed cells and
    // the drops share one object in the document, with the drops under a key of their own.
    game->dungeon->instance->setCell(1, 0, 0, "wall");
    game->dungeon->instance->drops.put("0,1,1", 12);
    // A dungeon entered and left unchanged leaves nothing in the document.
    game->_dungeonInstance("plain");
    const Json doc = game->_saveJson();
    EXPECT_EQ(doc["maps"]["town"].dump(), R"({"tiles":{"0,0":"wall"}})");
    EXPECT_EQ(doc["map"], "town");
    EXPECT_EQ(doc["summary"]["place"], "The Crypt");
    EXPECT_EQ(doc["dungeon"].dump(), R"({"id":"crypt","level":1,"x":2,"y":3,"facing":"south"})");
    EXPECT_EQ(doc["dungeons"].dump(), R"({"crypt":{"1,0,0":"wall","drops":{"0,1,1":12}}})");
    // The crypt counts among the visited places. The plain dungeon does not, because its instance
    // was made without the party going in.
    EXPECT_EQ(doc["visited"].dump(), R"(["crypt","town","world"])");
    // An empty set of removed people leaves no key behind, so a restore has to accept a document
    // without one.
    EXPECT_FALSE(doc.contains("removedNpcs"));
}

TEST_F(SaveGames, ChestsAreWrittenWhileOneIsOpenEvenWhenNoneCanBeNamed) {
    startSaving();
    game->mapInstance->chests.insert(7);  // past the map's objects
    // Index 7 belongs to no object, so there is nothing to write for it. The key is present
    // because the set of open chests is not empty, and it disappears once the set is.
    EXPECT_EQ(game->_saveJson()["maps"]["world"]["chests"], Json::array());
    game->mapInstance->chests.erase(7);
    EXPECT_FALSE(game->_saveJson()["maps"]["world"].contains("chests"));
}

TEST_F(SaveGames, TheSummaryNamesTheLeadersClassAndThePlace) {
    struct Case {
        const char* what;
        std::function<void(Game&)> setUp;
        const char* summary;
    };
    const std::vector<Case> cases = {
        {"the leader", [](Game&) {},
         R"({"leader":"Mira","level":1,"class":"Fighter","place":"The Vale",)"
         R"("savedAt":"2025-03-07 09:05"})"},
        {"no member",
         [](Game& g) { g.party.members.clear(); },
         R"({"leader":"","level":0,"class":"","place":"The Vale","savedAt":"2025-03-07 09:05"})"},
        {"a class the module lacks",
         [](Game& g) {
             // The module has no class of this id, so the summary shows the id itself where the
             // class's name would stand.
             g.party.members[0].classId = "bard";
             g.party.members[0].level = 12;
         },
         R"({"leader":"Mira","level":12,"class":"bard","place":"The Vale",)"
         R"("savedAt":"2025-03-07 09:05"})"},
        {"in a dungeon", [](Game& g) { g._enterDungeon("crypt"); },
         R"({"leader":"Mira","level":1,"class":"Fighter","place":"The Crypt",)"
         R"("savedAt":"2025-03-07 09:05"})"},
        {"another minute",
         [](Game& g) { g.clock = [] { return localAt(2026, 12, 31, 23, 59); }; },
         R"({"leader":"Mira","level":1,"class":"Fighter","place":"The Vale",)"
         R"("savedAt":"2026-12-31 23:59"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startSaving();
        c.setUp(*game);
        Json summary = game->_summary().toJson();
        // The milliseconds are checked against the clock and then taken out, since a number that
        // varies with the time zone cannot stand in the literal texts of the cases.
        EXPECT_EQ(summary["savedAtMs"], msOf(game->clock()));
        summary.erase("savedAtMs");
        EXPECT_EQ(summary.dump(), c.summary);
    }
    // The year 987 is -913 in a std::tm. The stamp pads month, day, hour and minute to two digits
    // but leaves the year at three.
    std::tm early{};
    early.tm_year = 987 - 1900;
    early.tm_mon = 0;
    early.tm_mday = 2;
    early.tm_hour = 3;
    early.tm_min = 4;
    EXPECT_EQ(SaveSummary::stamp(early), "987-01-02 03:04");
}

TEST_F(SaveGames, SavingChangesNothingSoTwoSavesDifferOnlyInTheirTime) {
    startSaving();
    play();
    const std::uint32_t state = game->rng.state();
    Json first = game->_saveJson();
    // One minute later, so that the second stamp must differ while the rest of the document must
    // not.
    game->clock = [] { return localAt(2025, 3, 7, 9, 6); };
    Json second = game->_saveJson();
    EXPECT_EQ(game->rng.state(), state);
    // Writing must not create instances of places as a side effect. The party has been on the
    // world map alone, so one map and no dungeon may exist afterwards.
    EXPECT_EQ(game->maps.size(), 1u);
    EXPECT_TRUE(game->dungeons.empty());
    EXPECT_EQ(second["summary"]["savedAt"], "2025-03-07 09:06");
    for (Json* doc : {&first, &second}) {
        (*doc)["summary"].erase("savedAt");
        (*doc)["summary"].erase("savedAtMs");
    }
    EXPECT_EQ(first, second);
}

// ----------------------------------------------------------------------
// Summaries of slot texts

TEST_F(SaveGames, ASlotsSummaryIsReadStrictly) {
    // The smallest text that yields a summary: no format, no finer time and no other part. Several
    // of the texts below are this one with something added or cut off.
    const std::string good =
        R"({"summary":{"leader":"Mira","level":3,"class":"Fighter","place":"Vale",)"
        R"("savedAt":"2025-03-07 09:05"}})";
    const SaveSummary mira{.leader = "Mira",
                           .className = "Fighter",
                           .place = "Vale",
                           .level = 3,
                           .savedAt = "2025-03-07 09:05"};
    EXPECT_EQ(SaveSummary::of(good), mira);
    SaveSummary timed = mira;
    timed.savedAtMs = 1741338300123;
    const std::vector<std::pair<std::string, SaveSummary>> read = {
        // The finer stamp of newer documents; one that is no integer is none.
        {R"({"format":1,"summary":{"leader":"Mira","level":3,"class":"Fighter","place":"Vale",)"
         R"("savedAt":"2025-03-07 09:05","savedAtMs":1741338300123}})",
         timed},
        {R"({"summary":{"leader":"Mira","level":3,"class":"Fighter","place":"Vale",)"
         R"("savedAt":"2025-03-07 09:05","savedAtMs":"soon"}})",
         mira},
        // The rest of the document does not matter, however it nests.
        {R"({"party":{"members":[{"x":[[[{}]]]}]},"summary":{"leader":"Mira","level":3,)"
         R"("class":"Fighter","extra":{"a":[1]},"place":"Vale","savedAt":"2025-03-07 09:05"},)"
         R"("maps":{"summary":5}})",
         mira},
        // A key given twice counts with its last value, as a restore reads it.
        {R"({"summary":7,"summary":{"leader":"Mira","level":3,"class":"Fighter","place":"Vale",)"
         R"("savedAt":"2025-03-07 09:05"}})",
         mira},
    };
    for (const auto& [text, summary] : read) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SaveSummary::of(text), summary);
    }
    // The brackets match, so the text is well formed and its depth of 300 is the reason it is
    // refused.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // One fault refuses the whole summary; none is returned with gaps. The type is judged as
    // written: a level of 3.0 is refused although it equals 3. The blanks after the last text
    // would be valid JSON, so its length alone rules it out.
    const std::vector<std::optional<std::string>> refused = {
        std::nullopt,
        "not json",
        "[]",
        R"({"format":1})",
        R"({"summary":[]})",
        R"({"summary":{"leader":"Mira","level":3.0,"class":"F","place":"V","savedAt":"t"}})",
        R"({"summary":{"leader":"Mira","level":"3","class":"F","place":"V","savedAt":"t"}})",
        R"({"summary":{"leader":"Mira","level":3,"class":"F","place":"V"}})",
        R"({"summary":{"leader":null,"level":3,"class":"F","place":"V","savedAt":"t"}})",
        R"({"summary":{"leader":"Mira","level":3,"class":7,"place":"V","savedAt":"t"}})",
        R"({"summary":{"leader":"Mira","level":3,"class":"F","place":{},"savedAt":"t"}})",
        // Damaged after the summary: the whole text is read.
        good.substr(0, good.size() - 1),
        good + "x",
        // Nested deeper than a restore reads.
        R"({"summary":{"leader":"Mira","level":3,"class":"F","place":"V","savedAt":"t"},"x":)" +
            deep + "}",
        // A version of the document this program cannot load.
        R"({"format":2,"summary":{"leader":"Mira","level":3,"class":"F","place":"V","savedAt":"t"}})",
        R"({"format":"1","summary":{"leader":"Mira","level":3,"class":"F","place":"V","savedAt":"t"}})",
        // Longer than any slot holds.
        good + std::string(SaveStore::kMaxTextBytes, ' '),
    };
    for (const auto& text : refused) {
        // The trace is cut to 120 characters because the longest of these texts would otherwise be
        // printed in full with a failure.
        SCOPED_TRACE(text.value_or("(none)").substr(0, 120));
        EXPECT_EQ(SaveSummary::of(text), std::nullopt);
    }
}

// A slot list reads each text once: a document of some megabytes is not
// read again each time the list opens.
TEST_F(SaveGames, EachSlotsSummaryIsReadOnceForEachText) {
    class CountingStore final : public SaveStore {
      public:
        int slotCount() const override { return 8; }
        std::optional<std::string> read(int slot) const override {
            // Counts the reads of each slot. The map is mutable because read() is const in the
            // interface.
            ++reads[slot];
            return memory.read(slot);
        }
        // Goes to the memory store directly, so asking whether a slot is in use does not add to
        // the counted reads.
        bool holds(int slot) const override { return memory.holds(slot); }
        void write(int slot, const std::string& text) override {
            memory.write(slot, text);
            ++revisions[slot];
        }

        mutable std::map<int, int> reads;
        std::map<int, std::uint64_t> revisions;
        MemorySaveStore memory;

      protected:
        // Rises with each write to the slot and is 0 before the first. An unchanged number tells
        // the game that the summary it kept is still good, without reading the text again.
        std::optional<std::uint64_t> revision(int slot) const override {
            auto found = revisions.find(slot);
            return found == revisions.end() ? 0 : found->second;
        }
    };
    auto counting = std::make_shared<CountingStore>();
    startSaving(7, counting);
    // Each string is a whole dialogue: Q opens it, the digit picks the slot, and N declines to
    // quit, so play goes on.
    type("Q1N");
    type("Q3N");
    counting->reads.clear();
    for (int i = 0; i < 3; ++i) {
        type("Q");
        press(kCancelInput);
    }
    // Slot 1 was read before, when slot 3 was saved; slot 3 once since.
    EXPECT_EQ(counting->reads, (std::map<int, int>{{2, 1}}));
    // Replacing slot 3 raises its revision, so the next list reads it once more and the count
    // becomes 2. Slot 1 has not changed and is still missing from the counts.
    type("Q3Y");
    type("N");
    type("Q");
    EXPECT_EQ(counting->reads, (std::map<int, int>{{2, 2}}));
}

// ----------------------------------------------------------------------
// Restoring

TEST_F(SaveGames, ARestoredGameIsTheSavedOneAndDrawsTheSameNumbers) {
    // The seeds 7 and 99 differ on purpose: the equal numbers drawn at the end can then come only
    // from the generator state in the document.
    startSaving(7);
    play();
    game->_enterDungeon("crypt", EnterDungeonOptions{
                                     .at = GridPoint{1, 2}, .facing = Direction::west, .level = 1});
    game->dungeon->instance->setCell(1, 3, 3, "wall");
    game->party.transport = Transport::foot;
    const std::string text = saveText();
    // The saved game is moved aside and kept alive, because the restored one is compared with it
    // field by field and draw by draw.
    std::unique_ptr<Game> saved = std::move(game);

    startSaving(99);
    game->log.add("Old line");
    ASSERT_TRUE(game->_restore(text));
    // Saving again gives the same text, which covers whatever the document holds, including the
    // changed maps. The fields below are compared directly as well.
    EXPECT_EQ(saveText(), text);
    EXPECT_EQ(game->party, saved->party);
    EXPECT_EQ(game->vehicles, saved->vehicles);
    EXPECT_EQ(game->returnStack, saved->returnStack);
    EXPECT_EQ(game->mapInstance->def->id, "world");
    ASSERT_TRUE(game->dungeon);
    EXPECT_EQ(game->dungeon->id(), "crypt");
    EXPECT_EQ(std::tuple(game->dungeon->level, game->dungeon->x, game->dungeon->y,
                         game->dungeon->facing),
              std::tuple(1, 1, 2, Direction::west));
    EXPECT_EQ(game->dungeon->instance->cellAt(1, 3, 3), "wall");
    EXPECT_EQ(game->savedVersion, "1.2");
    EXPECT_TRUE(game->begun);
    // The generator goes on where the saved game's would have.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(game->rng.next(), saved->rng.next());
    // The restore leaves the log to its caller.
    EXPECT_EQ(lines().back(), "Old line");
}

TEST_F(SaveGames, TheSameTurnsPlayTheSameWayAfterARestore) {
    // Monsters appear at every turn on an open world map, so that the turns
    // draw numbers.
    TestModule m = saveModule();
    m.map("world", std::vector<std::string>(20, std::string(20, '.')),
          json(R"({"kind": "world", "name": "The Vale", "encounterPct": 100})"));
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "terrains": ["grass"]}])");
    start(m, 5);
    game->clock = [] { return localAt(2025, 3, 7, 9, 5); };
    for (int i = 0; i < 3; ++i)
        press(kPassInput);
    const std::string text = saveText();
    std::unique_ptr<Game> saved = std::move(game);
    start(m, 1234);
    // The same clock goes to both games, or the time in their summaries could make the final texts
    // differ.
    game->clock = saved->clock;
    ASSERT_TRUE(game->_restore(text));
    // Both games end their turns through _endTurn(), because press() reaches the fixture's game
    // and not the one set aside.
    for (int i = 0; i < 6; ++i) {
        game->_endTurn();
        saved->_endTurn();
    }
    EXPECT_EQ(saveText(), saved->_saveJson().dump());
    // Without monsters the equal texts would say little about drawn encounters, so at least one
    // must have appeared.
    EXPECT_FALSE(game->mapInstance->monsters.empty());
}

TEST_F(SaveGames, ARestoreEntersTheSavedMapAfresh) {
    startSaving();
    game->_goTo("town", 1, 1);
    game->mapInstance->setTile(0, 0, "wall");
    game->mapInstance->chests.insert(0);
    const std::string text = saveText();
    startSaving();
    // The game restored into stands in the same town with its chest open, so a restore that went
    // on using the present instance would show that open chest.
    game->_goTo("town", 3, 3);
    game->mapInstance->chests.insert(0);
    const std::uint64_t arrivals = game->arrivals;
    ASSERT_TRUE(game->_restore(text));
    // The tile comes back from the document. The chest is closed again for two reasons: a town's
    // chests are not written, and the instance in which one was open has been replaced.
    EXPECT_EQ(game->mapInstance->tileAt(0, 0), "wall");
    EXPECT_TRUE(game->mapInstance->chests.empty());
    EXPECT_EQ(game->arrivals, arrivals + 1);  // the people are met anew
    EXPECT_EQ(std::pair(game->x, game->y), std::pair(std::int64_t{1}, std::int64_t{1}));
}

TEST_F(SaveGames, ARestoreClearsWhatBelongedToTheMoment) {
    startSaving();
    const std::string text = saveText();
    // All of this is set after the text was taken, so nothing in the document can undo it. The
    // restore has to clear each of these by itself, or a held log or an old prompt would take the
    // first key of the loaded game.
    game->log.setHold(true);
    game->sceneQueue.push_back("intro");
    game->sceneOpenLine = "open";
    game->gameOver = true;
    game->sheet = 0;
    game->read("Sign", {"Keep out."}, std::nullopt);
    game->_askDirection([](Direction) {});
    ASSERT_TRUE(game->_restore(text));
    EXPECT_FALSE(game->log.hold());
    EXPECT_TRUE(game->sceneQueue.empty());
    EXPECT_FALSE(game->sceneOpenLine);
    EXPECT_FALSE(game->gameOver);
    EXPECT_FALSE(game->sheet);
    EXPECT_TRUE(game->readers.empty());
    EXPECT_FALSE(game->pending);
}

// Cases of documents made from a saved one: each is refused, and the game it
// was offered to stays exactly as it was.
TEST_F(SaveGames, ARefusedDocumentLeavesTheGameAsItWas) {
    startSaving();
    play();
    // The document is taken inside a dungeon so that it has a dungeon part for the last cases to
    // damage.
    game->_enterDungeon("crypt");
    const Json valid = game->_saveJson();

    struct Case {
        const char* what;
        std::function<void(Json&)> change;
    };
    // Each case damages one thing in a copy of the valid document. Numbers are judged as written,
    // so a format of 1.0 or a column of 3.0 is refused although the value would fit. The crypt's
    // levels are 0 and 1, which puts -1 and 2 just outside.
    const std::vector<Case> cases = {
        {"another module", [](Json& d) { d["module"] = "other"; }},
        {"no module", [](Json& d) { d.erase("module"); }},
        {"a newer format", [](Json& d) { d["format"] = 2; }},
        {"a format as text", [](Json& d) { d["format"] = "1"; }},
        {"a real format", [](Json& d) { d["format"] = 1.0; }},
        {"no format", [](Json& d) { d.erase("format"); }},
        {"an unknown map", [](Json& d) { d["map"] = "nowhere"; }},
        {"a real column", [](Json& d) { d["x"] = 3.0; }},
        {"a generator state as text", [](Json& d) { d["rng"] = "5"; }},
        {"no turn", [](Json& d) { d.erase("turn"); }},
        {"an unknown wind", [](Json& d) { d["wind"] = "up"; }},
        {"no party", [](Json& d) { d.erase("party"); }},
        {"a real gold", [](Json& d) { d["party"]["gold"] = 1.5; }},
        {"a return point without a map", [](Json& d) { d["returnStack"][0].erase("map"); }},
        {"maps as a list", [](Json& d) { d["maps"] = Json::array(); }},
        {"a map entry without tiles", [](Json& d) { d["maps"]["world"].erase("tiles"); }},
        {"a map entry that is no object", [](Json& d) { d["maps"]["world"] = 5; }},
        {"a chest that is neither text nor integer",
         [](Json& d) { d["maps"]["world"]["chests"] = json("[true]"); }},
        {"a real chest index", [](Json& d) { d["maps"]["world"]["chests"] = json("[1.0]"); }},
        {"chests as an object", [](Json& d) { d["maps"]["world"]["chests"] = Json::object(); }},
        {"a drop without gold", [](Json& d) { d["maps"]["world"]["drops"][0].erase("gold"); }},
        {"a monster at a text column",
         [](Json& d) { d["maps"]["world"]["monsters"][0]["x"] = "5"; }},
        {"a door without its tile",
         [](Json& d) { d["maps"]["world"]["doors"][0].erase("closed"); }},
        {"a vehicle that is no object", [](Json& d) { d["vehicles"] = json("[3]"); }},
        {"an unknown vehicle", [](Json& d) { d["vehicles"][0]["kind"] = "car"; }},
        {"vars as a list", [](Json& d) { d["vars"] = Json::array(); }},
        {"a number among the fired keys", [](Json& d) { d["firedOnce"].push_back(3); }},
        {"no visited maps", [](Json& d) { d.erase("visited"); }},
        {"removed people as text", [](Json& d) { d["removedNpcs"] = "zed"; }},
        {"a dungeon entry that is no object", [](Json& d) { d["dungeons"]["crypt"] = 1; }},
        {"dungeon drops as a list",
         [](Json& d) { d["dungeons"]["crypt"] = json(R"({"drops": []})"); }},
        {"a dungeon level past the last", [](Json& d) { d["dungeon"]["level"] = 2; }},
        {"a dungeon level below the first", [](Json& d) { d["dungeon"]["level"] = -1; }},
        {"a dungeon facing nowhere", [](Json& d) { d["dungeon"]["facing"] = "up"; }},
        {"a dungeon without a column", [](Json& d) { d["dungeon"].erase("x"); }},
    };

    // The game the documents are offered to: another state altogether.
    startSaving(3);
    game->_goTo("town", 4, 4);
    game->party.gold = 7;
    game->log.add("Still here");
    // Taken before the first attempt and compared after each one, so a change left behind by any
    // refused document shows.
    const std::string before = saveText();
    const std::vector<std::string> logBefore = lines();
    const std::uint32_t state = game->rng.state();
    const std::uint64_t arrivals = game->arrivals;

    auto refused = [&](const std::string& text) {
        EXPECT_FALSE(game->_restore(text));
        // A restore that changed the game before it found the fault would differ here. The log and
        // the arrivals are not part of the save text and need checks of their own.
        EXPECT_EQ(saveText(), before);
        EXPECT_EQ(lines(), logBefore);
        EXPECT_EQ(game->rng.state(), state);
        EXPECT_EQ(game->arrivals, arrivals);
        EXPECT_EQ(game->savedVersion, std::nullopt);
    };
    // The first two are not JSON, the next two are JSON but no object, and the last is an object
    // with a good format and nothing else.
    for (const char* text : {"", "{", "[]", "null", R"({"format":1})"}) {
        SCOPED_TRACE(text);
        refused(text);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = valid;
        c.change(doc);
        refused(doc.dump());
    }
    // The unchanged document is taken, so every refusal above is its own.
    EXPECT_TRUE(game->_restore(valid.dump()));
}

TEST_F(SaveGames, PartsTheModuleNoLongerHasAreSkipped) {
    startSaving();
    play();
    // The sea is made without the party going there, so that the document has an entry for it. The
    // ship placed on it is what the vehicle case below loses along with that entry.
    game->_instance("sea");
    game->vehicles.push_back(
        Vehicle{.kind = Transport::ship, .map = "sea", .x = 1, .y = 1, .facing = Direction::east});
    const Json valid = game->_saveJson();

    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::function<void(Game&)> check;
    };
    const std::vector<Case> cases = {
        {"a map entry of an unknown map, whatever it holds",
         [](Json& d) { d["maps"]["gone"] = 5; },
         [](Game& g) { EXPECT_FALSE(g.maps.contains("gone")); }},
        {"chests by id, by index and out of range",
         [](Json& d) { d["maps"]["world"]["chests"] = json(R"(["gold_box", 1, 99, -1, "nope"])"); },
         [](Game& g) {
             // "gold_box" turns into index 0 and the plain 1 stays 1. The numbers 99 and -1 and
             // the unknown id match no object and drop out, while the rest of the list is kept.
             const LinkedSet<std::int64_t>& chests = g.mapInstance->chests;
             EXPECT_EQ(std::vector<std::int64_t>(chests.begin(), chests.end()),
                       (std::vector<std::int64_t>{0, 1}));
         }},
        {"missing and null lists",
         [](Json& d) {
             // A missing list and a null one both count as empty. The tiles are left alone here,
             // since a map entry without them is refused.
             d["maps"]["world"].erase("chests");
             d["maps"]["world"]["drops"] = nullptr;
             d["maps"]["world"].erase("monsters");
             d["maps"]["world"].erase("temp");
             d["maps"]["world"].erase("doors");
             d.erase("removedNpcs");
             d["dungeons"] = nullptr;
         },
         [](Game& g) {
             EXPECT_TRUE(g.mapInstance->chests.empty());
             EXPECT_TRUE(g.mapInstance->drops.empty());
             EXPECT_TRUE(g.mapInstance->monsters.empty());
             EXPECT_TRUE(g.mapInstance->temp.empty());
             EXPECT_TRUE(g.removedNpcs.empty());
             EXPECT_TRUE(g.dungeons.empty());
         }},
        {"drops off the map, and two on one cell",
         [](Json& d) {
             // The world does not wrap, so the drop at column -1 is skipped. The two at 3,2 do not
             // add up: the later one replaces the earlier, and the cell holds 3.
             d["maps"]["world"]["drops"] = json(R"([{"x": -1, "y": 0, "gold": 1},
                 {"x": 3, "y": 2, "gold": 2}, {"x": 3, "y": 2, "gold": 3}])");
             // On a sea of 4 columns and 2 rows, column 5 becomes 5 - 4 = 1 and row -1 becomes -1
             // + 2 = 1.
             d["maps"]["sea"]["drops"] = json(R"([{"x": 5, "y": -1, "gold": 4}])");
         },
         [](Game& g) {
             const MapInstance& world = *g.maps.find("world")->get();
             EXPECT_EQ(world.drops.size(), 1u);
             EXPECT_EQ(*world.drops.find(world.cellIndex({3, 2})), 3);
             const MapInstance& sea = *g.maps.find("sea")->get();
             // Wrapped onto the sea: column 1, row 1.
             EXPECT_EQ(*sea.drops.find(sea.cellIndex({1, 1})), 4);
         }},
        {"a monster the module lacks",
         [](Json& d) {
             // The unknown monster is passed over before its column is looked at. The same kind of
             // text at a known monster's column refuses the whole document.
             d["maps"]["world"]["monsters"] = json(R"([{"id": "wyrm", "x": "not even read"},
                                                       {"id": "rat", "x": 1, "y": 2}])");
         },
         [](Game& g) {
             ASSERT_EQ(g.mapInstance->monsters.size(), 1u);
             EXPECT_EQ(g.mapInstance->monsters[0].def->id, "rat");
         }},
        {"a vehicle on a map the document does not hold",
         [](Json& d) {
             // Two vehicles are lost: the ship, whose map entry is erased here, and the balloon,
             // because the town has no entry in this document. The horse on the world map remains.
             d["maps"].erase("sea");
             d["vehicles"].push_back(json(
                 R"({"kind": "balloon", "map": "town", "x": 1, "y": 1, "facing": "north"})"));
         },
         [](Game& g) {
             ASSERT_EQ(g.vehicles.size(), 1u);
             EXPECT_EQ(g.vehicles[0].map, "world");
         }},
        {"a dungeon the module lacks",
         [](Json& d) {
             d["dungeons"]["tomb"] = json(R"({"0,1,1": "wall"})");
             // The level of an unknown dungeon is not checked, so 9 does no harm. The party simply
             // stands on the map at its saved cell 2,2.
             d["dungeon"] = json(R"({"id": "tomb", "level": 9})");
         },
         [](Game& g) {
             EXPECT_FALSE(g.dungeon);
             EXPECT_FALSE(g.dungeons.contains("tomb"));
             EXPECT_EQ(g.mapInstance->def->id, "world");
             EXPECT_EQ(std::pair(g.x, g.y), std::pair(std::int64_t{2}, std::int64_t{2}));
         }},
        {"an older document with a return point only",
         [](Json& d) {
             // returnTo counts when the stack is missing and then becomes a stack of one.
             d.erase("returnStack");
             d["returnTo"] = json(R"({"map": "town", "x": 3, "y": 1})");
         },
         [](Game& g) {
             EXPECT_EQ(g.returnStack,
                       (std::vector<ReturnPoint>{ReturnPoint{.map = "town", .x = 3, .y = 1}}));
         }},
        {"no return point at all",
         [](Json& d) {
             d.erase("returnStack");
             d["returnTo"] = nullptr;
         },
         [](Game& g) { EXPECT_TRUE(g.returnStack.empty()); }},
        {"a version that is no text",
         [](Json& d) { d["version"] = 2; },
         [](Game& g) { EXPECT_EQ(g.savedVersion, std::nullopt); }},
        {"a variable the module lacks and one of another type",
         [](Json& d) { d["vars"] = json(R"({"gone": 1, "flag": 1, "count": null})"); },
         [](Game& g) {
             // "gone" is dropped, the number 1 becomes true for the bool, the null leaves count at
             // 0, and word, which the document does not mention, has its initial "none".
             EXPECT_EQ(g.vars.toJson().dump(), R"({"count":0,"flag":true,"word":"none"})");
         }},
        {"a generator state of 0",
         [](Json& d) { d["rng"] = 0; },
         [](Game& g) { EXPECT_EQ(g.rng.state(), Rng::kZeroReplacement); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = valid;
        c.change(doc);
        // Each case gets a new game, so that a part skipped in one document cannot still be there
        // from the one before.
        startSaving(3);
        ASSERT_TRUE(game->_restore(doc.dump()));
        c.check(*game);
    }
}

TEST_F(SaveGames, APartyRestoredOffTheMapBreaksNothing) {
    // The first pair is an ordinary miss. The other two are the ends of the 64-bit range, where
    // even adding or subtracting 1 would overflow if a cell were used before it is wrapped or
    // moved.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    for (const auto& [atX, atY] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {-50, 999}, {kMost, kLeast}, {kLeast, kMost}}) {
        SCOPED_TRACE(std::to_string(atX) + ", " + std::to_string(atY));
        startSaving();
        Json doc = game->_saveJson();
        doc["x"] = atX;
        doc["y"] = atY;
        // The monster gets the party's numbers the other way round, so both of its coordinates are
        // as extreme as the party's.
        doc["maps"]["world"]["monsters"] =
            Json::array({Json{{"id", "rat"}, {"x", atY}, {"y", atX}}});
        doc["vehicles"] = Json::array(
            {Json{{"kind", "ship"}, {"map", "world"}, {"x", atX}, {"y", 77}, {"facing", "east"}}});
        doc["returnStack"] = Json::array({Json{{"map", "town"}, {"x", atX}, {"y", atY}}});
        startSaving(3);
        ASSERT_TRUE(game->_restore(doc.dump()));
        // The view has its full number of tiles wherever the document put the party. Most of the
        // calls after this have no result to compare: they are there to run through moves,
        // commands and texts with these cells.
        EXPECT_EQ(game->viewTiles().size(), 121u);
        game->viewSprites(game->viewTiles());
        for (const Direction d : {Direction::north, Direction::east, Direction::south}) {
            press(DirectionInput{d});
            press(kPassInput);
        }
        for (const char* command : {"L", "O", "A", "T", "J"}) {
            type(command);
            press(DirectionInput{Direction::west});
        }
        type("S");
        type("G");
        type("E");
        type("B");
        game->locationText();
        game->coordXText();
        // Saving must still work after such a restore; the store starts the round empty, so slot 0
        // is in use only if this save was written.
        type("Q1");
        EXPECT_TRUE(store->holds(0));
        // The next round needs an empty store. With the first slot in use, Q1 would stop at the
        // question about replacing it, and the check on slot 0 would pass without a new save.
        store = std::make_shared<MemorySaveStore>();
    }
}

TEST_F(SaveGames, APartyCellOffItsMapIsWrappedOrMovedToTheMapsStart) {
    struct Case {
        const char* what;
        const char* map;
        std::int64_t atX, atY;
        std::int64_t x, y;
        bool moved;
    };
    // On the sea of 4 by 2, column -1 becomes 3 and row 5 becomes 1. Column 4000000001 leaves 1
    // when divided by 4, and row -7 becomes -7 + 8 = 1. The first column past the world's six is
    // 6.
    const std::vector<Case> cases = {
        {"on the map", "world", 5, 3, 5, 3, false},
        // The sea wraps, 4 by 2.
        {"west of a wrapping map", "sea", -1, 5, 3, 1, false},
        {"far off a wrapping map", "sea", 4000000001, -7, 1, 1, false},
        // The world does not: its start cell.
        {"east of a map that does not wrap", "world", 6, 0, -1, -1, true},
        {"north of a map that does not wrap", "world", 2, -1, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startSaving();
        Json doc = game->_saveJson();
        doc["map"] = c.map;
        doc["x"] = c.atX;
        doc["y"] = c.atY;
        startSaving(3);
        ASSERT_TRUE(game->_restore(doc.dump()));
        const MapDef& map = *game->mapInstance->def;
        EXPECT_EQ(map.id, c.map);
        // In the rows marked as moved the -1 values are not used: the expected cell is the start
        // in the map's own definition. A note is expected for these rows alone, since wrapping
        // needs no word to the player.
        EXPECT_EQ(game->x, c.moved ? map.start.x : c.x);
        EXPECT_EQ(game->y, c.moved ? map.start.y : c.y);
        EXPECT_EQ(game->restoreNote.has_value(), c.moved);
    }

    // The load says so after its welcome.
    startSaving();
    Json doc = game->_saveJson();
    // Column 99 lies far east of the world's six, and this map does not wrap, so the load has to
    // move the party.
    doc["x"] = 99;
    store->write(0, doc.dump());
    GameOptions options;
    options.saves = store;
    options.create = true;
    options.title = true;
    start(saveModule(), 1, std::move(options));
    // On the title page L opens the list of saves and 1 picks the first slot, which is slot 0 of
    // the store.
    type("L1");
    ASSERT_FALSE(game->menuPage);
    ASSERT_GE(lines().size(), 2u);
    EXPECT_EQ(lines()[0], "Welcome back!");
    std::string said;
    // The note may be broken over several lines. They are joined with blanks up to the first empty
    // line, so the test does not depend on where the log wraps.
    for (std::size_t i = 1; i < lines().size() && !lines()[i].empty(); ++i)
        said += (said.empty() ? "" : " ") + lines()[i];
    EXPECT_EQ(said, "The map has changed: you stand at its start.");
}

TEST_F(SaveGames, MonstersPastTheMostPlayMakesOnAMapAreSkipped) {
    startSaving();
    Json doc = game->_saveJson();
    Json monsters = Json::array();
    // Nine entries stand at the columns 0 to 5 and then 0 to 2, the first of them unknown. If it
    // took one of the four places, the columns kept would be 1 to 3 and not 1 to 4.
    for (int i = 0; i < 9; ++i)
        monsters.push_back(Json{{"id", i == 0 ? "nobody" : "rat"}, {"x", i % 6}, {"y", 0}});
    doc["maps"]["world"]["monsters"] = monsters;
    startSaving(3);
    ASSERT_TRUE(game->_restore(doc.dump()));
    // The rules' default monsterMax, 4, in the document's order; a monster
    // the module lacks takes no place.
    std::vector<std::int64_t> columns;
    for (const Monster& monster : game->mapInstance->monsters)
        columns.push_back(monster.x);
    EXPECT_EQ(columns, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

// ----------------------------------------------------------------------
// Slots and the dialogue

TEST_F(SaveGames, QSavesToAnEmptySlotThenAsksToQuit) {
    startSaving();
    freshLog();
    // The player counts slots from 1 and the store from 0, so the answer 3 is written to slot 2.
    type("Q3");
    ASSERT_TRUE(store->read(2));
    // The text can be made again afterwards and still match, because the clock stands still and
    // saving does not change the game.
    EXPECT_EQ(*store->read(2), saveText());
    // The store of these tests keeps its slots in memory, and says so.
    EXPECT_EQ(logText(), kPrompt +
                             "Quit & save|Slot (1-8):3|Game saved.|"
                             "Kept only until the program ends.|Quit to menu (Y/N)?");
    EXPECT_FALSE(game->slots);
    type("N");
    EXPECT_EQ(logFrom(4), "Quit to menu (Y/N)?N||" + kPrompt);
    EXPECT_TRUE(game->takeEvents().empty());
    EXPECT_EQ(game->turn, 0);
    // A save and its summary, read back as the slot lists read it.
    EXPECT_EQ(game->_readSlots()[2].summary, game->_summary());
    EXPECT_TRUE(game->_anySave());
}

TEST_F(SaveGames, YesAtQuitToMenuReturnsToTheTitle) {
    startSaving();
    type("Q1");
    // Whatever was raised up to here is taken away, so that the comparison sees the answer's event
    // alone. The small letter counts as a yes.
    game->takeEvents();
    type("y");
    EXPECT_EQ(game->takeEvents(), (std::vector<GameEvent>{kTitleEvent}));
}

TEST_F(SaveGames, AnyOtherKeyAtTheSlotPromptSavesNothing) {
    struct Case {
        const char* what;
        GameInput input;
        const char* echo;
    };
    // The keys 9 and 0 lie just outside the eight slots. Keys with a letter or digit are echoed in
    // capitals before the refusal, while Enter and Esc write nothing behind the prompt.
    const std::vector<Case> cases = {
        {"9", CharInput{"9"}, "9"},       {"0", CharInput{"0"}, "0"},
        {"a letter", CharInput{"b"}, "B"}, {"Enter", kConfirmInput, ""},
        {"Esc", kCancelInput, ""},         {"a pad command", CommandInput{"Q"}, "Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store = std::make_shared<MemorySaveStore>();
        // One slot is in use beforehand, so that the loop at the end can tell an overwritten or
        // erased slot from one that was left alone.
        store->write(4, "kept");
        startSaving();
        freshLog();
        type("Q");
        EXPECT_EQ(game->panelTitle(), "SAVE");
        EXPECT_EQ(game->panelLines(14), game->_slotPanel(game->_readSlots(), 14));
        EXPECT_TRUE(game->pending && game->pending->digits);
        press(c.input);
        EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):" + c.echo + "|Not saved.||" +
                                 kPrompt);
        EXPECT_FALSE(game->slots);
        EXPECT_NE(game->panelTitle(), "SAVE");
        for (int slot = 0; slot < 8; ++slot)
            EXPECT_EQ(store->read(slot), slot == 4 ? std::optional<std::string>("kept")
                                                   : std::nullopt);
    }
}

TEST_F(SaveGames, AUsedSlotIsReplacedOnlyWhenThePlayerSaysYes) {
    startSaving();
    type("Q2N");
    const std::string first = *store->read(1);
    // The changed gold makes the game's text differ from the stored one. Without it, a write the
    // player had declined would leave the same text and go unnoticed.
    game->party.gold = 321;
    freshLog();
    type("Q2N");
    EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):2|Replace it (Y/N)?N|Not saved.||" +
                             kPrompt);
    EXPECT_EQ(store->read(1), first);
    freshLog();
    type("Q2");
    // Cancel counts as a no but leaves no letter behind the question, unlike the typed N.
    press(kCancelInput);
    EXPECT_EQ(logFrom(2), "Replace it (Y/N)?|Not saved.||" + kPrompt);
    EXPECT_EQ(store->read(1), first);
    freshLog();
    type("Q2y");
    EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):2|Replace it (Y/N)?Y|Game saved.|" +
                             "Kept only until the program ends.|Quit to menu (Y/N)?");
    EXPECT_EQ(store->read(1), saveText());
}

TEST_F(SaveGames, AnUnreadableSlotIsShownAsSuchAndReplacedOnlyWhenAsked) {
    startSaving();
    Json newer = game->_saveJson();
    // This document is whole and differs from a good one in its format alone, so the slot is
    // unreadable because of its version and not because of damage.
    newer["format"] = 2;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"damaged", "{\"summary\": 3}"},
        {"cut short", saveText().substr(0, 200)},
        {"from a newer version", newer.dump()},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        store = std::make_shared<MemorySaveStore>();
        store->write(5, text);
        startSaving();
        EXPECT_TRUE(game->_anySave());
        // The slot is in use but has no summary. It still counts as a save, appears as "6 ?" in
        // the list, and is asked about before it is replaced, so the player does not lose it by
        // accident.
        EXPECT_EQ(game->_readSlots()[5], (SaveSlot{.used = true}));
        freshLog();
        type("Q");
        EXPECT_EQ((*game->panelLines(14))[5], "6 ?");
        type("6");
        EXPECT_EQ(lines().back(), "Replace it (Y/N)?");
        type("N");
        EXPECT_EQ(store->read(5), text);
        type("Q6Y");
        EXPECT_EQ(lines().back(), "Quit to menu (Y/N)?");
        EXPECT_EQ(store->read(5), saveText());
    }
}

TEST_F(SaveGames, AStoreThatThrowsEndsTheSaveAndPlayGoesOn) {
    auto throwing = std::make_shared<ThrowingStore>();
    startSaving(7, throwing);
    freshLog();
    ::testing::internal::CaptureStderr();
    type("Q2");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The beginning up to the first colon is the game's own wording. The exception's message is
    // looked for separately, since std::system_error adds the library's text for the error code.
    EXPECT_EQ(said.substr(0, said.find(':') + 1), "save slot 2 failed:");
    EXPECT_NE(said.find("no thread for the write"), std::string::npos) << said;
    // While a slot is being saved the game takes no input. The exception must therefore clear
    // savingSlot too, or the step east below would have no effect.
    EXPECT_FALSE(game->savingSlot);
    EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):2|Save failed!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 3);
    EXPECT_FALSE(throwing->holds(1));
}

TEST_F(SaveGames, AGameTooLargeToSaveIsRefusedAndSoIsATooLongText) {
    startSaving();
    // A text variable longer than a slot takes.
    game->vars.set("word", Value(std::string(SaveStore::kMaxTextBytes, 'w')));
    freshLog();
    ::testing::internal::CaptureStderr();
    type("Q1");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The message is checked at both ends and not in the middle, where the size in bytes stands,
    // as that depends on the rest of the document.
    EXPECT_TRUE(said.starts_with("save slot 1 failed: the game is too large to save (")) << said;
    EXPECT_TRUE(said.ends_with(" bytes; at most 16 MiB)\n")) << said;
    EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):1|Save failed!||" + kPrompt);
    EXPECT_FALSE(store->holds(0));

    // Reading: a document padded past the limit is refused whole.
    game->vars.set("word", Value(std::string("short")));
    const std::string text = saveText();
    startSaving(3);
    // Blanks after a document are allowed, as the shorter padding in the next line shows, so it is
    // the length that refuses this one.
    EXPECT_FALSE(game->_restore(text + std::string(SaveStore::kMaxTextBytes, ' ')));
    EXPECT_TRUE(game->_restore(text + std::string(1000, ' ')));
}

// A store that does not outlive the program (the preferences could not be
// opened) says so at each save.
TEST_F(SaveGames, ASaveInMemoryTellsThePlayerItEndsWithTheProgram) {
    startSaving();
    freshLog();
    type("Q1");
    EXPECT_EQ(logText(), kPrompt +
                             "Quit & save|Slot (1-8):1|Game saved.|"
                             "Kept only until the program ends.|Quit to menu (Y/N)?");
    // SlowStore keeps its slots in memory too, but overrides nothing that says so, and the game
    // treats it as one that lasts. The line about the program's end is therefore missing from the
    // log.
    auto lasting = std::make_shared<SlowStore>();
    startSaving(7, lasting);
    freshLog();
    type("Q1");
    // Until the store answers, the log does not say that the game was saved, so the answer must
    // come before the comparison.
    lasting->answer(std::nullopt);
    EXPECT_EQ(logText(), kPrompt + "Quit & save|Slot (1-8):1|Game saved.|Quit to menu (Y/N)?");
}

class SaveInAFight : public FightTest {};

TEST_F(SaveInAFight, IsRefused) {
    auto store = std::make_shared<MemorySaveStore>();
    TestModule m = fightModule();
    GameOptions options;
    options.saves = store;
    start(m, 1, std::move(options));
    game->startCombat("rat", 1);
    game->_done();
    ASSERT_TRUE(game->combat);
    freshLog();
    // Q is refused before a list of slots opens, so the player has nothing to back out of and the
    // store stays empty.
    type("Q");
    EXPECT_EQ(lines()[1], "Not here!");
    EXPECT_FALSE(game->slots);
    EXPECT_FALSE(game->_anySave());
}

// The store answers later: until it does, the game waits and takes no input.
TEST_F(SaveGames, TheDialogueWaitsForTheStoresAnswer) {
    auto slow = std::make_shared<SlowStore>();
    startSaving(7, slow);
    int changes = 0;
    // Counts the calls by which the game reports a change that no key brought about. The keys of
    // the dialogue do not raise the count, as the 0 below shows; the store's answer does.
    game->onChange = [&] { ++changes; };
    freshLog();
    type("Q4");
    ASSERT_TRUE(slow->waiting);
    EXPECT_EQ(game->savingSlot, 3);
    EXPECT_FALSE(game->acceptsIdlePass());
    const std::string waitingLog = logText();
    // Each of these could do something if it came through: N might answer the next question, east
    // would move the party, a pass would end the turn. They are dropped and not kept, as the open
    // question after the answer shows.
    for (const GameInput& input : std::vector<GameInput>{
             CharInput{"N"}, kCancelInput, DirectionInput{Direction::east}, kPassInput,
             kIdlePassInput, ScrollInput{true}}) {
        press(input);
    }
    EXPECT_EQ(logText(), waitingLog);
    EXPECT_EQ(game->x, 2);
    EXPECT_EQ(changes, 0);

    slow->answer(std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(game->savingSlot);
    EXPECT_EQ(logFrom(2), "Game saved.|Quit to menu (Y/N)?");
    // The question now takes its key as usual. The turn count is still 0, so neither the save nor
    // the passes pressed while waiting cost a turn.
    type("N");
    EXPECT_EQ(game->turn, 0);
}

TEST_F(SaveGames, AFailedWriteSaysSoAndAsksNothingMore) {
    auto slow = std::make_shared<SlowStore>();
    startSaving(7, slow);
    const std::string older = saveText();
    slow->memory.write(3, older);
    // The turn makes the new text differ from the older one, so that the slot's content at the end
    // shows which of the two it holds.
    game->turn = 5;
    int changes = 0;
    game->onChange = [&] { ++changes; };
    freshLog();
    // The slot is in use, so the Y answers the question about replacing it. No answer to the quit
    // question is sent, because a failed save must not ask it.
    type("Q4Y");
    ASSERT_TRUE(slow->waiting);
    // Called for its effect: the sounds made so far are taken away, and what is compared after the
    // answer is the failure's own.
    sounds();
    slow->answer("disk full");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(logText(),
              kPrompt + "Quit & save|Slot (1-8):4|Replace it (Y/N)?Y|Save failed!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(slow->read(3), older);
    // A key prompt still open here would be the question about quitting, which belongs to a
    // successful save alone.
    EXPECT_FALSE(game->pending && game->pending->kind == PromptKind::key);
    // Play goes on.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 3);
}

TEST_F(SaveGames, AnAnswerForAGameThatIsGoneIsDropped) {
    auto slow = std::make_shared<SlowStore>();
    startSaving(7, slow);
    int changes = 0;
    game->onChange = [&] { ++changes; };
    type("Q1");
    // The game is destroyed while the store still holds its callback. When the answer comes, the
    // callback has to notice that the game is gone; using it would touch freed memory, and
    // onChange must not be called.
    game.reset();
    slow->answer(std::nullopt);
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace quillmoor::testing
