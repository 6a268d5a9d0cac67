#pragma once

#include "core/base/result.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

struct sqlite3;

namespace tamble::model {

/// Opens (creating when missing) an SQLite file of the application in write-ahead mode and runs
/// `setup` on it; answers the open handle, which the caller closes.
base::Result<sqlite3*> openDatabase(const std::string& path, const char* setup);

/// Whether a write waits for the disk to hold it before it answers.
enum class Flush {
    /// It survives a power cut once it answers: what must not be lost.
    Now,
    /// It survives the program stopping at once, and a power cut once a later write of the other
    /// kind has answered: what would only be done again were it lost.
    Later,
};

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
    std::optional<std::string> set(std::string_view key, std::string_view value, Flush flush = Flush::Now);
    /// Removes the key; an error text when SQLite refuses.
    std::optional<std::string> remove(std::string_view key, Flush flush = Flush::Now);

    /// Caps the file at a number of pages, the way a nearly full device behaves; for tests of refusal.
    void limitPages(int pages);

  private:
    explicit LocalStorage(sqlite3* db) : db_(db) {}
    std::optional<std::string> write(const char* sql, std::string_view key, const std::string_view* value,
                                     Flush flush);
    std::optional<std::string> step(const char* sql, std::string_view key, const std::string_view* value);
    void startCheckpoints(const std::string& path);
    void checkpointWhenDue();
    static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

    sqlite3* db_;
    // The log's pages are copied into the file by a connection of their own on a thread of their
    // own, so that no write waits for it.
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    int logPages_ = 0;
    std::chrono::steady_clock::time_point lastCommit_;
    bool stopping_ = false;
};

} // namespace tamble::model
