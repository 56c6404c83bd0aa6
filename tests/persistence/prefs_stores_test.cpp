/*
 * Checks that the settings store and the module store can share one Preferences without mixing
 * their texts, and how a write the database refuses shows up. One test compares the keys left in
 * the shared store; the other makes SQLite refuse inserts and waits on the manual main thread for
 * one console line per store.
 */
#include "persistence/prefs_stores.h"

#include <gtest/gtest.h>

#include "tests/persistence/store_support.h"
#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::DebugLines;
using testing::runSql;
using testing::TempDir;

class PrefsStoresTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    Preferences preferences{dir.path(), main};
};

TEST_F(PrefsStoresTest, EachStoreKeepsItsTextsUnderItsOwnKeys) {
    auto settings = PrefsSettingsStore::open(preferences);
    auto modules = PrefsModuleStore::open(preferences);
    EXPECT_EQ(settings->read(), std::nullopt);
    settings->write("{\"music\":1}");
    modules->write("recent", "[]");
    modules->write("last", "{\"kind\":\"folder\"}");
    EXPECT_EQ(settings->read(), "{\"music\":1}");
    EXPECT_EQ(modules->read("recent"), "[]");
    // Without a name, remove() takes away only "last"; the key list below still holds
    // "modules.recent".
    modules->remove();
    EXPECT_EQ(modules->read("last"), std::nullopt);

    auto store = preferences.open();
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"modules.recent", "settings"}));
    EXPECT_EQ(store->get("settings"), "{\"music\":1}");
}

TEST_F(PrefsStoresTest, AFailedWritePrintsOneLineNamingTheStore) {
    // This first open creates the prefs table, without which the trigger could not be made.
    preferences.open();
    runSql(dir.path() / KeyValueStore::kFileName,
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    Preferences reopened(dir.path(), main);
    auto settings = PrefsSettingsStore::open(reopened);
    auto modules = PrefsModuleStore::open(reopened);
    DebugLines lines;
    settings->write("{}");
    modules->write("recent", "[]");
    ASSERT_TRUE(main->runUntil([&] { return lines.lines().size() == 2; }));
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"settings not saved: disk full",
                                                       "module list not saved: disk full"}));
    // The refused text still reads back, because the open store keeps it though the file does not.
    EXPECT_EQ(settings->read(), "{}");
}

}  // namespace
}  // namespace quillmoor
