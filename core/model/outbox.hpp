#pragma once

#include "core/base/json.hpp"
#include "core/base/shared_value.hpp"
#include "core/model/change_event.hpp"
#include "core/model/clock.hpp"
#include "core/model/local_storage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The space of the signed-in account.
inline constexpr std::string_view kCloudSpace = "cloud";
/// The owner of the queue in local mode, without an account.
inline constexpr std::string_view kLocalOwner = "local";
/// How many failed deliveries park a cloud entry in the dead list.
inline constexpr int kMaxAttempts = 8;
/// Dead entries kept that are not held; held ones are never dropped.
inline constexpr std::size_t kDeadListLimit = 50;
/// How many identical-but-for-the-record events in a row are stored as one run object.
inline constexpr std::size_t kMinRunLength = 32;
/// How long acknowledged entries are remembered for laying pending writes over a snapshot.
inline constexpr std::int64_t kRecentAckMs = 120000;
inline constexpr std::string_view kHeldError = "Waiting on a notebook or entry the server refused";

/// The space of an open vault.
std::string localSpace(std::string_view vaultId);

/// One queued change event waiting for delivery.
struct OutboxEntry {
    std::string id;
    /// Shared by the copies of the entry the queue hands out: a body edit carries a whole note.
    base::SharedValue<ChangeEvent> event;
    std::string space{kCloudSpace};
    int attempts = 0;
    std::int64_t queuedAt = 0;
    /// For a body change: the stored version the edit started from.
    std::shared_ptr<const base::Json> base;
    /// The base came from the editor the text was typed in (see ChangeEvent::baseFromEditor).
    bool baseFromEditor = false;
    std::optional<std::string> lastError;
    /// Only in the dead list: kept because it depends on a refused new record.
    bool held = false;
    std::optional<std::int64_t> ackedAt;
    /// Changes whenever an edit folds into the entry, within one run of the program (not stored):
    /// tells a changed entry without comparing its event, which can carry a whole note's body.
    std::uint64_t revision = 0;

    static std::optional<OutboxEntry> fromJson(const base::Json& json);
    base::Json toJson() const;
};

/// The key a body's versions are known under: "note:<id>" or "entry:<id>"; nothing for an event
/// that changes no body.
std::optional<std::string> bodyKeyOf(const ChangeEvent& event);

/// The JSON text of a queue as it is stored: runs of kMinRunLength or more entries that differ only
/// in their record id become one run object.
std::string encodeQueue(const std::vector<OutboxEntry>& queue);
/// The queue from its stored text; anything unreadable reads as empty.
std::vector<OutboxEntry> decodeQueue(std::string_view text);

/// The durable queue of change events: kept in LocalStorage per owner, in order, with repeated
/// edits of one record folded together, until a delivery acknowledges them.
class Outbox {
  public:
    /// The answer of `fail`.
    enum class FailOutcome { Retry, Dead };

    Outbox(LocalStorage& storage, Clock& clock);

    /// Called when a write outside a batch is refused (once until a write succeeds again).
    void onRefused(std::function<void(const std::string& error)> handler) {
        refusalHandler_ = std::move(handler);
    }
    /// Where log lines go ("[outbox] …").
    void onLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
    /// Called with the entries each acknowledgement removed.
    void onAcknowledged(std::function<void(const std::vector<OutboxEntry>&)> listener) {
        ackListeners_.push_back(std::move(listener));
    }

    /// Switches to the owner's queue, bringing every non-cloud entry of the previous owner and of the
    /// local owner along so vault edits survive signing in or out.
    void setOwner(const std::string& owner);
    const std::string& owner() const { return owner_; }

    /// Files an event under a space; nothing while there is no owner.
    void enqueue(const ChangeEvent& event, std::string_view space);

    /// Opens a batch; enqueues inside it share one time and are written once by endBatch. Nested
    /// batches join the outer one.
    void beginBatch();
    /// Closes a batch; at the outermost level writes the queue and answers false when the write was
    /// refused, in which case every entry the batch queued is gone again.
    bool endBatch();
    /// Runs the operation in a batch; on refusal calls `onRefused` and answers false.
    bool batch(const std::function<void()>& operation, const std::function<void()>& onRefused = {});
    bool inBatch() const { return batchDepth_ > 0; }

    /// The queued entries of a space, in order.
    std::vector<OutboxEntry> entries(std::string_view space) const;
    const std::vector<OutboxEntry>& queue() const { return queue_; }
    const std::vector<OutboxEntry>& deadList() const { return dead_; }

    /// Removes delivered entries and remembers them as recently acknowledged; `merged` gives the body
    /// a merge stored in place of the queued one.
    void acknowledge(const std::vector<std::string>& entryIds,
                     const std::map<std::string, base::Json>& merged = {});
    FailOutcome fail(const std::string& entryId, const std::string& error);
    /// Puts the dead entries of a space back at the front with no attempts; answers how many.
    std::size_t revive(std::string_view space);
    /// Swaps an entry's event, as if it had never failed.
    void replaceEvent(const std::string& entryId, const ChangeEvent& event);
    /// Puts every held entry back at the front; creations with one attempt left, so one more
    /// refusal parks them again. Answers how many.
    std::size_t unhold();
    /// Parks everything in the live cloud queue that depends on a held creation.
    void holdDependents();

    std::vector<OutboxEntry> recentlyAcknowledged(std::int64_t since, std::string_view space) const;
    void restoreAcknowledged(std::vector<OutboxEntry> entries);

    void rememberStoredVersion(const std::string& key, const base::Json& version);
    std::optional<base::Json> knownStoredVersion(const std::string& key) const;
    /// Gives every queued cloud entry of the body key a new base.
    void rebase(const std::string& key, const base::Json& base);

    bool hasQueued(std::string_view recordId) const;
    /// Answers through `done` (on the clock's thread): true once no entry of the space names any of
    /// the records, false when one of them newly died or the timeout passed first.
    void waitForDelivery(std::string space, std::vector<std::string> recordIds, std::int64_t timeoutMs,
                         std::function<void(bool)> done);
    /// Replaces the old id by the new one wherever it stands in the live queue, for a record the
    /// server answered with the id of one it already had.
    void renameInQueue(const std::string& oldId, const std::string& newId);

    void setInFlight(std::optional<std::string> entryId) { inFlight_ = std::move(entryId); }
    bool deletedHere(std::string_view id) const { return deletedHere_.contains(std::string(id)); }
    /// Remembers records whose deletion was queued here without an event of their own (the
    /// entries and sub-notes of a deleted note).
    void markDeletedHere(const std::vector<std::string>& ids) { deletedHere_.insert(ids.begin(), ids.end()); }

  private:
    std::string newEntryId();
    std::string queueKey(std::string_view owner) const;
    std::string deadKey(std::string_view owner) const;
    std::vector<OutboxEntry> load(const std::string& key) const;
    std::optional<std::string> store(const std::string& key, const std::vector<OutboxEntry>& entries,
                                     Flush flush = Flush::Now);
    /// Writes the live queue now, or marks it for the end of the batch.
    void persistQueue(Flush flush = Flush::Now);
    bool persistDead();
    void reportRefusal(const std::string& error);
    void pushDead(OutboxEntry entry);
    std::optional<base::Json> chooseBase(const ChangeEvent& event, std::optional<base::Json> own) const;
    void pruneAcknowledged() const;
    void pollDelivery(std::string space, std::vector<std::string> recordIds, std::int64_t deadline,
                      std::set<std::string> deadBefore, std::function<void(bool)> done);

    LocalStorage& storage_;
    Clock& clock_;
    std::mt19937_64 random_;
    std::function<void(const std::string&)> refusalHandler_;
    std::function<void(const std::string&)> log_;
    std::vector<std::function<void(const std::vector<OutboxEntry>&)>> ackListeners_;

    std::string owner_;
    bool ownerSetOnce_ = false;
    std::vector<OutboxEntry> queue_;
    std::vector<OutboxEntry> dead_;
    bool refusedSilently_ = false;

    int batchDepth_ = 0;
    std::int64_t batchTime_ = 0;
    bool batchDirty_ = false;
    std::vector<OutboxEntry> queueBeforeBatch_;
    std::set<std::string> deletedBeforeBatch_;

    std::optional<std::string> inFlight_;
    std::set<std::string> deletedHere_;
    mutable std::vector<OutboxEntry> acknowledged_;
    std::uint64_t revisions_ = 0;
    std::map<std::string, base::Json> storedVersions_;
};

} // namespace tamble::model
