/*
 * Creates, changes, moves, orders and deletes the entries of a Store and announces the results as
 * change events. The update functions and moveEntry write through writeEntry, which edits the
 * stored entry first and then emits the event that entryWriteEvent builds from it. A note's
 * entries follow their dates until an ordinary one has a sortOrder; from then on that number
 * decides, and renumber hands out the positions. A refused operation leaves a guard notice in the
 * store and returns before it changes the entry. Creating, deleting, moving and redating end with
 * refileNote, after the entry itself has been written.
 */
#include "core/model/entry_operations.hpp"

#include "core/base/date_names.hpp"
#include "core/base/uuid.hpp"
#include "core/model/body_merge.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_lookups.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/trash.hpp"

#include <algorithm>
#include <set>

namespace tamble::model {

using base::Json;

namespace {

// An unset value becomes an explicit null, so a cleared field is still named in the event instead
// of being left out.
Json orNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The stored state of a body, its timestamp and its content, in the form updateEntryContent hands
// to contentToStore as the present side.
Json bodyBase(const Entry& entry) {
    return Json{{"updatedAt", orNull(entry.updatedAt)}, {"content", entry.content.toJson()}};
}

// Changes an entry and announces the fields; nothing for a missing entry.
void writeEntry(Store& store, std::string_view entryId, Json fields, const std::function<void(Entry&)>& apply,
                std::optional<Json> base = std::nullopt, bool baseFromEditor = false) {
    if (!store.editEntry(entryId, apply)) {
        return;
    }
    // The entry is read again after the edit: a generated entry is announced whole, so its event
    // has to hold the new values.
    ChangeEvent event = entryWriteEvent(*store.entryById(entryId), std::move(fields), std::move(base));
    event.baseFromEditor = baseFromEditor;
    store.emitMutation(event);
}

// Gives the ordinary entries of a note their positions 0, 1, 2 … in the given order and announces
// the numbers that changed, except for `placed`, whose own event carries its number.
void renumber(Store& store, const std::vector<EntryPtr>& order, std::string_view placed = {}) {
    double position = 0;
    for (const EntryPtr& entry : order) {
        // An entry without a number differs from every position, so it gets one here. With stored
        // numbers 0, 1, 2 and a new entry slotted second, the new one gets 1 and the later two
        // become 2 and 3; entries already at their position are neither written nor announced.
        if (entry->sortOrder != position) {
            const double assigned = position;
            store.editEntry(entry->id, [assigned](Entry& changed) { changed.sortOrder = assigned; });
            if (entry->id != placed) {
                store.emitMutation(events::entryFieldUpdated(entry->id, Json{{"sortOrder", assigned}}));
            }
        }
        ++position;
    }
}

// The ordinary entries in shown order. Engine-owned entries take no position, so the indexes used
// by slotByDate and reorderEntry count only what this returns.
std::vector<EntryPtr> handOrderCandidates(const Store& store, std::string_view noteId) {
    std::vector<EntryPtr> candidates;
    for (const EntryPtr& entry : orderedEntries(store, noteId)) {
        if (!isEngineOwnedEntry(*entry)) {
            candidates.push_back(entry);
        }
    }
    return candidates;
}

// Slots a new entry (or an occurrence receiving its first words) before the first entry dated on
// or before it.
void slotByDate(Store& store, const EntryPtr& placed) {
    // The placed entry may already be in the note's list, so it is left out here and put in once
    // below.
    std::vector<EntryPtr> order;
    for (const EntryPtr& entry : handOrderCandidates(store, placed->noteId)) {
        if (entry->id != placed->id) {
            order.push_back(entry);
        }
    }
    // Dates are compared as text, which works because year, month and day stand in that order.
    // Among entries of the 10th, 8th and 3rd of a month, a new one of the 8th goes to index 1,
    // before the old one of the 8th. An undated new entry finds no match and goes to the end.
    const auto before = std::find_if(order.begin(), order.end(), [&](const EntryPtr& entry) {
        // An undated entry is on no day, so it is never "on or before" the new one.
        return !entry->date.empty() && entry->date <= placed->date;
    });
    order.insert(before, placed);
    renumber(store, order, placed->id);
}

// Walks the body tree depth first and adds each non-empty `mediaId` under `attrs` once, in the
// order first met. The answer says whether `ids` holds anything at all, including what it held
// before the call.
bool mediaIdsIn(const Json& node, std::vector<std::string>& ids) {
    if (node.is_object()) {
        if (const auto attrs = node.find("attrs"); attrs != node.end() && attrs->is_object()) {
            const auto id = base::readString(*attrs, "mediaId");
            if (id && !id->empty() && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
                ids.push_back(*id);
            }
        }
        if (const auto content = node.find("content"); content != node.end()) {
            mediaIdsIn(*content, ids);
        }
    } else if (node.is_array()) {
        for (const auto& child : node) {
            mediaIdsIn(child, ids);
        }
    }
    return !ids.empty();
}

// A plain text body has no tree and so names no cards.
std::vector<std::string> cardsNamedBy(const Body& body) {
    std::vector<std::string> ids;
    if (!body.isText()) {
        body.withTree([&](const Json& tree) { mediaIdsIn(tree, ids); });
    }
    return ids;
}

} // namespace

// For a generated entry `fields` and `base` are dropped, since the whole entry is sent. The caller
// therefore has to pass the entry as it is after the edit, as writeEntry does.
ChangeEvent entryWriteEvent(const Entry& entry, Json fields, std::optional<Json> base) {
    if (entry.generated.value_or(false)) {
        return events::entryCreated(entry);
    }
    return events::entryFieldUpdated(entry.id, std::move(fields), std::move(base));
}

// One numbered ordinary entry is enough. The test is for the presence of a number, so position 0
// counts, while a number on an engine-owned entry does not.
bool usesHandOrder(const Store& store, std::string_view noteId) {
    const auto& entries = store.entriesOfNote(noteId);
    return std::any_of(entries.begin(), entries.end(),
                       [](const EntryPtr& entry) { return !isEngineOwnedEntry(*entry) && entry->sortOrder; });
}

std::span<const EntryPtr> orderedEntries(const Store& store, std::string_view noteId,
                                         std::vector<EntryPtr>& copy) {
    // A reference to the store's own list, not a copy. When the list is answered directly, the
    // span is good only while the store keeps that list unchanged.
    const std::vector<EntryPtr>& entries = store.entriesOfNote(noteId);
    // Two entries without a number compare as equal, so the stable sort leaves them in list order.
    // Numbers 2, none, 0, none come out as 0, 2, none, none.
    const auto byHand = [](const EntryPtr& a, const EntryPtr& b) {
        if (!a->sortOrder || !b->sortOrder) {
            return a->sortOrder.has_value() && !b->sortOrder.has_value();
        }
        return *a->sortOrder < *b->sortOrder;
    };
    // The empty date of an undated entry is smaller than any date text, so undated entries come
    // last.
    const auto newestFirst = [](const EntryPtr& a, const EntryPtr& b) { return a->date > b->date; };
    // A stable sort leaves a list that is in order as it is, so such a list is answered itself.
    const bool handOrder = usesHandOrder(store, noteId);
    // The check has to use the same comparison as the sort below, or a list in the wrong order
    // could be answered as it is.
    if (handOrder ? std::is_sorted(entries.begin(), entries.end(), byHand)
                  : std::is_sorted(entries.begin(), entries.end(), newestFirst)) {
        return entries;
    }
    copy = entries;
    if (handOrder) {
        std::stable_sort(copy.begin(), copy.end(), byHand);
    } else {
        std::stable_sort(copy.begin(), copy.end(), newestFirst);
    }
    // The span now points into `copy`, which the caller must keep alive and unchanged while using
    // the answer.
    return copy;
}

std::vector<EntryPtr> orderedEntries(const Store& store, std::string_view noteId) {
    std::vector<EntryPtr> copy;
    const std::span<const EntryPtr> order = orderedEntries(store, noteId, copy);
    // Tells which list the span points into: the sorted copy is returned as it is, and the store's
    // list is copied out. Should both be empty and match, the empty copy is still the right
    // answer.
    if (order.data() == copy.data()) {
        return copy;
    }
    return std::vector<EntryPtr>(order.begin(), order.end());
}

std::string createEntry(Store& store, const EntryCreation& creation) {
    if (isTimeNoteId(creation.noteId)) {
        store.setGuardNotice(std::string(kDaysListDatedMessage));
        return "";
    }
    if (const auto refusal = googleGuard(store, creation.noteId)) {
        store.setGuardNotice(*refusal);
        return "";
    }
    const NotePtr note = store.noteById(creation.noteId);
    const EntryPtr source = creation.sourceEntryId ? store.entryById(*creation.sourceEntryId) : nullptr;
    // Only a note already ordered by hand gives the new entry a position; elsewhere sortOrder
    // stays unset, since a single number would switch the whole note to hand order.
    const bool handOrder = usesHandOrder(store, creation.noteId);
    Entry entry;
    entry.id = creation.id.value_or(base::mintUuid());
    entry.noteId = creation.noteId;
    // An unset date means today, while a given empty string is kept and makes an undated entry.
    // duplicateEntry relies on this to copy undated entries as undated.
    entry.date = creation.date.value_or(store.clock().today().toString());
    entry.label = creation.label.value_or(base::defaultEntryLabel(entry.date));
    // The source's live body wins over given content; the content is used when there is no source
    // or its id is not found.
    entry.content = source ? store.liveEntryBody(*source) : creation.content.value_or(Body());
    // A given value wins, even false; only an unset one is taken from the source. Duplicating a
    // completed task with isCompleted set to false gives an open task.
    const bool isTask = creation.isTask.value_or(source && source->isTask.value_or(false));
    const bool isCompleted = creation.isCompleted.value_or(source && source->isCompleted.value_or(false));
    // False is stored as unset, so an entry that was never a task and one made with false compare
    // equal.
    entry.isTask = isTask ? std::optional(true) : std::nullopt;
    entry.isCompleted = isCompleted ? std::optional(true) : std::nullopt;
    // Empty text counts as not given, so these optional fields hold either real text or nothing.
    const auto nonEmpty = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? text : std::nullopt;
    };
    entry.dateEnd = nonEmpty(creation.dateEnd);
    entry.timeStart = nonEmpty(creation.timeStart);
    entry.timeEnd = nonEmpty(creation.timeEnd);
    entry.location = nonEmpty(creation.location);
    entry.color = nonEmpty(creation.color);
    entry.tags = base::nonEmpty(creation.tags);
    if (creation.properties && creation.properties->is_object() && !creation.properties->empty()) {
        entry.properties = creation.properties;
    }
    entry.origin = creation.origin;
    entry.createdAt = creation.createdAt.value_or(store.clock().nowIso());
    // Entries of a Google Calendar note carry its mark; updateEntryDate later reads it to refuse
    // an undated event, and deletion passes it on in its event.
    if (note && note->source == RecordSource::Gcal) {
        entry.source = RecordSource::Gcal;
    }
    // The entry has to be in the store before slotByDate runs, because renumber sets positions
    // through the store.
    store.putEntry(entry);
    if (handOrder) {
        slotByDate(store, store.entryById(entry.id));
    }
    // Built from the stored entry, not the local one: slotByDate numbers only the stored entry,
    // and renumber leaves announcing that number to this event.
    store.emitMutation(events::entryCreated(*store.entryById(entry.id)));
    if (entry.tags) {
        store.emitMutation(events::tagsChanged(RecordKind::Entry, entry.id, *entry.tags));
    }
    refileNote(store, entry.noteId, entry.date);
    return entry.id;
}

namespace {

void deleteEntries(Store& store, const EntryDeletion& deletion) {
    // These pointers keep the entries readable after removal; the events below still need their
    // note, label and colour.
    std::vector<EntryPtr> removed;
    for (const auto& id : deletion.entryIds) {
        const EntryPtr entry = store.entryById(id);
        if (!entry) {
            continue;
        }
        // A refusal skips this entry only, and the others in the request are still deleted.
        if (const auto refusal = googleGuard(store, id)) {
            store.setGuardNotice(*refusal);
            continue;
        }
        removed.push_back(entry);
    }
    if (removed.empty()) {
        return;
    }
    std::set<std::string> ids;
    for (const auto& entry : removed) {
        ids.insert(entry->id);
    }
    // All entries leave the store before the first event, so whoever handles one finds none of
    // them still there.
    store.removeEntries(ids);
    std::vector<std::string> touchedNotes;
    for (const EntryPtr& entry : removed) {
        std::optional<std::string> trashId;
        // Where the note keeps no trash item, the deletion event goes out without a trash id and
        // nothing is announced as trashed.
        if (keepsTrashItem(store, entry->noteId)) {
            trashId = deletion.trashId.value_or(base::mintUuid());
        }
        store.emitMutation(
            events::entryDeleted(entry->id, entry->noteId, trashId, entry->source == RecordSource::Gcal));
        // `silent` holds back only this announcement; the deletion event has gone out with its
        // trash id all the same.
        if (trashId && !deletion.silent) {
            store.announceTrashed({"entry", *trashId, entry->id, entry->label.value_or(""),
                                   entryColor(*entry, store.notes()), entry->noteId});
        }
        // Collects each note once, so three entries from two notes lead to two refilings, made
        // after all the deletion events.
        if (std::find(touchedNotes.begin(), touchedNotes.end(), entry->noteId) == touchedNotes.end()) {
            touchedNotes.push_back(entry->noteId);
        }
    }
    for (const auto& noteId : touchedNotes) {
        refileNote(store, noteId);
    }
}

} // namespace

void deleteEntry(Store& store, const EntryDeletion& deletion) {
    // One batch, so the interface hears of every trashed entry at once and one undo brings all back.
    store.batchMutations([&] { deleteEntries(store, deletion); });
}

void moveEntry(Store& store, std::string_view entryId, std::string_view targetNoteId) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry || entry->noteId == targetNoteId) {
        return;
    }
    if (isTimeNoteId(targetNoteId)) {
        store.setGuardNotice(std::string(kDaysListDatedMessage));
        return;
    }
    // An entry moved to a note that is not there would be listed nowhere.
    if (!findNoteInTree(targetNoteId, store.notes())) {
        return;
    }
    // Both ends are asked, because a move changes the note the entry leaves as well as the one it
    // enters.
    for (const std::string_view guarded : {entryId, targetNoteId}) {
        if (const auto refusal = googleGuard(store, guarded)) {
            store.setGuardNotice(*refusal);
            return;
        }
    }
    const auto fromFolder = store.localFolderOf(entry->noteId);
    const auto toFolder = store.localFolderOf(targetNoteId);
    // Exactly one of the two notes lies in a local folder, so the move would cross between folder
    // and cloud. The next check handles two notes in different folders. All these checks stand
    // before the first write, so a refused move changes nothing.
    if (fromFolder.has_value() != toFolder.has_value()) {
        store.setGuardNotice(std::string(kEntrySideMessage));
        return;
    }
    if (fromFolder && fromFolder != toFolder) {
        store.setGuardNotice(std::string(kTwoFoldersMessage));
        return;
    }
    if (store.noteOwner(entry->noteId) != store.noteOwner(targetNoteId)) {
        store.setGuardNotice(std::string(kEntryOwnerMessage));
        return;
    }
    // Kept as a copy, because the steps after the write still need the note the entry came from.
    const std::string sourceNote = entry->noteId;
    writeEntry(store, entryId, Json{{"noteId", targetNoteId}},
               [&](Entry& moved) { moved.noteId = std::string(targetNoteId); });
    // The cards the entry shows go with it.
    const auto cards = cardsNamedBy(store.liveEntryBody(*entry));
    if (!cards.empty()) {
        // Cards the old note still shows, in its own body or in its other entries. This is read
        // after the write has given the entry its new note; if the entry still counted as a
        // sibling, its cards would seem to be in use there and keep their old placements.
        std::vector<std::string> stillNamed;
        if (const NotePtr note = store.noteById(sourceNote); note && note->content) {
            stillNamed = cardsNamedBy(*note->content);
        }
        for (const EntryPtr& sibling : store.entriesOfNote(sourceNote)) {
            for (const auto& id : cardsNamedBy(store.liveEntryBody(*sibling))) {
                stillNamed.push_back(id);
            }
        }
        std::vector<PlacementPtr> placements = store.data().placements.toVector();
        std::vector<ChangeEvent> announced;
        for (const auto& mediaId : cards) {
            const MediaPtr card = store.mediaById(mediaId);
            // A card that is missing, or is neither in a local bucket nor owned by the signed-in
            // user, gets no new placement and keeps its old one.
            if (!card ||
                (!card->storageBucket.starts_with("local:") && card->ownerId != store.signedInUser())) {
                continue;
            }
            Placement placement;
            placement.id = base::mintUuid();
            placement.mediaId = mediaId;
            placement.containerType = ContainerType::Note;
            placement.containerId = std::string(targetNoteId);
            placement.containerUserId = store.noteOwner(targetNoteId);
            placement.kind = PlacementKind::Inline;
            placements.push_back(std::make_shared<const Placement>(placement));
            announced.push_back(events::placementCreated(placement));
            // The old placement goes only when nothing left in the source note names the card. If
            // the entry shows cards A and B and a sibling also shows A, both get a placement in
            // the target but only B loses the old one, which makes three events.
            if (std::find(stillNamed.begin(), stillNamed.end(), mediaId) == stillNamed.end()) {
                std::erase_if(placements, [&](const PlacementPtr& old) {
                    // Only inline placements in the source note match; a placement of another kind
                    // or in another container stays.
                    const bool gone = old->mediaId == mediaId && old->containerType == ContainerType::Note &&
                                      old->containerId == sourceNote && old->kind == PlacementKind::Inline;
                    if (gone) {
                        announced.push_back(events::placementDeleted(old->id));
                    }
                    return gone;
                });
            }
        }
        // The finished list is stored in one step before the events go out, so handlers see all
        // placements in their final state.
        store.setPlacements(RecordList<Placement>(placements));
        for (const auto& event : announced) {
            store.emitMutation(event, store.spacesOfNote(targetNoteId));
        }
    }
    refileNote(store, sourceNote);
    refileNote(store, targetNoteId, store.entryById(entryId)->date);
}

void reorderEntry(Store& store, std::string_view entryId, std::size_t toIndex,
                  const std::optional<std::vector<std::string>>& within) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return;
    }
    std::vector<EntryPtr> order = handOrderCandidates(store, entry->noteId);
    // Engine-owned entries are not among the candidates, so asking to reorder one ends here
    // without a change.
    const auto at = std::find(order.begin(), order.end(), entry);
    if (at == order.end()) {
        return;
    }
    if (!within) {
        // The index counts positions after the entry has been taken out. Moving A to 2 in A B C D
        // leaves B C D and gives B C A D. An index past the end means last place.
        order.erase(at);
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(toIndex, order.size())), entry);
    } else {
        // Only the positions the visible entries hold are permuted; hidden entries keep theirs.
        std::vector<std::size_t> slots;
        std::vector<EntryPtr> visible;
        // `slots` and `visible` run in parallel: the position and the entry found there. With A B
        // C D E and only A, C and E visible, the slots are 0, 2 and 4; moving E to 0 makes the
        // visible list E A C and the whole order E B A D C.
        for (std::size_t slot = 0; slot < order.size(); ++slot) {
            if (std::find(within->begin(), within->end(), order[slot]->id) != within->end()) {
                slots.push_back(slot);
                visible.push_back(order[slot]);
            }
        }
        const auto from = std::find(visible.begin(), visible.end(), entry);
        // The moved entry has to be in the filtered list itself, or there is no slot to move it
        // from.
        if (from == visible.end()) {
            return;
        }
        visible.erase(from);
        visible.insert(visible.begin() + static_cast<std::ptrdiff_t>(std::min(toIndex, visible.size())),
                       entry);
        // Taking one entry out and putting it back leaves `visible` as long as `slots`, so both
        // can be read with one index.
        for (std::size_t slotIdx = 0; slotIdx < slots.size(); ++slotIdx) {
            order[slots[slotIdx]] = visible[slotIdx];
        }
    }
    // No entry is named as placed, so every changed number is announced. In a note ordered by date
    // so far, all ordinary entries get a number here and the note is ordered by hand from now on.
    renumber(store, order);
}

void updateEntryContent(Store& store, std::string_view entryId, const Body& content,
                        std::optional<Json> base) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return;
    }
    // Taken before anything is written, so contentToStore compares the editor's base with the body
    // as it stood before this edit.
    const Json present = bodyBase(*entry);
    const ContentToStore update = contentToStore(base, present, content);
    // Slotting comes before the write, so that the event of a generated entry, which carries the
    // whole entry, already holds its position.
    if (isEngineOwnedEntry(*entry) && hasContent(update.content) && usesHandOrder(store, entry->noteId)) {
        slotByDate(store, entry);
    }
    writeEntry(
        store, entryId, Json{{"content", update.content.toJson()}},
        [&](Entry& changed) { changed.content = update.content; }, update.base, baseGiven(base));
}

void updateEntryLabel(Store& store, std::string_view entryId, std::string_view label) {
    if (const auto refusal = googleGuard(store, entryId)) {
        store.setGuardNotice(*refusal);
        return;
    }
    // Empty text is stored as an empty label and does not unset it, unlike an empty location or
    // colour.
    writeEntry(store, entryId, Json{{"label", label}},
               [&](Entry& entry) { entry.label = std::string(label); });
}

void updateEntryDate(Store& store, std::string_view entryId, const EntryDateChange& change) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return;
    }
    if (const auto refusal = googleGuard(store, entryId)) {
        store.setGuardNotice(*refusal);
        return;
    }
    // `clearDate` wins over a given date, and a date wins over an end given alone. With none of
    // them set, the function returns without refiling the note.
    if (change.clearDate) {
        if (entry->source == RecordSource::Gcal) {
            store.setGuardNotice("A Google Calendar event needs a date");
            return;
        }
        writeEntry(store, entryId, Json{{"date", ""}}, [](Entry& changed) {
            changed.date.clear();
            changed.dateEnd.reset();
        });
    } else if (change.date) {
        // A new date replaces the end as well. Moving a span from the 3rd to the 5th onto the 10th
        // without an end leaves a single day; to keep the length the caller also gives the 12th.
        Json fields{{"date", *change.date}, {"dateEnd", orNull(change.dateEnd)}};
        // Only a label that was made from the old date follows the new one; a typed label stays.
        const bool defaultLabel = entry->label == base::defaultEntryLabel(entry->date);
        const std::string newLabel = base::defaultEntryLabel(*change.date);
        if (defaultLabel) {
            fields["label"] = newLabel;
        }
        writeEntry(store, entryId, std::move(fields), [&](Entry& changed) {
            changed.date = *change.date;
            changed.dateEnd = change.dateEnd;
            if (defaultLabel) {
                changed.label = newLabel;
            }
        });
    } else if (change.dateEnd) {
        writeEntry(store, entryId, Json{{"dateEnd", *change.dateEnd}},
                   [&](Entry& changed) { changed.dateEnd = change.dateEnd; });
    } else {
        return;
    }
    // `entry` was fetched before the write, so the date is read from the store again to get the
    // new one.
    refileNote(store, entry->noteId, store.entryById(entryId)->date);
}

void updateEntryTime(Store& store, std::string_view entryId, const EntryTimeChange& change) {
    if (const auto refusal = googleGuard(store, entryId)) {
        store.setGuardNotice(*refusal);
        return;
    }
    // Clearing wins over given times and removes both, since an end has no meaning without a
    // start.
    if (change.clearTime) {
        writeEntry(store, entryId, Json{{"timeStart", nullptr}, {"timeEnd", nullptr}}, [](Entry& entry) {
            entry.timeStart.reset();
            entry.timeEnd.reset();
        });
        return;
    }
    // Only the given times are written, so changing the end alone keeps the start. With neither
    // given, no event is sent.
    Json fields = Json::object();
    if (change.timeStart) {
        fields["timeStart"] = *change.timeStart;
    }
    if (change.timeEnd) {
        fields["timeEnd"] = *change.timeEnd;
    }
    if (fields.empty()) {
        return;
    }
    writeEntry(store, entryId, std::move(fields), [&](Entry& entry) {
        if (change.timeStart) {
            entry.timeStart = change.timeStart;
        }
        if (change.timeEnd) {
            entry.timeEnd = change.timeEnd;
        }
    });
}

void updateEntryLocation(Store& store, std::string_view entryId, std::string_view location) {
    if (const auto refusal = googleGuard(store, entryId)) {
        store.setGuardNotice(*refusal);
        return;
    }
    // Empty text clears the location: the store holds it as unset and the event carries null.
    const auto value = location.empty() ? std::nullopt : std::optional(std::string(location));
    writeEntry(store, entryId, Json{{"location", orNull(value)}},
               [&](Entry& entry) { entry.location = value; });
}

void updateEntryColor(Store& store, std::string_view entryId, std::string_view color) {
    // Colour, task state and sort order are written without asking googleGuard, unlike label,
    // date, time and location.
    const auto value = color.empty() ? std::nullopt : std::optional(std::string(color));
    writeEntry(store, entryId, Json{{"color", orNull(value)}}, [&](Entry& entry) { entry.color = value; });
}

void updateEntryTask(Store& store, std::string_view entryId, bool isTask) {
    Json fields{{"isTask", isTask}};
    // An entry that stops being a task loses its completion too, so making it a task again starts
    // it open. The event says false where the store holds unset; readers here treat the two alike.
    if (!isTask) {
        fields["isCompleted"] = false;
    }
    writeEntry(store, entryId, std::move(fields), [&](Entry& entry) {
        entry.isTask = isTask ? std::optional(true) : std::nullopt;
        if (!isTask) {
            entry.isCompleted.reset();
        }
    });
}

void toggleEntryCompleted(Store& store, std::string_view entryId) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return;
    }
    // Unset counts as not completed, so the first toggle completes the entry.
    const bool completed = !entry->isCompleted.value_or(false);
    writeEntry(store, entryId, Json{{"isCompleted", completed}},
               [&](Entry& changed) { changed.isCompleted = completed ? std::optional(true) : std::nullopt; });
}

// Writes the number as given and leaves the neighbours alone. An entry set to 1.5 sorts between 1
// and 2 until the next renumber turns 0, 1, 1.5, 2 into 0, 1, 2, 3. On an ordinary entry, a first
// number also switches the note to hand order.
void updateEntrySortOrder(Store& store, std::string_view entryId, double sortOrder) {
    writeEntry(store, entryId, Json{{"sortOrder", sortOrder}},
               [&](Entry& entry) { entry.sortOrder = sortOrder; });
}

} // namespace tamble::model
