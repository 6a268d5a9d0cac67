/*
 * Turns a batch of queued change events into a work list for one vault: the notes each event needs
 * written, the notes, entries and media that were deleted, and the events that cannot be placed
 * yet. `sortEvents` walks the batch twice, first to learn which entries it deletes, then to sort
 * the events in order through one `EventSorter`, which reads the model and fills a shared
 * `BatchWork`. Events are known by their position in the batch, so the result makes sense only
 * beside that same batch. `mergedWithDisk` stands apart from this: it rebuilds one queued body
 * edit on top of the body found on disk.
 */
#include "core/vault/write_events.hpp"

#include "core/base/ids.hpp"
#include "core/model/body_merge.hpp"
#include "core/model/media_views.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/tag_operations.hpp"

#include <algorithm>
#include <functional>
#include <optional>

namespace tamble::vault {

namespace {

using model::EventType;

// Reads `key` inside the object the payload carries under `record`. A missing record, one that is
// not an object, or a missing key gives "", which `want` ignores, so callers can pass the answer
// on unchecked.
std::string carriedText(const model::ChangeEvent& event, const char* record, const char* key) {
    const auto found = event.payload.find(record);
    return found != event.payload.end() && found->is_object() ? found->value(key, "") : "";
}

// Walks a batch's events in order, filling in the work they ask for.
class EventSorter {
  public:
    EventSorter(const model::Store& store, const std::string& vaultId, const std::set<std::string>& noteIds,
                BatchWork& work)
        : store_(store), vaultId_(vaultId), noteIds_(noteIds), work_(work) {}

    // `idx` is the event's position in the batch; an empty `noteId` records nothing.
    void want(std::size_t idx, const std::string& noteId) { work_.want(idx, noteId); }

    // Every note of the vault (and period body it holds) for which `pick` answers true.
    void wantEvery(std::size_t idx, const std::function<bool(const model::Note&)>& pick) {
        for (const std::string& noteId : noteIds_) {
            // An id the store holds no note for is skipped, so `pick` can rely on a real note.
            if (const model::NotePtr note = store_.noteById(noteId); note && pick(*note)) {
                want(idx, noteId);
            }
        }
    }

    // An entry deleted in this program's life, or by an event of this batch: what else the batch
    // says of it is done with it. After a restart only the batch still says so.
    bool entryGoneHere(const std::string& entryId) const {
        // A store without an outbox leaves only the batch's own deletions to ask.
        const model::Outbox* outbox = store_.outbox();
        return (outbox && outbox->deletedHere(entryId)) || deletedInBatch_.contains(entryId);
    }
    void deletedInBatch(const std::string& entryId) { deletedInBatch_.insert(entryId); }

    // The note an entry event belongs to. The payload's own `noteId` comes first because it still
    // answers once the entry has left the model; the model is asked only when the payload names
    // none. Empty when neither knows, and each caller decides what that means for its event.
    std::optional<std::string> ownerOf(const model::ChangeEvent& event) const {
        if (auto noteId = base::readString(event.payload, "noteId"); noteId && !noteId->empty()) {
            return noteId;
        }
        if (const model::EntryPtr entry = store_.entryById(event.recordKey())) {
            return entry->noteId;
        }
        return std::nullopt;
    }

    static bool hasValueFor(const std::optional<model::PropertyValues>& values, const std::string& defId) {
        return model::hasProperties(values) && values->contains(defId);
    }

    // Calls `has` with exactly one non-null pointer: first the note with a null entry, then a null
    // note with each entry until one matches. The callbacks choose their branch by testing the
    // note pointer and read the entry without a check, so both must never be null together.
    bool noteOrEntriesHave(const model::Note& note,
                           const std::function<bool(const model::Note*, const model::Entry*)>& has) const {
        if (has(&note, nullptr)) {
            return true;
        }
        const auto& entries = store_.entriesOfNote(note.id);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const model::EntryPtr& entry) { return has(nullptr, entry.get()); });
    }

    // Every note carrying the tag, itself or in an entry.
    void wantNotesTagged(std::size_t idx, const std::string& tagId) {
        wantEvery(idx, [&](const model::Note& note) {
            return noteOrEntriesHave(note, [&](const model::Note* own, const model::Entry* entry) {
                const auto& tags = own ? own->tags : entry->tags;
                return tags && std::find(tags->begin(), tags->end(), tagId) != tags->end();
            });
        });
    }

    // Every note carrying the tag or naming it in a hashtag, itself or in an entry: a rename
    // changes both its frontmatter and its text.
    void wantNotesNaming(std::size_t idx, const std::string& tagId) {
        wantEvery(idx, [&](const model::Note& note) {
            return noteOrEntriesHave(note, [&](const model::Note* own, const model::Entry* entry) {
                const auto& tags = own ? own->tags : entry->tags;
                if (tags && std::find(tags->begin(), tags->end(), tagId) != tags->end()) {
                    return true;
                }
                // A note's content is optional while an entry's is not, hence the separate
                // branches; a note without content cannot name the tag in its text.
                if (own) {
                    return own->content && model::hashtags::names(*own->content, tagId);
                }
                return model::hashtags::names(entry->content, tagId);
            });
        });
    }

    // Every note with a value for the declaration, itself or in an entry.
    void wantNotesWithValue(std::size_t idx, const std::string& defId) {
        wantEvery(idx, [&](const model::Note& note) {
            return noteOrEntriesHave(note, [&](const model::Note* own, const model::Entry* entry) {
                return hasValueFor(own ? own->properties : entry->properties, defId);
            });
        });
    }

    // A body edit that started from a body showing cards it no longer shows removed them in the
    // editor, so its note may let them go. The queued entry keeps the first body its folded edits
    // started from, so this holds after a restart and across edits too.
    void noteCardsRemoved(const model::OutboxEntry& entry) {
        // The content check also guards the `at("fields").at("content")` below, which would throw
        // on an event without them.
        if (!entry.base || !entry.baseFromEditor || !isContentEdit(entry.event)) {
            return;
        }
        const auto before = entry.base->find("content");
        if (before == entry.base->end()) {
            return;
        }
        // What is left after the loop is what the old body showed and the new one does not: with
        // cards {a, b} before and {b, c} after, `removed` ends as {a}, and the added c plays no
        // part.
        std::set<std::string> removed = cardIdsIn(*before);
        for (const std::string& kept : cardIdsIn(entry.event->payload.at("fields").at("content"))) {
            removed.erase(kept);
        }
        if (removed.empty()) {
            return;
        }
        const bool isNote = entry.event->type == EventType::NoteFieldUpdated;
        // A note edit's record key is the note itself; for an entry the note has to be looked up,
        // and without one no card is released.
        const std::optional<std::string> owner =
            isNote ? std::optional<std::string>(entry.event->recordKey()) : ownerOf(entry.event);
        if (owner) {
            work_.removedInEditor[*owner].insert(removed.begin(), removed.end());
        }
    }

    // The ids come back as a set, so a card shown twice counts once: taking out one of two copies
    // is no removal.
    static std::set<std::string> cardIdsIn(const base::Json& body) {
        const std::optional<model::Body> read = model::Body::fromJson(body);
        if (!read) {
            return {};
        }
        const std::vector<std::string> ids = model::mediaIdsInBody(*read);
        return {ids.begin(), ids.end()};
    }

    // Files one event under the work it asks for. An event may want several notes, be marked
    // `notHeld` or `unplaceable`, or leave no record at all when nothing in a note depends on it.
    void collect(std::size_t idx, const model::ChangeEvent& event) {
        switch (event.type) {
        case EventType::NoteCreated:
        case EventType::NoteFieldUpdated:
        case EventType::NoteMoved:
        case EventType::NotePrefUpdated:
        case EventType::NoteTagsChanged:
        case EventType::NoteTagSet:
        case EventType::NotePropertiesChanged:
        case EventType::NotePropertySet:
        case EventType::NoteViewDefChanged:
        case EventType::NoteViewPrefChanged:
            // Body text for a note the model lacks has nowhere to go in this cycle, so the event
            // is marked instead of wanting a note that cannot be found. Other changes to such a
            // note still go on to `want`.
            if (isContentEdit(event) && !store_.noteById(event.recordKey()) &&
                !entryGoneHere(event.recordKey())) {
                work_.notHeld.insert(idx);
                return;
            }
            want(idx, event.recordKey());
            return;
        case EventType::NoteDeleted:
            work_.deletedNotes.push_back(event.recordKey());
            return;
        case EventType::LinkUpdated:
        case EventType::LinkDeleted:
            want(idx, event.text("noteId"));
            return;
        case EventType::LinkCreated:
            want(idx, carriedText(event, "link", "noteId"));
            return;
        case EventType::EntryCreated: {
            // A creation the model does not hold (its note was read under another id for a
            // while) stays queued: the next open lays it over the files again.
            const std::string entryId = carriedText(event, "entry", "id");
            const model::EntryPtr entry = store_.entryById(entryId);
            if (!entry && !entryGoneHere(entryId)) {
                work_.notHeld.insert(idx);
                return;
            }
            want(idx, carriedText(event, "entry", "noteId"));
            // Moved since: the creation is on disk only once the note it is under now is written.
            if (entry) {
                // An entry created in n1 and since moved to n2 makes this event want both {n1,
                // n2}; if it never moved, the second call adds nothing.
                want(idx, entry->noteId);
            }
            return;
        }
        case EventType::EntryFieldUpdated: {
            const auto owner = ownerOf(event);
            if (!owner) {
                // An edit to an entry that was deleted has nothing left to change and is not
                // marked; for an entry that is merely absent it is marked as not held.
                if (!entryGoneHere(event.recordKey())) {
                    work_.notHeld.insert(idx);
                }
                return;
            }
            want(idx, *owner);
            if (const auto fields = event.payload.find("fields");
                fields != event.payload.end() && fields->is_object()) {
                // A `noteId` among the changed fields names the note the entry goes to, so that
                // note is wanted beside the owner found above.
                want(idx, fields->value("noteId", ""));
            }
            return;
        }
        case EventType::EntryPropertiesChanged:
        case EventType::EntryPropertySet:
            if (const auto owner = ownerOf(event)) {
                want(idx, *owner);
            }
            return;
        case EventType::EntryDeleted:
        case EventType::EntryTagsChanged:
        case EventType::EntryTagSet: {
            const auto owner = ownerOf(event);
            if (!owner) {
                // A deletion is tested by type first because `entryGoneHere` is true for it by
                // definition: the first pass of `sortEvents` has already noted its key. Tag
                // changes to a deleted entry can be passed over, but a deletion with no known note
                // must be marked.
                if (event.type == EventType::EntryDeleted || !entryGoneHere(event.recordKey())) {
                    work_.unplaceable.insert(idx);
                }
                return;
            }
            want(idx, *owner);
            if (event.type == EventType::EntryDeleted) {
                work_.deletedEntries[*owner].insert(event.recordKey());
            }
            return;
        }
        case EventType::TagUpdated: {
            const auto fields = event.payload.find("fields");
            // Only a new name alters what notes contain; other tag changes want no note.
            if (fields == event.payload.end() || !fields->is_object() || !fields->contains("name")) {
                return;
            }
            wantNotesNaming(idx, event.recordKey());
            return;
        }
        case EventType::TagDeleted:
            // The store shows the model as it stands now, where a search by the deleted tag's id
            // cannot be relied on to find the notes that carried it, so all the vault's notes are
            // wanted.
            wantEvery(idx, [](const model::Note&) { return true; });
            return;
        // A new tag or declaration reaches the disk with the notes that use it; its creation
        // stays queued until they are written, so a restart in between still knows it.
        case EventType::TagCreated: {
            const std::string tagId = carriedText(event, "tag", "id");
            wantNotesTagged(idx, tagId);
            return;
        }
        case EventType::PropertyDefCreated: {
            const std::string defId = carriedText(event, "def", "id");
            wantNotesWithValue(idx, defId);
            return;
        }
        case EventType::PropertyDefUpdated: {
            const auto fields = event.payload.find("fields");
            if (fields == event.payload.end() || !fields->is_object() ||
                !(fields->contains("name") || fields->contains("type") || fields->contains("options"))) {
                return;
            }
            if (const auto was = event.payload.find("was"); was != event.payload.end() && was->is_object()) {
                dropName(was->value("name", ""));
            }
            const std::string defId = event.recordKey();
            wantNotesWithValue(idx, defId);
            return;
        }
        case EventType::PropertyDefDeleted:
            dropName(event.text("name"));
            wantEvery(idx, [](const model::Note&) { return true; });
            return;
        case EventType::MediaCreated:
        case EventType::MediaDataUpdated:
            // Grouped by media id, so events 2 and 5 on the same media become one item listing {2,
            // 5}.
            work_.mediaToWrite[event.recordKey()].push_back(idx);
            return;
        case EventType::MediaNameUpdated:
            for (const model::PlacementPtr& placement : store_.data().placements) {
                // One media file can be placed in several notes and entries, so the scan does not
                // stop at the first match. A placement in an entry leads to that entry's note, and
                // is skipped if the model lacks the entry.
                if (placement->mediaId != event.recordKey()) {
                    continue;
                }
                if (placement->containerType == model::ContainerType::Note) {
                    want(idx, placement->containerId);
                } else if (placement->containerType == model::ContainerType::Entry) {
                    if (const model::EntryPtr entry = store_.entryById(placement->containerId)) {
                        want(idx, entry->noteId);
                    }
                }
            }
            return;
        case EventType::MediaDeleted:
            // Media kept in another bucket is not this vault's file, so its deletion asks for
            // nothing here.
            if (event.text("storageBucket") == base::localStorageBucket(vaultId_)) {
                const std::string path = event.text("storageKey");
                work_.deletedMedia.push_back({event.recordKey(), path});
                // Both the id and the path are allowed, since a card may be known by either; the
                // permission covers all notes, as any of them may have shown the file.
                work_.allowedEverywhere.insert(event.recordKey());
                if (!path.empty()) {
                    work_.allowedEverywhere.insert(path);
                }
            }
            return;
        default:
            // Tags, declarations, collections, templates and card fields reach only the registries.
            return;
        }
    }

    // A declaration renamed or deleted: its old name leaves frontmatter and `properties.json`.
    void dropName(const std::string& name) {
        if (!name.empty()) {
            work_.droppedPropertyNames.insert(name);
        }
    }

  private:
    // These are references, so what the constructor is given must outlive the sorter.
    const model::Store& store_;
    const std::string& vaultId_;
    const std::set<std::string>& noteIds_;
    BatchWork& work_;
    std::set<std::string> deletedInBatch_;
};

} // namespace

void BatchWork::want(std::size_t event, const std::string& noteId) {
    if (noteId.empty()) {
        return;
    }
    // Keeps two views: which notes each event waits for, and one list of notes to write. Events 0
    // and 1 both wanting n1 give {0: {n1}, 1: {n1}} but a single n1 in `notesToWrite`.
    notesOfEvent[event].insert(noteId);
    wantWithoutEvent(noteId);
}

// Adds a note to the list with no event tied to it. The search keeps each note once, in the order
// first asked for.
void BatchWork::wantWithoutEvent(const std::string& noteId) {
    if (std::find(notesToWrite.begin(), notesToWrite.end(), noteId) == notesToWrite.end()) {
        notesToWrite.push_back(noteId);
    }
}

bool isContentEdit(const model::ChangeEvent& event) {
    const auto fields = event.payload.find("fields");
    return fields != event.payload.end() && fields->is_object() && fields->contains("content");
}

BatchWork sortEvents(const model::Store& store, const std::string& vaultId,
                     const std::set<std::string>& vaultNoteIds,
                     const std::vector<model::OutboxEntry>& batch) {
    BatchWork work;
    EventSorter sorter(store, vaultId, vaultNoteIds, work);
    // Deletions must be known before any event is sorted. In a batch of "create e1, delete e1" the
    // model no longer holds e1, and without this pass the creation could be marked as not held
    // although its entry is gone for good.
    for (const model::OutboxEntry& entry : batch) {
        if (entry.event->type == model::EventType::EntryDeleted) {
            sorter.deletedInBatch(entry.event->recordKey());
        }
    }
    for (std::size_t idx = 0; idx < batch.size(); ++idx) {
        sorter.collect(idx, batch[idx].event);
        sorter.noteCardsRemoved(batch[idx]);
    }
    return work;
}

// Three-way merge of a queued body edit: `base` is the body the edit started from, `mine` the
// edited one and `theirs` the one on disk. Events that carry no body, or have no base to compare
// with, come back unchanged.
model::ChangeEvent mergedWithDisk(const model::OutboxEntry& queued, const model::Snapshot& disk) {
    const model::ChangeEvent& event = queued.event;
    const auto fields = event.payload.find("fields");
    if (!queued.base || fields == event.payload.end() || !fields->is_object() ||
        !fields->contains("content")) {
        return event;
    }
    const auto base = model::Body::fromJson(queued.base->value("content", base::Json()));
    const auto mine = model::Body::fromJson((*fields)["content"]);
    std::optional<model::Body> theirs;
    if (event.type == model::EventType::NoteFieldUpdated) {
        if (const model::NotePtr note = model::findNoteInTree(event.text("noteId"), disk.notes)) {
            // A note on disk without content counts as an empty body, not as a missing note, so
            // the merge can still run.
            theirs = note->content.value_or(model::Body());
        }
    } else if (event.type == model::EventType::EntryFieldUpdated) {
        const std::string entryId = event.text("entryId");
        for (const model::EntryPtr& entry : disk.entries) {
            if (entry->id == entryId) {
                theirs = entry->content;
            }
        }
    }
    // With a body unreadable or the record not on disk there is nothing to merge with. When disk
    // still matches the base, nobody else changed it and the edit stands as it is.
    if (!base || !mine || !theirs || model::sameBlocks(*base, *theirs)) {
        return event;
    }
    // Works on a copy: the queued event keeps its own body, and the merged one differs from it
    // only in `content`.
    model::ChangeEvent merged = event;
    merged.payload["fields"]["content"] = model::mergeBodies(*base, *mine, *theirs).doc.toJson();
    return merged;
}

} // namespace tamble::vault
