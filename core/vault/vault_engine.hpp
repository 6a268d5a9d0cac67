#pragma once

#include "core/model/local_storage.hpp"
#include "core/model/set_data.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/note_merge.hpp"
#include "core/vault/note_patch.hpp"
#include "core/vault/reconcile.hpp"
#include "core/vault/vault_scan.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tamble::vault {

/// Where an open vault stands.
struct VaultStatus {
    enum class State { Loading, Ready, Error };
    State state = State::Loading;
    std::size_t notes = 0;
    int idsWritten = 0;
    std::size_t notDownloaded = 0;
    std::size_t unreadable = 0;
    std::optional<std::string> warning;
    /// The error's message when the state is Error.
    std::string message;
};

/// Something the person is told about an open vault: a title and a description.
struct VaultNotice {
    std::string title;
    std::string description;
    friend bool operator==(const VaultNotice&, const VaultNotice&) = default;
};

/// How often held registries are asked for again.
inline constexpr std::int64_t kHeldRegistryRetryMs = 10'000;
/// How long the folder must be quiet before the changes reported are read.
inline constexpr std::int64_t kWatchBatchMs = 500;
/// How long an unreadable file waits before it is asked for again.
inline constexpr std::int64_t kUnreadableRetryMs = 10'000;

/// Entries files read by a reconcile hold while the model files them under notes it did not read.
struct EntriesFiledElsewhere {
    /// Note id and entry id of each entry the app moved away from that note's file.
    std::set<std::pair<std::string, std::string>> oldPlaces;
    /// Entries moved into the files read by another program.
    std::set<std::string> movedHere;
    /// Note id and entry id of each entry a file read holds again after the app moved it away
    /// and wrote that file without it, while the file of the note it is filed under holds it: a
    /// copy, as when an editor saves a version it read before the move.
    std::set<std::pair<std::string, std::string>> copies;
};

/// One open vault: keeps the model and a vault folder in step. Opening reads the whole folder into
/// the model's records, gives every note file an id it can keep, and reports what it could not
/// read without ever taking an unreadable file as deleted.
class VaultEngine {
  public:
    /// `root` is the vault folder's absolute path. The engine works on the clock's thread.
    VaultEngine(platform::Shell shell, model::Store& store, std::string root);
    ~VaultEngine();
    VaultEngine(const VaultEngine&) = delete;
    VaultEngine& operator=(const VaultEngine&) = delete;

    const std::string& root() const { return root_; }
    const std::string& vaultId() const { return vaultId_; }
    /// The last segment of the vault's path.
    std::string name() const;
    const VaultStatus& status() const { return status_; }

    /// Runs the whole open; an open started later supersedes it.
    void open();
    /// Takes the vault's records out of the model.
    void close();

    /// Watches the folder; what changes there is read into the model once the folder has been
    /// quiet for a moment. Answers the error when the folder cannot be watched.
    std::optional<std::string> startWatching();
    void stopWatching();
    /// Reads what changed at these absolute paths into the model: the disk wins, and the app's
    /// own version of a note it replaces or removes is kept in the vault's trash.
    void reconcilePaths(const std::vector<std::string>& paths);

    /// Keeps, in the application's data, which notes' files the app wrote without entries it
    /// moved away, so that a read after a restart still tells a copy saved back from the entry.
    void keepMovesIn(model::LocalStorage& storage) { movesStorage_ = &storage; }

    /// Told every log line (without a trailing line break).
    void onLog(std::function<void(const std::string&)> sink) { log_ = std::move(sink); }
    /// Told whenever the status changes.
    void onStatus(std::function<void(const VaultStatus&)> listener) { statusListener_ = std::move(listener); }
    /// Told the ids of notes whose text changed on disk while an editor may show them.
    void onDiskEdits(std::function<void(const std::vector<std::string>&)> listener) {
        diskEditListener_ = std::move(listener);
    }

    // What the open left for the writer and the watcher.
    const std::map<std::string, std::string>& index() const { return index_; }
    const std::map<std::string, std::string>& ledger() const { return ledger_; }
    bool keepsCalendar() const { return calendar_; }
    const std::vector<HeldRegistry>& heldRegistries() const { return heldRegistries_; }
    const std::set<std::string>& heldMedia() const { return heldMedia_; }
    const std::set<std::string>& keepBeforeWrite() const { return keepBeforeWrite_; }
    /// Notes whose asset links were mended and that are written back.
    const std::vector<std::string>& mended() const { return mended_; }
    /// Notes whose files are to be written at once, though nothing was edited: asset links mended
    /// at the open or a reconcile, entry ids minted by a reconcile.
    const std::set<std::string>& writeBacks() const { return writeBacks_; }
    /// Asks for the notes' files to be written though nothing was edited.
    void writeBack(const std::vector<std::string>& noteIds);
    /// A note of `writeBacks` reached its file.
    void wroteBack(const std::string& noteId) { writeBacks_.erase(noteId); }
    /// Told what the person should know, such as day notes that stay files.
    void onNotice(std::function<void(const VaultNotice&)> listener) { noticeListener_ = std::move(listener); }
    /// The notes whose file, as last read or written, holds the entry.
    std::vector<std::string> notesWhoseFileHolds(const std::string& entryId) const;
    /// Whether the note's file, as last read or written, holds the entry.
    bool fileHolds(const std::string& noteId, const std::string& entryId) const {
        const NoteVersion* version = syncedVersion(noteId);
        return version && std::any_of(version->entries.begin(), version->entries.end(),
                                      [&](const model::EntryPtr& entry) { return entry->id == entryId; });
    }
    /// The note as its file held it when last read or written; null for a note never read or
    /// written, and for period bodies.
    const NoteVersion* syncedVersion(const std::string& noteId) const {
        const auto found = synced_.find(noteId);
        return found != synced_.end() ? &found->second : nullptr;
    }
    /// The write cycle wrote this version of the note to its file: the base the app's later
    /// changes and another program's are merged from.
    void wroteVersion(const std::string& noteId, NoteVersion version);
    /// Where the note's body stands in its file as tamble last wrote it, for the few long notes
    /// written last; null when not kept.
    const BodyLayout* bodyLayout(const std::string& noteId) const;
    /// Keeps the note's layout, or forgets it given nothing; past a few, the longest unused goes.
    void keepBodyLayout(const std::string& noteId, std::optional<BodyLayout> layout);
    /// Whether the app wrote the note's file without the entry, having moved it to another note.
    bool movedAwayFrom(const std::string& noteId, const std::string& entryId) const {
        const auto found = movedAway_.find(entryId);
        return found != movedAway_.end() && found->second.contains(noteId);
    }
    /// Entries that moved to another note and stay in their old note's file until the new note's
    /// file holds them, by the note whose file keeps them.
    const std::map<std::string, std::set<std::string>>& keptMoves() const { return keptMoves_; }
    void keepMoves(const std::string& noteId, std::set<std::string> entryIds) {
        if (entryIds.empty()) {
            keptMoves_.erase(noteId);
        } else {
            keptMoves_[noteId] = std::move(entryIds);
        }
    }
    /// Told when notes join `writeBacks`; the writer then runs a cycle.
    void onWriteBack(std::function<void()> listener) { writeBackListener_ = std::move(listener); }
    /// Paths seen changing while the scan read them, reconciled once watching starts.
    const std::vector<std::string>& changedWhileReading() const { return changed_; }
    /// The last scan's full result, for tools that report on it.
    const ScanResult& lastScan() const { return lastScan_; }

    // What the write cycle keeps up to date as it moves and writes files.
    std::map<std::string, std::string>& writableIndex() { return index_; }
    std::map<std::string, std::string>& writableLedger() { return ledger_; }
    std::vector<HeldRegistry>& writableHeldRegistries() { return heldRegistries_; }
    std::set<std::string>& writableKeepBeforeWrite() { return keepBeforeWrite_; }
    void writeLog(const std::string& line) const { log(line); }
    /// Whether the error status is a failed write cycle's, which the next good cycle clears.
    bool writeFailed() const { return beforeWriteFailure_.has_value(); }
    /// Sets the error status of a failed write cycle, keeping the status to return to.
    void setWriteFailed(const std::string& message);
    /// Puts back the status a failed write cycle replaced.
    void clearWriteFailed();
    /// The folder is gone: the vault's records leave the model and the status says where to look.
    void folderVanished();

    /// Passes a line to the log sink.
    void log(const std::string& line) const;

  private:
    void setStatus(VaultStatus status);
    void fail(const std::string& message);
    void install(ScanResult& result);
    void refreshAgentGuide();
    void retryHeldRegistries(std::uint64_t generation);
    /// Merges registries read from disk into the model; answers whether the vault is read again.
    bool mergeRegistries(const std::vector<RegistryRead>& reads);
    /// Holds registries that could not be read, one entry each, and asks for them again.
    void holdRegistries(const std::vector<HeldRegistry>& held);
    void applyReconcile(ReconcileResult& result);
    EntriesFiledElsewhere entriesFiledElsewhere(const ReconcileResult& result) const;
    void separateOldPlaces(ReconcileResult& result,
                           const std::set<std::pair<std::string, std::string>>& oldPlaces);
    /// Lays the app's changes over the notes another program saved; answers how many clashed.
    int mergeAppChanges(ReconcileResult& result,
                        const std::function<bool(const std::string&)>& keepAppVersion,
                        std::set<std::string>& merged);
    void rememberSynced(const model::NoteTree& notes, const std::vector<model::EntryPtr>& entries);
    void keepEditsOfEntriesGone(const model::Snapshot& snapshot, const std::vector<model::Tag>& read);
    void layQueueOverRegained(ReconcileResult& result);
    void loadMovedAway();
    /// Keeps only what still tells something (the entry and the note are there, the entry filed
    /// elsewhere), then stores it.
    void storeMovedAway(bool prune);
    void settleCopies(ReconcileResult& result, const std::set<std::pair<std::string, std::string>>& copies);
    void restoreQueuedEntries();
    void acknowledgeEditsOf(const std::set<std::string>& removedIds);
    void takeWatchBatch(std::uint64_t generation);
    std::set<std::string> queuedEditNotes() const;
    std::map<std::string, std::string> knownEntryPlaces() const;
    std::map<std::string, std::string> queuedEntryPlaces(const model::Outbox& queue) const;
    std::string logName() const { return name(); }

    platform::Shell shell_;
    model::Store& store_;
    std::string root_;
    std::string vaultId_;
    VaultStatus status_;
    std::uint64_t generation_ = 0;

    std::map<std::string, std::string> index_;
    std::map<std::string, std::string> ledger_;
    bool calendar_ = false;
    std::vector<HeldRegistry> heldRegistries_;
    std::set<std::string> heldMedia_;
    std::set<std::string> keepBeforeWrite_;
    std::unordered_map<std::string, NoteVersion> synced_;
    std::list<std::pair<std::string, BodyLayout>> bodyLayouts_; // the last used first
    std::map<std::string, std::set<std::string>> keptMoves_;
    /// Entry id → the notes whose files the app wrote without it after moving it away.
    std::map<std::string, std::set<std::string>> movedAway_;
    /// Note id → copies in its file that have ids of their own while the file still carries the
    /// shared id; until the note is written, reads of its file take them as those copies.
    std::map<std::string, std::map<std::string, std::string>> renamedCopies_;
    model::LocalStorage* movesStorage_ = nullptr;
    /// Paths found empty a moment ago, read again now: still empty, the note was emptied.
    std::set<std::string> emptyAccepted_;
    std::vector<std::string> mended_;
    std::set<std::string> writeBacks_;
    std::vector<std::string> changed_;
    ScanResult lastScan_;
    std::optional<VaultStatus> beforeWriteFailure_;
    std::set<std::string> notDownloaded_;
    std::set<std::string> unreadable_;
    bool unreadableRetryPending_ = false;

    // Paths the watcher reported, gathered on its thread until the folder is quiet.
    struct WatchBatch {
        std::mutex mutex;
        std::vector<std::string> paths;
        std::int64_t lastReportMs = 0;
        bool timerSet = false;
    };
    std::shared_ptr<WatchBatch> watchBatch_ = std::make_shared<WatchBatch>();
    std::unique_ptr<platform::WatchHandle> watch_;

    std::function<void(const std::string&)> log_;
    std::function<void(const VaultStatus&)> statusListener_;
    std::function<void(const std::vector<std::string>&)> diskEditListener_;
    std::function<void()> writeBackListener_;
    std::function<void(const VaultNotice&)> noticeListener_;
    /// Period files the person was told stay files, once each while the program runs.
    std::set<std::string> toldPeriodFiles_;
};

/// The notes whose content edits wait among the events, entries named by their note.
std::set<std::string> notesWithQueuedEdits(const std::vector<model::ChangeEvent>& events,
                                           const std::vector<model::EntryPtr>& entries);

/// The display title of a vault's root note: "Local", or "Local · <name>" when several are open.
std::string vaultRootTitle(const std::string& name, bool severalOpen);

} // namespace tamble::vault
