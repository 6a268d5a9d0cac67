/*
 * Opens a vault with its storage, outbox and writer, drives it on the engine's own thread and
 * tells when it has come to rest. The constructor and destructor hand their work to that thread
 * and wait for it, so callers see a vault fully opened or closed. Waiting for quiet combines two
 * signs, the engine's pending work and a listing of the folder on disk.
 */
#include "tests/integration/live_vault.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace tamble::integration {

namespace {

std::unique_ptr<model::LocalStorage> openStorage(const std::string& dataFolder) {
    std::filesystem::create_directories(dataFolder);
    auto storage = model::LocalStorage::open(dataFolder + "/tamble.db");
    return storage ? std::move(storage).value() : nullptr;
}

} // namespace

LiveVault::LiveVault(const std::string& root, const std::string& dataFolder)
    : storage_(openStorage(dataFolder)), outbox_(std::make_unique<model::Outbox>(*storage_, loop_)),
      store_(loop_, outbox_.get()), engine_(platform::Shell{fs_, host_}, store_, root) {
    // The call blocks until the lambda has answered, so capturing by reference is sound and ready_
    // is settled when the constructor returns.
    ready_ = onEngine([&] {
        outbox_->setOwner(std::string(model::kLocalOwner));
        engine_.onLog([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
        engine_.open();
        // On this path writer_ stays null, which is why the destructor and writeScheduled test it
        // first.
        if (engine_.status().state != vault::VaultStatus::State::Ready) {
            return false;
        }
        writer_ = std::make_unique<vault::VaultWriter>(engine_, store_, platform::Shell{fs_, host_});
        writer_->onReconcile([this](std::vector<std::string> paths) { engine_.reconcilePaths(paths); });
        return true;
    });
}

LiveVault::~LiveVault() {
    onEngine([&] {
        // The order matters: the last write cycle needs the engine open, and the writer, built on
        // the engine, is dropped after the close.
        if (writer_) {
            writer_->runNow();
        }
        engine_.close();
        writer_.reset();
        return true;
    });
    loop_.stop();
}

std::vector<std::string> LiveVault::queuedEvents() const {
    std::vector<std::string> events;
    for (const model::OutboxEntry& entry : outbox_->entries(model::localSpace(engine_.vaultId()))) {
        events.push_back(entry.event->toJson().dump());
    }
    return events;
}

std::vector<std::string> LiveVault::log() const {
    std::lock_guard lock(logMutex_);
    return log_;
}

bool LiveVault::waitUntilQuiet(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Longer than the watcher's pause and the engine's batch together, so a change still on its
    // way cannot pass for quiet.
    constexpr auto kSettled = std::chrono::milliseconds(2000);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string lastSignature;
    auto stableSince = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool pending = onEngine([&] { return !queuedEvents().empty() || writeScheduled(); });
        const std::string signature = folderSignature(engine_.root());
        // A change or pending work restarts the two seconds. The first listing of a folder with
        // files differs from the empty start value, so the count begins there at the earliest.
        if (pending || signature != lastSignature) {
            lastSignature = signature;
            stableSince = Clock::now();
            continue;
        }
        if (Clock::now() - stableSince >= kSettled) {
            return true;
        }
    }
    return false;
}

std::string folderSignature(const std::string& folder) {
    std::string signature;
    std::error_code error;
    for (auto item = std::filesystem::recursive_directory_iterator(folder, error);
         item != std::filesystem::recursive_directory_iterator(); item.increment(error)) {
        // Folders get a line too, so creating or removing an empty one changes the listing.
        signature += item->path().string();
        if (item->is_regular_file(error)) {
            // The time is kept in raw clock ticks, so a rewrite that leaves the size alone can
            // still show.
            const auto written = item->last_write_time(error).time_since_epoch().count();
            signature += " " + std::to_string(item->file_size(error)) + " " + std::to_string(written);
        }
        signature += "\n";
    }
    return signature;
}

} // namespace tamble::integration
