#include "persistence/key_value_store.h"

#include <sqlite3.h>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace quillmoor {

namespace fs = std::filesystem;

namespace {

// Holds a prepared statement and finalises it on every way out.
class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

    bool bind(int index, std::string_view text) {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }

    std::string column(int index) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
        const int size = sqlite3_column_bytes(stmt_, index);
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string errorOf(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

// Runs a statement without results.
bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

#ifndef _WIN32
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}
#endif

}  // namespace

#ifdef _WIN32
fs::path defaultStoreFolder() {
    // The environment as Windows keeps it, in UTF-16: a narrow read would
    // lose what the code page cannot hold.
    if (const wchar_t* folder = _wgetenv(L"QUILLMOOR_STORE_DIR"); folder && *folder)
        return fs::path(folder);
    wchar_t* roaming = nullptr;
    const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming));
    fs::path folder = found ? fs::path(roaming) / "quillmoor" : fs::path();
    CoTaskMemFree(roaming);
    if (!found) throw StoreError("no folder for the preferences (no application data folder)");
    return folder;
}
#else
fs::path defaultStoreFolder() {
    if (auto folder = environment("QUILLMOOR_STORE_DIR")) return *folder;
    // A relative XDG_DATA_HOME is not to be used: desktop programs ignore it.
    if (auto data = environment("XDG_DATA_HOME"); data && fs::path(*data).is_absolute())
        return fs::path(*data) / "quillmoor";
    if (auto home = environment("HOME")) return fs::path(*home) / ".local" / "share" / "quillmoor";
    throw StoreError("no folder for the preferences (HOME is not set)");
}
#endif

std::shared_ptr<KeyValueStore> KeyValueStore::open(const fs::path& folder,
                                                   std::shared_ptr<toolkit::MainThread> main,
                                                   KeyValueStoreOptions options) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw StoreError("cannot make " + folder.string() + ": " + ec.message());
    const fs::path file = folder / kFileName;
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec))
        throw StoreError(file.string() + " is not a file");

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite takes file names in UTF-8, also on Windows.
    if (sqlite3_open_v2(file.string().c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string error = errorOf(db);
        sqlite3_close(db);
        throw StoreError(file.string() + ": " + error);
    }
    auto fail = [&](const std::string& what) {
        std::string error = errorOf(db);
        // A statement still open on the way out is finalised after this; the
        // connection closes with it.
        sqlite3_close_v2(db);
        throw StoreError(file.string() + ": " + what + ": " + error);
    };
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    // Every commit waits until it is on the disk: a confirmed save is kept
    // through a kill or a power cut.
    if (!exec(db, "PRAGMA synchronous = FULL")) fail("cannot set synchronous writes");

    // Reading the schema is the first touch of the file: a file that is no
    // database fails here, before anything could be written to it.
    bool haveTable = false;
    {
        Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
        if (!find) fail("cannot read");
        const int step = sqlite3_step(find.get());
        if (step == SQLITE_ROW) {
            haveTable = true;
        } else if (step != SQLITE_DONE) {
            fail("cannot read");
        }
    }
    if (!haveTable &&
        !exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")) {
        fail("cannot make the table");
    }

    std::map<std::string, std::string, std::less<>> cache;
    {
        Statement all(db, "SELECT key, value FROM prefs");
        if (!all) fail("cannot read");
        for (;;) {
            const int step = sqlite3_step(all.get());
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) fail("cannot read");
            cache.insert_or_assign(all.column(0), all.column(1));
        }
    }
    return std::shared_ptr<KeyValueStore>(
        new KeyValueStore(file, db, std::move(cache), std::move(main)));
}

KeyValueStore::KeyValueStore(fs::path file, sqlite3* db,
                             std::map<std::string, std::string, std::less<>> cache,
                             std::shared_ptr<toolkit::MainThread> main)
    : file_(std::move(file)),
      db_(db),
      main_(std::move(main)),
      cache_(cache),
      committed_(std::move(cache)) {
    writer_ = std::thread([this] { writerLoop(); });
}

KeyValueStore::~KeyValueStore() {
    flush(kCloseWait);
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    ticketsChanged_.notify_all();
    writer_.join();
    if (watcher_.joinable()) watcher_.join();
    sqlite3_close(db_);
}

std::optional<std::string> KeyValueStore::get(std::string_view key) const {
    std::lock_guard lock(cacheMutex_);
    auto found = cache_.find(key);
    if (found == cache_.end()) return std::nullopt;
    return found->second;
}

bool KeyValueStore::contains(std::string_view key) const {
    std::lock_guard lock(cacheMutex_);
    return cache_.find(key) != cache_.end();
}

std::vector<std::string> KeyValueStore::keys() const {
    std::lock_guard lock(cacheMutex_);
    std::vector<std::string> result;
    result.reserve(cache_.size());
    for (const auto& entry : cache_)
        result.push_back(entry.first);
    return result;
}

KeyValueStore::Change KeyValueStore::record(const std::string& key,
                                            std::optional<std::string> value) {
    std::lock_guard lock(cacheMutex_);
    if (value) {
        cache_.insert_or_assign(key, *value);
    } else if (auto found = cache_.find(key); found != cache_.end()) {
        cache_.erase(found);
    }
    Change change{.key = key, .value = std::move(value), .serial = ++serials_};
    latest_.insert_or_assign(key, change.serial);
    return change;
}

void KeyValueStore::set(const std::string& key, const std::string& value,
                        FailureHandler onFailure) {
    Change change = record(key, value);
    change.onFailure = std::move(onFailure);
    enqueue(std::move(change));
}

void KeyValueStore::remove(const std::string& key, FailureHandler onFailure) {
    Change change = record(key, std::nullopt);
    change.onFailure = std::move(onFailure);
    enqueue(std::move(change));
}

void KeyValueStore::setConfirmed(const std::string& key, const std::string& value,
                                 std::chrono::milliseconds wait, Outcome done) {
    confirmed(key, value, wait, std::move(done));
}

void KeyValueStore::removeConfirmed(const std::string& key, std::chrono::milliseconds wait,
                                    Outcome done) {
    confirmed(key, std::nullopt, wait, std::move(done));
}

void KeyValueStore::confirmed(const std::string& key, std::optional<std::string> value,
                              std::chrono::milliseconds wait, Outcome done) {
    Change change = record(key, std::move(value));
    change.confirmed = true;
    {
        std::lock_guard lock(queueMutex_);
        tickets_.emplace(change.serial,
                         Ticket{.key = key,
                                .deadline = std::chrono::steady_clock::now() + wait,
                                .wait = wait,
                                .done = std::move(done)});
        queue_.push_back(std::move(change));
        if (!watcher_.joinable()) watcher_ = std::thread([this] { watchLoop(); });
    }
    queueChanged_.notify_all();
    ticketsChanged_.notify_all();
}

void KeyValueStore::revertLocked(const std::string& key, std::uint64_t serial) {
    auto latest = latest_.find(key);
    if (latest == latest_.end() || latest->second != serial) return;
    auto stored = committed_.find(key);
    if (stored != committed_.end()) {
        cache_.insert_or_assign(key, stored->second);
    } else if (auto cached = cache_.find(key); cached != cache_.end()) {
        cache_.erase(cached);
    }
}

void KeyValueStore::enqueue(Change change) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(change));
    }
    queueChanged_.notify_all();
}

bool KeyValueStore::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queueMutex_);
    return queueChanged_.wait_for(lock, timeout, [this] { return queue_.empty() && !writing_; });
}

void KeyValueStore::writerLoop() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        if (stopping_) {
            // The close wait has passed: what is left is dropped.
            queue_.clear();
            queueChanged_.notify_all();
            return;
        }
        Change change = std::move(queue_.front());
        queue_.erase(queue_.begin());
        writing_ = true;
        lock.unlock();

        std::optional<std::string> error = apply(change);

        lock.lock();
        Outcome done;
        bool gaveUp = false;  // the change's wait ended while it was being written
        if (change.confirmed) {
            auto ticket = tickets_.find(change.serial);
            if (ticket != tickets_.end()) {
                done = std::move(ticket->second.done);
                tickets_.erase(ticket);
                ticketsChanged_.notify_all();
            } else {
                gaveUp = true;
            }
        }
        {
            std::lock_guard cacheLock(cacheMutex_);
            if (!error) {
                if (change.value) {
                    committed_.insert_or_assign(change.key, *change.value);
                } else if (auto stored = committed_.find(change.key); stored != committed_.end()) {
                    committed_.erase(stored);
                }
                // Reported as failed, yet stored after all: the cache shows
                // what the file holds.
                auto latest = latest_.find(change.key);
                if (gaveUp && latest != latest_.end() && latest->second == change.serial) {
                    if (change.value) {
                        cache_.insert_or_assign(change.key, *change.value);
                    } else if (auto cached = cache_.find(change.key); cached != cache_.end()) {
                        cache_.erase(cached);
                    }
                }
            } else if (change.confirmed && !gaveUp) {
                revertLocked(change.key, change.serial);
            }
        }
        // Posted before the change counts as done, so that whoever flushed
        // the store finds its outcome waiting.
        if (done) {
            main_->post([done = std::move(done), error] { done(error); });
        } else if (error && change.onFailure) {
            main_->post([handler = std::move(change.onFailure), text = std::move(*error)] {
                handler(text);
            });
        }
        writing_ = false;
        queueChanged_.notify_all();
    }
}

void KeyValueStore::watchLoop() {
    std::unique_lock lock(queueMutex_);
    while (!stopping_) {
        if (tickets_.empty()) {
            ticketsChanged_.wait(lock);
            continue;
        }
        auto due = std::min_element(tickets_.begin(), tickets_.end(), [](auto& a, auto& b) {
            return a.second.deadline < b.second.deadline;
        });
        // A copy: the ticket may be told and gone while this waits.
        const std::chrono::steady_clock::time_point deadline = due->second.deadline;
        if (std::chrono::steady_clock::now() < deadline) {
            ticketsChanged_.wait_until(lock, deadline);
            continue;
        }
        const std::uint64_t serial = due->first;
        Ticket ticket = std::move(due->second);
        tickets_.erase(due);
        // Not begun yet: it never will be. Being written: the writer sees
        // the ticket gone and lets the file decide.
        auto queued = std::find_if(queue_.begin(), queue_.end(),
                                   [serial](const Change& c) { return c.serial == serial; });
        if (queued != queue_.end()) queue_.erase(queued);
        {
            std::lock_guard cacheLock(cacheMutex_);
            revertLocked(ticket.key, serial);
        }
        queueChanged_.notify_all();
        const std::int64_t ms = ticket.wait.count();
        std::string error = "not stored within " + (ms % 1000 == 0
                                                        ? std::to_string(ms / 1000) + " s"
                                                        : std::to_string(ms) + " ms");
        main_->post([done = std::move(ticket.done), error = std::move(error)] { done(error); });
    }
}

std::optional<std::string> KeyValueStore::apply(const Change& change) {
    if (!exec(db_, "BEGIN IMMEDIATE")) return errorOf(db_);
    bool stored = false;
    {
        Statement statement(db_, change.value
                                     ? "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)"
                                     : "DELETE FROM prefs WHERE key = ?1");
        stored = statement && statement.bind(1, change.key) &&
                 (!change.value || statement.bind(2, *change.value)) &&
                 sqlite3_step(statement.get()) == SQLITE_DONE;
    }
    if (stored && exec(db_, "COMMIT")) return std::nullopt;
    std::string error = errorOf(db_);
    exec(db_, "ROLLBACK");
    return error;
}

// ---------------------------------------------------------------- shared

Preferences::Preferences(std::optional<fs::path> folder, std::shared_ptr<toolkit::MainThread> main,
                         KeyValueStoreOptions options)
    : folder_(std::move(folder)), main_(std::move(main)), options_(options) {}

std::shared_ptr<KeyValueStore> Preferences::open() {
    std::lock_guard lock(mutex_);
    if (!store_)
        store_ = KeyValueStore::open(folder_ ? *folder_ : defaultStoreFolder(), main_, options_);
    return store_;
}

bool Preferences::flush(std::chrono::milliseconds timeout) {
    std::shared_ptr<KeyValueStore> store;
    {
        std::lock_guard lock(mutex_);
        store = store_;
    }
    return !store || store->flush(timeout);
}

}  // namespace quillmoor
