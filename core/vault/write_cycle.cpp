#include "core/vault/write_cycle.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/base/release_later.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/note_file.hpp"
#include "core/format/note_paths.hpp"
#include "core/model/mention_index.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/vault/media_writes.hpp"
#include "core/vault/model_lookup.hpp"
#include "core/vault/note_writer.hpp"
#include "core/vault/path_plan.hpp"
#include "core/vault/registry_merge.hpp"
#include "core/vault/registry_writer.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/vault_notes.hpp"
#include "core/vault/write_events.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace tamble::vault {

std::int64_t writeRetryDelayMs(int attempts) {
    constexpr std::int64_t kFirstMs = 5'000;
    constexpr std::int64_t kCeilingMs = 60'000;
    std::int64_t delay = kFirstMs;
    for (int step = 1; step < attempts && delay < kCeilingMs; ++step) {
        delay *= 2;
    }
    return std::min(delay, kCeilingMs);
}

namespace {

using model::EventType;

// A keep-before-write copy that failed: the write it guards must not happen, so the whole cycle
// fails and is retried. Thrown through writeNote, which writes nothing before asking for the copy.
struct KeepFailed {
    std::string message;
};

std::string folderOf(const std::string& path) {
    return std::string(base::parentOfVaultPath(path));
}

} // namespace

/// One pass over a batch of queued events.
class VaultWriter::Cycle {
  public:
    Cycle(VaultWriter& writer, std::vector<model::OutboxEntry> batch)
        : writer_(writer), engine_(writer.engine_), store_(writer.store_), fs_(writer.shell_.fs),
          root_(engine_.root()), batch_(std::move(batch)) {}
    // The batch's events can carry whole bodies: freed off this thread.
    ~Cycle() { base::releaseLater(std::move(batch_)); }
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    // Runs the cycle; answers the error that failed it.
    std::optional<std::string> run() {
        try {
            return runSteps();
        } catch (const KeepFailed& failure) {
            return failure.message;
        }
    }

    const std::vector<model::OutboxEntry>& batch() const { return batch_; }
    bool propertiesAdded() const { return propertiesAdded_; }
    bool reconciledChanged() const { return reconciledChanged_; }

  private:
    std::optional<std::string> runSteps() {
        readVault();
        work_ = sortEvents(store_, engine_.vaultId(), notes_.ids, batch_);
        wantOldPlacesOfMovedEntries();
        for (const std::string& noteId : engine_.writeBacks()) {
            work_.wantWithoutEvent(noteId);
        }
        wantFilesThatKeptMoves();
        wantNewPlacesOfMovedEntries();
        wantFilesThatKeptMoves();
        reconcileChangedFirst();
        if (auto error = trashDeleted()) {
            return error;
        }
        if (auto error = planAndRename()) {
            return error;
        }
        if (auto error = writeNotes()) {
            return error;
        }
        reconcile(changedOnDisk_);
        if (auto error = writeMedia()) {
            return error;
        }
        if (auto error = writeRegistryFiles()) {
            return error;
        }
        acknowledge();
        return std::nullopt;
    }

    // An entry moved to another note leaves the file of the note it left in the same cycle: a
    // copy left behind would be read back as an entry of its own.
    void wantOldPlacesOfMovedEntries() {
        for (std::size_t idx = 0; idx < batch_.size(); ++idx) {
            const model::ChangeEvent& event = batch_[idx].event;
            const auto fields = event.payload.find("fields");
            if (event.type != EventType::EntryFieldUpdated || fields == event.payload.end() ||
                !fields->is_object() || !fields->contains("noteId")) {
                continue;
            }
            const model::EntryPtr entry = store_.entryById(event.text("entryId"));
            for (const std::string& holder : engine_.notesWhoseFileHolds(event.text("entryId"))) {
                if ((!entry || holder != entry->noteId) && notes_.ids.contains(holder)) {
                    work_.want(idx, holder);
                    work_.movedAway[holder].insert(event.text("entryId"));
                }
            }
        }
    }

    // A note to write whose file still holds an entry the model files under another note —
    // moved while that note's write was held, or before a stop — is written with the note the
    // entry moved to, which goes first.
    void wantNewPlacesOfMovedEntries() {
        const std::vector<std::string> asked = work_.notesToWrite;
        for (const std::string& noteId : asked) {
            for (const std::string& entryId : entriesMovedAwayFrom(noteId)) {
                work_.movedAway[noteId].insert(entryId);
                const std::string& there = store_.entryById(entryId)->noteId;
                if (!engine_.fileHolds(there, entryId)) {
                    work_.wantWithoutEvent(there);
                }
            }
        }
    }

    // A file that kept entries moved away, because the files of the notes they moved to did not
    // hold them yet, lets them go once those files hold them or are written in this cycle.
    void wantFilesThatKeptMoves() {
        for (const auto& [holder, entryIds] : engine_.keptMoves()) {
            if (!notes_.ids.contains(holder)) {
                continue;
            }
            const bool free = std::any_of(entryIds.begin(), entryIds.end(), [&](const std::string& entryId) {
                if (keptEntryFree(holder, entryId)) {
                    return true;
                }
                const std::string& there = store_.entryById(entryId)->noteId;
                return std::find(work_.notesToWrite.begin(), work_.notesToWrite.end(), there) !=
                       work_.notesToWrite.end();
            });
            if (free) {
                work_.wantWithoutEvent(holder);
            }
        }
    }

    // Whether a file that kept a moved entry may let it go: the entry is gone, back in that note,
    // or in the file of the note it moved to.
    bool keptEntryFree(const std::string& holder, const std::string& entryId) const {
        const model::EntryPtr entry = store_.entryById(entryId);
        return !entry || entry->noteId == holder || engine_.fileHolds(entry->noteId, entryId);
    }

    // The entries the note's file held when last read or written that the model now files under
    // another note of this folder.
    std::vector<std::string> entriesMovedAwayFrom(const std::string& noteId) const {
        std::vector<std::string> moved;
        const NoteVersion* version = engine_.syncedVersion(noteId);
        if (!version) {
            return moved;
        }
        for (const model::EntryPtr& held : version->entries) {
            const model::EntryPtr now = store_.entryById(held->id);
            if (now && now->noteId != noteId && notes_.ids.contains(now->noteId) &&
                !model::isTimeNoteId(now->noteId)) {
                moved.push_back(held->id);
            }
        }
        return moved;
    }

    std::string logName() const { return engine_.name(); }
    void log(const std::string& line) const { writer_.log(line); }

    void readVault() {
        notes_ = vaultNotes(store_, engine_);
        media_ = vaultMedia(store_, engine_.vaultId());
    }

    // ---- reading what changed on disk ----

    void reconcile(const std::vector<std::string>& paths) {
        if (paths.empty() || !writer_.reconcile_) {
            return;
        }
        std::vector<std::string> absolute;
        for (const std::string& path : paths) {
            absolute.push_back(absolutePath(root_, path));
        }
        writer_.reconcile_(absolute);
    }

    // Whether `text` is the file as tamble last knew it, which hashes as `hash`. A long note
    // tamble wrote itself is compared with the text it wrote, which costs less than hashing.
    bool isAsWritten(const std::string& noteId, const std::string& hash, const std::string& text) const {
        const BodyLayout* layout = engine_.bodyLayout(noteId);
        if (layout != nullptr && layout->text != nullptr && layout->fileHash == hash) {
            return *layout->text == text;
        }
        return base::contentHash(std::string_view(text)) == hash;
    }

    // Notes whose file differs from what tamble last read or wrote there are read before
    // anything is written over them.
    void reconcileChangedFirst() {
        std::vector<std::string> changed;
        const auto& ledger = engine_.ledger();
        for (const std::string& noteId : work_.notesToWrite) {
            const auto indexed = engine_.index().find(noteId);
            if (indexed == engine_.index().end()) {
                continue;
            }
            const std::string& path = indexed->second;
            const auto known = ledger.find(path);
            auto text = fs_.readText(absolutePath(root_, path));
            const bool differs =
                text ? (known == ledger.end() || !isAsWritten(noteId, known->second, text.value()))
                     : known != ledger.end() && text.error().name != "NotDownloadedError";
            if (differs) {
                changed.push_back(path);
            } else if (text) {
                readTexts_[noteId] = ReadText{path, known->second, std::move(text).value()};
            }
        }
        if (changed.empty()) {
            return;
        }
        const std::map<std::string, std::string> before = engine_.ledger();
        readTexts_.clear();
        reconcile(changed);
        reconciledChanged_ = engine_.ledger() != before;
        readVault();
    }

    // ---- removing ----

    std::optional<std::string> trashDeleted() {
        for (const auto& [mediaId, path] : work_.deletedMedia) {
            if (path.empty() || !safeVaultPath(path)) {
                continue;
            }
            if (auto moved = writer_.trash_.trashAsset(path); !moved) {
                return moved.error().message;
            }
            if (auto removed = removeSidecars(fs_, root_, {mediaId, path}); !removed) {
                return removed.error().message;
            }
            engine_.writableLedger().erase(path);
        }
        auto& index = engine_.writableIndex();
        auto& ledger = engine_.writableLedger();
        for (const std::string& noteId : work_.deletedNotes) {
            const auto indexed = index.find(noteId);
            if (indexed == index.end()) {
                log("[local] " + logName() + ": deleted note " + noteId +
                    " has no file here — nothing to trash");
                continue;
            }
            const std::string path = indexed->second;
            if (auto moved = writer_.trash_.trashNote(path); !moved) {
                return moved.error().message;
            }
            // A folder note takes its whole folder, and every note indexed below it.
            const std::string folder = format::isFolderNotePath(path) ? folderOf(path) + "/" : std::string();
            const auto under = [&](const std::string& other) {
                return other == path || (!folder.empty() && other.starts_with(folder));
            };
            std::erase_if(index, [&](const auto& item) { return under(item.second); });
            std::erase_if(ledger, [&](const auto& item) { return under(item.first); });
        }
        return std::nullopt;
    }

    // ---- moving ----

    std::optional<std::string> planAndRename() {
        notes_.plan.index = engine_.index();
        plan_ = planPaths(notes_.plan);
        const std::map<std::string, std::string> before = engine_.index();
        auto renamed = applyRenames(fs_, root_, logName(), before, engine_.ledger(), plan_);
        if (!renamed) {
            return renamed.error().message;
        }
        for (const std::string& line : renamed.value().log) {
            log(line);
        }
        engine_.writableIndex() = renamed.value().index;
        engine_.writableLedger() = renamed.value().ledger;
        // A note one folder deeper or shallower writes its relative links anew; the notes that
        // link to a note whose file moved write its new name in their links.
        const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
        std::vector<std::string> linking;
        for (const auto& [noteId, path] : engine_.index()) {
            const auto old = before.find(noteId);
            if (old == before.end() || old->second == path) {
                continue;
            }
            if (depth(old->second) != depth(path) && notes_.ids.contains(noteId)) {
                work_.wantWithoutEvent(noteId);
            }
            for (const std::string& source : store_.mentionIndex().incomingLinks(noteId)) {
                if (notes_.ids.contains(source) && !model::isTimeNoteId(source)) {
                    work_.wantWithoutEvent(source);
                    linking.push_back(source);
                }
            }
        }
        // Kept until written, should this cycle hold one of them.
        engine_.writeBack(linking);
        return std::nullopt;
    }

    // ---- writing notes ----

    // The digest of the names this cycle writes with, worked out once and only when asked.
    std::uint64_t digestOf(const RenderContext& render) {
        if (!digest_) {
            digest_ = contextDigest(render);
        }
        return *digest_;
    }

    RenderContext context() {
        digest_.reset();
        tags_.clear();
        for (const model::TagPtr& tag : store_.data().tags) {
            tags_.push_back(*tag);
        }
        properties_.clear();
        for (const model::PropertyDefPtr& def : store_.data().propertyDefs) {
            properties_.push_back(*def);
        }
        // An old name counts as a declared one for this cycle only, so the rewrite drops its key
        // instead of keeping it as a key tamble does not know. It has no id, so no value uses it.
        for (const std::string& name : work_.droppedPropertyNames) {
            model::PropertyDef old;
            old.name = name;
            properties_.push_back(std::move(old));
        }
        mediaValues_.clear();
        for (const model::MediaPtr& media : media_) {
            mediaValues_.push_back(*media);
        }
        return RenderContext{tags_, properties_, mediaValues_, engine_.index()};
    }

    // The card paths the file's deleted entries and the entries that moved away hold, which may
    // leave with them.
    std::set<std::string> cardsOfDeletedEntries(const std::string& noteId, const std::string& path,
                                                const format::markdown::VaultLookup& lookup) {
        std::set<std::string> allowed;
        std::set<std::string> leaving;
        for (const auto* gone : {&work_.deletedEntries, &work_.movedAway}) {
            if (const auto found = gone->find(noteId); found != gone->end()) {
                leaving.insert(found->second.begin(), found->second.end());
            }
        }
        if (leaving.empty()) {
            return allowed;
        }
        auto text = fs_.readText(absolutePath(root_, path));
        if (!text) {
            return allowed;
        }
        std::set<std::string> fileIds;
        for (const std::string& entryId : leaving) {
            fileIds.insert(format::entryFileId(noteId, entryId));
        }
        const format::ParsedNote parsed =
            format::readNoteFile(text.value(), {format::PropertyNames::any(), ""});
        for (const format::ParsedEntry& entry : parsed.entries) {
            if (!entry.header.id || !fileIds.contains(*entry.header.id)) {
                continue;
            }
            const auto read = format::markdown::readBody(entry.body, folderOf(path), lookup);
            for (const auto& card : read.cards) {
                allowed.insert(card.vaultPath);
            }
            allowed.insert(read.placedAssets.begin(), read.placedAssets.end());
        }
        return allowed;
    }

    // When a note is written: after the notes that entries its file holds moved to, so that an
    // entry usually leaves its old file in the cycle it reaches its new one. An entry moved to a
    // day whose note was held keeps its old note waiting.
    enum class Turn { Now, Later, Held };

    Turn turnOf(const std::string& noteId, const std::set<std::string>& unwritten) const {
        std::set<std::string> moved;
        if (const auto found = work_.movedAway.find(noteId); found != work_.movedAway.end()) {
            moved = found->second;
        }
        for (const std::string& entryId : entriesMovedAwayFrom(noteId)) {
            moved.insert(entryId);
        }
        Turn turn = Turn::Now;
        for (const std::string& entryId : moved) {
            const model::EntryPtr entry = store_.entryById(entryId);
            if (!entry || entry->noteId == noteId) {
                continue;
            }
            if (model::isTimeNoteId(entry->noteId) && held_.contains(entry->noteId)) {
                return Turn::Held;
            }
            if (unwritten.contains(entry->noteId)) {
                turn = Turn::Later;
            }
        }
        return turn;
    }

    std::optional<std::string> writeNotes() {
        const RenderContext render = context();
        const ModelLookup lookup(fs_, root_, engine_.vaultId(), mediaValues_, listSidecars(fs_, root_));
        // Chains of moves are written in turn; where entries moved both ways between notes, none
        // can wait for the others and the first goes first (its file keeps what it lends until
        // the other file holds it; see `leftBehind`).
        std::set<std::string> unwritten(work_.notesToWrite.begin(), work_.notesToWrite.end());
        std::vector<std::string> waiting = work_.notesToWrite;
        while (!waiting.empty()) {
            std::vector<std::string> later;
            for (const std::string& noteId : waiting) {
                const Turn turn = turnOf(noteId, unwritten);
                if (turn == Turn::Later) {
                    later.push_back(noteId);
                    continue;
                }
                unwritten.erase(noteId);
                if (turn == Turn::Held) {
                    held_.insert(noteId);
                    log("[local] held: " + noteId + ": an entry it held waits to be written where it moved");
                    continue;
                }
                if (auto error = writeInTurn(noteId, render, lookup)) {
                    return error;
                }
            }
            if (!later.empty() && later.size() == waiting.size()) {
                const std::string first = later.front();
                later.erase(later.begin());
                unwritten.erase(first);
                if (auto error = writeInTurn(first, render, lookup)) {
                    return error;
                }
            }
            waiting = std::move(later);
        }
        releaseKeptMoves();
        return std::nullopt;
    }

    std::optional<std::string> writeInTurn(const std::string& noteId, const RenderContext& render,
                                           const format::markdown::VaultLookup& lookup) {
        const model::NotePtr note = store_.noteById(noteId);
        if (!note || !notes_.ids.contains(noteId)) {
            if (note && !model::isTimeNoteId(noteId)) {
                nowhere(*note);
            }
            return std::nullopt;
        }
        const auto indexed = engine_.index().find(noteId);
        if (indexed == engine_.index().end() || !plan_.contains(noteId)) {
            nowhere(*note);
            return std::nullopt;
        }
        return writeOne(*note, indexed->second, plan_.at(noteId).isPeriodBody, render, lookup);
    }

    // The entries this note's file holds that moved to another note whose file does not hold
    // them yet: they stay in this file, as the model has them now, until it does. Were they taken
    // out first and the program stopped before the other file was written, they would be in no
    // file at all.
    std::vector<model::Entry> leftBehind(const std::string& noteId) const {
        std::vector<model::Entry> kept;
        for (const std::string& entryId : entriesMovedAwayFrom(noteId)) {
            const model::EntryPtr entry = store_.entryById(entryId);
            if (!engine_.fileHolds(entry->noteId, entryId)) {
                model::Entry copy = *entry;
                copy.noteId = noteId;
                kept.push_back(std::move(copy));
            }
        }
        return kept;
    }

    // Files that kept moved entries whose new files hold them now are written again.
    void releaseKeptMoves() {
        std::vector<std::string> free;
        for (const auto& [holder, entryIds] : engine_.keptMoves()) {
            if (notes_.ids.contains(holder) && !engine_.writeBacks().contains(holder) &&
                std::any_of(entryIds.begin(), entryIds.end(),
                            [&](const std::string& entryId) { return keptEntryFree(holder, entryId); })) {
                free.push_back(holder);
            }
        }
        engine_.writeBack(free);
    }

    void nowhere(const model::Note& note) {
        held_.insert(note.id);
        if (writer_.toldNowhere_.insert(note.id).second) {
            log("[local] " + logName() + ": nowhere to write “" + note.title +
                "” — its changes are kept in the queue, not dropped");
        }
    }

    std::optional<std::string> writeOne(const model::Note& note, const std::string& path, bool isPeriodBody,
                                        const RenderContext& render,
                                        const format::markdown::VaultLookup& lookup) {
        const std::vector<model::EntryPtr> inStore = store_.entriesOfNote(note.id);
        std::vector<model::Entry> entries;
        for (const model::EntryPtr& entry : inStore) {
            entries.push_back(*entry);
        }
        const std::vector<model::Entry> kept = leftBehind(note.id);
        entries.insert(entries.end(), kept.begin(), kept.end());
        std::vector<model::Link> links;
        for (const model::LinkPtr& link : store_.data().links) {
            if (link->noteId == note.id) {
                links.push_back(*link);
            }
        }
        NoteToWrite request{note, entries, links, path};
        request.isPeriodBody = isPeriodBody;
        // A file tamble has no hash for was never read by it: an empty expectation refuses it.
        const auto known = engine_.ledger().find(path);
        request.expectedHash = known != engine_.ledger().end() ? known->second : std::string();
        request.allowedDrops = work_.allowedEverywhere;
        // The text read at the start of the cycle, when the file is still where it was then.
        if (const auto read = readTexts_.find(note.id); read != readTexts_.end()) {
            if (read->second.path == path && read->second.hash == request.expectedHash) {
                request.currentText = std::move(read->second.text);
            }
            readTexts_.erase(read);
        }
        if (const auto removed = work_.removedInEditor.find(note.id);
            removed != work_.removedInEditor.end()) {
            request.allowedDrops.insert(removed->second.begin(), removed->second.end());
        }
        if (const auto byEditor = writer_.allowedDrops_.find(note.id);
            byEditor != writer_.allowedDrops_.end()) {
            request.allowedDrops.insert(byEditor->second.begin(), byEditor->second.end());
        }
        const std::set<std::string> withEntries = cardsOfDeletedEntries(note.id, path, lookup);
        request.allowedDrops.insert(withEntries.begin(), withEntries.end());
        if (work_.deletedEntries.contains(note.id) || engine_.keepBeforeWrite().contains(note.id)) {
            request.keepPrevious = [this](const std::string& relPath) -> std::optional<std::string> {
                auto kept = writer_.trash_.keepCopy(relPath);
                if (!kept) {
                    throw KeepFailed{kept.error().message};
                }
                log(keptCopyLogLine(kept.value(), relPath));
                return kept.value();
            };
        }

        // A long note whose file is as tamble wrote it, with the same entries and names, may have
        // only its body's changed blocks written.
        const BodyLayout* layout = engine_.bodyLayout(note.id);
        if (layout != nullptr && kept.empty() && layout->fileHash == request.expectedHash &&
            layout->entries == inStore && layout->contextDigest == digestOf(render)) {
            request.layout = layout;
        }

        auto result = writeNote(fs_, root_, request, render, lookup);
        if (auto* written = std::get_if<NoteWritten>(&result)) {
            if (written->wrote) {
                log("[local] " + logName() + ": wrote " + path);
            }
            const bool keepsLayout = written->layout && kept.empty();
            const std::string hash = written->hash ? *written->hash
                                     : keepsLayout ? hashWritten(*written->layout, layout, written->text)
                                                   : base::contentHash(std::string_view(written->text));
            engine_.writableLedger()[path] = hash;
            if (keepsLayout) {
                written->layout->text = std::make_shared<const std::string>(std::move(written->text));
                written->layout->fileHash = hash;
                written->layout->note = store_.noteById(note.id);
                written->layout->entries = inStore;
                written->layout->contextDigest = digestOf(render);
            } else {
                written->layout.reset();
            }
            engine_.keepBodyLayout(note.id, std::move(written->layout));
            if (!isPeriodBody) {
                std::vector<model::EntryPtr> inFile = store_.entriesOfNote(note.id);
                std::set<std::string> keptIds;
                for (const model::Entry& entry : kept) {
                    inFile.push_back(std::make_shared<const model::Entry>(entry));
                    keptIds.insert(entry.id);
                }
                engine_.wroteVersion(note.id, NoteVersion{store_.noteById(note.id), std::move(inFile)});
                engine_.keepMoves(note.id, std::move(keptIds));
            }
            engine_.writableKeepBeforeWrite().erase(note.id);
            engine_.wroteBack(note.id);
            writer_.allowedDrops_.erase(note.id);
            return std::nullopt;
        }
        const NoteWriteRefusal& refusal = std::get<NoteWriteRefusal>(result);
        switch (refusal.kind) {
        case NoteWriteRefusal::Kind::Failed:
            return refusal.message;
        case NoteWriteRefusal::Kind::ChangedOnDisk:
            held_.insert(note.id);
            changedOnDisk_.push_back(path);
            log("[local] held: " + refusal.message);
            return std::nullopt;
        case NoteWriteRefusal::Kind::UnresolvedMedia:
        case NoteWriteRefusal::Kind::DroppedMedia:
        case NoteWriteRefusal::Kind::NotDownloaded:
            held_.insert(note.id);
            log("[local] held: " + refusal.message);
            tellHeld(note, refusal.kind);
            return std::nullopt;
        }
        return std::nullopt;
    }

    void tellHeld(const model::Note& note, NoteWriteRefusal::Kind kind) {
        if (!writer_.toldHeld_.insert(note.id).second) {
            return;
        }
        std::string description;
        switch (kind) {
        case NoteWriteRefusal::Kind::NotDownloaded:
            description =
                "Its file isn’t downloaded from iCloud yet, so it was left as it is. Its changes are kept "
                "and written once the file is back.";
            break;
        case NoteWriteRefusal::Kind::DroppedMedia:
            description =
                "Its new text lost files its file holds, and nothing removed them — so its file was left "
                "as it was. Its changes are kept.";
            break;
        default:
            description =
                "It shows files this folder doesn’t have, so its file was left as it was. Its changes "
                "are kept.";
            break;
        }
        writer_.tell("save “" + note.title + "”", description);
    }

    // ---- media ----

    std::optional<std::string> writeMedia() {
        std::vector<std::string> changedMedia;
        for (const auto& [mediaId, events] : work_.mediaToWrite) {
            const model::MediaPtr media = store_.mediaById(mediaId);
            if (!media || media->storageBucket != base::localStorageBucket(engine_.vaultId()) ||
                media->storageKey.empty()) {
                continue;
            }
            if (engine_.heldMedia().contains(media->storageKey)) {
                heldMediaEvents_.insert(events.begin(), events.end());
                continue;
            }
            const auto known = engine_.ledger().find(media->storageKey);
            auto written = writeMediaFiles(fs_, root_, store_, *media,
                                           known != engine_.ledger().end() ? known->second : std::string());
            if (!written) {
                return written.error().message;
            }
            if (written.value().changedOnDisk) {
                // The sheet's values were edited elsewhere: read them first, write after.
                heldMediaEvents_.insert(events.begin(), events.end());
                changedMedia.push_back(media->storageKey);
                continue;
            }
            if (written.value().csvHash) {
                engine_.writableLedger()[media->storageKey] = *written.value().csvHash;
            }
        }
        reconcile(changedMedia);
        return std::nullopt;
    }

    // ---- registries ----

    std::optional<std::string> writeRegistryFiles() {
        std::set<Registry> held;
        for (const HeldRegistry& registry : engine_.heldRegistries()) {
            held.insert(registry.registry);
        }
        std::optional<base::Json> declarations;
        if (!held.contains(Registry::Properties)) {
            const PropertiesIntake intake = takeInProperties(fs_, root_, store_, engine_.writableLedger());
            if (intake.held) {
                engine_.writableHeldRegistries().push_back({Registry::Properties, *intake.held});
                held.insert(Registry::Properties);
            } else if (intake.tookIn) {
                log(propertiesTakenInLogLine(logName(), intake.added));
                propertiesAdded_ = !intake.added.empty();
            }
            declarations = intake.declarations;
        }

        RegistrySources sources;
        sources.noteIds = notes_.ids;
        sources.media = media_;
        for (const auto& [noteId, path] : engine_.index()) {
            if (!model::isTimeNoteId(noteId)) {
                sources.index[noteId] = path;
            }
        }
        sources.homeWithoutAccount = store_.homeVault() == engine_.vaultId() && !store_.signedInUser();
        for (const std::string& name : work_.droppedPropertyNames) {
            sources.droppedPropertyNames.insert(model::normalizePropertyName(name));
        }
        const auto contents = registryContents(store_, sources, declarations);
        auto written =
            writeRegistries(fs_, root_, contents, held, sources.homeWithoutAccount, engine_.writableLedger());
        if (!written) {
            return written.error().message;
        }
        for (const std::string& line : written.value().log) {
            log(line);
        }
        reconcile(written.value().refused);
        return std::nullopt;
    }

    // ---- acknowledging ----

    void acknowledge() {
        model::Outbox* outbox = store_.outbox();
        if (!outbox) {
            return;
        }
        std::vector<std::string> acked;
        const auto& queue = outbox->queue();
        for (std::size_t idx = 0; idx < batch_.size(); ++idx) {
            if (work_.unplaceable.contains(idx) || work_.notHeld.contains(idx) ||
                heldMediaEvents_.contains(idx)) {
                continue;
            }
            const auto names = work_.notesOfEvent.find(idx);
            if (names != work_.notesOfEvent.end() &&
                std::any_of(names->second.begin(), names->second.end(),
                            [&](const std::string& noteId) { return held_.contains(noteId); })) {
                continue;
            }
            // An edit folded into this entry while the cycle ran is not on disk yet.
            const auto now = std::find_if(queue.begin(), queue.end(), [&](const model::OutboxEntry& entry) {
                return entry.id == batch_[idx].id;
            });
            if (now != queue.end() && now->revision != batch_[idx].revision) {
                continue;
            }
            acked.push_back(batch_[idx].id);
        }
        if (!work_.unplaceable.empty()) {
            log("[local] " + logName() + ": " + std::to_string(work_.unplaceable.size()) +
                " write(s) name an entry this folder can't place — kept in the queue, not dropped");
        }
        if (!work_.notHeld.empty()) {
            log("[local] " + logName() + ": " + std::to_string(work_.notHeld.size()) +
                " queued change(s) the atoms don't hold — kept in the queue, not acked");
        }
        if (!heldMediaEvents_.empty()) {
            log("[local] " + logName() + ": " + std::to_string(heldMediaEvents_.size()) +
                " media write(s) held — their sidecar isn’t downloaded yet");
        }
        outbox->acknowledge(acked);
    }

    VaultWriter& writer_;
    VaultEngine& engine_;
    model::Store& store_;
    platform::FileSystem& fs_;
    const std::string& root_;
    std::vector<model::OutboxEntry> batch_;

    VaultNotes notes_;
    std::vector<model::MediaPtr> media_;
    PathPlan plan_;
    BatchWork work_;
    std::set<std::size_t> heldMediaEvents_;
    std::set<std::string> held_;
    std::vector<std::string> changedOnDisk_;
    bool propertiesAdded_ = false;
    bool reconciledChanged_ = false;

    std::vector<model::Tag> tags_;
    std::vector<model::PropertyDef> properties_;
    std::vector<model::Media> mediaValues_;
    std::optional<std::uint64_t> digest_;
    // The files of the notes to write as read when the cycle began, each as the ledger knows it.
    struct ReadText {
        std::string path;
        std::string hash;
        std::string text;
    };
    std::map<std::string, ReadText> readTexts_;
};

VaultTrashMoves vaultTrashMoves(platform::Shell shell, std::string root) {
    VaultTrashMoves moves;
    moves.trashNote = [shell, root](std::string_view path) { return trashNote(shell, root, path); };
    moves.trashAsset = [shell, root](std::string_view path) { return trashAsset(shell, root, path); };
    moves.keepCopy = [shell, root](std::string_view path) { return keepCopy(shell.fs, root, path); };
    return moves;
}

VaultWriter::VaultWriter(VaultEngine& engine, model::Store& store, platform::Shell shell)
    : VaultWriter(engine, store, shell, vaultTrashMoves(shell, engine.root())) {}

VaultWriter::VaultWriter(VaultEngine& engine, model::Store& store, platform::Shell shell,
                         VaultTrashMoves trash)
    : engine_(engine), store_(store), shell_(shell), trash_(std::move(trash)),
      space_(model::localSpace(engine.vaultId())) {
    lastFingerprint_ = queueFingerprint();
    std::weak_ptr<bool> alive = alive_;
    store_.onMutationsLogged([this, alive] {
        if (!alive.expired()) {
            eventsLogged();
        }
    });
    // Notes the open or a reconcile mended are written at once, with no edit of their own.
    engine_.onWriteBack([this, alive] {
        if (!alive.expired()) {
            schedule(0, false);
        }
    });
    if (!engine_.writeBacks().empty()) {
        schedule(0, false);
    }
}

VaultWriter::~VaultWriter() {
    alive_.reset();
    cancelTimers();
}

void VaultWriter::allowDrops(const std::string& noteId, const std::set<std::string>& pathsOrMediaIds) {
    allowedDrops_[noteId].insert(pathsOrMediaIds.begin(), pathsOrMediaIds.end());
}

std::string VaultWriter::queueFingerprint() const {
    const model::Outbox* outbox = store_.outbox();
    if (!outbox) {
        return "";
    }
    std::size_t count = 0;
    const model::OutboxEntry* last = nullptr;
    for (const model::OutboxEntry& entry : outbox->queue()) {
        if (entry.space == space_) {
            ++count;
            last = &entry;
        }
    }
    if (!last) {
        return "";
    }
    // A repeated edit of one record folds into the last entry, so its revision is part of the mark.
    return std::to_string(count) + ":" + last->id + ":" + std::to_string(last->revision);
}

void VaultWriter::eventsLogged() {
    const std::string fingerprint = queueFingerprint();
    if (fingerprint == lastFingerprint_) {
        return;
    }
    lastFingerprint_ = fingerprint;
    if (fingerprint.empty() || retry_) {
        // A waiting retry keeps its time, so a failing disk is not asked again at every keystroke.
        return;
    }
    // Each edit restarts the wait, but a steady stream of edits cannot postpone the write for
    // good: the oldest waits no longer than the longest wait.
    const std::int64_t now = store_.clock().nowMs();
    if (!firstPendingMs_) {
        firstPendingMs_ = now;
    }
    schedule(std::clamp<std::int64_t>(*firstPendingMs_ + kWriteMaxWaitMs - now, 0, kWriteDebounceMs), false);
}

void VaultWriter::schedule(std::int64_t delayMs, bool retry) {
    cancelTimers();
    std::weak_ptr<bool> alive = alive_;
    const model::Clock::TimerId timer = store_.clock().schedule(delayMs, [this, alive] {
        if (alive.expired()) {
            return;
        }
        debounce_.reset();
        retry_.reset();
        firstPendingMs_.reset();
        runWriteCycle();
    });
    (retry ? retry_ : debounce_) = timer;
}

void VaultWriter::cancelTimers() {
    for (auto* timer : {&debounce_, &retry_}) {
        if (*timer) {
            store_.clock().cancel(**timer);
            timer->reset();
        }
    }
}

void VaultWriter::runNow() {
    cancelTimers();
    firstPendingMs_.reset();
    runWriteCycle();
}

void VaultWriter::drain() {
    if (queueFingerprint().empty() && engine_.writeBacks().empty()) {
        cancelTimers();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    runNow();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    log("[closing] folder " + engine_.name() + ": drained in " + std::to_string(elapsed.count()) + " ms");
}

void VaultWriter::tell(const std::string& action, const std::string& description) const {
    if (saveFailure_) {
        saveFailure_(SaveFailure{action, description});
    }
}

void VaultWriter::folderVanished(const std::vector<model::OutboxEntry>& batch) {
    const auto edits = std::count_if(batch.begin(), batch.end(), [](const model::OutboxEntry& entry) {
        return isContentEdit(entry.event);
    });
    log("[local] write failed: " + engine_.root() + " is gone");
    if (edits > 0) {
        tell("save " + std::to_string(edits) + " change(s) to “" + engine_.name() + "”",
             "The folder moved before they were written");
    }
    // Nothing more is written until the vault is opened again; the queue keeps every change.
    engine_.folderVanished();
}

void VaultWriter::runWriteCycle() {
    if (inFlight_) {
        return;
    }
    const VaultStatus::State state = engine_.status().state;
    if (state == VaultStatus::State::Loading) {
        return;
    }
    if (state == VaultStatus::State::Error && !engine_.writeFailed()) {
        return;
    }
    model::Outbox* outbox = store_.outbox();
    if (!outbox) {
        return;
    }
    std::vector<model::OutboxEntry> batch = outbox->entries(space_);
    if (batch.empty() && engine_.writeBacks().empty()) {
        return;
    }
    if (const auto folder = shell_.fs.stat(engine_.root()); !folder || !folder.value().isDirectory) {
        folderVanished(batch);
        return;
    }

    inFlight_ = true;
    Cycle cycle(*this, std::move(batch));
    const std::optional<std::string> error = cycle.run();
    inFlight_ = false;
    lastFingerprint_ = queueFingerprint();

    if (!error) {
        if (engine_.writeFailed()) {
            engine_.clearWriteFailed();
        }
        std::weak_ptr<bool> alive = alive_;
        if (cycle.propertiesAdded()) {
            // Values of the new declarations wait in the notes' frontmatter; a read takes them in.
            store_.clock().schedule(0, [this, alive] {
                if (!alive.expired()) {
                    engine_.open();
                }
            });
        } else if (cycle.reconciledChanged() && !lastFingerprint_.empty()) {
            schedule(kWriteDebounceMs, false);
        }
        return;
    }

    log("[local] write failed: " + *error);
    int attempts = 0;
    for (const model::OutboxEntry& entry : cycle.batch()) {
        attempts = std::max(attempts, entry.attempts + 1);
        outbox->fail(entry.id, *error);
    }
    engine_.setWriteFailed(*error);
    schedule(writeRetryDelayMs(attempts), true);
}

} // namespace tamble::vault
