#pragma once

// The per-user key-value store of texts: the player's settings, the list of
// remembered modules and the save slots, all in one SQLite file.
//
// Opening reads every key into a cache. From then on reads answer from the
// cache and never wait. A write or removal changes the cache at once and is
// queued for the store's writer thread, which applies the queued changes one
// at a time in call order, each in a transaction of its own. A change that
// cannot be stored keeps its cached value (the running application goes on
// seeing it) and is reported to its caller's failure handler on the
// application thread.
//
// A confirmed change (setConfirmed) also tells its caller, on the application
// thread, whether it reached the file, and gives up on it when it has not
// within a wait: the caller may tell a player "saved" only when it is. After
// a confirmed change fails the key's cached value is what the file holds
// again, so nothing ever reads as stored that is not.
//
// Writes are synchronous, with the rollback journal and SQLite's
// synchronous=EXTRA: a commit returns only once the changed pages, and the
// removal of the journal that could roll them back, are on the disk. A change
// that has been confirmed therefore survives the process being killed or the
// machine losing power, and a change cut off half-way leaves the key as it
// was. (FULL alone leaves the folder unsynced after the journal is removed:
// after a power cut the journal could come back and undo the change.) A
// change rewrites its own key only.
//
// Other programs (another copy of this one, say) may write the same file. The
// cache does not follow them by itself: refresh() asks the file whether any
// other connection has committed since it was last read and, if one has,
// reads it again, keeping this store's own changes that are still on their
// way. Whoever shows or decides on what the file holds refreshes first.
//
// A value longer than the store's limit (maxValueBytes, 16 MiB unless told
// otherwise) is never held in memory: its key is there (contains, keys) but
// reads as none, and a write of such a value is refused and reported as a
// failure.
//
// A file that will not read (not a database, another program's database, an
// unreadable folder) fails the open and is left as it was: the store never
// replaces a damaged file with an empty one, nor adds its table to a database
// that holds anything else, so nothing the player kept is lost by starting
// the program.
//
// Keys and values are bound as parameters and stored byte for byte: any text,
// quotes and NUL characters included, is data, never SQL.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "toolkit/main_thread.h"

struct sqlite3;

namespace quillmoor {

// A store that cannot be opened or a folder that cannot be found; the message
// is one line for the debug console.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct KeyValueStoreOptions {
    // How long a write waits for another program that holds the file.
    std::chrono::milliseconds busyTimeout{2000};
    // The longest value held and written, in bytes.
    std::size_t maxValueBytes = std::size_t{16} * 1024 * 1024;
};

// The folder of the store: $QUILLMOOR_STORE_DIR when set (tests), else
// $XDG_DATA_HOME/quillmoor, else ~/.local/share/quillmoor (on Windows the
// user's roaming application data folder, quillmoor in it). Throws StoreError
// when none of them can be told.
std::filesystem::path defaultStoreFolder();

class KeyValueStore {
  public:
    // Called on the application thread with the error's text.
    using FailureHandler = std::function<void(const std::string& error)>;
    // Called once on the application thread: none when the change is in the
    // file, else why it is not.
    using Outcome = std::function<void(const std::optional<std::string>& error)>;

    // The store's file in the folder.
    static constexpr std::string_view kFileName = "preferences.sqlite3";

    // Opens the file in folder (making the folder and an empty store when there
    // is none) and reads every key. Throws StoreError when it cannot.
    static std::shared_ptr<KeyValueStore> open(const std::filesystem::path& folder,
                                               std::shared_ptr<toolkit::MainThread> main,
                                               KeyValueStoreOptions options = {});

    // Waits for the queued changes (at most the flush wait), then stops the
    // writer and closes the file.
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // None for a key that is not there, or whose value is too long to hold.
    std::optional<std::string> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Every key, in byte order.
    std::vector<std::string> keys() const;
    // A number that changes whenever the key's cached value changes; 0 for a
    // key never seen.
    std::uint64_t revision(std::string_view key) const;

    // Reads the file again when another connection has committed to it since
    // it was last read; the cache then holds what the file holds, except for
    // keys whose own changes are still on their way. Gives none when the
    // cache is up to date, else why it could not be read (the cache then
    // stays as it was). Waits while the writer is storing a change.
    std::optional<std::string> refresh();

    void set(const std::string& key, const std::string& value, FailureHandler onFailure = {});
    void remove(const std::string& key, FailureHandler onFailure = {});
    // As set, and done tells how the change ended: committed, failed, or not
    // committed within wait. A change still waiting for its turn when the wait
    // ends is dropped; one the writer has begun may still commit, and the
    // cache then shows it again, as the file does. Whenever done reports a
    // failure, the key reads as the file holds it, unless a later change of
    // the key is on its way.
    void setConfirmed(const std::string& key, const std::string& value,
                      std::chrono::milliseconds wait, Outcome done);
    // As remove, told as setConfirmed tells.
    void removeConfirmed(const std::string& key, std::chrono::milliseconds wait, Outcome done);

    // Waits until every change made so far is stored or has failed, at most
    // timeout; gives whether none is left waiting.
    bool flush(std::chrono::milliseconds timeout);

    const std::filesystem::path& file() const { return file_; }
    // The value of one of SQLite's settings of the store's connection, as
    // text ("journal_mode", "synchronous"); empty when it cannot be read.
    std::string pragma(std::string_view name);

    // How long the destructor waits for queued changes.
    static constexpr std::chrono::milliseconds kCloseWait{2000};

  private:
    // A value as the cache and the file hold it; none: there, but longer
    // than the limit, so not held.
    using Stored = std::optional<std::string>;
    using Values = std::map<std::string, Stored, std::less<>>;

    struct Change {
        std::string key;
        std::optional<std::string> value;  // none: remove
        FailureHandler onFailure;
        std::uint64_t serial = 0;  // the order of changes, from 1
        bool confirmed = false;    // made by setConfirmed
    };
    // A confirmed change whose outcome is still to be told.
    struct Ticket {
        std::string key;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds wait;
        Outcome done;
    };

    KeyValueStore(std::filesystem::path file, sqlite3* db, Values cache, std::int64_t dataVersion,
                  std::shared_ptr<toolkit::MainThread> main, std::size_t maxValueBytes);
    // Why a value cannot be stored, or none when it can.
    std::optional<std::string> refused(const std::optional<std::string>& value) const;
    // Changes the cache and numbers the change; the caller queues it.
    Change record(const std::string& key, std::optional<std::string> value);
    void confirmed(const std::string& key, std::optional<std::string> value,
                   std::chrono::milliseconds wait, Outcome done);
    void enqueue(Change change);
    void writerLoop();
    // Gives up on confirmed changes whose wait has passed.
    void watchLoop();
    // The cached value of the key becomes stored (none: the key is gone).
    // Under cacheMutex_.
    void cacheLocked(const std::string& key, const std::optional<Stored>& stored);
    // The key's cached value becomes what the file holds, unless a change
    // later than serial is on its way. Under cacheMutex_.
    void revertLocked(const std::string& key, std::uint64_t serial);
    // A change of the key has been stored, failed or dropped. Under
    // cacheMutex_.
    void settledLocked(const std::string& key);
    // The error's text, or none when the change is stored.
    std::optional<std::string> apply(const Change& change);

    std::filesystem::path file_;
    // Used by the writer and by refresh and pragma, one at a time.
    std::mutex dbMutex_;
    sqlite3* db_;
    // What PRAGMA data_version said before the file was last read.
    std::int64_t dataVersion_ = 0;
    std::shared_ptr<toolkit::MainThread> main_;
    std::size_t maxValueBytes_;

    // Taken after dbMutex_ and queueMutex_ when they are held too.
    mutable std::mutex cacheMutex_;
    Values cache_;
    // What the file holds, as far as the writer has stored it or it was last
    // read.
    Values committed_;
    // The serial of each key's latest change.
    std::map<std::string, std::uint64_t, std::less<>> latest_;
    std::uint64_t serials_ = 0;
    // Changes of each key recorded and not yet stored, failed or dropped.
    std::map<std::string, std::size_t, std::less<>> unsettled_;
    std::map<std::string, std::uint64_t, std::less<>> revisions_;
    std::uint64_t revisionCount_ = 0;

    // Taken before cacheMutex_ when both are held.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::vector<Change> queue_;  // in call order
    bool writing_ = false;       // the writer holds a change taken off the queue
    bool stopping_ = false;
    std::thread writer_;

    // Under queueMutex_.
    std::map<std::uint64_t, Ticket> tickets_;  // by serial
    std::condition_variable ticketsChanged_;
    std::thread watcher_;  // started with the first confirmed change
};

// The one store of the application, opened on first use by whichever of the
// settings, module-list and save stores asks first, and shared by them.
class Preferences {
  public:
    // folder none: defaultStoreFolder().
    Preferences(std::optional<std::filesystem::path> folder,
                std::shared_ptr<toolkit::MainThread> main, KeyValueStoreOptions options = {});

    // The open store; throws StoreError when it cannot be opened (every call
    // after a failure tries again). Safe from any thread.
    std::shared_ptr<KeyValueStore> open();
    // Flushes the store when it is open; true when nothing is left waiting.
    bool flush(std::chrono::milliseconds timeout);

  private:
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<toolkit::MainThread> main_;
    KeyValueStoreOptions options_;
    std::mutex mutex_;
    std::shared_ptr<KeyValueStore> store_;
};

}  // namespace quillmoor
