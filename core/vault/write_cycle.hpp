#pragma once

#include "core/model/clock.hpp"
#include "core/model/outbox.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/vault_engine.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// How long a burst of edits is gathered before it is written.
inline constexpr std::int64_t kWriteDebounceMs = 400;
/// The longest an edit waits for its write while more edits keep coming.
inline constexpr std::int64_t kWriteMaxWaitMs = 2'000;

/// The wait before the retry of a failed write cycle: min(60 s, 5 s × 2^(attempts − 1)).
std::int64_t writeRetryDelayMs(int attempts);

/// What the person is told when changes could not be saved: the failure notification for
/// `action` ("save “Trip”") with `description`.
struct SaveFailure {
    std::string action;
    std::string description;
    friend bool operator==(const SaveFailure&, const SaveFailure&) = default;
};

/// How the write cycle moves what it removes into the vault's trash, so nothing is destroyed.
struct VaultTrashMoves {
    /// Moves a deleted note's file (a folder note's whole folder) into `.trash/`.
    std::function<platform::FsResult<bool>(std::string_view path)> trashNote;
    /// Moves a deleted media file into `.trash/assets/`.
    std::function<platform::FsResult<bool>(std::string_view path)> trashAsset;
    /// Copies a file's text into `.trash/` before it is written over; answers the copy's path.
    std::function<platform::FsResult<std::string>(std::string_view path)> keepCopy;
};

/// The moves of the vault's own trash (`.trash/` inside the vault at `root`).
VaultTrashMoves vaultTrashMoves(platform::Shell shell, std::string root);

/// Writes the model's changes to one vault's files: gathers the events of the vault's space of
/// the outbox for 400 ms after the last one (2 s after the first at most), then runs one write cycle —
/// trashing what was deleted, moving files whose titles or parents changed, writing each touched note with
/// the smallest change to its text, writing sheets, drawings and registries — and acknowledges what reached
/// the disk. It never writes over a file that changed since it was read, never writes a note whose new text
/// would silently lose cards, and never writes a registry it has not read. Everything runs on the clock's
/// thread.
class VaultWriter {
  public:
    /// Moves what the cycle removes into the vault's own trash.
    VaultWriter(VaultEngine& engine, model::Store& store, platform::Shell shell);
    VaultWriter(VaultEngine& engine, model::Store& store, platform::Shell shell, VaultTrashMoves trash);
    ~VaultWriter();
    VaultWriter(const VaultWriter&) = delete;
    VaultWriter& operator=(const VaultWriter&) = delete;

    /// Called with vault paths that changed on disk and must be read before they are written.
    void onReconcile(std::function<void(std::vector<std::string>)> hook) { reconcile_ = std::move(hook); }
    /// Called when the person is to be told that changes could not be saved.
    void onSaveFailure(std::function<void(const SaveFailure&)> listener) {
        saveFailure_ = std::move(listener);
    }

    /// Lets cards leave a note's file: the vault paths or media ids the person removed from it in
    /// the editor. Forgotten once the note is written.
    void allowDrops(const std::string& noteId, const std::set<std::string>& pathsOrMediaIds);

    /// Runs a cycle now instead of waiting (the window was hidden, the app is closing, or it was
    /// shown again while a retry waits).
    void runNow();
    /// Writes what waits before the vault closes or the application quits; when anything waited,
    /// logs "[closing] folder <vault>: drained in <n> ms".
    void drain();
    /// One pass over the vault's queued events.
    void runWriteCycle();
    /// Whether a cycle waits on the debounce or a retry.
    bool scheduled() const { return debounce_.has_value() || retry_.has_value(); }

  private:
    class Cycle;

    void eventsLogged();
    std::string queueFingerprint() const;
    void schedule(std::int64_t delayMs, bool retry);
    void cancelTimers();
    void folderVanished(const std::vector<model::OutboxEntry>& batch);
    void log(const std::string& line) const { engine_.writeLog(line); }
    void tell(const std::string& action, const std::string& description) const;

    VaultEngine& engine_;
    model::Store& store_;
    platform::Shell shell_;
    VaultTrashMoves trash_;
    std::string space_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<model::Clock::TimerId> debounce_;
    std::optional<model::Clock::TimerId> retry_;
    std::string lastFingerprint_;
    bool inFlight_ = false;
    /// When the oldest edit not yet taken by a cycle arrived, for the longest wait.
    std::optional<std::int64_t> firstPendingMs_;

    std::map<std::string, std::set<std::string>> allowedDrops_;
    /// Notes whose hold the person was told of, once each while the program runs.
    std::set<std::string> toldHeld_;
    std::set<std::string> toldNowhere_;

    std::function<void(std::vector<std::string>)> reconcile_;
    std::function<void(const SaveFailure&)> saveFailure_;
};

} // namespace tamble::vault
