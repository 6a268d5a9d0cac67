/*
 * Loads one vault folder into the shared store, keeps the records that later merges and writes
 * start from, and takes the vault out of the store again. An open scans the disk, copies the
 * scan's index, hashes and held registries into members, installs the records with the queued
 * changes laid over them, asks for some files to be written again and then starts watching. A
 * generation number ties the delayed work to one load: an open or a close raises it, and a scan or
 * a scheduled retry begun under an older number gives up. A registry that could not be read stays
 * held and is asked for again on a timer, which can lead back into a whole open. The merge base is
 * taken before the queued changes are overlaid, so unsaved edits stay apart from what the files
 * hold.
 */
#include "core/vault/vault_engine.hpp"

#include "core/base/ids.hpp"
#include "core/base/release_later.hpp"
#include "core/model/body_merge.hpp"
#include "core/model/calendar_tree.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/outbox.hpp"
#include "core/model/set_data.hpp"
#include "core/model/tag_operations.hpp"
#include "core/vault/agent_guide_files.hpp"
#include "core/vault/registry_merge.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/write_events.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tamble::vault {

namespace {

// Shared by open and folderVanished, so a folder missing at the start and one lost later read the
// same to the person.
constexpr std::string_view kMissingFolderError = "This folder isn’t at this path any more — moved or "
                                                 "renamed? Close it, then open it from where it is now.";

// Counts notes at every depth: a note with two children, one of which has a child of its own,
// gives 4. For the status, open passes the root's children, so the vault's root is not counted.
std::size_t countNotes(const model::NoteTree& tree) {
    std::size_t count = 0;
    for (const model::NotePtr& note : tree) {
        count += 1 + countNotes(note->children);
    }
    return count;
}

// Moves each record out of `records`, which keeps its length but holds moved-from values
// afterwards. Whatever a caller still needs from them, such as the media ids in install, has to be
// read first.
template <class Record> std::vector<std::shared_ptr<const Record>> shared(std::vector<Record>& records) {
    std::vector<std::shared_ptr<const Record>> out;
    out.reserve(records.size());
    for (Record& record : records) {
        out.push_back(std::make_shared<const Record>(std::move(record)));
    }
    return out;
}

// The list without the records `drop` picks, with `added` appended.
template <class Record>
model::RecordList<Record> replaced(const model::RecordList<Record>& list,
                                   const std::function<bool(const Record&)>& drop,
                                   const std::vector<std::shared_ptr<const Record>>& added) {
    // Kept records go over as the same shared pointers, in their old order. Nothing here looks for
    // duplicates, so `drop` must also pick the earlier versions of whatever is in `added`.
    std::vector<std::shared_ptr<const Record>> kept;
    kept.reserve(list.size() + added.size());
    for (const auto& record : list) {
        if (!drop(*record)) {
            kept.push_back(record);
        }
    }
    kept.insert(kept.end(), added.begin(), added.end());
    return model::RecordList<Record>(kept);
}

// The notes of the tree under `vaultId`: its root and the notes filed under days that carry it.
void collectVaultNoteIds(const model::NoteTree& tree, const std::string& vaultId, bool inside,
                         std::unordered_set<std::string>& ids) {
    for (const model::NotePtr& note : tree) {
        // Belonging is inherited: below a note of this vault, every descendant counts even when it
        // carries no vaultId. The walk also goes down through notes that are not the vault's,
        // because its filed notes hang under calendar days.
        const bool mine = inside || note->id == base::localRootNoteId(vaultId) || note->vaultId == vaultId;
        if (mine) {
            ids.insert(note->id);
        }
        collectVaultNoteIds(note->children, vaultId, mine, ids);
    }
}

// The tree without this vault's root and the notes it filed under days; subtrees it does not
// touch keep their identity.
model::NoteTree withoutVault(const model::NoteTree& tree, const std::string& vaultId) {
    model::NoteTree kept;
    for (const model::NotePtr& note : tree) {
        // The same two tests as in collectVaultNoteIds; skipping the note here drops its whole
        // subtree, as `inside` claims it there. Keep the two in step, or records would be removed
        // for notes that stay.
        if (note->id == base::localRootNoteId(vaultId) || note->vaultId == vaultId) {
            continue;
        }
        model::NoteTree children = withoutVault(note->children, vaultId);
        // Given both ends, std::equal also compares lengths, so a child removed at the end counts
        // as a difference.
        const bool same =
            std::equal(children.begin(), children.end(), note->children.begin(), note->children.end());
        if (same) {
            kept.push_back(note);
            continue;
        }
        // Notes are shared and const, so a changed child list needs a copy of the parent, and in
        // turn of each ancestor up to the top.
        model::Note copy = *note;
        copy.children = std::move(children);
        kept.push_back(model::makeNote(std::move(copy)));
    }
    return kept;
}

} // namespace

// The ids of notes with content edits waiting in the queue.
std::set<std::string> notesWithQueuedEdits(const std::vector<model::ChangeEvent>& events,
                                           const std::vector<model::EntryPtr>& entries) {
    // Entry events name only their entry, so this map leads from the entry to the note it belongs
    // to.
    std::unordered_map<std::string, std::string> noteOfEntry;
    for (const model::EntryPtr& entry : entries) {
        noteOfEntry.emplace(entry->id, entry->noteId);
    }
    std::set<std::string> notes;
    for (const model::ChangeEvent& event : events) {
        // The conditional makes a temporary, whose life the reference extends to the end of this
        // round; a payload without `fields` gives a null value, which the next test passes over.
        const base::Json& fields = event.payload.contains("fields") ? event.payload["fields"] : base::Json();
        if (!fields.is_object() || !fields.contains("content")) {
            continue;
        }
        if (event.type == model::EventType::NoteFieldUpdated) {
            notes.insert(event.text("noteId"));
        } else if (event.type == model::EventType::EntryFieldUpdated) {
            // An edit of an entry that is not in `entries` names no note and is left out.
            if (const auto note = noteOfEntry.find(event.text("entryId")); note != noteOfEntry.end()) {
                notes.insert(note->second);
            }
        }
    }
    return notes;
}

// For a folder named Work this gives "Local · Work" when several are open, and plain "Local"
// otherwise.
std::string vaultRootTitle(const std::string& name, bool severalOpen) {
    return severalOpen ? "Local · " + name : "Local";
}

// vaultId_ is worked out from the member root_, since the parameter has been moved from by then.
// This relies on root_ being declared before vaultId_ in the class.
VaultEngine::VaultEngine(platform::Shell shell, model::Store& store, std::string root)
    : shell_(shell), store_(store), root_(std::move(root)), vaultId_(base::vaultIdForPath(root_)) {}

VaultEngine::~VaultEngine() {
    stopWatching();
}

// A vault that holds the guide keeps its topics current; the page itself is the person's and is
// never written here.
void VaultEngine::refreshAgentGuide() {
    const auto written = refreshAgentTopics(shell_.fs, root_, TopicFolder::OnlyIfThere);
    // A failed refresh is only logged and the open goes on; when nothing had to be written,
    // nothing is logged.
    if (!written) {
        log("[local] " + logName() + ": agent topics not refreshed: " + written.error().message);
    } else if (written.value() > 0) {
        log("[local] " + logName() + ": " + std::to_string(written.value()) +
            " agent topic file(s) brought up to date");
    }
}

std::string VaultEngine::name() const {
    // The search starts one character before the end, so a trailing slash is not taken for the
    // separator. For "/home/notes/" it finds the slash at 5, leaving "notes/", and the loop below
    // cuts that to "notes". A root of "/" gives an empty name.
    const std::size_t slash = root_.find_last_of('/', root_.size() > 1 ? root_.size() - 2 : 0);
    std::string name = slash == std::string::npos ? root_ : root_.substr(slash + 1);
    while (name.ends_with('/')) {
        name.pop_back();
    }
    return name;
}

void VaultEngine::log(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

void VaultEngine::setStatus(VaultStatus status) {
    // Stored before the listener runs, so a listener that asks the engine for its status gets the
    // one it is being told about.
    status_ = std::move(status);
    if (statusListener_) {
        statusListener_(status_);
    }
}

void VaultEngine::fail(const std::string& message) {
    // Starts from an empty status, so the counts and warning of the previous one are lost unless
    // the caller kept them, as setWriteFailed does.
    VaultStatus status;
    status.state = VaultStatus::State::Error;
    status.message = message;
    setStatus(std::move(status));
}

void VaultEngine::setWriteFailed(const std::string& message) {
    // Only the first failure in a row saves the status. A second would otherwise save the error
    // set by the first, and clearWriteFailed would then bring back an error.
    if (!beforeWriteFailure_) {
        beforeWriteFailure_ = status_;
    }
    fail(message);
}

void VaultEngine::clearWriteFailed() {
    if (beforeWriteFailure_) {
        // The saved status is taken out and the slot emptied before setStatus, so a listener that
        // runs into a new write failure can save a status afresh.
        VaultStatus before = std::move(*beforeWriteFailure_);
        beforeWriteFailure_.reset();
        setStatus(std::move(before));
    }
}

void VaultEngine::folderVanished() {
    // Forgotten first, so that a later clearWriteFailed cannot put back the status of a vault that
    // is gone.
    beforeWriteFailure_.reset();
    // Takes the records out of the store without touching the status; the error is set after it.
    close();
    fail(std::string(kMissingFolderError));
}

void VaultEngine::open() {
    // Raised before any work, which makes an earlier scan or a waiting retry stale. The number is
    // also captured below to tell whether this open is still the current one.
    const std::uint64_t generation = ++generation_;
    beforeWriteFailure_.reset();
    setStatus(VaultStatus{});
    const auto folder = shell_.fs.stat(root_);
    if (!folder || !folder.value().isDirectory) {
        log("[local] open failed: " + (folder ? root_ + " is not a folder" : folder.error().message));
        // With the folder gone, the vault's records leave the store. When access is refused
        // further down, whatever an earlier open loaded stays in place.
        close();
        fail(std::string(kMissingFolderError));
        return;
    }
    // Without a desktop there is nothing to grant: the command line reaches the disk directly.
    if (auto granted = shell_.host.grantAccess(root_);
        !granted && granted.error().name != "NotDesktopError") {
        log("[local] open failed: " + granted.error().message);
        fail(granted.error().message);
        return;
    }

    ScanDeps deps;
    deps.vaultId = vaultId_;
    deps.ownerId = store_.signedInUser().value_or("");
    // Lets the scan ask whether another open or a close has begun since, and stop early.
    deps.superseded = [this, generation] { return generation != generation_; };
    deps.nowMs = [this] { return store_.clock().nowMs(); };
    for (const model::TagPtr& tag : store_.data().tags) {
        deps.tags.push_back(*tag);
    }
    for (const model::PropertyDefPtr& def : store_.data().propertyDefs) {
        deps.properties.push_back(*def);
    }
    deps.entryPlaces = knownEntryPlaces();
    // Comes before the copy handed to the scan, which would otherwise lack the moves stored by an
    // earlier run.
    loadMovedAway();
    deps.movedAway = movedAway_;
    ScanResult result = scanVault(shell_.fs, root_, std::move(deps));
    // Two checks, since a scan may run to its end although the generation has moved on. Nothing of
    // the result has reached the members or the store yet, so returning leaves both to the newer
    // call.
    if (result.superseded || generation != generation_) {
        log("[local] " + logName() + ": load superseded");
        return;
    }

    // Set before install, which renders kept edits with index_. These are copies because `result`
    // is read further down and ends up in lastScan_.
    index_ = result.index;
    ledger_ = result.hashes;
    calendar_ = result.hasCalendar;
    heldRegistries_ = result.heldRegistries;
    heldMedia_ = std::set<std::string>(result.heldSidecars.begin(), result.heldSidecars.end());
    mended_ = result.repaired;
    changed_ = result.changed;
    // Has to come before install, which compares the store's home vault with this one to decide
    // whether the period bodies go into the calendar.
    if (result.home && !store_.signedInUser()) {
        store_.setHomeVault(vaultId_);
    }
    // Counted before install, which moves the children out of `result`. With 10 notes below the
    // root, 3 period bodies and 2 notes filed under days, `notes` is 15. The status is announced
    // only once the records are in the store.
    VaultStatus ready;
    ready.state = VaultStatus::State::Ready;
    ready.notes = countNotes(result.children) + result.calendar.size();
    for (const auto& [day, filed] : result.dayBodies) {
        ready.notes += countNotes(filed);
    }
    ready.idsWritten = result.idsWritten;
    ready.notDownloaded = result.notDownloaded.size();
    ready.unreadable = result.unreadable.size();
    ready.warning = syncedFolderWarning(root_);
    install(result);
    refreshAgentGuide();

    // Requests left from an earlier load are dropped; what this load needs written is gathered
    // afresh below.
    writeBacks_.clear();
    if (!mended_.empty()) {
        log("[local] " + logName() + ": mended asset links in " + std::to_string(mended_.size()) +
            " file(s)");
    }
    // Notes whose asset links were mended, and notes that held a copy a move left behind, are
    // written again at once.
    std::set<std::string> rewrite(mended_.begin(), mended_.end());
    rewrite.insert(result.leftCopies.begin(), result.leftCopies.end());
    // Copies that got ids of their own carry them into their files.
    renamedCopies_ = result.renamedCopies;
    for (const auto& [noteId, copies] : renamedCopies_) {
        if (const auto path = index_.find(noteId); path != index_.end()) {
            rewrite.insert(path->second);
        }
    }
    // Each note that lost a copy of an entry is remembered as a place the entry moved away from,
    // in time for the save that follows.
    for (const auto& [noteId, entryId] : result.droppedCopies) {
        movedAway_[entryId].insert(noteId);
    }
    // Pruning asks the store where each entry is now and which notes exist, so this must follow
    // install.
    storeMovedAway(true);
    if (!rewrite.empty()) {
        std::vector<std::string> noteIds;
        for (const auto& [noteId, path] : index_) {
            if (rewrite.contains(path)) {
                noteIds.push_back(noteId);
            }
        }
        writeBack(noteIds);
    }
    // Changes queued before the last stop are written now, not at the next edit.
    if (model::Outbox* outbox = store_.outbox();
        outbox != nullptr && writeBackListener_ && !outbox->entries(model::localSpace(vaultId_)).empty()) {
        writeBackListener_();
    }
    // Told only now, so a listener that hears "ready" finds the vault's records in the store.
    setStatus(std::move(ready));

    for (const std::string& line : result.log) {
        log(line);
    }
    for (const std::string& warning : result.warnings) {
        log("[local] " + warning);
    }
    if (!result.sweptTemps.empty()) {
        std::string line = "[local] " + logName() + ": moved " + std::to_string(result.sweptTemps.size()) +
                           " stale temp file(s) to .trash/:";
        for (const std::string& path : result.sweptTemps) {
            line += " " + path;
        }
        log(line);
    }
    for (const std::string& folder : result.nestedRegistries) {
        log(nestedRegistryLogLine(logName(), folder));
    }
    if (!heldRegistries_.empty()) {
        std::string line = "[local] " + logName() + ": " + std::to_string(heldRegistries_.size()) +
                           " registry file(s) couldn’t be read — held, not written over, asked again:";
        for (const HeldRegistry& held : heldRegistries_) {
            line += " " + std::string(registryFileName(held.registry)) + " (" +
                    std::string(holdReasonText(held.reason)) + ")";
        }
        log(line);
        // The captured generation ends this retry if the vault is opened again or closed in the
        // meantime; a new open schedules its own.
        store_.clock().schedule(kHeldRegistryRetryMs,
                                [this, generation] { retryHeldRegistries(generation); });
    }
    notDownloaded_ = std::set<std::string>(result.notDownloaded.begin(), result.notDownloaded.end());
    unreadable_ = std::set<std::string>(result.unreadable.begin(), result.unreadable.end());
    // `result` is given away here, so the steps below work from members such as changed_ and
    // status_.
    lastScan_ = std::move(result);
    if (const auto error = startWatching()) {
        log("[local] watch failed: " + *error);
        // A vault that cannot be watched stays ready. Starting from the current status keeps its
        // counts, while the text below takes the place of any warning about a synced folder.
        VaultStatus warned = status_;
        warned.warning = "Live updates unavailable (" + *error + ") — use Re-read in Settings › Storage";
        setStatus(std::move(warned));
    }
    // Files that changed while the scan was reading them are reconciled against the records just
    // installed. This runs whether or not watching could start.
    if (!changed_.empty()) {
        std::vector<std::string> paths;
        for (const std::string& path : changed_) {
            paths.push_back(absolutePath(root_, path));
        }
        reconcilePaths(paths);
    }
}

void VaultEngine::retryHeldRegistries(std::uint64_t generation) {
    // A timer cannot be called back here, so a retry from an earlier load, or one with nothing
    // left to ask for, ends at this point without scheduling another.
    if (generation != generation_ || heldRegistries_.empty()) {
        return;
    }
    // `properties.json` first, since declarations decide how media values read; `media.json`
    // waits while `properties.json` is held or was just read (the vault is then read again).
    std::vector<HeldRegistry> order = heldRegistries_;
    // The stable form keeps the other registries in the order in which they were held.
    std::stable_partition(order.begin(), order.end(),
                          [](const HeldRegistry& held) { return held.registry == Registry::Properties; });
    std::vector<HeldRegistry> still;
    std::vector<RegistryRead> reads;
    bool propertiesPending = false;
    bool reread = false;
    for (const HeldRegistry& held : order) {
        // With both files held, `properties.json` is tried first. If it is still unreadable,
        // `media.json` stays held until the next round; if it was read, the full open below reads
        // `media.json` too.
        if (held.registry == Registry::Media && propertiesPending) {
            still.push_back(held);
            continue;
        }
        const RegistryFile file = readRegistryFile(shell_.fs, root_, held.registry);
        const bool isProperties = held.registry == Registry::Properties;
        // Set whether or not the read worked, since `media.json` has to wait this round in both
        // cases.
        propertiesPending |= isProperties;
        if (file.held) {
            still.push_back({held.registry, *file.held});
            continue;
        }
        // Records the text just read under the registry's path, in the same ledger the scan
        // filled; without a hash the old entry stays.
        if (!file.textHash.empty()) {
            ledger_[registryPath(held.registry)] = file.textHash;
        }
        // What these say reaches the model only through a full read.
        reread |= isProperties || held.registry == Registry::Vault;
        // Once a full read is due nothing more is collected, and what was collected before is
        // dropped below, because open reads the registries from disk again.
        if (file.object && !reread) {
            reads.push_back({held.registry, *file.object});
        }
    }
    // Updated before the merge and before a possible open, so neither works from the old list of
    // held files.
    heldRegistries_ = std::move(still);
    if (reread) {
        open();
        return;
    }
    // A merge can itself find that the vault has to be read again.
    if (mergeRegistries(reads)) {
        open();
        return;
    }
    // Another round is scheduled only while something is held; the paths that went through open
    // have returned already, so two timers do not run for the same list.
    if (!heldRegistries_.empty()) {
        store_.clock().schedule(kHeldRegistryRetryMs,
                                [this, generation] { retryHeldRegistries(generation); });
    }
}

// The pointer leads into bodyLayouts_ and is null when nothing is kept for the note. Don't hold it
// across keepBodyLayout, which may remove that layout.
const BodyLayout* VaultEngine::bodyLayout(const std::string& noteId) const {
    const auto found = std::find_if(bodyLayouts_.begin(), bodyLayouts_.end(),
                                    [&](const auto& kept) { return kept.first == noteId; });
    return found != bodyLayouts_.end() ? &found->second : nullptr;
}

void VaultEngine::keepBodyLayout(const std::string& noteId, std::optional<BodyLayout> layout) {
    // Layouts are kept for the notes being worked on now, long ones only: a few are enough.
    constexpr std::size_t kKeptLayouts = 8;
    // The note's old layout goes first, so a note has at most one, and keeping it again moves it
    // to the front. An empty `layout` therefore means forget. The loop must stop after the erase,
    // which invalidates its iterator.
    for (auto kept = bodyLayouts_.begin(); kept != bodyLayouts_.end(); ++kept) {
        if (kept->first == noteId) {
            base::releaseLater(std::move(kept->second));
            bodyLayouts_.erase(kept);
            break;
        }
    }
    if (!layout) {
        return;
    }
    bodyLayouts_.emplace_front(noteId, std::move(*layout));
    // One insertion can exceed the limit by one at most, so a single removal is enough: a ninth
    // layout pushes out the one kept longest ago.
    if (bodyLayouts_.size() > kKeptLayouts) {
        base::releaseLater(std::move(bodyLayouts_.back().second));
        bodyLayouts_.pop_back();
    }
}

void VaultEngine::wroteVersion(const std::string& noteId, NoteVersion version) {
    // The file now carries the ids given to its renamed copies, so they are no longer pending for
    // this note.
    renamedCopies_.erase(noteId);
    bool moved = false;
    // Compares the version being replaced with the new one, to find entries that left this note's
    // file. This has to happen before the old version is handed off below.
    if (const auto before = synced_.find(noteId); before != synced_.end()) {
        for (const model::EntryPtr& entry : before->second.entries) {
            const bool stays =
                std::any_of(version.entries.begin(), version.entries.end(),
                            [&](const model::EntryPtr& kept) { return kept->id == entry->id; });
            const model::EntryPtr now = store_.entryById(entry->id);
            // An entry counts as moved only if the store still has it under another note; a
            // deleted one is not found there and is not recorded.
            if (!stays && now && now->noteId != noteId) {
                // The insertion stands left of `||` so that it runs even when `moved` is already
                // true.
                moved = movedAway_[entry->id].insert(noteId).second || moved;
            }
        }
    }
    // The version it replaces may be a long note's whole tree: freed off this thread.
    if (const auto before = synced_.find(noteId); before != synced_.end()) {
        base::releaseLater(std::move(before->second));
        before->second = std::move(version);
    } else {
        synced_.emplace(noteId, std::move(version));
    }
    // Saved only when a new place was added, so ordinary writes leave the storage alone.
    if (moved) {
        storeMovedAway(false);
    }
}

namespace {

std::string movedAwayKey(const std::string& vaultId) {
    return "vault-moved-away:" + vaultId;
}

} // namespace

void VaultEngine::loadMovedAway() {
    if (!movesStorage_) {
        return;
    }
    const std::optional<std::string> stored = movesStorage_->get(movedAwayKey(vaultId_));
    if (!stored) {
        return;
    }
    // Parsing with exceptions off turns damaged text into a value that is no object, so it is
    // ignored like an absent one. The expected form is an object from entry id to an array of note
    // ids.
    const base::Json json = base::Json::parse(*stored, nullptr, false);
    if (!json.is_object()) {
        return;
    }
    for (const auto& [entryId, notes] : json.items()) {
        if (!notes.is_array()) {
            continue;
        }
        for (const base::Json& note : notes) {
            if (note.is_string()) {
                // Adds to what is in memory instead of replacing it, so moves noted since the last
                // save survive an open that reads the vault again.
                movedAway_[entryId].insert(note.get<std::string>());
            }
        }
    }
}

void VaultEngine::storeMovedAway(bool prune) {
    if (prune) {
        // No step in the loop header, because each round either advances or takes the iterator
        // that erase returns.
        for (auto item = movedAway_.begin(); item != movedAway_.end();) {
            const model::EntryPtr entry = store_.entryById(item->first);
            if (entry) {
                // Drops the note the entry lives in now, and notes the store no longer has. For an
                // entry listed under A and B that now lives in B, only A stays, provided A still
                // exists.
                std::erase_if(item->second, [&](const std::string& noteId) {
                    return noteId == entry->noteId || !store_.noteById(noteId);
                });
            }
            // An entry the store does not know, or one with no places left, goes altogether.
            item = entry && !item->second.empty() ? std::next(item) : movedAway_.erase(item);
        }
    }
    if (!movesStorage_) {
        return;
    }
    base::Json json = base::Json::object();
    for (const auto& [entryId, notes] : movedAway_) {
        json[entryId] = notes;
    }
    // A refused save is only logged; the places remain in memory for this run.
    if (const auto refused = movesStorage_->set(movedAwayKey(vaultId_), json.dump())) {
        log("[local] " + name() + ": could not keep where entries moved from: " + *refused);
    }
}

void VaultEngine::writeBack(const std::vector<std::string>& noteIds) {
    if (noteIds.empty()) {
        return;
    }
    // Requests add up in a set, so asking twice for a note queues it once. The writing is not done
    // here: the listener is told that there is something to write.
    writeBacks_.insert(noteIds.begin(), noteIds.end());
    if (writeBackListener_) {
        writeBackListener_();
    }
}

bool VaultEngine::mergeRegistries(const std::vector<RegistryRead>& reads) {
    // The flag says whether this is the home vault with nobody signed in, the same condition under
    // which install takes in period bodies.
    const MergeTarget target{vaultId_, store_.homeVault() == vaultId_ && !store_.signedInUser()};
    bool reread = false;
    std::string merged;
    for (const RegistryRead& read : reads) {
        const RegistryMerge merge = mergeRegistry(store_, target, read.registry, read.object);
        // One merge asking for a full read is enough, but the remaining registries are still
        // merged. Acting on the answer is left to the caller.
        reread |= merge.rereadVault;
        if (read.registry == Registry::Properties) {
            log(propertiesTakenInLogLine(name(), merge.declared));
            continue;
        }
        merged += (merged.empty() ? "" : ", ") + std::string(registryFileName(read.registry));
    }
    if (!merged.empty()) {
        log("[local] " + name() + ": read " + merged + " — merged, held writes released");
    }
    return reread;
}

void VaultEngine::holdRegistries(const std::vector<HeldRegistry>& held) {
    if (held.empty()) {
        return;
    }
    // Noted before the loop, which fills the list and would make this true every time.
    const bool waiting = !heldRegistries_.empty();
    for (const HeldRegistry& registry : held) {
        // A registry held already is replaced, so it is listed once and with its latest reason.
        std::erase_if(heldRegistries_,
                      [&](const HeldRegistry& have) { return have.registry == registry.registry; });
        heldRegistries_.push_back(registry);
    }
    // One retry timer at a time: a retry already waiting asks for these too.
    if (!waiting) {
        const std::uint64_t generation = generation_;
        store_.clock().schedule(kHeldRegistryRetryMs,
                                [this, generation] { retryHeldRegistries(generation); });
    }
}

// Body edits still queued for entries another program deleted from their files while the
// program was stopped: the disk's deletion stands, and each edit is kept as a note in `.trash/`
// so nothing typed is lost; the edits then leave the queue, as nothing could write them.
void VaultEngine::keepEditsOfEntriesGone(const model::Snapshot& snapshot,
                                         const std::vector<model::Tag>& read) {
    model::Outbox* outbox = store_.outbox();
    if (!outbox) {
        return;
    }
    // The snapshot has the queued changes laid over it by now, so this covers what the disk holds
    // together with what the queue adds.
    std::unordered_set<std::string> present;
    for (const model::EntryPtr& entry : snapshot.entries) {
        present.insert(entry->id);
    }
    // An entry deleted here, or created here and not written yet, is not gone from the disk.
    std::unordered_set<std::string> notGone;
    std::map<std::string, std::string> queuedTagNames;
    const std::vector<model::OutboxEntry> queued = outbox->entries(model::localSpace(vaultId_));
    for (const model::OutboxEntry& entry : queued) {
        const model::ChangeEvent& event = entry.event;
        if (event.type == model::EventType::EntryDeleted) {
            notGone.insert(event.recordKey());
        } else if (event.type == model::EventType::EntryCreated) {
            if (const auto carried = event.payload.find("entry"); carried != event.payload.end()) {
                notGone.insert(carried->value("id", ""));
            }
        } else if (event.type == model::EventType::TagCreated) {
            if (const auto tag = event.payload.find("tag"); tag != event.payload.end() && tag->is_object()) {
                queuedTagNames[tag->value("id", "")] = tag->value("name", "");
            }
        }
    }
    // What the queue still says of each vanished entry: its last text and its tags.
    struct Vanished {
        std::optional<model::Body> content;
        std::vector<std::string> tagIds;
        /// The queued entries that said it, settled once it is kept.
        std::vector<std::string> queued;
    };
    std::vector<std::string> order;
    std::map<std::string, Vanished> vanished;
    std::vector<std::string> settled;
    for (const model::OutboxEntry& entry : queued) {
        const model::ChangeEvent& event = entry.event;
        // Creations and deletions were dealt with above; what remains are changes to entries that
        // should exist already.
        if (!event.typeName().starts_with("entry") || event.type == model::EventType::EntryCreated ||
            event.type == model::EventType::EntryDeleted) {
            continue;
        }
        const std::string entryId = event.text("entryId");
        if (entryId.empty() || present.contains(entryId) || notGone.contains(entryId)) {
            continue;
        }
        if (!vanished.contains(entryId)) {
            // The map sorts by id, so this list keeps the order in which the queue first names the
            // entries.
            order.push_back(entryId);
        }
        Vanished& gone = vanished[entryId];
        const auto fields = event.payload.find("fields");
        if (fields != event.payload.end() && fields->is_object() && fields->contains("content")) {
            // Later contents replace earlier ones, leaving the last text; content that cannot be
            // parsed leaves the previous text standing.
            if (auto content = model::Body::fromJson((*fields)["content"])) {
                gone.content = std::move(*content);
            }
        }
        if (event.type == model::EventType::EntryTagSet) {
            const std::string tagId = event.text("tagId");
            // Removed before it may be added again, so a tag switched on twice is listed once.
            // Starting with `a`, switching `b` on and `a` off leaves only `b`.
            std::erase(gone.tagIds, tagId);
            if (event.payload.value("on", false)) {
                gone.tagIds.push_back(tagId);
            }
        } else if (event.type == model::EventType::EntryTagsChanged) {
            // This event carries the whole tag list, so whatever was gathered before no longer
            // counts.
            gone.tagIds.clear();
            if (const auto ids = event.payload.find("tagIds");
                ids != event.payload.end() && ids->is_array()) {
                for (const base::Json& id : *ids) {
                    if (id.is_string()) {
                        gone.tagIds.push_back(id.get<std::string>());
                    }
                }
            }
        }
        // Every change to the entry is noted, including those that touch neither text nor tags, so
        // that they leave the queue together.
        gone.queued.push_back(entry.id);
    }
    for (const std::string& entryId : order) {
        const Vanished& gone = vanished[entryId];
        // There is nothing to keep for this entry, so its changes are settled without writing a
        // copy.
        if (!gone.content && gone.tagIds.empty()) {
            settled.insert(settled.end(), gone.queued.begin(), gone.queued.end());
            continue;
        }
        // Tags are written by name, so the names come along: from the model, from the vault's tags
        // just read, else from a creation still queued.
        std::vector<model::Tag> tags;
        for (const std::string& tagId : gone.tagIds) {
            model::Tag tag;
            tag.id = tagId;
            const auto inVault = std::find_if(read.begin(), read.end(),
                                              [&](const model::Tag& known) { return known.id == tagId; });
            if (const model::TagPtr known = store_.tagById(tagId)) {
                tag.name = known->name;
            } else if (inVault != read.end()) {
                tag.name = inVault->name;
            } else if (const auto queuedName = queuedTagNames.find(tagId);
                       queuedName != queuedTagNames.end()) {
                tag.name = queuedName->second;
            }
            // A tag whose name is found in none of the three places is left out of the copy.
            if (!tag.name.empty()) {
                tags.push_back(std::move(tag));
            }
        }
        const std::vector<model::PropertyDef> defs;
        const std::vector<model::Media> media;
        const RenderContext context{tags, defs, media, index_};
        model::Note kept;
        kept.id = entryId;
        // Takes the first 8 characters of the id, so "0a1b2c3d-77" gives "Entry deleted on disk
        // 0a1b2c3d". Two ids that begin alike do not overwrite each other, as keepAppVersion picks
        // a free file name.
        kept.title = "Entry deleted on disk " + entryId.substr(0, 8);
        kept.content = gone.content.value_or(model::Body());
        if (!gone.tagIds.empty()) {
            kept.tags = gone.tagIds;
        }
        if (const auto written = keepAppVersion(shell_.fs, root_, kept, {}, {}, context); !written) {
            log("[local] " + name() +
                ": could not keep an edit of a deleted entry: " + written.error().message);
            // Nothing of this entry is settled while its edits are kept nowhere.
            continue;
        }
        // Reached only after the copy has been written, so no edit leaves the queue before it is
        // on disk.
        settled.insert(settled.end(), gone.queued.begin(), gone.queued.end());
        log("[merge] entry:" + entryId +
            ": merged, 1 clash(es) — deleted on disk while the app had an edit "
            "for it; the edit is in .trash/");
        if (noticeListener_) {
            noticeListener_(VaultNotice{"Reloaded from disk", "Your version is in .trash/"});
        }
    }
    if (!settled.empty()) {
        // Done once, after the copies: if the program stops before this, the changes are still
        // queued and the next open deals with them again.
        outbox->acknowledge(settled);
    }
}

void VaultEngine::install(ScanResult& result) {
    const std::string rootId = base::localRootNoteId(vaultId_);
    std::unordered_set<std::string> oldNotes;
    // Taken from the store before anything is replaced. Notes that have since vanished from the
    // disk are known only from here, and their entries, links and placements must go too.
    collectVaultNoteIds(store_.notes(), vaultId_, false, oldNotes);

    // This vault's records as a snapshot, with the changes still queued for it laid over them so
    // that nothing typed before shows as lost.
    model::Snapshot snapshot;
    model::Note root;
    root.id = rootId;
    // Counts as several when another folder is open. With none open, or one open while this
    // vault's root is already in the tree (the vault read again), the title is plain "Local".
    root.title = vaultRootTitle(name(), !store_.openFolders().empty() &&
                                            !(store_.openFolders().size() == 1 && oldNotes.contains(rootId)));
    root.children = std::move(result.children);
    snapshot.notes.push_back(model::makeNote(std::move(root)));
    for (auto& [day, filed] : result.dayBodies) {
        for (const model::NotePtr& note : filed) {
            // Filed notes sit beside the root in the snapshot, not below it; the loop that builds
            // the tree tells them apart by the root's id.
            snapshot.notes.push_back(note);
        }
    }
    snapshot.entries = std::move(result.entries);
    snapshot.templates = shared(result.templates);
    std::vector<model::ChangeEvent> queued;
    if (model::Outbox* outbox = store_.outbox()) {
        for (const model::OutboxEntry& entry : outbox->entries(model::localSpace(vaultId_))) {
            // Queued changes are first reconciled with what was just read, and the resulting
            // events, not the queue's own, are the ones laid over the snapshot.
            queued.push_back(mergedWithDisk(entry, snapshot));
        }
    }
    // Must come before the overlay. Otherwise unsaved edits would enter the merge base and later
    // pass for text the file already holds.
    rememberSynced(snapshot.notes, snapshot.entries);
    // Tags and declarations made just before the program stopped may not have reached the
    // registries yet; the notes' queued changes name them, so they are taken from the queue.
    for (const model::ChangeEvent& event : queued) {
        if (event.type == model::EventType::TagCreated) {
            if (auto tag = model::Tag::fromJson(event.payload.value("tag", base::Json::object()))) {
                result.tags.push_back(std::move(tag).value());
            }
        } else if (event.type == model::EventType::PropertyDefCreated) {
            if (auto def = model::PropertyDef::fromJson(event.payload.value("def", base::Json::object()))) {
                result.properties.push_back(std::move(def).value());
            }
        }
    }
    // Looks entries up as the disk has them, before the overlay adds the queue's own, so an edit
    // of an entry the disk lacks names no note here.
    keepBeforeWrite_ = vault::notesWithQueuedEdits(queued, snapshot.entries);
    if (!queued.empty()) {
        snapshot = model::overlayEvents(std::move(snapshot), queued);
        // A file that could not be read, or was caught mid-save, is no deletion: with any such,
        // the edits wait.
        if (result.unreadable.empty() && result.notDownloaded.empty() && result.changed.empty()) {
            keepEditsOfEntriesGone(snapshot, result.tags);
        }
    }

    // The tree: other vaults and the calendar as they are, this vault's root at the end, its notes
    // filed under days grafted under those days, and in the home vault the period bodies.
    model::NoteTree tree = withoutVault(store_.notes(), vaultId_);
    const bool holdsPeriods = store_.homeVault() == vaultId_ && !store_.signedInUser();
    for (const model::NotePtr& note : snapshot.notes) {
        if (note->id == rootId) {
            tree.push_back(note);
            continue;
        }
        // A filed note's parentId is the id of its day.
        const std::string day = note->parentId.value_or("");
        // The day has to be in the tree before a note can be put under it.
        tree = model::materialiseTimeNote(tree, day);
        tree = model::insertNoteInTree(tree, note, day);
    }
    if (holdsPeriods) {
        for (const auto& [periodId, period] : result.calendar) {
            tree = model::materialiseTimeNote(tree, periodId);
            // Only the five fields below come from the disk; the rest of the calendar note, its
            // children included, stays as the store has it.
            tree = model::updateNoteRecursive(tree, periodId, [&](const model::Note& note) {
                model::Note updated = note;
                updated.content = period.content;
                updated.properties = period.properties;
                updated.tags = period.tags;
                updated.emoji = period.emoji;
                updated.color = period.color;
                return updated;
            });
        }
    }

    // Old and new ids are both needed: the old ones clear records of notes that are gone, and the
    // new ones keep records of notes that just arrived from being listed twice.
    std::unordered_set<std::string> newNotes;
    collectVaultNoteIds(tree, vaultId_, false, newNotes);
    const auto ofVault = [&](const std::string& noteId) {
        return oldNotes.contains(noteId) || newNotes.contains(noteId);
    };
    const std::string bucket = base::localStorageBucket(vaultId_);
    std::unordered_set<std::string> oldMedia;
    for (const model::MediaPtr& media : store_.data().media) {
        if (media->storageBucket == bucket) {
            oldMedia.insert(media->id);
        }
    }

    // Editors showing a note whose text the disk changed are told.
    std::vector<std::string> diskEdits;
    for (const model::NotePtr& note : snapshot.notes) {
        std::vector<model::NotePtr> pending{note};
        while (!pending.empty()) {
            const model::NotePtr current = pending.back();
            pending.pop_back();
            // Compared while the store still holds the old notes, and after the overlay, so the
            // person's own queued edits do not pass for changes on disk. A note the store did not
            // have is not reported.
            if (const model::NotePtr before = store_.noteById(current->id);
                before && before->content != current->content) {
                diskEdits.push_back(current->id);
            }
            pending.insert(pending.end(), current->children.begin(), current->children.end());
        }
    }

    store_.batchMutations([&] {
        if (store_.localMode() || !store_.signedInUser()) {
            model::seedTags(store_, result.tags);
        }
        std::vector<model::PropertyDefPtr> defs(store_.data().propertyDefs.begin(),
                                                store_.data().propertyDefs.end());
        for (const model::PropertyDef& def : result.properties) {
            // A declaration the store already has wins over the one read from disk with the same
            // id. The search includes those just added, so of two equal ids in the scan the first
            // stays.
            const bool known = std::any_of(defs.begin(), defs.end(), [&](const model::PropertyDefPtr& have) {
                return have->id == def.id;
            });
            if (!known) {
                defs.push_back(std::make_shared<const model::PropertyDef>(def));
            }
        }
        store_.setPropertyDefs(model::RecordList<model::PropertyDef>(defs));
        store_.setNotes(std::move(tree));
        store_.setEntries(replaced<model::Entry>(
            store_.data().entries, [&](const model::Entry& entry) { return ofVault(entry.noteId); },
            snapshot.entries));
        // The ids are collected now, because shared() below moves the records out of
        // `result.media`.
        std::unordered_set<std::string> newMedia;
        for (const model::Media& media : result.media) {
            newMedia.insert(media.id);
        }
        store_.setMedia(replaced<model::Media>(
            store_.data().media,
            [&](const model::Media& media) {
                // Old ids remove media whose files are gone; new ids prevent a second record for
                // media the store already has.
                return oldMedia.contains(media.id) || newMedia.contains(media.id);
            },
            shared(result.media)));
        store_.setPlacements(replaced<model::Placement>(
            store_.data().placements,
            [&](const model::Placement& placement) {
                // A placement's container may be a note or a media, so both kinds of id are
                // tested.
                return ofVault(placement.containerId) || oldMedia.contains(placement.containerId) ||
                       newMedia.contains(placement.containerId);
            },
            shared(result.placements)));
        store_.setLinks(replaced<model::Link>(
            store_.data().links, [&](const model::Link& link) { return ofVault(link.noteId); },
            shared(result.links)));
        store_.setTemplates(replaced<model::Template>(
            store_.data().templates, [&](const model::Template& item) { return ofVault(item.noteId); },
            snapshot.templates));
    });
    // Told after the store has been updated, so an editor that fetches the note gets the new text.
    if (!diskEdits.empty() && diskEditListener_) {
        diskEditListener_(diskEdits);
    }
}

void VaultEngine::close() {
    // Makes a running scan and a waiting retry stale, so neither can put records back after the
    // close.
    ++generation_;
    stopWatching();
    const std::string bucket = base::localStorageBucket(vaultId_);
    std::unordered_set<std::string> notes;
    // Note and media ids are gathered before anything is removed; once the notes have left the
    // tree, nothing would tell which entries, links and placements were this vault's. Tags and
    // property declarations stay in the store.
    collectVaultNoteIds(store_.notes(), vaultId_, false, notes);
    std::unordered_set<std::string> media;
    for (const model::MediaPtr& item : store_.data().media) {
        if (item->storageBucket == bucket) {
            media.insert(item->id);
        }
    }
    const auto ofVault = [&](const std::string& id) { return notes.contains(id) || media.contains(id); };
    store_.setNotes(withoutVault(store_.notes(), vaultId_));
    store_.setEntries(
        store_.data().entries.filter([&](const model::EntryPtr& entry) { return !ofVault(entry->noteId); }));
    store_.setMedia(
        store_.data().media.filter([&](const model::MediaPtr& item) { return !media.contains(item->id); }));
    store_.setPlacements(store_.data().placements.filter(
        [&](const model::PlacementPtr& placement) { return !ofVault(placement->containerId); }));
    store_.setLinks(
        store_.data().links.filter([&](const model::LinkPtr& link) { return !ofVault(link->noteId); }));
    store_.setTemplates(store_.data().templates.filter(
        [&](const model::TemplatePtr& item) { return !ofVault(item->noteId); }));
    // These describe files as last read or written, so they go with the records. The status is
    // left for the caller to set.
    index_.clear();
    ledger_.clear();
    synced_.clear();
    keptMoves_.clear();
    renamedCopies_.clear();
}

// Where the app files each entry of the vault: the model's note for the entries it holds (the
// vault read again while open), the queue's for the others (the first read after a stop).
std::map<std::string, std::string> VaultEngine::knownEntryPlaces() const {
    std::map<std::string, std::string> places;
    const model::Outbox* outbox = store_.outbox();
    if (outbox) {
        // The queue's answers go in first and the store's overwrite them: if the queue files an
        // entry under A and the store has it under B, the result is B.
        places = queuedEntryPlaces(*outbox);
    }
    for (const model::EntryPtr& entry : store_.data().entries) {
        if (store_.localFolderOf(entry->noteId) == vaultId_) {
            places[entry->id] = entry->noteId;
        }
    }
    return places;
}

// Where the queued changes file each entry they create or move: the last such change wins, and a
// queued deletion forgets the entry.
std::map<std::string, std::string> VaultEngine::queuedEntryPlaces(const model::Outbox& queue) const {
    // Follows the queue in order: an entry created in A and then moved to B ends at B, and a
    // deletion after that leaves no place for it.
    std::map<std::string, std::string> places;
    for (const model::OutboxEntry& queued : queue.entries(model::localSpace(vaultId_))) {
        const model::ChangeEvent& event = queued.event;
        if (event.type == model::EventType::EntryCreated) {
            const auto entry = event.payload.find("entry");
            if (entry != event.payload.end() && entry->is_object()) {
                places[entry->value("id", "")] = entry->value("noteId", "");
            }
        } else if (event.type == model::EventType::EntryFieldUpdated) {
            const auto fields = event.payload.find("fields");
            if (fields != event.payload.end() && fields->is_object() && fields->contains("noteId") &&
                (*fields)["noteId"].is_string()) {
                places[event.recordKey()] = (*fields)["noteId"].get<std::string>();
            }
        } else if (event.type == model::EventType::EntryDeleted) {
            places.erase(event.recordKey());
        }
    }
    // A creation without an id was filed under the empty key, which names no entry.
    places.erase("");
    return places;
}

std::vector<std::string> VaultEngine::notesWhoseFileHolds(const std::string& entryId) const {
    std::vector<std::string> notes;
    // Only notes in the merge base are asked about, so the answer is empty before the first load
    // and after a close.
    for (const auto& [noteId, version] : synced_) {
        if (fileHolds(noteId, entryId)) {
            notes.push_back(noteId);
        }
    }
    return notes;
}

// The notes and entries just read, as the base later merges start from. Period bodies are the
// calendar's and are not merged.
void VaultEngine::rememberSynced(const model::NoteTree& notes, const std::vector<model::EntryPtr>& entries) {
    synced_.clear();
    keptMoves_.clear();
    std::vector<model::NotePtr> pending(notes.begin(), notes.end());
    const std::string rootId = base::localRootNoteId(vaultId_);
    while (!pending.empty()) {
        const model::NotePtr note = pending.back();
        pending.pop_back();
        // The root is put together by install and has no version to merge. Its children are still
        // walked, as are those of period notes.
        if (note->id != rootId && !model::isTimeNoteId(note->id)) {
            synced_[note->id].note = note;
        }
        pending.insert(pending.end(), note->children.begin(), note->children.end());
    }
    for (const model::EntryPtr& entry : entries) {
        // Entries are attached after the notes, since only a note with a record can take them;
        // those of the root or of a period note find none and are passed over.
        if (const auto found = synced_.find(entry->noteId); found != synced_.end()) {
            found->second.entries.push_back(entry);
        }
    }
}

} // namespace tamble::vault
