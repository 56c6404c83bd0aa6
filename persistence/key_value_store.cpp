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

std::optional<std::int64_t> dataVersionOf(sqlite3* db) {
    Statement version(db, "PRAGMA data_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(version.get(), 0);
}

// The file's rows by key; a value none is there but longer than the limit.
using Rows = std::map<std::string, std::optional<std::string>, std::less<>>;

// One column of a row, read without taking more than limit bytes: the bytes,
// or none when there are more; false with the error when it cannot be read.
// The size is known before anything is read, so a value of any length costs
// nothing to pass over.
bool readColumn(sqlite3* db, const char* column, sqlite3_int64 rowid, std::size_t limit,
                std::optional<std::string>& out, std::string& error) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "prefs", column, rowid, 0, &blob) != SQLITE_OK) {
        error = errorOf(db);
        sqlite3_blob_close(blob);
        return false;
    }
    const int size = sqlite3_blob_bytes(blob);
    if (size < 0 || static_cast<std::size_t>(size) > limit) {
        out.reset();
        sqlite3_blob_close(blob);
        return true;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int read = size > 0 ? sqlite3_blob_read(blob, bytes.data(), size, 0) : SQLITE_OK;
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK) {
        error = sqlite3_errstr(read);
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Every row of the file, in one read transaction; a value longer than limit
// is noted as there and not read, a row whose key is longer is passed over
// (no key of this program's is). Gives the error when the file cannot be
// read.
std::optional<std::string> readRows(sqlite3* db, std::size_t limit, Rows& rows) {
    if (!exec(db, "BEGIN")) return errorOf(db);
    std::string error;
    bool read = true;
    {
        std::vector<sqlite3_int64> rowids;
        Statement all(db, "SELECT rowid FROM prefs");
        read = static_cast<bool>(all);
        while (read) {
            const int step = sqlite3_step(all.get());
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) read = false;
            if (read) rowids.push_back(sqlite3_column_int64(all.get(), 0));
        }
        if (!read) error = errorOf(db);
        for (std::size_t i = 0; read && i < rowids.size(); ++i) {
            std::optional<std::string> key;
            std::optional<std::string> value;
            read = readColumn(db, "key", rowids[i], limit, key, error) &&
                   (!key || readColumn(db, "value", rowids[i], limit, value, error));
            if (read && key) rows.insert_or_assign(std::move(*key), std::move(value));
        }
    }
    exec(db, read ? "COMMIT" : "ROLLBACK");
    if (!read) return error;
    return std::nullopt;
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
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
    auto fail = [&](const std::string& what, bool withError = true) {
        std::string error = errorOf(db);
        // A statement still open on the way out is finalised after this; the
        // connection closes with it.
        sqlite3_close_v2(db);
        throw StoreError(file.string() + ": " + what + (withError ? ": " + error : ""));
    };
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    // Every commit waits until it, and the removal of its journal, is on the
    // disk: a confirmed save is kept through a kill or a power cut.
    if (!exec(db, "PRAGMA synchronous = EXTRA")) fail("cannot set synchronous writes");

    // Reading the schema is the first touch of the file: a file that is no
    // database fails here, before anything could be written to it. A
    // database that holds anything but the store's own table is another
    // program's, and stays as it is.
    bool haveTable = false;
    bool others = false;
    {
        Statement find(db, "SELECT type, name, tbl_name FROM sqlite_master");
        if (!find) fail("cannot read");
        for (;;) {
            const int step = sqlite3_step(find.get());
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) fail("cannot read");
            if (find.column(2) != "prefs") {
                others = true;
            } else if (find.column(0) == "table" && find.column(1) == "prefs") {
                haveTable = true;
            }
        }
    }
    if (!haveTable && others) fail("another program's database (it has no preferences)", false);
    // Another copy of the program may make it at the same moment.
    constexpr const char* kMakeTable =
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
    if (!haveTable &&
        (!exec(db, "BEGIN IMMEDIATE") || !exec(db, kMakeTable) || !exec(db, "COMMIT"))) {
        exec(db, "ROLLBACK");
        fail("cannot make the table");
    }
    // The rollback journal, whose removal EXTRA syncs. A file another program
    // put in WAL mode stays in it: FULL and more are durable there as well.
    {
        Statement mode(db, "PRAGMA journal_mode");
        if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW) fail("cannot read");
        if (mode.column(0) != "wal" && !exec(db, "PRAGMA journal_mode = DELETE"))
            fail("cannot set the journal");
    }

    const std::optional<std::int64_t> version = dataVersionOf(db);
    if (!version) fail("cannot read");
    Values cache;
    if (std::optional<std::string> error = readRows(db, options.maxValueBytes, cache))
        fail("cannot read: " + *error, false);
    return std::shared_ptr<KeyValueStore>(new KeyValueStore(
        file, db, std::move(cache), *version, std::move(main), options.maxValueBytes));
}

KeyValueStore::KeyValueStore(fs::path file, sqlite3* db, Values cache, std::int64_t dataVersion,
                             std::shared_ptr<toolkit::MainThread> main, std::size_t maxValueBytes)
    : file_(std::move(file)),
      db_(db),
      dataVersion_(dataVersion),
      main_(std::move(main)),
      maxValueBytes_(maxValueBytes),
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

std::uint64_t KeyValueStore::revision(std::string_view key) const {
    std::lock_guard lock(cacheMutex_);
    auto found = revisions_.find(key);
    return found == revisions_.end() ? 0 : found->second;
}

void KeyValueStore::cacheLocked(const std::string& key, const std::optional<Stored>& stored) {
    auto found = cache_.find(key);
    if (!stored) {
        if (found == cache_.end()) return;
        cache_.erase(found);
    } else if (found == cache_.end()) {
        cache_.emplace(key, *stored);
    } else if (found->second != *stored) {
        found->second = *stored;
    } else {
        return;
    }
    revisions_.insert_or_assign(key, ++revisionCount_);
}

std::optional<std::string> KeyValueStore::refused(const std::optional<std::string>& value) const {
    if (!value || value->size() <= maxValueBytes_) return std::nullopt;
    return "too long to store (" + sizeText(value->size()) + "; at most " +
           sizeText(maxValueBytes_) + ")";
}

KeyValueStore::Change KeyValueStore::record(const std::string& key,
                                            std::optional<std::string> value) {
    std::lock_guard lock(cacheMutex_);
    cacheLocked(key, value ? std::optional<Stored>(*value) : std::nullopt);
    Change change{.key = key, .value = std::move(value), .serial = ++serials_};
    latest_.insert_or_assign(key, change.serial);
    ++unsettled_[key];
    return change;
}

void KeyValueStore::settledLocked(const std::string& key) {
    auto found = unsettled_.find(key);
    if (found != unsettled_.end() && --found->second == 0) unsettled_.erase(found);
}

void KeyValueStore::set(const std::string& key, const std::string& value,
                        FailureHandler onFailure) {
    if (std::optional<std::string> error = refused(value)) {
        if (onFailure)
            main_->post(
                [handler = std::move(onFailure), text = std::move(*error)] { handler(text); });
        return;
    }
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
    if (std::optional<std::string> error = refused(value)) {
        main_->post([done = std::move(done), error = std::move(error)] { done(error); });
        return;
    }
    {
        // Started before anything changes: should the thread not start, the
        // caller hears of it and the store is as it was.
        std::lock_guard lock(queueMutex_);
        if (!watcher_.joinable()) watcher_ = std::thread([this] { watchLoop(); });
    }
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
    }
    queueChanged_.notify_all();
    ticketsChanged_.notify_all();
}

void KeyValueStore::revertLocked(const std::string& key, std::uint64_t serial) {
    auto latest = latest_.find(key);
    if (latest == latest_.end() || latest->second != serial) return;
    auto stored = committed_.find(key);
    cacheLocked(key,
                stored != committed_.end() ? std::optional<Stored>(stored->second) : std::nullopt);
}

std::optional<std::string> KeyValueStore::refresh() {
    std::lock_guard db(dbMutex_);
    const std::optional<std::int64_t> version = dataVersionOf(db_);
    if (!version) return errorOf(db_);
    // The writer's own commits leave the number as it is.
    if (*version == dataVersion_) return std::nullopt;
    Values rows;
    if (std::optional<std::string> error = readRows(db_, maxValueBytes_, rows)) return error;
    // A commit made after the number was read and before the rows were is
    // read again next time, which does no harm.
    dataVersion_ = *version;

    std::lock_guard lock(cacheMutex_);
    // Only what another program changed is taken: a key it left alone keeps
    // whatever this store holds of it, a plain write that failed included.
    std::vector<std::string> keys;
    for (const auto& entry : rows)
        keys.push_back(entry.first);
    for (const auto& entry : committed_) {
        if (!rows.contains(entry.first)) keys.push_back(entry.first);
    }
    for (const std::string& key : keys) {
        auto now = rows.find(key);
        auto before = committed_.find(key);
        const std::optional<Stored> file =
            now != rows.end() ? std::optional<Stored>(now->second) : std::nullopt;
        const std::optional<Stored> known =
            before != committed_.end() ? std::optional<Stored>(before->second) : std::nullopt;
        if (file == known) continue;
        if (file) {
            committed_.insert_or_assign(key, *file);
        } else {
            committed_.erase(before);
        }
        // This store's own change of the key is on its way and will replace
        // it in the file.
        if (unsettled_.contains(key)) continue;
        cacheLocked(key, file);
    }
    return std::nullopt;
}

std::string KeyValueStore::pragma(std::string_view name) {
    std::lock_guard db(dbMutex_);
    Statement statement(db_, "PRAGMA " + std::string(name));
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return {};
    return statement.column(0);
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

        std::optional<std::string> error;
        {
            std::lock_guard db(dbMutex_);
            error = apply(change);
        }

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
            settledLocked(change.key);
            if (!error) {
                if (change.value) {
                    committed_.insert_or_assign(change.key, *change.value);
                } else if (auto stored = committed_.find(change.key); stored != committed_.end()) {
                    committed_.erase(stored);
                }
                // Reported as failed, yet stored after all: the cache shows
                // what the file holds.
                auto latest = latest_.find(change.key);
                if (gaveUp && latest != latest_.end() && latest->second == change.serial)
                    cacheLocked(change.key,
                                change.value ? std::optional<Stored>(*change.value) : std::nullopt);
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
        const bool dropped = queued != queue_.end();
        if (dropped) queue_.erase(queued);
        {
            std::lock_guard cacheLock(cacheMutex_);
            if (dropped) settledLocked(ticket.key);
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
