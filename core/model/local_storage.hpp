#pragma once

#include "core/base/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace tamble::model {

/// Opens (creating when missing) an SQLite file of the application in write-ahead mode and runs
/// `setup` on it; answers the open handle, which the caller closes.
base::Result<sqlite3*> openDatabase(const std::string& path, const char* setup);

/// Text values under string keys, kept in the application's SQLite file (WAL). It is the durable
/// home of what must survive a restart without being part of a vault: the outbox queue and its dead
/// list among others. A write either lands whole or is refused with SQLite's reason (a full disk is
/// an honest refusal, never a half-written value).
class LocalStorage {
  public:
    /// Opens (creating when missing) the file and its table.
    static base::Result<std::unique_ptr<LocalStorage>> open(const std::string& path);
    ~LocalStorage();
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    /// The value under the key, or nothing when there is none or it cannot be read.
    std::optional<std::string> get(std::string_view key) const;
    /// Stores the value; an error text when SQLite refuses.
    std::optional<std::string> set(std::string_view key, std::string_view value);
    /// Removes the key; an error text when SQLite refuses.
    std::optional<std::string> remove(std::string_view key);

    /// Caps the file at a number of pages, the way a nearly full device behaves; for tests of refusal.
    void limitPages(int pages);

  private:
    explicit LocalStorage(sqlite3* db) : db_(db) {}
    std::optional<std::string> write(const char* sql, std::string_view key, const std::string_view* value);

    sqlite3* db_;
};

} // namespace tamble::model
