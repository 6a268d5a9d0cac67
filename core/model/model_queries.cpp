/*
 * Turns the store's records into JSON and works out which notes a change event concerns.
 * Everything here takes the store as const and builds its answer afresh on each call, so nothing
 * is kept between calls. The tree summary is a light nested outline, while a single note is
 * answered in full with its entries beside it. Asking for a note the store does not hold is the
 * one case answered with an error; empty lists come back as empty arrays.
 */
#include "core/model/model_queries.hpp"

#include "core/model/calendar_days.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/recurrence.hpp"
#include "core/model/time_note.hpp"

#include <algorithm>

namespace tamble::model {

namespace {

// Calls itself for each child, so one top-level note yields its whole subtree. Optional fields
// that are unset leave their key out, but "children" is present even for a leaf, as an empty
// array.
base::Json treeRow(const Note& note) {
    base::Json row = base::Json::object();
    row["id"] = note.id;
    row["title"] = note.title;
    if (note.parentId) {
        row["parentId"] = *note.parentId;
    }
    if (note.color) {
        row["color"] = *note.color;
    }
    if (note.emoji) {
        row["emoji"] = *note.emoji;
    }
    if (note.tags) {
        row["tags"] = *note.tags;
    }
    // Two levels of optional: an unset outer one leaves the key out, and a set outer one with an
    // empty inner one writes null, so a reader can tell the two apart.
    if (note.bookmarkedAt) {
        row["bookmarkedAt"] =
            note.bookmarkedAt->has_value() ? base::Json(**note.bookmarkedAt) : base::Json(nullptr);
    }
    if (note.vaultId) {
        row["vaultId"] = *note.vaultId;
    }
    base::Json children = base::Json::array();
    for (const NotePtr& child : note.children) {
        children.push_back(treeRow(*child));
    }
    row["children"] = std::move(children);
    return row;
}

template <class List> base::Json listJson(const List& records) {
    base::Json array = base::Json::array();
    for (const auto& record : records) {
        array.push_back(record->toJson());
    }
    return array;
}

} // namespace

base::Json noteTreeSummary(const Store& store) {
    base::Json notes = base::Json::array();
    for (const NotePtr& note : store.notes()) {
        notes.push_back(treeRow(*note));
    }
    return notes;
}

base::Result<base::Json> noteWithEntries(const Store& store, std::string_view noteId,
                                         std::string_view shownEntryId) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return base::Error{"no note " + std::string(noteId)};
    }
    base::Json noteJson = note->toJson();
    base::Json childIds = base::Json::array();
    for (const NotePtr& child : note->children) {
        childIds.push_back(child->id);
    }
    // Direct children are named by id alone, so the answer does not grow with the subtree below
    // the note.
    noteJson.erase("children");
    noteJson["childIds"] = std::move(childIds);
    // A repeat nobody wrote in stays on the calendar: a daily rule would fill the note with a
    // year of empty entries.
    base::Json entries = base::Json::array();
    // The entry being shown passes even when the engine owns it; an empty shownEntryId makes no
    // such exception.
    const auto keeps = [&](const Entry& entry) {
        return !isEngineOwnedEntry(entry) || (!shownEntryId.empty() && entry.id == shownEntryId);
    };
    // A day's note holds no entries of its own: it lists every entry covering its day, whatever
    // note it is in, untimed first, then by time, then by label.
    const auto timeId = parseTimeNoteId(noteId);
    // Time notes of any other level take the ordinary branch below, like notes whose id does not
    // parse.
    const bool listsDay = timeId && timeId->level == TimeLevel::Day;
    if (listsDay) {
        const base::CalendarDate day{timeId->year, timeId->month, timeId->day};
        for (const CalendarDay& covered :
             entriesOnDays(store, day, day, [](std::string_view) { return true; })) {
            for (const EntryPtr& entry : covered.entries) {
                if (keeps(*entry)) {
                    entries.push_back(entry->toJson());
                }
            }
        }
    } else {
        for (const EntryPtr& entry : orderedEntries(store, noteId)) {
            if (keeps(*entry)) {
                entries.push_back(entry->toJson());
            }
        }
    }
    // A day's note reports handOrder as false without asking usesHandOrder, since its list can mix
    // entries of several notes.
    return base::Json{{"note", std::move(noteJson)},
                      {"entries", std::move(entries)},
                      {"handOrder", !listsDay && usesHandOrder(store, noteId)},
                      {"listsDay", listsDay},
                      {"repeatHeading", recurrenceHeading(note->recurrence, store.clock().today())}};
}

base::Json tagList(const Store& store) {
    return listJson(store.data().tags);
}

base::Json propertyDefList(const Store& store) {
    return listJson(store.data().propertyDefs);
}

// Ids come back once each, in the order first added, with empty ones dropped. For an entry now in
// B, with an event whose noteId is A and targetNoteId is B, the answer is B, A. Event types with
// neither prefix give an empty list.
std::vector<std::string> notesTouchedBy(const Store& store, const ChangeEvent& event) {
    std::vector<std::string> notes;
    const auto add = [&](std::string id) {
        if (!id.empty() && std::find(notes.begin(), notes.end(), id) == notes.end()) {
            notes.push_back(std::move(id));
        }
    };
    const std::string_view type = event.typeName();
    if (type.starts_with("note")) {
        add(event.recordKey());
    } else if (type.starts_with("entry")) {
        // An entry no longer in the store is not found here, which leaves the event's own fields
        // to name its notes.
        if (const EntryPtr entry = store.entryById(event.recordKey())) {
            add(entry->noteId);
        }
        add(event.text("noteId"));
        add(event.text("targetNoteId"));
    }
    return notes;
}

} // namespace tamble::model
