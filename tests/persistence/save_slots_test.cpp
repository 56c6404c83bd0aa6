// The save slots over the real preferences store: keys, failures that reach
// the player, and saves that survive the process being killed mid-write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "engine/game/game.h"
#include "persistence/prefs_save_store.h"
#include "tests/persistence/store_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_module.h"

// POSIX leaves it to the program to declare environ; SavingChild copies its entries for the child
// process.
extern char** environ;

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::DebugLines;
using testing::runSql;
using testing::TempDir;

// A world map and a party of one; a text variable that makes each save some
// tens of kilobytes, as a long game's would be.
std::shared_ptr<const GameModule> slotModule() {
    testing::TestModule m;
    m.info["id"] = "vale";
    m.map("world", {"......", "......", "......"}, testing::json(R"({"kind": "world"})"));
    // The journal starts empty, so saves stay small except in the child's loop, which fills it
    // with 30000 letters before each save.
    m.variables = testing::json(R"([{"id": "journal", "type": "string", "initial": ""}])");
    m.member("Mira", "fighter", "female");
    m.start("world", 2, 1);
    return m.build();
}

// Gives each test a folder of its own, a main thread that runs only when the test turns it, and
// games played through key presses. Members are destroyed in reverse order, so preferences is gone
// before the main thread and folder it was built on.
class SaveSlots : public ::testing::Test {
  protected:
    // A null store is allowed: the kill test passes one for games that only restore a text.
    std::unique_ptr<Game> newGame(std::shared_ptr<SaveStore> saves) {
        GameOptions options;
        options.saves = std::move(saves);
        auto game = std::make_unique<Game>(module, 1, settings, std::move(options));
        game->log.setWidth(40);
        // The clock stands still, so a save text built again later can equal the stored one,
        // however long the write took.
        game->clock = [] { return std::chrono::system_clock::time_point(); };
        return game;
    }
    // Sends each character as its own key press: "Q1Y" is the save command, the first slot, then
    // yes to replacing what it holds.
    void type(Game& game, const std::string& keys) {
        for (char c : keys)
            game.handle(CharInput{std::string(1, c)});
    }
    std::string storeFile() const { return (dir.path() / KeyValueStore::kFileName).string(); }

    TempDir dir;
    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    Preferences preferences{dir.path(), main};
    std::shared_ptr<const GameModule> module = slotModule();
    Settings settings;
};

TEST_F(SaveSlots, EachSlotHasAKeyOfItsModuleAndNumber) {
    auto vale = PrefsSaveStore::open(preferences, "vale");
    // "vale" is a prefix of "vale2", so this pair would show keys that run into each other.
    auto other = PrefsSaveStore::open(preferences, "vale2");
    EXPECT_EQ(vale->slotCount(), 8);
    EXPECT_EQ(vale->_key(0), "save.vale.0");
    EXPECT_EQ(vale->_key(7), "save.vale.7");
    vale->write(0, "first");
    vale->write(7, "last");
    other->write(0, "another module's");
    // Slots run from 0 to 7. Writes to 8 and -1 are dropped without an error, and the key list
    // below proves that they left no key behind.
    vale->write(8, "no such slot");
    vale->write(-1, "no such slot");
    EXPECT_EQ(vale->read(0), "first");
    EXPECT_EQ(other->read(0), "another module's");
    EXPECT_TRUE(vale->holds(7));
    EXPECT_FALSE(vale->holds(3));
    EXPECT_EQ(vale->read(8), std::nullopt);
    EXPECT_FALSE(vale->holds(-1));
    ASSERT_TRUE(preferences.flush(10s));
    // The keys come in sorted order, not in the order written: the dot after "vale" sorts before
    // the 2 of "vale2".
    EXPECT_EQ(preferences.open()->keys(),
              (std::vector<std::string>{"save.vale.0", "save.vale.7", "save.vale2.0"}));
    EXPECT_EQ(PrefsSaveStore::open(preferences, "none")->_key(2), "save.none.2");
}

TEST_F(SaveSlots, AFailedWritePrintsOneLineWithTheSlotCountedFromOne) {
    // Opening once creates the prefs table that the trigger is attached to.
    preferences.open();
    runSql(storeFile(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    Preferences reopened(dir.path(), main);
    auto saves = PrefsSaveStore::open(reopened, "vale");
    DebugLines lines;
    saves->write(3, "plain");
    std::optional<std::string> told;
    saves->writeConfirmed(5, "confirmed", [&](const std::optional<std::string>& error) {
        // Success would arrive as an empty error and be noted as "stored", so an unset told can
        // only mean that the callback has not run yet.
        told = error.value_or("stored");
    });
    // Waits for both console lines and the callback, so the test does not depend on which of them
    // comes first.
    ASSERT_TRUE(main->runUntil([&] { return lines.lines().size() == 2 && told; }));
    // Indexes 3 and 5 are reported as slots 4 and 6, matching the digits a player types.
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"save slot 4 failed: disk full",
                                                       "save slot 6 failed: disk full"}));
    EXPECT_EQ(told, "disk full");
    // A plain write keeps its text for the run; a confirmed one does not.
    EXPECT_EQ(saves->read(3), "plain");
    // The caller of a confirmed write was told that it failed, so reading the text back here would
    // contradict that answer.
    EXPECT_EQ(saves->read(5), std::nullopt);
}

TEST_F(SaveSlots, QWritesTheGameToTheFileBeforeSayingSo) {
    auto saves = PrefsSaveStore::open(preferences, "vale");
    auto game = newGame(saves);
    int changes = 0;
    game->onChange = [&] { ++changes; };
    type(*game, "Q2");
    // The digit 2 picks index 1. savingSlot stays set from the key press until the result of the
    // write comes back on the main thread.
    EXPECT_EQ(game->savingSlot, 1);
    // Nothing has run on the main thread yet, so the success message would be premature here.
    EXPECT_NE(game->log.lines().back(), "Game saved.");
    ASSERT_TRUE(main->runUntil([&] { return !game->savingSlot; }));
    // The count covers both key presses and the finished write: one call in all.
    EXPECT_EQ(changes, 1);
    const std::vector<std::string>& lines = game->log.lines();
    // The quit question follows the result at once, which puts the message second from the end.
    EXPECT_EQ(lines[lines.size() - 2], "Game saved.");
    EXPECT_EQ(lines.back(), "Quit to menu (Y/N)?");
    // In the file, as another program reads it.
    auto reader = KeyValueStore::open(dir.path(), main);
    // The game has not moved since it saved and its clock is fixed, so building the text anew must
    // give exactly the stored bytes.
    EXPECT_EQ(reader->get("save.vale.1"), game->_saveJson().dump());
}

TEST_F(SaveSlots, AWriteThatFailsSaysSaveFailedAndLeavesTheSlotAsItWas) {
    auto saves = PrefsSaveStore::open(preferences, "vale");
    auto game = newGame(saves);
    type(*game, "Q1");
    ASSERT_TRUE(main->runUntil([&] { return !game->savingSlot; }));
    // Answers the quit question, so that the next Q is taken as a command again.
    type(*game, "N");
    const std::string older = *saves->read(0);

    // The trigger comes from another connection while the store stays open. It fires on inserts,
    // and it also stops the replacing of a key that already exists.
    runSql(storeFile(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // The new save must differ from the older one, or the comparisons below would pass even if the
    // slot had been overwritten.
    game->turn = 40;
    DebugLines debug;
    // Slot 1 is already taken, so the game asks before replacing it and the Y is needed to start
    // the write.
    type(*game, "Q1Y");
    ASSERT_TRUE(main->runUntil([&] { return !game->savingSlot; }));
    const std::vector<std::string>& lines = game->log.lines();
    EXPECT_EQ(lines[lines.size() - 3], "Save failed!");
    EXPECT_EQ(game->takeEvents().back(), GameEvent(SoundEvent{"error"}));
    EXPECT_EQ(debug.lines(), std::vector<std::string>{"save slot 1 failed: disk full"});
    // The failed write must leave the older text in all three views: the open store, the game's
    // slot list and the file itself.
    EXPECT_EQ(saves->read(0), older);
    EXPECT_EQ(game->_readSlots()[0].summary->savedAt, SaveSummary::of(older)->savedAt);
    // Nothing is asked: the next key is a command.
    EXPECT_FALSE(game->pending && game->pending->kind == PromptKind::key);
    auto reader = KeyValueStore::open(dir.path(), main);
    EXPECT_EQ(reader->get("save.vale.0"), older);
}

// ----------------------------------------------------------------------
// Two copies of the program on one store

TEST_F(SaveSlots, ASecondCopySeesTheFirstsSaveBeforeDecidingToWriteOverIt) {
    // Each copy has its connection, and both read the file before either saved.
    Preferences firstStore(dir.path(), main);
    Preferences secondStore(dir.path(), main);
    auto first = newGame(PrefsSaveStore::open(firstStore, "vale"));
    auto second = newGame(PrefsSaveStore::open(secondStore, "vale"));
    // Makes the second game's save differ from the first's, so the final comparison can tell whose
    // text is in the slot.
    second->turn = 99;

    type(*second, "Q");
    // The dash marks an empty slot. The second game now waits for a digit with this view on its
    // panel while the first one saves.
    EXPECT_EQ(second->panelLines(14)->front(), "1 -");
    type(*first, "Q1");
    ASSERT_TRUE(main->runUntil([&] { return !first->savingSlot; }));
    const std::optional<std::string> firstSave = first->saves->read(0);
    ASSERT_TRUE(firstSave);

    // The panel still dates from before the first copy's save. Acting on it would overwrite slot 1
    // without a question, so the choice has to look at the file again.
    type(*second, "1");
    std::vector<std::string> said = second->log.lines();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Replace it (Y/N)?");
    const std::optional<std::vector<std::string>> panel = second->panelLines(14);
    ASSERT_TRUE(panel);
    // The line fills the 14 columns asked for: "1 " takes 2, "Mira" 4, the gap 6 and "L1" 2.
    EXPECT_EQ(panel->front(), "1 Mira" + std::string(6, ' ') + "L1");
    type(*second, "N");
    said = second->log.lines();
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[said.size() - 3], "Not saved.");
    // Any write the second copy had wrongly queued would reach the file here, before the check
    // that the first save is intact.
    ASSERT_TRUE(secondStore.flush(10s));
    EXPECT_EQ(KeyValueStore::open(dir.path(), main)->get("save.vale.0"), firstSave);
}

TEST_F(SaveSlots, AnotherCopysSaveIsOfferedByTheTitle) {
    Preferences firstStore(dir.path(), main);
    Preferences secondStore(dir.path(), main);
    // This store is opened before the other copy saves, so the title has to find a save made after
    // its own connection was opened.
    auto secondSaves = PrefsSaveStore::open(secondStore, "vale");
    auto first = newGame(PrefsSaveStore::open(firstStore, "vale"));
    first->turn = 42;
    type(*first, "Q5");
    ASSERT_TRUE(main->runUntil([&] { return !first->savingSlot; }));

    GameOptions options;
    options.saves = secondSaves;
    options.create = true;
    options.title = true;
    Game title(module, 2, settings, std::move(options));
    EXPECT_EQ(title.titleView()->menu.front(), "C) Continue");
    title.handle(CharInput{"c"});
    EXPECT_FALSE(title.menuPage);
    // A new game would not be at turn 42; the number can only come from the save the first copy
    // made.
    EXPECT_EQ(title.turn, 42);
}

TEST_F(SaveSlots, ASlotTooLongToReadIsUnreadableAndReplacedOnlyWhenAsked) {
    preferences.open();
    // SQLite's printf repeats the character as often as the precision says, which gives a text
    // exactly one byte over the limit. It goes straight into the table, past the store's own write
    // path.
    runSql(storeFile(), "INSERT INTO prefs VALUES ('save.vale.2', printf('%.*c', " +
                            std::to_string(SaveStore::kMaxTextBytes + 1) + ", ' '));");
    Preferences reopened(dir.path(), main);
    auto saves = PrefsSaveStore::open(reopened, "vale");
    // Holding and reading are separate answers: the slot counts as taken although its text is not
    // handed out, which is what makes the game ask before replacing it.
    EXPECT_TRUE(saves->holds(2));
    EXPECT_EQ(saves->read(2), std::nullopt);
    EXPECT_TRUE(saves->slot(2).unreadable());

    auto game = newGame(saves);
    type(*game, "Q");
    // Index 2 is the third slot. An unreadable slot shows a question mark, where an empty one
    // shows a dash.
    EXPECT_EQ((*game->panelLines(14))[2], "3 ?");
    type(*game, "3");
    EXPECT_EQ(game->log.lines().back(), "Replace it (Y/N)?");
    type(*game, "Y");
    ASSERT_TRUE(main->runUntil([&] { return !game->savingSlot; }));
    EXPECT_EQ(game->log.lines().back(), "Quit to menu (Y/N)?");
    EXPECT_TRUE(saves->slot(2).summary);
}

// ----------------------------------------------------------------------
// Killed while saving

constexpr const char* kChildFolder = "QUILLMOOR_SAVE_CHILD_FOLDER";
constexpr const char* kChildFirstTurn = "QUILLMOOR_SAVE_CHILD_FIRST_TURN";

// Run only as the child of the test below: saves with Q over and over, each
// in the next slot, and prints "saved <slot> <turn>" once the game says it
// saved.
TEST_F(SaveSlots, DISABLED_SavesInALoopUntilKilled) {
    // Both variables are set by SavingChild. Without them, as when someone runs the disabled tests
    // by hand, the test skips itself.
    const char* folder = std::getenv(kChildFolder);
    const char* first = std::getenv(kChildFirstTurn);
    if (!folder || !first) GTEST_SKIP() << "the child of KilledWhileSavingLosesNothingSaved";
    Preferences store(std::filesystem::path(folder), main);
    auto game = newGame(PrefsSaveStore::open(store, "vale"));
    const std::int64_t firstTurn = std::strtoll(first, nullptr, 10);
    for (std::int64_t i = 0; i < 100000; ++i) {
        // Goes round the eight slots, so from the ninth save on each write replaces an older one:
        // i = 8 is slot 0 again.
        const int slot = static_cast<int>(i % 8);
        game->turn = firstTurn + i;
        // The letter changes with each save, so a text mixed from two saves would not match. For i
        // = 27 the slot is 3 and the letter is b.
        game->vars.set("journal", Value(std::string(30000, static_cast<char>('a' + i % 26))));
        type(*game, "Q" + std::to_string(slot + 1));
        if (game->log.lines().back() == "Replace it (Y/N)?") type(*game, "Y");
        ASSERT_TRUE(main->runUntil([&] { return !game->savingSlot; }));
        ASSERT_EQ(game->log.lines().back(), "Quit to menu (Y/N)?");
        type(*game, "N");
        // Printed only after the game has confirmed the save, since the parent holds the store to
        // each line it reads.
        std::printf("saved %d %lld\n", slot, static_cast<long long>(game->turn));
        // Output to a pipe is buffered in blocks; unflushed, the reports would sit in the child
        // and be lost when it is killed.
        std::fflush(stdout);
    }
}

// The child started on the folder, its standard output read through a pipe.
class SavingChild {
  public:
    SavingChild(const std::filesystem::path& folder, std::int64_t firstTurn) {
        int fds[2];
        // Returning here leaves pid_ at -1, so started() reports the failure.
        if (::pipe(fds) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // The test's own shard must not hide the child's test.
            if (entry.rfind("GTEST_", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back(std::string(kChildFolder) + "=" + folder.string());
        env.push_back(std::string(kChildFirstTurn) + "=" + std::to_string(firstTurn));
        // These pointers lead into the strings of env, so they are collected only once env has
        // stopped growing.
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // On Linux this path names the running executable, so the child is this same test binary
        // with a filter for one test.
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=SaveSlots.DISABLED_SavesInALoopUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end of the pipe becomes the child's standard output, and the read end stays
        // with the parent alone.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        // The parent then closes its own copy of the write end; while that was open, reading would
        // never report the child's end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    // Also runs when an assertion leaves the test early, so no child goes on saving in the
    // background.
    ~SavingChild() {
        kill();
        if (out_ >= 0) ::close(out_);
    }

    bool started() const { return pid_ > 0; }
    // The next "saved" report as slot and turn; none when the child ended or
    // said nothing for a long while.
    std::optional<std::pair<int, std::int64_t>> nextSave() {
        // Complete lines already buffered are used up first, and the pipe is read only when none
        // is left. One read may bring several reports or just part of one, so the remainder stays
        // in buffer_ for the next call.
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                int slot = 0;
                long long turn = 0;
                if (std::sscanf(line.c_str(), "saved %d %lld", &slot, &turn) == 2)
                    return std::pair(slot, std::int64_t{turn});
                continue;  // the child's test runner speaks too
            }
            pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
            // Waits up to 60 seconds for each read; a timeout and an error both end the search.
            if (::poll(&ready, 1, 60000) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up. Waiting for it
    // ensures that it is gone before the store is reopened, and the reset pid_ makes a second call
    // do nothing.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

TEST_F(SaveSlots, KilledWhileSavingLosesNothingSaved) {
    const std::filesystem::path folder = dir.path() / "killed";
    std::map<int, std::int64_t> confirmed;  // slot to the turn last reported saved
    // Killed after so many reports, then a little later still, at moments
    // that fall in different places of a write.
    const std::vector<std::pair<int, std::chrono::microseconds>> kills = {
        {1, 0us}, {5, 300us}, {12, 1500us}, {20, 50us}};
    std::int64_t firstTurn = 1;
    for (const auto& [reports, after] : kills) {
        SCOPED_TRACE("killed after " + std::to_string(reports) + " saves");
        {
            SavingChild child(folder, firstTurn);
            ASSERT_TRUE(child.started());
            for (int i = 0; i < reports; ++i) {
                const auto saved = child.nextSave();
                ASSERT_TRUE(saved) << "the child stopped saving";
                // A later report for a slot replaces the earlier one. In the round of 12, which
                // starts at turn 2001, slot 0 is reported at 2001 and again at 2009, and 2009 is
                // kept.
                confirmed[saved->first] = saved->second;
            }
            std::this_thread::sleep_for(after);
            child.kill();
        }
        // Starting 1000 turns higher makes the next child's saves outrank the earlier ones, as
        // long as a child makes fewer than 1000, so an old text coming back fails the turn check.
        firstTurn += 1000;

        auto reopened = KeyValueStore::open(folder, main);
        // The map carries over from round to round, so slots saved by earlier children are checked
        // again after each kill.
        for (const auto& [slot, turn] : confirmed) {
            SCOPED_TRACE("slot " + std::to_string(slot + 1));
            const std::optional<std::string> text =
                reopened->get("save.vale." + std::to_string(slot));
            ASSERT_TRUE(text);
            // Its last confirmed text or a later whole one.
            std::unique_ptr<Game> game = newGame(nullptr);
            ASSERT_TRUE(game->_restore(*text));
            // The child may have saved again between its last report read here and the kill, so a
            // higher turn is fine and a lower one means a lost save.
            EXPECT_GE(game->turn, turn);
            // Compares the variables after a round trip through the game, including the whole long
            // journal.
            EXPECT_EQ(game->_saveJson()["vars"], parseJson(*text).value->at("vars"));
        }
    }
}

}  // namespace
}  // namespace quillmoor
