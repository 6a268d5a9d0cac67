#include "core/model/local_storage.hpp"

#include <sqlite3.h>

namespace tamble::model {

namespace {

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
        path, "PRAGMA secure_delete=FAST;"
              "PRAGMA cache_size=-16384;"
              "CREATE TABLE IF NOT EXISTS local_storage (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    if (!db) {
        return base::Error{db.error()};
    }
    return std::unique_ptr<LocalStorage>(new LocalStorage(db.value()));
}

LocalStorage::~LocalStorage() {
    sqlite3_close(db_);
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

std::optional<std::string> LocalStorage::set(std::string_view key, std::string_view value) {
    return write("INSERT INTO local_storage (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 key, &value);
}

std::optional<std::string> LocalStorage::remove(std::string_view key) {
    return write("DELETE FROM local_storage WHERE key = ?1", key, nullptr);
}

void LocalStorage::limitPages(int pages) {
    sqlite3_exec(db_, ("PRAGMA max_page_count = " + std::to_string(pages)).c_str(), nullptr, nullptr,
                 nullptr);
}

} // namespace tamble::model
