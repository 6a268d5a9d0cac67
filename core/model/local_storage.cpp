#include "core/model/local_storage.hpp"

#include <sqlite3.h>

namespace tamble::model {

namespace {

// The log's size in pages past which its pages are copied into the file (SQLite's own default),
// once writes have paused for a moment, or at once past the longer size.
constexpr int kCheckpointPages = 1000;
constexpr int kLongLogPages = 16000;
constexpr auto kQuietBeforeCheckpoint = std::chrono::milliseconds(250);

// Prepared statements are finalised on every path, including the early ones.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

} // namespace

base::Result<sqlite3*> openDatabase(const std::string& path, const char* setup) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return base::Error{"could not open " + path + ": " + message};
    }
    const std::string all = std::string("PRAGMA journal_mode=WAL;") + setup;
    char* error = nullptr;
    if (sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        return base::Error{"could not prepare " + path + ": " + message};
    }
    return db;
}

base::Result<std::unique_ptr<LocalStorage>> LocalStorage::open(const std::string& path) {
    // A queue holding a long note is rewritten on every edit and removed once written. Zeroing each
    // removed value on its way out (the secure-delete default of some builds) wrote the whole queue
    // to the log a second time; FAST still clears what stays in the table's own pages. A cache that
    // holds such a queue lets its removal find the pages it frees without reading them back.
    auto db = openDatabase(
        path, "PRAGMA synchronous=FULL;"
              "PRAGMA secure_delete=FAST;"
              "PRAGMA cache_size=-16384;"
              "CREATE TABLE IF NOT EXISTS local_storage (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    if (!db) {
        return base::Error{db.error()};
    }
    std::unique_ptr<LocalStorage> storage(new LocalStorage(db.value()));
    storage->startCheckpoints(path);
    return storage;
}

LocalStorage::~LocalStorage() {
    if (checkpointer_.joinable()) {
        {
            const std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWanted_.notify_one();
        checkpointer_.join();
    }
    sqlite3_close(checkpointDb_);
    // The last connection to close copies what the log still holds into the file.
    sqlite3_close(db_);
}

void LocalStorage::startCheckpoints(const std::string& path) {
    // A queue holding a long note is written whole on every edit, and copying the log into the
    // file then took milliseconds out of whichever write crossed the threshold. Without a second
    // connection the writes copy it themselves, as SQLite does by default. The connection must
    // have read the file to know it is in WAL mode; until then a checkpoint does nothing.
    if (sqlite3_open_v2(path.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(checkpointDb_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(checkpointDb_);
        checkpointDb_ = nullptr;
        return;
    }
    sqlite3_wal_hook(db_, &LocalStorage::walCommitted, this);
    checkpointer_ = std::thread([this] { checkpointWhenDue(); });
}

int LocalStorage::walCommitted(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) {
        auto* storage = static_cast<LocalStorage*>(self);
        {
            const std::lock_guard lock(storage->checkpointMutex_);
            storage->logPages_ = pages;
            storage->lastCommit_ = std::chrono::steady_clock::now();
        }
        storage->checkpointWanted_.notify_one();
    }
    return SQLITE_OK;
}

void LocalStorage::checkpointWhenDue() {
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointWanted_.wait(lock, [this] { return logPages_ > 0 || stopping_; });
        // Copying takes the disk for a while: it waits for the writes to pause, so that it does not
        // slow a run of them down, unless the log has grown long.
        while (!stopping_ && logPages_ < kLongLogPages &&
               std::chrono::steady_clock::now() - lastCommit_ < kQuietBeforeCheckpoint) {
            checkpointWanted_.wait_until(lock, lastCommit_ + kQuietBeforeCheckpoint);
        }
        if (stopping_) {
            return;
        }
        logPages_ = 0;
        lock.unlock();
        // Passive: it copies what no reader still needs and never holds up a write; once the whole
        // log is in the file, the next write starts the log again from its beginning.
        sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

std::optional<std::string> LocalStorage::get(std::string_view key) const {
    Statement statement;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM local_storage WHERE key = ?1", -1, &statement.handle,
                           nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    sqlite3_bind_text(statement.handle, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement.handle) != SQLITE_ROW) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, 0));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.handle, 0)));
}

std::optional<std::string> LocalStorage::write(const char* sql, std::string_view key,
                                               const std::string_view* value, Flush flush) {
    if (flush == Flush::Later) {
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    auto error = step(sql, key, value);
    if (flush == Flush::Later) {
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    return error;
}

std::optional<std::string> LocalStorage::step(const char* sql, std::string_view key,
                                              const std::string_view* value) {
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    sqlite3_bind_text(statement.handle, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
        sqlite3_bind_text(statement.handle, 2, value->data(), static_cast<int>(value->size()),
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(statement.handle) != SQLITE_DONE) {
        return std::string(sqlite3_errmsg(db_));
    }
    return std::nullopt;
}

std::optional<std::string> LocalStorage::set(std::string_view key, std::string_view value, Flush flush) {
    return write("INSERT INTO local_storage (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 key, &value, flush);
}

std::optional<std::string> LocalStorage::remove(std::string_view key, Flush flush) {
    return write("DELETE FROM local_storage WHERE key = ?1", key, nullptr, flush);
}

void LocalStorage::limitPages(int pages) {
    sqlite3_exec(db_, ("PRAGMA max_page_count = " + std::to_string(pages)).c_str(), nullptr, nullptr,
                 nullptr);
}

} // namespace tamble::model
