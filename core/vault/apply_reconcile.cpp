// What the watcher brings in: batching the folder's changes, reading them, and laying them into
// the model with the disk winning and the app's own version kept.

#include "core/base/ids.hpp"
#include "core/base/uuid.hpp"
#include "core/model/calendar_tree.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/outbox.hpp"
#include "core/model/set_data.hpp"
#include "core/model/tag_operations.hpp"
#include "core/vault/note_merge.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_engine.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/write_events.hpp"

#include <algorithm>
#include <unordered_set>

namespace tamble::vault {

std::optional<std::string> VaultEngine::startWatching() {
    stopWatching();
    const std::uint64_t generation = generation_;
    std::shared_ptr<WatchBatch> batch = watchBatch_;
    model::Clock& clock = store_.clock();
    auto handle =
        shell_.fs.watch(root_, [this, batch, &clock, generation](const std::vector<std::string>& paths) {
            std::lock_guard lock(batch->mutex);
            batch->paths.insert(batch->paths.end(), paths.begin(), paths.end());
            batch->lastReportMs = clock.nowMs();
            if (!batch->timerSet) {
                batch->timerSet = true;
                clock.schedule(kWatchBatchMs, [this, generation] { takeWatchBatch(generation); });
            }
        });
    if (!handle) {
        return handle.error().message;
    }
    watch_ = std::move(handle).value();
    return std::nullopt;
}

void VaultEngine::stopWatching() {
    if (watch_) {
        watch_->stop();
        watch_.reset();
    }
    // A timer still waiting belongs to the watch that ended; it finds a fresh batch.
    watchBatch_ = std::make_shared<WatchBatch>();
}

void VaultEngine::takeWatchBatch(std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    std::vector<std::string> paths;
    {
        std::lock_guard lock(watchBatch_->mutex);
        const std::int64_t quietFor = store_.clock().nowMs() - watchBatch_->lastReportMs;
        if (quietFor < kWatchBatchMs) {
            store_.clock().schedule(kWatchBatchMs - quietFor,
                                    [this, generation] { takeWatchBatch(generation); });
            return;
        }
        paths.swap(watchBatch_->paths);
        watchBatch_->timerSet = false;
    }
    reconcilePaths(paths);
}

std::set<std::string> VaultEngine::queuedEditNotes() const {
    std::vector<model::ChangeEvent> events;
    if (const model::Outbox* outbox = store_.outbox()) {
        for (const model::OutboxEntry& entry : outbox->entries(model::localSpace(vaultId_))) {
            events.push_back(entry.event);
        }
    }
    const std::vector<model::EntryPtr> entries(store_.data().entries.begin(), store_.data().entries.end());
    return notesWithQueuedEdits(events, entries);
}

void VaultEngine::reconcilePaths(const std::vector<std::string>& paths) {
    if (paths.empty() || status_.state == VaultStatus::State::Loading) {
        return;
    }
    if (const auto folder = shell_.fs.stat(root_); !folder || !folder.value().isDirectory) {
        open();
        return;
    }
    ReconcileState state;
    state.vaultId = vaultId_;
    state.ownerId = store_.signedInUser().value_or("");
    state.calendar = calendar_;
    state.index = index_;
    state.ledger = ledger_;
    for (const model::TagPtr& tag : store_.data().tags) {
        state.tags.push_back(*tag);
    }
    for (const model::PropertyDefPtr& def : store_.data().propertyDefs) {
        state.properties.push_back(*def);
    }
    state.mintId = [] { return base::mintUuid(); };
    state.entryOwner = [this](const std::string& entryId) -> std::optional<std::string> {
        const model::EntryPtr entry = store_.entryById(entryId);
        return entry ? std::optional(entry->noteId) : std::nullopt;
    };
    state.heldBefore = [this](const std::string& noteId, const std::string& entryId) {
        return fileHolds(noteId, entryId);
    };
    state.media = mediaStateOf(store_, vaultId_, state.ownerId);
    state.emptyAccepted = std::exchange(emptyAccepted_, {});
    state.renamedCopies = renamedCopies_;
    ReconcileResult result = reconcile(shell_.fs, root_, paths, state);
    if (!result.registriesRead.empty()) {
        // Registries come first: their ledger hashes let the next write cycle write them again.
        for (const RegistryRead& read : result.registriesRead) {
            const std::string path = registryPath(read.registry);
            ledger_[path] = result.ledger[path];
        }
        if (mergeRegistries(result.registriesRead)) {
            open();
            return;
        }
    }
    applyReconcile(result);
}

// Edits still queued for notes removed on disk are in the versions kept in the trash. Nothing
// would ever write them again, so they leave the queue rather than wait there for good.
void VaultEngine::acknowledgeEditsOf(const std::set<std::string>& removedIds) {
    model::Outbox* outbox = store_.outbox();
    if (!outbox || removedIds.empty()) {
        return;
    }
    std::vector<std::string> done;
    for (const model::OutboxEntry& entry : outbox->entries(model::localSpace(vaultId_))) {
        const model::ChangeEvent& event = entry.event;
        const auto entryRecord = event.payload.find("entry");
        const std::string carriedNote = entryRecord != event.payload.end() && entryRecord->is_object()
                                            ? entryRecord->value("noteId", "")
                                            : "";
        if (removedIds.contains(event.recordKey()) || removedIds.contains(event.text("noteId")) ||
            removedIds.contains(carriedNote)) {
            done.push_back(entry.id);
        }
    }
    if (!done.empty()) {
        outbox->acknowledge(done);
    }
}

// Another program saved notes the app may have changed too. Each is merged from the version last
// read or written: what only one side changed survives, and where both changed the same thing
// the disk's version stays in the model and the app's whole version is kept in the trash. A
// merge that keeps the app's changes is written back at once.
int VaultEngine::mergeAppChanges(ReconcileResult& result,
                                 const std::function<bool(const std::string&)>& keepAppVersion,
                                 std::set<std::string>& merged) {
    int clashed = 0;
    std::vector<std::string> toWrite;
    for (NoteUpsert& upsert : result.upserts) {
        if (upsert.record.isPeriodBody) {
            continue;
        }
        const std::string noteId = upsert.note.id;
        std::vector<model::EntryPtr> diskEntries;
        for (const model::Entry& entry : upsert.entries) {
            diskEntries.push_back(std::make_shared<const model::Entry>(entry));
        }
        NoteVersion theirs{model::makeNote(upsert.note), std::move(diskEntries)};
        const model::NotePtr mineNote = store_.noteById(noteId);
        const auto base = synced_.find(noteId);
        if (mineNote && base != synced_.end() && base->second.note && !upsert.writtenBack) {
            merged.insert(noteId);
            const NoteVersion mine{mineNote, store_.entriesOfNote(noteId)};
            NoteMerge merge = mergeNoteVersions(base->second, mine, theirs);
            if (merge.clashes > 0) {
                clashed += keepAppVersion(noteId) ? 1 : 0;
            }
            if (merge.clashes > 0 || merge.keepsMine) {
                log("[merge] note:" + noteId + ": merged, " + std::to_string(merge.clashes) + " clash(es)");
            }
            if (merge.keepsMine) {
                upsert.note = std::move(merge.note);
                upsert.entries = std::move(merge.entries);
                toWrite.push_back(noteId);
            }
        }
        synced_[noteId] = std::move(theirs);
    }
    writeBack(toWrite);
    return clashed;
}

// Notes the model did not hold that a read brings back while changes for them are still queued:
// a file caught mid-save at the open was known by its path for a while, so the queue could not
// be laid over it then. It is laid over the disk's version now, and the note written back.
void VaultEngine::layQueueOverRegained(ReconcileResult& result) {
    const model::Outbox* outbox = store_.outbox();
    if (!outbox) {
        return;
    }
    const std::vector<model::OutboxEntry> queued = outbox->entries(model::localSpace(vaultId_));
    if (queued.empty()) {
        return;
    }
    std::vector<std::string> regained;
    // Notes the queue moved entries of a regained note into; their files need the entries too.
    std::vector<std::string> alsoWritten;
    for (NoteUpsert& upsert : result.upserts) {
        const std::string& noteId = upsert.note.id;
        if (upsert.record.isPeriodBody || store_.noteById(noteId)) {
            continue;
        }
        model::Snapshot disk;
        disk.notes.push_back(model::makeNote(upsert.note));
        std::set<std::string> entryIds;
        for (const model::Entry& entry : upsert.entries) {
            disk.entries.push_back(std::make_shared<const model::Entry>(entry));
            entryIds.insert(entry.id);
        }
        // The queued changes of this note and of its entries, made here or moved in.
        std::vector<model::ChangeEvent> events;
        for (const model::OutboxEntry& entry : queued) {
            const model::ChangeEvent& event = entry.event;
            const auto carried = event.payload.find("entry");
            const bool concerns = event.text("noteId") == noteId ||
                                  entryIds.contains(event.text("entryId")) ||
                                  (carried != event.payload.end() && carried->is_object() &&
                                   carried->value("noteId", "") == noteId);
            if (concerns) {
                if (carried != event.payload.end() && carried->is_object()) {
                    entryIds.insert(carried->value("id", ""));
                }
                events.push_back(mergedWithDisk(entry, disk));
            }
        }
        if (events.empty()) {
            continue;
        }
        const model::Snapshot mine = model::overlayEvents(disk, events);
        const model::NotePtr note = model::findNoteInTree(noteId, mine.notes);
        // Entries the queue moved to another note come along filed there: the file read holds
        // them, and nothing else would bring them back into the model.
        std::vector<model::Entry> entries;
        for (const model::EntryPtr& entry : mine.entries) {
            if (entry->noteId == noteId) {
                entries.push_back(*entry);
            } else if (store_.noteById(entry->noteId)) {
                entries.push_back(*entry);
                alsoWritten.push_back(entry->noteId);
            }
        }
        if (!note || (note->toJson() == disk.notes.front()->toJson() && entries == upsert.entries)) {
            continue;
        }
        upsert.note = *note;
        upsert.entries = std::move(entries);
        regained.push_back(noteId);
    }
    if (!regained.empty()) {
        log("[local] " + name() + ": queued changes laid over " + std::to_string(regained.size()) +
            " note(s) read again");
        regained.insert(regained.end(), alsoWritten.begin(), alsoWritten.end());
        writeBack(regained);
    }
}

// Entries created in the app whose creation is still queued but which the model lost: their note
// was read under another id for a while (a file changing while the open read it). Now that the
// note is known again, they are put back from the queue.
void VaultEngine::restoreQueuedEntries() {
    const model::Outbox* outbox = store_.outbox();
    if (!outbox) {
        return;
    }
    const std::vector<model::OutboxEntry> queued = outbox->entries(model::localSpace(vaultId_));
    const auto carriedId = [](const model::ChangeEvent& event) {
        const auto carried = event.payload.find("entry");
        return carried != event.payload.end() && carried->is_object() ? carried->value("id", "") : "";
    };
    std::set<std::string> lostIds;
    for (const model::OutboxEntry& entry : queued) {
        if (entry.event->type != model::EventType::EntryCreated) {
            continue;
        }
        const std::string entryId = carriedId(entry.event);
        if (!entryId.empty() && !store_.entryById(entryId) && !outbox->deletedHere(entryId) &&
            store_.noteById(entry.event->payload.at("entry").value("noteId", ""))) {
            lostIds.insert(entryId);
        }
    }
    if (lostIds.empty()) {
        return;
    }
    // The creation and every change queued after it: the entry comes back as the app has it.
    std::vector<model::ChangeEvent> lost;
    for (const model::OutboxEntry& entry : queued) {
        const model::ChangeEvent& event = entry.event;
        if (lostIds.contains(carriedId(event)) || lostIds.contains(event.text("entryId"))) {
            lost.push_back(event);
        }
    }
    model::Snapshot snapshot;
    snapshot.notes = store_.notes();
    snapshot.entries = store_.data().entries.toVector();
    snapshot = model::overlayEvents(std::move(snapshot), lost);
    store_.setEntries(model::RecordList<model::Entry>(snapshot.entries));
    log("[local] " + name() + ": " + std::to_string(lostIds.size()) + " entry(ies) put back from the queue");
}

// An entry a file read here holds while the model files it under another note is not taken
// twice. If the file held it before, the app moved it away and this is its old place: answered
// in `oldPlaces`, for the merge to settle first. If the app moved it away from this file before
// and the file of the note it is filed under holds it, this is a copy brought back: answered in
// `copies`. Otherwise, when that note is not read here, it was moved here outside (cut from one
// file, pasted into this one): answered in `movedHere`, to be filed here.
EntriesFiledElsewhere VaultEngine::entriesFiledElsewhere(const ReconcileResult& result) const {
    std::set<std::string> read;
    for (const NoteUpsert& upsert : result.upserts) {
        read.insert(upsert.note.id);
    }
    for (const NoteRemoval& removal : result.removals) {
        read.insert(removal.id);
    }
    EntriesFiledElsewhere found;
    for (const NoteUpsert& upsert : result.upserts) {
        if (upsert.record.isPeriodBody) {
            continue;
        }
        for (const model::Entry& entry : upsert.entries) {
            const model::EntryPtr present = store_.entryById(entry.id);
            if (!present || present->noteId == upsert.note.id) {
                continue;
            }
            if (fileHolds(upsert.note.id, entry.id)) {
                found.oldPlaces.emplace(upsert.note.id, entry.id);
            } else if (read.contains(present->noteId)) {
                continue;
            } else if (movedAwayFrom(upsert.note.id, entry.id) && fileHolds(present->noteId, entry.id)) {
                found.copies.emplace(upsert.note.id, entry.id);
            } else {
                found.movedHere.insert(entry.id);
            }
        }
    }
    return found;
}

// An old place the merge kept (it was changed outside) becomes an entry of its own, so both
// texts stay.
void VaultEngine::separateOldPlaces(ReconcileResult& result,
                                    const std::set<std::pair<std::string, std::string>>& oldPlaces) {
    for (NoteUpsert& upsert : result.upserts) {
        for (model::Entry& entry : upsert.entries) {
            if (!oldPlaces.contains({upsert.note.id, entry.id})) {
                continue;
            }
            log("[local] " + upsert.record.relPath + ": entry " + entry.id +
                " moved to another note here and was changed in this file meanwhile — this copy gets its own "
                "id");
            entry.id = base::mintUuid();
            upsert.mintedEntryIds = true;
        }
    }
}

// A copy of an entry that says what the entry says, or what the file it is filed in holds, is
// left over: it leaves the file it was read from, which is written again. A copy changed there
// becomes an entry of its own, so both texts stay.
void VaultEngine::settleCopies(ReconcileResult& result,
                               const std::set<std::pair<std::string, std::string>>& copies) {
    std::vector<std::string> rewrite;
    for (NoteUpsert& upsert : result.upserts) {
        const std::size_t before = upsert.entries.size();
        std::erase_if(upsert.entries, [&](model::Entry& entry) {
            if (!copies.contains({upsert.note.id, entry.id})) {
                return false;
            }
            const model::EntryPtr present = store_.entryById(entry.id);
            bool leftOver = present && sameEntryText(*present, entry);
            if (const NoteVersion* there = present ? syncedVersion(present->noteId) : nullptr;
                !leftOver && there) {
                for (const model::EntryPtr& held : there->entries) {
                    leftOver = leftOver || (held->id == entry.id && sameEntryText(*held, entry));
                }
            }
            if (leftOver) {
                return true;
            }
            log("[local] " + upsert.record.relPath + ": entry " + entry.id +
                " is filed in another note whose file holds it too, and was changed here — this copy gets "
                "its own id");
            entry.id = base::mintUuid();
            upsert.mintedEntryIds = true;
            return false;
        });
        if (upsert.entries.size() != before) {
            log("[local] " + upsert.record.relPath + ": " + std::to_string(before - upsert.entries.size()) +
                " entry(ies) another note’s file holds as well — kept there, this file written without them");
            rewrite.push_back(upsert.note.id);
        }
    }
    writeBack(rewrite);
}

void VaultEngine::applyReconcile(ReconcileResult& result) {
    const std::string rootId = base::localRootNoteId(vaultId_);
    // What writing a note out needs, gathered from the model only once a note's version is kept.
    std::vector<model::Tag> tags;
    std::vector<model::PropertyDef> defs;
    std::vector<model::Media> media;
    bool gathered = false;
    const auto gather = [&] {
        if (gathered) {
            return;
        }
        gathered = true;
        for (const model::TagPtr& tag : store_.data().tags) {
            tags.push_back(*tag);
        }
        for (const model::PropertyDefPtr& def : store_.data().propertyDefs) {
            defs.push_back(*def);
        }
        for (const model::MediaPtr& item : store_.data().media) {
            media.push_back(*item);
        }
    };
    // The app's version of a note, kept as a file in the trash before the disk's replaces it.
    const auto keepAppVersionOf = [&](const std::string& noteId) -> bool {
        const model::NotePtr note = store_.noteById(noteId);
        if (!note) {
            return false;
        }
        gather();
        std::vector<model::Entry> entries;
        for (const model::EntryPtr& entry : store_.entriesOfNote(noteId)) {
            entries.push_back(*entry);
        }
        std::vector<model::Link> own;
        for (const model::LinkPtr& link : store_.data().links) {
            if (link->noteId == noteId) {
                own.push_back(*link);
            }
        }
        const RenderContext context{tags, defs, media, index_};
        const auto kept = keepAppVersion(shell_.fs, root_, *note, entries, own, context);
        if (!kept) {
            log("[local] " + name() + ": could not keep the app’s version of " + note->title + ": " +
                kept.error().message);
        }
        return kept.ok();
    };

    std::set<std::string> keptRemovals;
    for (const NoteRemoval& removal : result.removals) {
        const std::vector<model::EntryPtr> entries = store_.entriesOfNote(removal.id);
        if (keepAppVersionOf(removal.id)) {
            keptRemovals.insert(removal.id);
            for (const model::EntryPtr& entry : entries) {
                keptRemovals.insert(entry->id);
            }
        }
    }
    acknowledgeEditsOf(keptRemovals);
    for (const NoteRemoval& removal : result.removals) {
        synced_.erase(removal.id);
    }
    const std::set<std::string> edited = queuedEditNotes();
    const EntriesFiledElsewhere elsewhere = entriesFiledElsewhere(result);
    std::set<std::string> merged;
    int replaced = mergeAppChanges(result, keepAppVersionOf, merged);
    layQueueOverRegained(result);
    separateOldPlaces(result, elsewhere.oldPlaces);
    settleCopies(result, elsewhere.copies);
    std::vector<std::string> diskEdits;
    for (const NoteUpsert& upsert : result.upserts) {
        const model::NotePtr before = store_.noteById(upsert.note.id);
        if (!before) {
            continue;
        }
        const bool contentChanged = before->content != upsert.note.content;
        if (contentChanged) {
            diskEdits.push_back(upsert.note.id);
        }
        // A note with no version to merge from: the disk wins, the app's edited version is kept.
        if (!merged.contains(upsert.note.id) &&
            (upsert.writtenBack || (contentChanged && edited.contains(upsert.note.id)))) {
            replaced += keepAppVersionOf(upsert.note.id) ? 1 : 0;
        }
    }
    if (replaced > 0) {
        log("[local] " + name() + ": " + std::to_string(replaced) +
            " note(s) replaced from disk — the app’s version is in .trash/");
        if (noticeListener_) {
            noticeListener_(VaultNotice{"Reloaded from disk", "Your version is in .trash/"});
        }
    }

    // The tree: removed notes out, upserted notes in their place (keeping their children) or
    // under their parent, period bodies on the calendar when this vault holds them.
    model::NoteTree tree = store_.notes();
    std::unordered_set<std::string> touched;
    for (const NoteRemoval& removal : result.removals) {
        tree = model::removeNoteFromTree(tree, removal.id);
        touched.insert(removal.id);
    }
    for (const auto& [oldId, newId] : result.reidentified) {
        touched.insert(oldId);
    }
    const bool holdsPeriods = store_.homeVault() == vaultId_ && !store_.signedInUser();
    for (NoteUpsert& upsert : result.upserts) {
        touched.insert(upsert.note.id);
        if (upsert.record.isPeriodBody) {
            if (holdsPeriods) {
                tree = model::materialiseTimeNote(tree, upsert.note.id);
                tree = model::updateNoteRecursive(tree, upsert.note.id, [&](const model::Note& period) {
                    model::Note updated = period;
                    updated.content = upsert.note.content;
                    updated.properties = upsert.note.properties;
                    updated.tags = upsert.note.tags;
                    return updated;
                });
            }
            continue;
        }
        model::Note note = std::move(upsert.note);
        // Children stay with the note; a note that gained its own id takes its path id's children.
        std::vector<std::string> formerIds{note.id};
        for (const auto& [oldId, newId] : result.reidentified) {
            if (newId == note.id) {
                formerIds.push_back(oldId);
            }
        }
        const std::string parent = note.parentId.value_or(rootId);
        // A note read again under the same parent keeps its place among its siblings.
        if (const model::NotePtr existing = model::findNoteInTree(note.id, tree);
            existing && formerIds.size() == 1 && existing->parentId.value_or(rootId) == parent &&
            !(upsert.record.dayId && parent == *upsert.record.dayId)) {
            note.children = existing->children;
            const model::NotePtr replacement = model::makeNote(std::move(note));
            tree =
                model::editNoteTree(tree, [&](const model::NotePtr& node) -> std::optional<model::NoteTree> {
                    if (node->id != replacement->id) {
                        return std::nullopt;
                    }
                    return model::NoteTree{replacement};
                }).value_or(tree);
            upsert.note.id = upsert.record.id;
            continue;
        }
        for (const std::string& former : formerIds) {
            if (const model::NotePtr existing = model::findNoteInTree(former, tree)) {
                for (const model::NotePtr& child : existing->children) {
                    model::Note moved = *child;
                    moved.parentId = note.id;
                    note.children.push_back(model::makeNote(std::move(moved)));
                }
                tree = model::removeNoteFromTree(tree, former);
            }
        }
        if (upsert.record.dayId && parent == *upsert.record.dayId) {
            note.vaultId = vaultId_;
            tree = model::materialiseTimeNote(tree, parent);
        }
        tree = model::insertNoteInTree(tree, model::makeNote(std::move(note)), parent);
        upsert.note.id = upsert.record.id;
    }

    std::vector<model::EntryPtr> entries;
    std::vector<model::LinkPtr> newLinks;
    std::vector<model::PlacementPtr> placements;
    for (NoteUpsert& upsert : result.upserts) {
        for (model::Entry& entry : upsert.entries) {
            entries.push_back(std::make_shared<const model::Entry>(std::move(entry)));
        }
        for (model::Link& link : upsert.links) {
            newLinks.push_back(std::make_shared<const model::Link>(std::move(link)));
        }
        for (model::Placement& placement : upsert.placements) {
            placements.push_back(std::make_shared<const model::Placement>(std::move(placement)));
        }
    }
    const auto keepEntry = [&](const model::EntryPtr& entry) {
        return !touched.contains(entry->noteId) && !elsewhere.movedHere.contains(entry->id);
    };
    const auto keepLink = [&](const model::LinkPtr& link) { return !touched.contains(link->noteId); };
    const auto keepPlacement = [&](const model::PlacementPtr& placement) {
        return !touched.contains(placement->containerId);
    };
    store_.batchMutations([&] {
        model::seedTags(store_, result.tags);
        store_.setNotes(std::move(tree));
        std::vector<model::EntryPtr> allEntries = store_.data().entries.filter(keepEntry).toVector();
        allEntries.insert(allEntries.end(), entries.begin(), entries.end());
        store_.setEntries(model::RecordList<model::Entry>(allEntries));
        std::vector<model::LinkPtr> allLinks = store_.data().links.filter(keepLink).toVector();
        allLinks.insert(allLinks.end(), newLinks.begin(), newLinks.end());
        store_.setLinks(model::RecordList<model::Link>(allLinks));
        std::vector<model::PlacementPtr> allPlacements =
            store_.data().placements.filter(keepPlacement).toVector();
        allPlacements.insert(allPlacements.end(), placements.begin(), placements.end());
        store_.setPlacements(model::RecordList<model::Placement>(allPlacements));
    });

    restoreQueuedEntries();

    heldMedia_.insert(result.media.heldSidecars.begin(), result.media.heldSidecars.end());
    for (const std::string& line : applyMediaChanges(store_, shell_.fs, root_, result.media, heldMedia_)) {
        log(line);
    }

    index_ = std::move(result.index);
    ledger_ = std::move(result.ledger);
    for (const NoteUpsert& upsert : result.upserts) {
        if (const auto renamed = result.renamedCopies.find(upsert.record.id);
            renamed != result.renamedCopies.end()) {
            renamedCopies_[upsert.record.id] = renamed->second;
        } else {
            renamedCopies_.erase(upsert.record.id);
        }
        notDownloaded_.erase(upsert.record.relPath);
        unreadable_.erase(upsert.record.relPath);
    }
    for (const NoteRemoval& removal : result.removals) {
        notDownloaded_.erase(removal.path);
        unreadable_.erase(removal.path);
    }
    notDownloaded_.insert(result.notDownloaded.begin(), result.notDownloaded.end());
    unreadable_.insert(result.unreadable.begin(), result.unreadable.end());
    VaultStatus status = status_;
    status.notDownloaded = notDownloaded_.size();
    status.unreadable = unreadable_.size();
    status.idsWritten += result.idsWritten;
    setStatus(std::move(status));

    if (!result.upserts.empty() || !result.removals.empty()) {
        log("[local] " + name() + ": reconciled " + std::to_string(result.upserts.size()) + " changed, " +
            std::to_string(result.removals.size()) + " removed, " + std::to_string(result.echoes) +
            " unchanged");
    }
    for (const std::string& line : result.log) {
        log(line);
    }
    for (const std::string& warning : result.warnings) {
        log("[local] " + warning);
    }
    if (!diskEdits.empty() && diskEditListener_) {
        diskEditListener_(diskEdits);
    }
    // Day notes found in a folder that does not hold the calendar's days stay files; without an
    // account the person is told once per file.
    if (!holdsPeriods && !store_.signedInUser() && noticeListener_) {
        std::size_t stayed = 0;
        for (const NoteUpsert& upsert : result.upserts) {
            if (upsert.record.isPeriodBody && toldPeriodFiles_.insert(upsert.record.relPath).second) {
                ++stayed;
            }
        }
        if (stayed > 0) {
            noticeListener_(VaultNotice{
                stayed == 1 ? "A day note in " + name() + " stayed as a file"
                            : std::to_string(stayed) + " day notes in " + name() + " stayed as files",
                "The calendar shows your home folder’s days. The files are untouched."});
        }
    }
    // Ids minted for entries and mended asset links reach the files at once.
    std::vector<std::string> writeBacks;
    for (const NoteUpsert& upsert : result.upserts) {
        if ((upsert.mintedEntryIds || upsert.repaired || renamedCopies_.contains(upsert.record.id)) &&
            !upsert.record.isPeriodBody) {
            writeBacks.push_back(upsert.record.id);
        }
    }
    writeBack(writeBacks);
    holdRegistries(result.heldRegistries);
    if (!unreadable_.empty() && !unreadableRetryPending_) {
        unreadableRetryPending_ = true;
        const std::uint64_t generation = generation_;
        store_.clock().schedule(kUnreadableRetryMs, [this, generation] {
            unreadableRetryPending_ = false;
            if (generation != generation_) {
                return;
            }
            std::vector<std::string> again;
            for (const std::string& path : unreadable_) {
                again.push_back(absolutePath(root_, path));
            }
            reconcilePaths(again);
        });
    }
    if (!result.emptied.empty()) {
        // Read again once an editor saving in place has had time to write; still empty then, the
        // note was emptied.
        std::vector<std::string> again;
        for (const std::string& path : result.emptied) {
            again.push_back(absolutePath(root_, path));
        }
        const std::uint64_t generation = generation_;
        store_.clock().schedule(kWatchBatchMs, [this, generation, again, emptied = result.emptied] {
            if (generation == generation_) {
                emptyAccepted_.insert(emptied.begin(), emptied.end());
                reconcilePaths(again);
            }
        });
    }
    if (!result.changed.empty()) {
        std::vector<std::string> again;
        for (const std::string& path : result.changed) {
            again.push_back(absolutePath(root_, path));
        }
        const std::uint64_t generation = generation_;
        store_.clock().schedule(0, [this, generation, again] {
            if (generation == generation_) {
                reconcilePaths(again);
            }
        });
    }
}

} // namespace tamble::vault
