/*
 * Replaces the store's notes, entries and templates with a snapshot while keeping pending writes
 * and the contents of open folders. Cloud writes are gathered from the outbox and replayed in
 * order over the snapshot; then records that belong to open folders are taken from the store in
 * place of the snapshot's. Replay edits a note or entry in its JSON form and parses it back, so a
 * change that yields an unreadable record is dropped. Records are shared and const, so a change
 * builds a new one and swaps the pointer.
 */
#include "core/model/set_data.hpp"

#include "core/model/calendar_tree.hpp"
#include "core/model/duplicate_entries.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/outbox.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tamble::model {

using base::Json;

namespace {

// Picks the events for which overlayEvents may bring a missing time note into being.
// NotePrefUpdated is not among them, so a preference change alone does not create the note.
bool isNoteLevel(EventType type) {
    switch (type) {
    case EventType::NoteFieldUpdated:
    case EventType::NotePropertiesChanged:
    case EventType::NotePropertySet:
    case EventType::NoteTagsChanged:
    case EventType::NoteTagSet:
    case EventType::NoteViewDefChanged:
    case EventType::NoteViewPrefChanged:
        return true;
    default:
        return false;
    }
}

// Merges a partial update into a record's JSON form: a null value removes the field.
void mergeFields(Json& record, const Json& fields) {
    if (!fields.is_object()) {
        return;
    }
    for (const auto& [key, value] : fields.items()) {
        // The merge is one level deep: a nested object replaces the old one whole. Merging
        // {"color": null, "title": "B"} into {"title": "A", "color": "red"} leaves {"title": "B"}.
        if (value.is_null()) {
            record.erase(key);
        } else {
            record[key] = value;
        }
    }
}

// The property map after setting (or, with null, clearing) one value; an empty map is no map.
void setProperty(Json& record, const std::string& propertyId, const Json& value) {
    Json properties = record.value("properties", Json::object());
    if (!properties.is_object()) {
        properties = Json::object();
    }
    if (value.is_null()) {
        properties.erase(propertyId);
    } else {
        properties[propertyId] = value;
    }
    // Clearing the last value removes the key itself, which keeps the rule that an empty map is
    // not stored.
    if (properties.empty()) {
        record.erase("properties");
    } else {
        record["properties"] = std::move(properties);
    }
}

// Replaces the whole map instead of merging: {"a": 1, "b": 2} given {"b": 3} keeps just "b".
// Anything that is empty or not an object clears the map.
void setProperties(Json& record, const Json& properties) {
    if (properties.is_object() && !properties.empty()) {
        record["properties"] = properties;
    } else {
        record.erase("properties");
    }
}

void setTag(Json& record, const std::string& tagId, bool on) {
    Json tags = record.value("tags", Json::array());
    if (!tags.is_array()) {
        tags = Json::array();
    }
    // Adding a tag that is there or removing one that is not returns early, so replaying an event
    // the snapshot already reflects leaves the record as it was and creates no duplicate.
    const auto found = std::find(tags.begin(), tags.end(), Json(tagId));
    if (on && found == tags.end()) {
        tags.push_back(tagId);
    } else if (!on && found != tags.end()) {
        tags.erase(found);
    } else {
        return;
    }
    record["tags"] = std::move(tags);
}

void setOrRemove(Json& record, const std::string& key, const Json& value) {
    if (value.is_null()) {
        record.erase(key);
    } else {
        record[key] = value;
    }
}

// Applies the record-level events that notes and entries share, on their JSON form; false for
// any other kind.
bool applyShared(Json& record, const ChangeEvent& event) {
    const Json& payload = event.payload;
    switch (event.type) {
    case EventType::NotePropertiesChanged:
    case EventType::EntryPropertiesChanged:
        setProperties(record, payload.value("properties", Json()));
        return true;
    case EventType::NotePropertySet:
    case EventType::EntryPropertySet:
        setProperty(record, event.text("propertyId"), payload.value("value", Json()));
        return true;
    case EventType::NoteTagsChanged:
    case EventType::EntryTagsChanged:
        // The list is taken as carried, and a payload without `tagIds` leaves the record with an
        // empty list.
        record["tags"] = payload.value("tagIds", Json::array());
        return true;
    case EventType::NoteTagSet:
    case EventType::EntryTagSet:
        setTag(record, event.text("tagId"), payload.value("on", false));
        return true;
    default:
        return false;
    }
}

// Replays one event on one note (children untouched); nothing when the event does not change it.
std::optional<Note> replayOnNote(const Note& note, const ChangeEvent& event) {
    // The children are taken off before the trip through JSON and put back afterwards as the same
    // pointers, so a change to one note neither serialises its subtree nor gives the notes in it
    // new identities.
    Note shell = note;
    shell.children.clear();
    Json record = shell.toJson();
    const Json& payload = event.payload;
    switch (event.type) {
    case EventType::NoteFieldUpdated:
        mergeFields(record, payload.value("fields", Json::object()));
        break;
    case EventType::NotePrefUpdated:
        // A null pin is kept: it says "unpinned", which differs from never pinned.
        if (const auto prefs = payload.find("prefs"); prefs != payload.end() && prefs->is_object()) {
            for (const auto& [key, value] : prefs->items()) {
                if (value.is_null() && key != "bookmarkedAt") {
                    record.erase(key);
                } else {
                    record[key] = value;
                }
            }
        }
        break;
    case EventType::NoteViewDefChanged:
        setOrRemove(record, "viewDef", payload.value("viewDef", Json()));
        break;
    case EventType::NoteViewPrefChanged:
        // The payload uses the key `viewDef` for both view events; the event type decides which
        // field of the note it lands in.
        setOrRemove(record, "viewOverride", payload.value("viewDef", Json()));
        break;
    default:
        if (!applyShared(record, event)) {
            return std::nullopt;
        }
    }
    auto changed = Note::fromJson(record);
    if (!changed.ok()) {
        return std::nullopt;
    }
    Note result = std::move(changed).value();
    result.children = note.children;
    return result;
}

// The entry's JSON with a carried or merged field set cleaned: nulls removed, a null date undated.
void undateNulls(Json& record, const Json& fields) {
    // Must run after the fields are merged, because mergeFields erases a null date. {"date": null}
    // thus ends as an empty date string rather than a missing key.
    if (fields.is_object() && fields.contains("date") && fields["date"].is_null()) {
        record["date"] = "";
    }
}

std::optional<Entry> replayOnEntry(const Entry& entry, const ChangeEvent& event) {
    Json record = entry.toJson();
    if (event.type == EventType::EntryFieldUpdated) {
        const Json fields = event.payload.value("fields", Json::object());
        mergeFields(record, fields);
        undateNulls(record, fields);
    } else if (!applyShared(record, event)) {
        return std::nullopt;
    }
    auto changed = Entry::fromJson(record);
    return changed.ok() ? std::optional(std::move(changed).value()) : std::nullopt;
}

// Applies events one by one to a snapshot it holds by reference. `entryAt_` maps an entry id to
// its position in `s_.entries`, so each method that adds or removes entries has to update both
// together.
class Replay {
  public:
    explicit Replay(Snapshot& snapshot) : s_(snapshot) {
        for (std::size_t i = 0; i < s_.entries.size(); ++i) {
            // If two entries share an id, the later position wins and events reach that one.
            entryAt_[s_.entries[i]->id] = i;
        }
    }

    void apply(const ChangeEvent& event) {
        const Json& payload = event.payload;
        switch (event.type) {
        case EventType::NoteCreated:
            createNote(payload.value("note", Json::object()));
            return;
        case EventType::NoteMoved:
            moveNote(event.text("noteId"), payload.value("newParentId", Json()));
            return;
        case EventType::NoteDeleted:
            deleteNote(event.text("noteId"));
            return;
        case EventType::EntryCreated:
            createEntry(payload.value("entry", Json::object()));
            return;
        case EventType::EntryDeleted:
            dropEntries({event.text("entryId")});
            return;
        case EventType::TemplateCreated:
            createTemplate(payload.value("template", Json::object()));
            return;
        case EventType::TemplateDeleted: {
            const std::string id = event.text("templateId");
            std::erase_if(s_.templates, [&](const TemplatePtr& t) { return t->id == id; });
            return;
        }
        default:
            break;
        }
        // The events that create, move or delete are handled above; what remains changes fields of
        // one record, and the prefix of the type name tells which kind. Other names are ignored.
        const std::string_view name = event.typeName();
        if (name.starts_with("note")) {
            const std::string id = event.text("noteId");
            if (!findNoteInTree(id, s_.notes)) {
                return;
            }
            // An event that does not apply, or whose result does not parse, falls back to the
            // unchanged note.
            s_.notes = updateNoteRecursive(
                s_.notes, id, [&](const Note& note) { return replayOnNote(note, event).value_or(note); });
        } else if (name.starts_with("entry")) {
            const auto at = entryAt_.find(event.text("entryId"));
            if (at == entryAt_.end()) {
                return;
            }
            if (auto changed = replayOnEntry(*s_.entries[at->second], event)) {
                // The entry is swapped in place, so its position and the index stay valid.
                s_.entries[at->second] = std::make_shared<const Entry>(std::move(*changed));
            }
        }
    }

  private:
    void createNote(const Json& carried) {
        const std::string id = base::readString(carried, "id").value_or("");
        // A note that is already in the tree is left alone, so replaying a creation the snapshot
        // includes does not reset its content or later edits.
        if (id.empty() || findNoteInTree(id, s_.notes)) {
            return;
        }
        Json record = Json::object();
        // Just these fields are carried over; content and children start empty, and later events
        // in the list fill in the rest.
        for (const char* key : {"id", "title", "color", "emoji", "parentId", "properties", "viewDef"}) {
            if (carried.contains(key) && !carried[key].is_null()) {
                record[key] = carried[key];
            }
        }
        record["children"] = Json::array();
        record["content"] = "";
        auto note = Note::fromJson(record);
        if (!note.ok()) {
            return;
        }
        Note made = std::move(note).value();
        const auto parent = made.parentId;
        // A parent that is not in the snapshot would leave the note with nowhere to go, so it
        // becomes a top-level note and its `parentId` is cleared to match.
        const bool parentHere = parent && findNoteInTree(*parent, s_.notes);
        if (!parentHere) {
            made.parentId.reset();
        }
        s_.notes = insertNoteInTree(s_.notes, makeNote(std::move(made)),
                                    parentHere ? std::optional<std::string_view>(*parent) : std::nullopt);
    }

    void moveNote(const std::string& id, const Json& newParent) {
        const NotePtr note = findNoteInTree(id, s_.notes);
        if (!note) {
            return;
        }
        std::optional<std::string> parent;
        // A null parent means the top level, and an unknown one is treated the same way.
        if (newParent.is_string() && findNoteInTree(newParent.get<std::string>(), s_.notes)) {
            parent = newParent.get<std::string>();
        }
        if (parent) {
            // A note cannot go inside its own subtree; that move would lose it.
            const auto inside = collectAllDescendantIds(id, s_.notes);
            if (std::find(inside.begin(), inside.end(), *parent) != inside.end()) {
                return;
            }
        }
        Note moved = *note;
        moved.parentId = parent;
        // The copy carries its children, so the whole subtree moves. `note` keeps the record alive
        // while the tree without it is built.
        s_.notes = insertNoteInTree(removeNoteFromTree(s_.notes, id), makeNote(std::move(moved)),
                                    parent ? std::optional<std::string_view>(*parent) : std::nullopt);
    }

    void deleteNote(const std::string& id) {
        // The ids are collected before the removal, while the subtree can still be found. The code
        // relies on the result including the note's own id: a note without children would
        // otherwise be neither deleted nor have its entries dropped.
        const auto ids = collectAllDescendantIds(id, s_.notes);
        if (ids.empty()) {
            return;
        }
        s_.notes = removeNoteFromTree(s_.notes, id);
        const std::unordered_set<std::string> gone(ids.begin(), ids.end());
        std::set<std::string> entries;
        for (const EntryPtr& entry : s_.entries) {
            if (gone.contains(entry->noteId)) {
                entries.insert(entry->id);
            }
        }
        dropEntries(entries);
    }

    void createEntry(const Json& carried) {
        Json record = Json::object();
        for (const auto& [key, value] : carried.items()) {
            if (!value.is_null()) {
                record[key] = value;
            }
        }
        undateNulls(record, carried);
        auto entry = Entry::fromJson(record);
        if (!entry.ok()) {
            return;
        }
        auto made = std::make_shared<const Entry>(std::move(entry).value());
        // A known id is overwritten at its old position, unlike notes and templates, where the
        // existing record stays.
        if (const auto at = entryAt_.find(made->id); at != entryAt_.end()) {
            s_.entries[at->second] = std::move(made);
        } else {
            entryAt_[made->id] = s_.entries.size();
            s_.entries.push_back(std::move(made));
        }
    }

    void dropEntries(const std::set<std::string>& ids) {
        if (ids.empty()) {
            return;
        }
        std::erase_if(s_.entries, [&](const EntryPtr& entry) { return ids.contains(entry->id); });
        // Erasing shifts the positions behind it, so the index is rebuilt: after dropping the
        // first of three entries, the third sits at position 1 instead of 2.
        entryAt_.clear();
        for (std::size_t i = 0; i < s_.entries.size(); ++i) {
            entryAt_[s_.entries[i]->id] = i;
        }
    }

    void createTemplate(const Json& carried) {
        auto made = Template::fromJson(carried);
        if (!made.ok()) {
            return;
        }
        // An existing template with the same id is kept, so a repeated creation adds no second
        // copy.
        const bool present = std::any_of(s_.templates.begin(), s_.templates.end(),
                                         [&](const TemplatePtr& t) { return t->id == made.value().id; });
        if (!present) {
            s_.templates.push_back(std::make_shared<const Template>(std::move(made).value()));
        }
    }

    Snapshot& s_;
    std::unordered_map<std::string, std::size_t> entryAt_;
};

bool isDayNoteId(std::string_view id) {
    const auto parsed = parseTimeNoteId(id);
    return parsed && parsed->level == TimeLevel::Day;
}

} // namespace

// Collects the cloud-space events to lay over a snapshot. The order matters because replay lets a
// later event win: acknowledged ones come first, then held ones from the dead list, then those
// still queued.
std::vector<ChangeEvent> pendingWrites(const Outbox& outbox, std::optional<std::int64_t> fetchedFrom) {
    std::vector<ChangeEvent> events;
    // Without `fetchedFrom` there is no point to count from, so acknowledged events are left out.
    if (fetchedFrom) {
        for (const OutboxEntry& entry : outbox.recentlyAcknowledged(*fetchedFrom, kCloudSpace)) {
            events.push_back(entry.event);
        }
    }
    for (const OutboxEntry& entry : outbox.deadList()) {
        if (entry.held && entry.space == kCloudSpace) {
            events.push_back(entry.event);
        }
    }
    for (const OutboxEntry& entry : outbox.entries(kCloudSpace)) {
        events.push_back(entry.event);
    }
    return events;
}

Snapshot overlayEvents(Snapshot snapshot, const std::vector<ChangeEvent>& events) {
    for (const ChangeEvent& event : events) {
        const std::string id = event.text("noteId");
        // Replay skips field events for notes it cannot find, so a time note that exists just as
        // an id is added to the tree first. This pass covers the full list before the first event
        // is applied.
        if (isNoteLevel(event.type) && isValidTimeNoteId(id) && !findNoteInTree(id, snapshot.notes)) {
            snapshot.notes = materialiseTimeNote(snapshot.notes, id);
        }
    }
    // Created once `snapshot` has its time notes; it edits this local value, which is then
    // returned.
    Replay replay(snapshot);
    for (const ChangeEvent& event : events) {
        replay.apply(event);
    }
    return snapshot;
}

void setData(Store& store, Snapshot snapshot, bool overlayPendingWrites) {
    if (overlayPendingWrites && store.outbox()) {
        const auto pending = pendingWrites(*store.outbox(), snapshot.fetchedFrom);
        snapshot = overlayEvents(std::move(snapshot), pending);
    }
    const NoteTree& present = store.notes();

    // What lives in open folders, taken from the model as it is now.
    std::vector<NotePtr> folderRoots;
    std::vector<NotePtr> filedOnDays;
    std::vector<NotePtr> dayNotes;
    std::set<std::string> folderNoteIds;
    const std::function<void(const NoteTree&, const std::string*, bool)> walk =
        [&](const NoteTree& level, const std::string* parentId, bool inFolder) {
            for (const NotePtr& note : level) {
                const bool root = !parentId && isLocalRootId(note->id);
                // A vault note placed directly under a day note also belongs to an open folder,
                // although it sits outside that folder's root.
                const bool filed = !inFolder && note->vaultId && parentId && isDayNoteId(*parentId);
                if (root) {
                    folderRoots.push_back(note);
                } else if (filed) {
                    filedOnDays.push_back(note);
                }
                if (root || filed || inFolder) {
                    for (const std::string& id : collectAllDescendantIds(note->id, {note})) {
                        folderNoteIds.insert(id);
                    }
                    // The ids of the whole subtree are gathered already, so the walk does not go
                    // down into it.
                    continue;
                }
                if (isDayNoteId(note->id)) {
                    dayNotes.push_back(note);
                }
                walk(note->children, &note->id, false);
            }
        };
    walk(present, nullptr, false);

    NoteTree notes = snapshot.notes;
    for (const std::string& id : folderNoteIds) {
        // Checked again for each id, since removing a parent may have taken its children along.
        // Clearing the snapshot's versions first keeps ids from appearing twice when the store's
        // notes are added below.
        if (findNoteInTree(id, notes)) {
            notes = removeNoteFromTree(notes, id);
        }
    }
    for (const NotePtr& root : folderRoots) {
        notes.push_back(root);
    }
    for (const NotePtr& note : filedOnDays) {
        // The walk found this note by its place in the tree, while this step goes by its
        // `parentId`, which must be set and name that same day.
        const std::string day = *note->parentId;
        if (!findNoteInTree(day, notes)) {
            notes = materialiseTimeNote(notes, day);
        }
        notes = insertNoteInTree(notes, note, day);
    }
    if (store.localMode()) {
        for (const NotePtr& day : dayNotes) {
            const bool inResult = findNoteInTree(day->id, notes) != nullptr;
            // A day missing from the snapshot is restored only if it holds content or properties.
            // A day that is present is updated even when the store's values are empty, so text
            // cleared locally does not come back.
            if (!inResult && !day->content && !day->properties) {
                continue;
            }
            if (!inResult) {
                notes = materialiseTimeNote(notes, day->id);
            }
            // Content and properties come from the store; the other fields and the children stay
            // as the snapshot has them.
            notes = updateNoteRecursive(notes, day->id, [&](const Note& note) {
                Note kept = note;
                kept.content = day->content;
                kept.properties = day->properties;
                return kept;
            });
        }
    }

    // The owning note decides the source: entries of folder notes come from the store, the others
    // from the snapshot. Templates are divided the same way below.
    std::vector<EntryPtr> entries;
    for (const EntryPtr& entry : snapshot.entries) {
        if (!folderNoteIds.contains(entry->noteId)) {
            entries.push_back(entry);
        }
    }
    for (const EntryPtr& entry : store.entries()) {
        if (folderNoteIds.contains(entry->noteId)) {
            entries.push_back(entry);
        }
    }
    std::vector<TemplatePtr> templates;
    for (const TemplatePtr& kept : snapshot.templates) {
        if (!folderNoteIds.contains(kept->noteId)) {
            templates.push_back(kept);
        }
    }
    for (const TemplatePtr& kept : store.data().templates) {
        if (folderNoteIds.contains(kept->noteId)) {
            templates.push_back(kept);
        }
    }

    // Duplicate ids are reported to the log, and the entries are still stored as they are.
    for (const std::string& line : duplicateEntryIdReports(entries)) {
        store.log(line);
    }
    // The setters come last because `present` and the loops above read the store's current
    // records.
    store.setNotes(std::move(notes));
    store.setEntries(RecordList<Entry>(entries));
    store.setTemplates(RecordList<Template>(templates));
}

} // namespace tamble::model
