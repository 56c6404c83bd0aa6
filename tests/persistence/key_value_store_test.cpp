/*
 * Tests a key and value store that answers reads from a cache and writes changes to an SQLite file
 * in the background. Tests see what reached the file by opening a second store or running SQL on
 * it, and callbacks run when the test drives the manual main thread with runUntil. A plain change
 * that fails in the database keeps its cached value, while a confirmed one puts the key back to
 * what the file holds. The last tests cover how the default folder is chosen and how Preferences
 * shares one store.
 */
#include "persistence/key_value_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/persistence/store_support.h"
#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::fileBytes;
using testing::runSql;
using testing::TempDir;

class KeyValueStoreTest : public ::testing::Test {
  protected:
    // Each call opens another store on the same folder, so two of them alive together act like two
    // programs on one file. They share main, so one runUntil serves the callbacks of both.
    std::shared_ptr<KeyValueStore> open() { return KeyValueStore::open(dir.path(), main); }
    std::filesystem::path file() const { return dir.path() / KeyValueStore::kFileName; }

    TempDir dir;
    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
};

TEST_F(KeyValueStoreTest, NewFolderGivesAnEmptyStoreThatKeepsWhatIsWritten) {
    dir.write("unrelated.txt", "x");
    const std::filesystem::path folder = dir.path() / "deeper" / "quillmoor";
    {
        // Neither part of this folder exists yet, so the open has to create both levels.
        auto store = KeyValueStore::open(folder, main);
        EXPECT_TRUE(store->keys().empty());
        store->set("settings", "{\"music\":3}");
        store->set("modules.last", "{}");
        // The cache answers at once, before anything is stored.
        EXPECT_EQ(store->get("settings"), "{\"music\":3}");
        store->remove("modules.last");
        EXPECT_EQ(store->get("modules.last"), std::nullopt);
    }
    // The first store went out of scope without a flush, so its destruction has to finish the
    // queued writes for this one to find them.
    auto again = KeyValueStore::open(folder, main);
    EXPECT_EQ(again->keys(), std::vector<std::string>{"settings"});
    EXPECT_EQ(again->get("settings"), "{\"music\":3}");
}

TEST_F(KeyValueStoreTest, WritesAreAppliedInCallOrder) {
    {
        auto store = open();
        // Each change is a transaction of its own, synced to disk: a few dozen
        // show the order without making the test slow.
        for (int i = 0; i < 30; ++i) {
            // Rounds with remainder 2 leave flip alone, so the last round, 29, changes just the
            // counter. Writes applied out of order would leave another number or no flip at all.
            store->set("counter", std::to_string(i));
            if (i % 3 == 0) store->remove("flip");
            if (i % 3 == 1) store->set("flip", std::to_string(i));
        }
        // Swapped, these two would leave the key in the file.
        store->set("gone", "soon");
        store->remove("gone");
        EXPECT_TRUE(store->flush(10s));
    }
    auto again = open();
    EXPECT_EQ(again->get("counter"), "29");
    EXPECT_EQ(again->get("flip"), "28");  // 27 removed it, 28 set it again
    EXPECT_EQ(again->get("gone"), std::nullopt);
}

TEST_F(KeyValueStoreTest, KeysAndValuesAreStoredByteForByte) {
    // Quotes and SQL text must arrive as data, not as part of a statement. Strings with a nul
    // inside are built with their length, 10 and 12 bytes, since a plain literal would end at the
    // nul.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty key"},
        {"quote'key", "it's"},
        {"x'); DROP TABLE prefs; --", "\"); DELETE FROM prefs; --"},
        {"save.brinehollow.0", std::string("nul\0inside", 10)},
        {std::string("key\0with nul", 12), "v"},
        {"ümlaut ключ 鍵", "🙂"},
        {"bad utf8 \xff\xfe", "\xc3\x28"},
        {"big", std::string(300000, 'z')},
        {"empty value", ""},
    };
    {
        auto store = open();
        for (const auto& [key, value] : cases)
            store->set(key, value);
    }
    auto again = open();
    // An absent key gives an empty optional, which differs from a stored empty string, so the last
    // case cannot pass by accident.
    for (const auto& [key, value] : cases)
        EXPECT_EQ(again->get(key), value) << key;
    // Catches keys that were cut at a nul and stored under a shorter name beside the right ones.
    EXPECT_EQ(again->keys().size(), cases.size());
}

TEST_F(KeyValueStoreTest, AFileThatWillNotReadFailsTheOpenAndIsLeftUntouched) {
    // The bytes follow a formula, so a failure repeats with the same content.
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    const std::vector<std::string> contents = {
        garbage,
        "SQLite format 3" + garbage,  // the right magic, a broken header
    };
    for (const std::string& content : contents) {
        dir.write(std::string(KeyValueStore::kFileName), content);
        EXPECT_THROW(open(), StoreError);
        // A failed open must neither repair nor replace the file. The loop below also rules out a
        // journal or a renamed copy left beside it.
        EXPECT_EQ(fileBytes(file()), content);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename(), KeyValueStore::kFileName);
    }
}

TEST_F(KeyValueStoreTest, AnotherProgramsDatabaseFailsTheOpenAndIsLeftUntouched) {
    // These are sound databases, so the refusal has to come from looking at what they contain. A
    // view alone is enough to make one somebody else's.
    const std::vector<std::pair<const char*, const char*>> databases = {
        {"a table named as the store's, of another shape",
         "CREATE TABLE prefs (name INTEGER); INSERT INTO prefs VALUES (1);"},
        {"tables and no store's table",
         "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) "
         "VALUES ('kept'); CREATE INDEX by_body ON notes (body);"},
        {"a view alone", "CREATE VIEW answer AS SELECT 42;"},
    };
    for (const auto& [what, sql] : databases) {
        SCOPED_TRACE(what);
        // The cases share one file name, so the database of the case before has to go first.
        std::filesystem::remove(file());
        runSql(file(), sql);
        const std::string before = fileBytes(file());
        // Caught by hand and not with EXPECT_THROW, because the message is checked too: it has to
        // name the file.
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(file().string()), std::string::npos);
        }
        EXPECT_EQ(fileBytes(file()), before);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename(), KeyValueStore::kFileName);
    }
}

TEST_F(KeyValueStoreTest, AnEmptyDatabaseBecomesTheStore) {
    // Setting the version writes a real database file without a table or view in it, so there is
    // nothing of another program's to protect.
    runSql(file(), "PRAGMA user_version = 7;");
    // The temporary store ends with this statement, so its write is finished before the next line
    // opens the file again.
    open()->set("k", "v");
    EXPECT_EQ(open()->get("k"), "v");
}

// The program's own way of opening: through the preferences.
TEST_F(KeyValueStoreTest, CommitsAreSyncedWithTheJournalsRemoval) {
    Preferences preferences(dir.path(), main);
    std::shared_ptr<KeyValueStore> store = preferences.open();
    // In this mode a commit takes effect when the journal file is removed.
    EXPECT_EQ(store->pragma("journal_mode"), "delete");
    // This level also syncs the folder after the removal, so a power cut cannot bring the journal
    // back and undo a commit already reported.
    EXPECT_EQ(store->pragma("synchronous"), "3");  // EXTRA
}

TEST_F(KeyValueStoreTest, AFolderInThePlaceOfTheFileFailsTheOpen) {
    std::filesystem::create_directories(file());
    EXPECT_THROW(open(), StoreError);
    // Here a parent of the folder is a plain file, so the folder itself cannot be made.
    const std::filesystem::path blocked = dir.write("plain", "a file where a folder should be");
    EXPECT_THROW(KeyValueStore::open(blocked / "quillmoor", main), StoreError);
}

TEST_F(KeyValueStoreTest, AFailedWriteIsReportedOnTheMainThreadAndKeepsItsCachedValue) {
    {
        auto store = open();  // makes the table
    }
    // The trigger makes the database refuse one key while others go through. It needs the table,
    // which is why a store was opened and closed first.
    runSql(file(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'refused' "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    std::vector<std::string> failures;
    const std::thread::id here = std::this_thread::get_id();
    {
        auto store = open();
        store->set("before", "1");
        // The handler gets the database's own message and has to run on the thread that drives
        // main, not on the one that writes.
        store->set("refused", "kept in the cache", [&](const std::string& error) {
            EXPECT_EQ(std::this_thread::get_id(), here);
            failures.push_back(error);
        });
        store->set("after", "3");
        // True although one write failed: flush tells that the queue has been worked off, not that
        // each change was stored.
        EXPECT_TRUE(store->flush(10s));
        EXPECT_TRUE(failures.empty());  // nothing runs until the main thread does
        EXPECT_TRUE(main->runUntil([&] { return !failures.empty(); }));
        // A plain set is not taken back, so the cache and the file differ until the store is
        // opened again.
        EXPECT_EQ(store->get("refused"), "kept in the cache");
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("refused by the test"), std::string::npos);
    auto again = open();
    EXPECT_EQ(again->get("before"), "1");
    EXPECT_EQ(again->get("refused"), std::nullopt);
    // The write queued after the refused one is stored all the same.
    EXPECT_EQ(again->get("after"), "3");
}

TEST_F(KeyValueStoreTest, AWriteWaitsForAnotherProgramThenFails) {
    // The timeout is how long a write waits for a lock held by someone else; a short one keeps the
    // test quick.
    auto store = KeyValueStore::open(dir.path(), main, {.busyTimeout = 50ms});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // Holds the file's lock until the ROLLBACK below, so the store's write cannot get in.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::optional<std::string> failure;
    store->set("k", "v", [&](const std::string& error) { failure = error; });
    // Waiting for the report before the lock is released makes sure the first write has failed and
    // cannot slip through later.
    EXPECT_TRUE(main->runUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(store->get("k"), "v");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // A failed write does not stop the writer, which takes further changes once the lock is gone.
    store->set("k", "w");
    EXPECT_TRUE(store->flush(10s));
}

// ----------------------------------------------------------------------
// Confirmed changes

// What a confirmed change reported, once the main thread has run it.
struct Outcome {
    // Needed beside error, which is empty both before the report and after a success.
    bool told = false;
    std::optional<std::string> error;
    KeyValueStore::Outcome handler() {
        // Captures this, so the Outcome has to stay alive and in place until the handler has run.
        return [this](const std::optional<std::string>& e) {
            told = true;
            error = e;
        };
    }
};

TEST_F(KeyValueStoreTest, AConfirmedChangeIsToldOnceItIsInTheFile) {
    auto store = open();
    store->set("other", "1");
    Outcome outcome;
    // The duration is how long the change may take to reach the file before it is reported as
    // failed.
    store->setConfirmed("save.m.0", "game", 10s, outcome.handler());
    // The cache shows a confirmed change at once, before it is known to be stored.
    EXPECT_EQ(store->get("save.m.0"), "game");
    EXPECT_TRUE(store->contains("save.m.0"));
    ASSERT_TRUE(main->runUntil([&] { return outcome.told; }));
    EXPECT_EQ(outcome.error, std::nullopt);
    // Told means stored: another program reads it now.
    auto reader = open();
    EXPECT_EQ(reader->get("save.m.0"), "game");
}

TEST_F(KeyValueStoreTest, AFailedConfirmedChangeLeavesTheKeyAsTheFileHoldsIt) {
    {
        auto store = open();
        store->set("save.m.0", "older");
        store->set("other", "1");
    }
    // The trigger fires before an insert, and replacing an existing key goes through an insert
    // too, so "newer" is refused just like a new key.
    runSql(file(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key LIKE 'save.%' "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    auto store = open();
    Outcome replaced, added;
    // One key has an older value to return to and the other has none, so the failure must restore
    // the first and drop the second.
    store->setConfirmed("save.m.0", "newer", 10s, replaced.handler());
    store->setConfirmed("save.m.1", "new", 10s, added.handler());
    store->set("other", "2");
    ASSERT_TRUE(main->runUntil([&] { return replaced.told && added.told; }));
    ASSERT_TRUE(replaced.error);
    EXPECT_NE(replaced.error->find("disk full"), std::string::npos);
    EXPECT_TRUE(added.error);
    EXPECT_EQ(store->get("save.m.0"), "older");
    EXPECT_FALSE(store->contains("save.m.1"));
    EXPECT_TRUE(store->flush(10s));
    auto reader = open();
    EXPECT_EQ(reader->get("save.m.0"), "older");
    EXPECT_EQ(reader->get("other"), "2");  // one change failing spoils no other
}

TEST_F(KeyValueStoreTest, AConfirmedRemovalIsToldAndAFailedOneKeepsTheKey) {
    {
        auto store = open();
        store->set("gone", "1");
        store->set("kept", "2");
    }
    // Refuses the deletion of one key, so a removal that works and one that fails can be compared
    // in the same store.
    runSql(file(),
           "CREATE TRIGGER refuse BEFORE DELETE ON prefs WHEN OLD.key = 'kept' "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    auto store = open();
    Outcome removed, refused;
    store->removeConfirmed("gone", 10s, removed.handler());
    store->removeConfirmed("kept", 10s, refused.handler());
    EXPECT_FALSE(store->contains("gone"));
    EXPECT_FALSE(store->contains("kept"));  // at once, until the file says otherwise
    ASSERT_TRUE(main->runUntil([&] { return removed.told && refused.told; }));
    EXPECT_EQ(removed.error, std::nullopt);
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("disk full"), std::string::npos);
    // The cache had already dropped the key, so its value has to come back from the file.
    EXPECT_EQ(store->get("kept"), "2");
    auto reader = open();
    EXPECT_EQ(reader->get("gone"), std::nullopt);
    EXPECT_EQ(reader->get("kept"), "2");
}

TEST_F(KeyValueStoreTest, AConfirmedChangeNotStoredInTimeFailsAndTheCacheFollowsTheFile) {
    // The lock wait is far longer than the 50 and 400 ms given to the changes below. They run out
    // of time while the writer is still waiting, not because the database reported itself busy.
    auto store = KeyValueStore::open(dir.path(), main, {.busyTimeout = 5000ms});
    store->set("save.m.0", "older");
    // Stored before the lock is taken, so the file has an older value to fall back on.
    ASSERT_TRUE(store->flush(10s));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The writer is stuck on the first; the second waits behind it and is
    // given up on first.
    Outcome writing, queued;
    store->setConfirmed("save.m.0", "newer", 400ms, writing.handler());
    store->setConfirmed("save.m.1", "queued", 50ms, queued.handler());
    ASSERT_TRUE(main->runUntil([&] { return queued.told; }));
    // Each change has its own limit: at 50 ms the first still has most of its 400 ms left,
    // although it was queued earlier.
    EXPECT_FALSE(writing.told);
    EXPECT_EQ(queued.error, "not stored within 50 ms");
    EXPECT_FALSE(store->contains("save.m.1"));
    ASSERT_TRUE(main->runUntil([&] { return writing.told; }));
    EXPECT_EQ(writing.error, "not stored within 400 ms");
    // The value returns to the stored one while the writer is still trying to write the newer.
    EXPECT_EQ(store->get("save.m.0"), "older");
    EXPECT_FALSE(store->contains("save.m.1"));

    // The other program lets go: the change being written is stored after
    // all, and the cache shows it as the file does; the queued one was
    // dropped.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The writer's 5 second wait is not over, so with the lock gone its write goes through, and
    // flush waits for that.
    EXPECT_TRUE(store->flush(10s));
    EXPECT_EQ(store->get("save.m.0"), "newer");
    EXPECT_FALSE(store->contains("save.m.1"));
    auto reader = open();
    EXPECT_EQ(reader->get("save.m.0"), "newer");
    EXPECT_EQ(reader->get("save.m.1"), std::nullopt);
}

// ----------------------------------------------------------------------
// Another program on the same file

TEST_F(KeyValueStoreTest, RefreshTakesWhatAnotherConnectionCommitted) {
    auto mine = open();
    mine->set("settings", "mine");
    mine->set("left alone", "1");
    // The second store reads its cache when it opens, so the settings have to be in the file by
    // then.
    ASSERT_TRUE(mine->flush(10s));
    auto other = open();
    // A number to compare later: it stays the same while the key is untouched and differs after a
    // refresh that changed the key.
    const std::uint64_t settingsSeen = mine->revision("settings");

    // Nothing else has written: nothing changes.
    EXPECT_EQ(mine->refresh(), std::nullopt);
    EXPECT_EQ(mine->revision("settings"), settingsSeen);

    // Confirmed changes, so that both are known to be in the file before mine looks again.
    Outcome saved, removed;
    other->setConfirmed("save.m.0", "their save", 10s, saved.handler());
    other->removeConfirmed("settings", 10s, removed.handler());
    ASSERT_TRUE(main->runUntil([&] { return saved.told && removed.told; }));
    // The cache was read at the open.
    EXPECT_FALSE(mine->contains("save.m.0"));
    EXPECT_EQ(mine->get("settings"), "mine");

    // The result is empty here as it was when nothing had changed, so it does not tell whether the
    // refresh took anything over.
    EXPECT_EQ(mine->refresh(), std::nullopt);
    EXPECT_EQ(mine->get("save.m.0"), "their save");
    EXPECT_FALSE(mine->contains("settings"));
    // The revision can still be asked for after the key is gone, and it shows the removal.
    EXPECT_NE(mine->revision("settings"), settingsSeen);
    EXPECT_EQ(mine->get("left alone"), "1");
    EXPECT_EQ(mine->keys(), (std::vector<std::string>{"left alone", "save.m.0"}));
}

TEST_F(KeyValueStoreTest, RefreshKeepsThisStoresOwnChangesOnTheirWay) {
    auto mine = open();
    auto other = open();
    Outcome theirs;
    // Told means committed, so the file holds "theirs" before mine queues its own value for the
    // same key.
    other->setConfirmed("save.m.0", "theirs", 10s, theirs.handler());
    ASSERT_TRUE(main->runUntil([&] { return theirs.told; }));
    // Queued behind others, so that the refresh most likely finds it
    // waiting; stored or not by then, the file is to hold it.
    for (int i = 0; i < 20; ++i)
        mine->set("filler." + std::to_string(i), "x");
    mine->set("save.m.0", "mine");
    EXPECT_EQ(mine->refresh(), std::nullopt);
    // The change on its way is newer than what the file held, so a refresh that took the file's
    // value would show an older state for a moment.
    EXPECT_EQ(mine->get("save.m.0"), "mine");
    ASSERT_TRUE(mine->flush(10s));
    EXPECT_EQ(open()->get("save.m.0"), "mine");
}

TEST_F(KeyValueStoreTest, AValueLongerThanTheLimitIsNeitherHeldNorWritten) {
    const KeyValueStoreOptions small{.maxValueBytes = 64};
    {
        auto store = open();
        // Exactly 64 bytes, the most that the limit below allows.
        store->set("fits", std::string(64, 'a'));
    }
    // The format repeats the letter 65 times, one byte over the limit. Plain SQL gets round the
    // store's own check on length.
    runSql(file(), "INSERT INTO prefs VALUES ('long', printf('%.*c', 65, 'b'));");

    auto store = KeyValueStore::open(dir.path(), main, small);
    EXPECT_EQ(store->get("fits"), std::string(64, 'a'));
    // The key of an overlong value is known and listed, but its value is not held, so contains and
    // get differ for it.
    EXPECT_TRUE(store->contains("long"));
    EXPECT_EQ(store->get("long"), std::nullopt);
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"fits", "long"}));

    std::vector<std::string> failures;
    // The length is checked before the cache is touched, so unlike a write the database refuses,
    // this one leaves the old value of fits readable.
    store->set("fits", std::string(65, 'c'),
               [&](const std::string& error) { failures.push_back(error); });
    Outcome confirmed;
    store->setConfirmed("new", std::string(1000, 'd'), 10s, confirmed.handler());
    ASSERT_TRUE(main->runUntil([&] { return failures.size() == 1 && confirmed.told; }));
    // The message gives the value's length and the limit, and plain and confirmed changes word it
    // alike.
    EXPECT_EQ(failures[0], "too long to store (65 bytes; at most 64 bytes)");
    EXPECT_EQ(confirmed.error, "too long to store (1000 bytes; at most 64 bytes)");
    EXPECT_EQ(store->get("fits"), std::string(64, 'a'));
    EXPECT_FALSE(store->contains("new"));

    // One that another program writes is passed over the same way.
    runSql(file(), "UPDATE prefs SET value = printf('%.*c', 100, 'e') WHERE key = 'fits';");
    EXPECT_EQ(store->refresh(), std::nullopt);
    EXPECT_TRUE(store->contains("fits"));
    // The earlier 64 letters must not stay in the cache once the file holds something else, even
    // if that cannot be shown.
    EXPECT_EQ(store->get("fits"), std::nullopt);
    // A shorter value may take its place.
    store->set("long", "short now");
    ASSERT_TRUE(store->flush(10s));
    EXPECT_EQ(KeyValueStore::open(dir.path(), main, small)->get("long"), "short now");
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned. A null value asks for the variable to be cleared, which is not the same as
        // setting it to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back what was there, or clears the variable if it was not set before, so later tests
    // see the environment as it was.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Just the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultStoreFolder, ComesFromTheTestOverrideThenXdgThenHome) {
    struct Case {
        const char* storeDir;
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;  // none: no folder can be told
    };
    // An empty override counts as none, and a relative XDG path is passed over in favour of HOME.
    const std::vector<Case> cases = {
        {"/tmp/store", "/xdg", "/home/p", "/tmp/store"},
        {nullptr, "/xdg", "/home/p", "/xdg/quillmoor"},
        {"", "/xdg", "/home/p", "/xdg/quillmoor"},
        {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/quillmoor"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/quillmoor"},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // The three guards end with each round, so no case inherits a variable from the one
        // before. All three are set each time, since the real environment could otherwise decide
        // the result.
        ScopedEnv store("QUILLMOOR_STORE_DIR", c.storeDir);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        if (c.folder) {
            EXPECT_EQ(defaultStoreFolder(), std::filesystem::path(*c.folder));
        } else {
            EXPECT_THROW(defaultStoreFolder(), StoreError);
        }
    }
}

TEST(PreferencesTest, OpensOneStoreForEveryoneAndTriesAgainAfterAFailure) {
    TempDir dir;
    auto main = std::make_shared<toolkit::ManualMainThread>();
    const std::filesystem::path folder = dir.path() / "prefs";
    // A plain file takes the folder's name, which makes the first open fail.
    dir.write("prefs", "a file where the folder should be");
    Preferences preferences(folder, main);
    EXPECT_THROW(preferences.open(), StoreError);
    EXPECT_TRUE(preferences.flush(1s));  // nothing open, nothing waiting
    // With the obstacle gone the same Preferences object must succeed, so the earlier failure may
    // not be remembered.
    std::filesystem::remove(folder);
    auto first = preferences.open();
    // The same store, not a second one on the same file, so its users share one cache and one
    // queue.
    EXPECT_EQ(preferences.open(), first);
    first->set("a", "b");
    // Reaches the write made through first, because that is the store Preferences holds.
    EXPECT_TRUE(preferences.flush(10s));
}

}  // namespace
}  // namespace quillmoor
