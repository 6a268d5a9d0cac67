#pragma once

#include "core/model/local_storage.hpp"
#include "core/model/outbox.hpp"
#include "core/model/store.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/vault/vault_engine.hpp"
#include "core/vault/write_cycle.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tamble::integration {

/// A vault opened the way the desktop opens one: the engine on its own thread with the disk, the
/// system's watcher, an outbox in a real SQLite file and the writer. Everything is closed on the
/// engine thread before the thread ends.
class LiveVault {
  public:
    LiveVault(const std::string& root, const std::string& dataFolder);
    ~LiveVault();
    LiveVault(const LiveVault&) = delete;
    LiveVault& operator=(const LiveVault&) = delete;

    /// Runs the work on the engine thread and answers what it gives.
    template <class Work> auto onEngine(Work work) {
        std::promise<decltype(work())> answer;
        loop_.post([&] { answer.set_value(work()); });
        return answer.get_future().get();
    }

    bool ready() const { return ready_; }
    model::Store& store() { return store_; }
    vault::VaultEngine& engine() { return engine_; }
    /// Events of the vault still waiting in the outbox, as JSON lines (on the engine thread).
    std::vector<std::string> queuedEvents() const;
    /// Whether a write cycle waits on its pause or a retry (on the engine thread).
    bool writeScheduled() const { return writer_ && writer_->scheduled(); }
    /// Runs a write cycle at once instead of after the pause (on the engine thread).
    void runWriteCycleNow() { writer_->runNow(); }
    /// The log lines so far, from any thread.
    std::vector<std::string> log() const;

    /// Waits until the outbox holds nothing for the vault, no cycle waits and the folder has not
    /// changed for a while; answers false when that does not happen before the deadline.
    bool waitUntilQuiet(int timeoutMs);

  private:
    platform::DiskFileSystem fs_;
    platform::HostSeam host_;
    platform::EngineLoop loop_;
    std::unique_ptr<model::LocalStorage> storage_;
    std::unique_ptr<model::Outbox> outbox_;
    model::Store store_;
    vault::VaultEngine engine_;
    std::unique_ptr<vault::VaultWriter> writer_;
    bool ready_ = false;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

/// The files under a folder with their sizes and modification times, one line each; two equal
/// listings mean nothing changed in between.
std::string folderSignature(const std::string& folder);

} // namespace tamble::integration
