/*
 * Turns edits made in a database view into changes of the notes, entries, media and links in the
 * store. A cell edit runs in two steps: editProblem looks at the row, the column and the value,
 * then applyCell writes by column source and trusts that look. cellEditValue reads a cell in the
 * same form applyCell writes, which lets editCells record values before and after and
 * undoCellEdits write the earlier ones back. Adding, linking, moving and reordering rows first
 * work out the view in force, then go through the same store operations. Functions giving an
 * optional text return the reason for a refusal, and nothing on success.
 */
#include "core/model/view_edits.hpp"

#include "core/base/unicode.hpp"
#include "core/base/uuid.hpp"
#include "core/model/database_view.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/media_operations.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/tag_operations.hpp"
#include "core/model/time_note.hpp"
#include "core/model/view_cells.hpp"
#include "core/model/view_rows.hpp"

#include <algorithm>

namespace tamble::model {

namespace {

using base::Json;

// A record a row id names, as it is now.
struct NamedRow {
    // Says which of the three pointers is meant to be set; namedRow sets that one and leaves the
    // others null.
    RowKind kind = RowKind::Entry;
    EntryPtr entry;
    NotePtr note;
    MediaPtr media;
    // Needs one pointer set: with all three null it would read through the null media pointer.
    // namedRow keeps this by returning an error when the record is not found. The reference points
    // into the held record, so it lives no longer than this row.
    const std::string& id() const { return entry ? entry->id : note ? note->id : media->id; }
};

// Tells two failures apart: an id that does not parse, and one that parses but names no record in
// the store. The pointers are those of the moment of the call, so code that changes a record and
// needs the result has to look it up again.
base::Result<NamedRow> namedRow(const Store& store, std::string_view rowId) {
    const auto parsed = parseRowId(rowId);
    if (!parsed) {
        return base::Error{"not a row id: " + std::string(rowId)};
    }
    NamedRow row{parsed->first, nullptr, nullptr, nullptr};
    switch (parsed->first) {
    case RowKind::Entry:
        row.entry = store.entryById(parsed->second);
        break;
    case RowKind::Note:
        row.note = store.noteById(parsed->second);
        break;
    case RowKind::Media:
        row.media = store.mediaById(parsed->second);
        break;
    }
    if (!row.entry && !row.note && !row.media) {
        return base::Error{"no row " + std::string(rowId)};
    }
    return row;
}

// Lets cellEditValue use ViewRow's properties() for all three kinds instead of choosing between
// the records itself.
ViewRow asViewRow(const NamedRow& named) {
    ViewRow row;
    row.kind = named.kind;
    row.entry = named.entry;
    row.note = named.note;
    row.media = named.media;
    return row;
}

// Drops items that are not strings, and gives an empty list for anything that is no array, null
// included. Callers use both: a null tag value clears the tags, and a shorter result than the
// input shows that a wrong item was in it.
std::vector<std::string> stringItems(const Json& value) {
    std::vector<std::string> items;
    if (value.is_array()) {
        for (const Json& item : value) {
            if (item.is_string()) {
                items.push_back(item.get<std::string>());
            }
        }
    }
    return items;
}

// The completed flag counts only on a task: an entry with isTask unset or false reads "none" even
// if isCompleted is true.
std::string taskState(const Entry& entry) {
    if (!entry.isTask.value_or(false)) {
        return "none";
    }
    return entry.isCompleted.value_or(false) ? "done" : "task";
}

// The reason a value cannot go into a built-in cell of the row, or nothing when it can.
std::optional<std::string> nativeValueProblem(const ViewColumn& column, const NamedRow& row,
                                              const Json& value) {
    // Date, time and done exist on entries alone, so those cases ask this before they look at the
    // value.
    const auto entryOnly = [&]() -> std::optional<std::string> {
        if (row.kind != RowKind::Entry) {
            return "only an entry has a " + base::toLower(column.name);
        }
        return std::nullopt;
    };
    switch (column.source) {
    case ColumnSource::Title:
        // Null is refused here, unlike for tags, colour, date and time: a title is emptied with an
        // empty text.
        return value.is_string() ? std::nullopt : std::optional<std::string>("a title is a text");
    case ColumnSource::Tags:
        // Comparing sizes finds items that are not texts: ["a", 3] keeps one string out of two
        // items and is refused. Null passes and means no tags.
        if (!value.is_null() && (!value.is_array() || stringItems(value).size() != value.size())) {
            return "tags are a list of tag ids";
        }
        return std::nullopt;
    case ColumnSource::Color:
        // applyCell writes a colour to an entry or else to a note, so media has to be stopped
        // here.
        if (row.kind == RowKind::Media) {
            return "a card has no colour of its own";
        }
        return value.is_null() || value.is_string() ? std::nullopt
                                                    : std::optional<std::string>("a colour is a text");
    case ColumnSource::Date: {
        if (auto problem = entryOnly()) {
            return problem;
        }
        if (value.is_null()) {
            return std::nullopt;
        }
        const std::string text = value.is_string() ? value.get<std::string>() : "";
        const auto slash = text.find('/');
        // Without a slash, find gives npos and substr takes the whole text, so a single day is
        // parsed once and serves as first and last. "2024-03-01/2024-03-05" splits into its two
        // days. Equal days pass, since only a last day before the first is refused.
        const auto first = base::CalendarDate::parse(text.substr(0, slash));
        const auto last =
            slash == std::string::npos ? first : base::CalendarDate::parse(text.substr(slash + 1));
        if (!first || !last || *last < *first) {
            return "a date is YYYY-MM-DD, or two joined by / with the later last";
        }
        return std::nullopt;
    }
    case ColumnSource::Time: {
        if (auto problem = entryOnly()) {
            return problem;
        }
        const std::string text = value.is_string() ? value.get<std::string>() : "";
        // Comparing as text works because both parts are two digits wide: in "09:30", "09" <= "23"
        // and "30" <= "59". The digit test is still needed, as a space sorts below the digits and
        // " 9:30" would pass the comparisons alone.
        const bool isTime = [](std::string_view time) {
            return time.size() == 5 && time[2] == ':' && time.substr(0, 2) <= "23" &&
                   time.substr(3) <= "59" && std::all_of(time.begin(), time.end(), [](char c) {
                       return c == ':' || (c >= '0' && c <= '9');
                   });
        }(text.substr(0, 5));
        // Eleven characters with the slash at index 5 is the layout applyCell cuts by fixed
        // positions, as in "09:30/10:15". Null passes too and stands for no time.
        if (value.is_null() || (text.size() == 11 && text[5] == '/' && isTime)) {
            return std::nullopt;
        }
        return "a time is set with its start and end, HH:MM/HH:MM";
    }
    case ColumnSource::Done:
        if (auto problem = entryOnly()) {
            return problem;
        }
        // These are the three words taskState gives, so a state read from a cell can be written
        // back unchanged.
        if (value == "none" || value == "task" || value == "done") {
            return std::nullopt;
        }
        return "the task state is none, task or done";
    default:
        return column.name + " is worked out from the record and can’t be edited";
    }
}

// Touches only the difference between the lists: from [a, b] to [b, c] it removes a and adds c,
// and b sees no store call. `before` has to be the row's present tags, or the difference is taken
// from the wrong start.
void setTags(Store& store, const NamedRow& row, const std::vector<std::string>& before,
             const std::vector<std::string>& after) {
    for (const std::string& tagId : before) {
        if (std::find(after.begin(), after.end(), tagId) == after.end()) {
            row.kind == RowKind::Entry  ? removeTagFromEntry(store, row.id(), tagId)
            : row.kind == RowKind::Note ? removeTagFromNote(store, row.id(), tagId)
                                        : removeTagFromMedia(store, row.id(), tagId);
        }
    }
    for (const std::string& tagId : after) {
        if (std::find(before.begin(), before.end(), tagId) == before.end()) {
            row.kind == RowKind::Entry  ? addTagToEntry(store, row.id(), tagId)
            : row.kind == RowKind::Note ? addTagToNote(store, row.id(), tagId)
                                        : addTagToMedia(store, row.id(), tagId);
        }
    }
}

// Works in two steps, as being a task and being completed are changed by separate store calls. A
// step whose state already fits is left out.
void applyTaskState(Store& store, const Entry& entry, const std::string& state) {
    const bool task = state != "none";
    if (entry.isTask.value_or(false) != task) {
        updateEntryTask(store, entry.id, task);
    }
    if (!task) {
        return;
    }
    // The entry passed in was read before the task change, so it is looked up again for its
    // completed flag. The call below flips that flag rather than setting it, so it runs only when
    // the flag differs from the wanted state; otherwise a done task would be undone.
    const EntryPtr now = store.entryById(entry.id);
    if (now && now->isCompleted.value_or(false) != (state == "done")) {
        toggleEntryCompleted(store, entry.id);
    }
}

// Writes one cell; the value has been checked.
void applyCell(Store& store, const NamedRow& row, const ViewColumn& column, const Json& value) {
    const std::string& id = row.id();
    switch (column.source) {
    case ColumnSource::Property:
        row.kind == RowKind::Entry  ? setEntryProperty(store, id, column.id, value)
        : row.kind == RowKind::Note ? setNoteProperty(store, id, column.id, value)
                                    : setMediaProperty(store, id, column.id, value);
        return;
    case ColumnSource::Title:
        row.kind == RowKind::Entry  ? updateEntryLabel(store, id, value.get<std::string>())
        : row.kind == RowKind::Note ? updateNoteTitle(store, id, value.get<std::string>())
                                    : updateMediaName(store, id, value.get<std::string>());
        return;
    case ColumnSource::Tags: {
        // The present tags are read from the store at this point and not taken from the caller, so
        // setTags compares with what earlier edits of the same batch left.
        const auto before = cellEditValue(store, model::rowId(row.kind, id), column.id);
        setTags(store, row, stringItems(before ? before.value() : Json()), stringItems(value));
        return;
    }
    case ColumnSource::Color: {
        // An empty text stands for no colour; cellEditValue turns it back into null, so a cleared
        // colour reads as null again.
        const std::string color = value.is_string() ? value.get<std::string>() : "";
        // Anything that is no entry is taken for a note here, which holds because
        // nativeValueProblem refuses media.
        row.kind == RowKind::Entry ? updateEntryColor(store, id, color) : updateNoteColor(store, id, color);
        return;
    }
    case ColumnSource::Date: {
        if (value.is_null()) {
            updateEntryDate(store, id, {std::nullopt, std::nullopt, true});
            return;
        }
        const std::string text = value.get<std::string>();
        const auto slash = text.find('/');
        // A single day is passed as both start and end: "2024-03-01" gives that day twice, while
        // "2024-03-01/2024-03-05" gives its two parts.
        updateEntryDate(
            store, id,
            {text.substr(0, slash), slash == std::string::npos ? text : text.substr(slash + 1), false});
        return;
    }
    case ColumnSource::Time:
        if (value.is_null()) {
            updateEntryTime(store, id, {std::nullopt, std::nullopt, true});
        } else {
            const std::string text = value.get<std::string>();
            // The fixed cuts rely on the eleven-character layout: from "09:30/10:15" they take
            // "09:30" at 0 and "10:15" at 6, skipping the slash.
            updateEntryTime(store, id, {text.substr(0, 5), text.substr(6, 5), false});
        }
        return;
    case ColumnSource::Done:
        // Reads through the entry pointer, so the row must be an entry; nativeValueProblem and
        // moveRowToGroup each refuse other kinds before they get here.
        applyTaskState(store, *row.entry, value.get<std::string>());
        return;
    default:
        return;
    }
}

// Gives the first reason found, and the order matters: the row must exist before the column can be
// tested against its kind, and only a column that is not native has its property definition read
// below.
std::optional<std::string> editProblem(const Store& store, const CellEdit& edit) {
    const auto row = namedRow(store, edit.rowId);
    if (!row) {
        return row.error();
    }
    const auto column = columnById(store, edit.columnId);
    if (!column) {
        return "no column " + edit.columnId;
    }
    if (!column->appliesTo(row.value().kind)) {
        return column->name + " does not apply to this row";
    }
    if (column->native()) {
        return nativeValueProblem(*column, row.value(), edit.value);
    }
    if (column->def->foreign.value_or(false)) {
        return column->name + " is someone else’s property and can’t be changed here";
    }
    return std::nullopt;
}

// Brings both spellings of the group of empty cells, no key and the stored "__none__", to an empty
// optional, so that moving code has one case to test and never writes the marker into a cell as a
// value.
std::optional<std::string> optionalKey(const std::optional<std::string>& key) {
    if (!key || *key == kNoneGroupKey) {
        return std::nullopt;
    }
    return key;
}

} // namespace

std::optional<std::string> changeNoteView(Store& store, std::string_view noteId, const Json& patch) {
    if (auto problem = viewPatchProblem(patch)) {
        return problem;
    }
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return "no note " + std::string(noteId);
    }
    // The right decides which of the two stored views takes the patch: someone who may not edit
    // the note changes only their own override.
    const ViewEditRight right = mayEditNote(store, noteId) ? ViewEditRight::MayEdit : ViewEditRight::ViewOnly;
    const StoredViews stored = changeStoredView(*note, patch, right);
    // A patch that leaves both stored views as they were counts as success, but edits nothing and
    // emits no event.
    if (stored.viewDef == note->viewDef && stored.viewOverride == note->viewOverride) {
        return std::nullopt;
    }
    store.editNote(noteId, [&](Note& changed) {
        changed.viewDef = stored.viewDef;
        changed.viewOverride = stored.viewOverride;
    });
    // Each view has its own event, sent only if that view changed; one patch can cause both, as
    // when an editor's change goes into the shared view and drops the override. The comparison
    // relies on `note` still being the record read before the edit. A removed view is sent as
    // null.
    if (stored.viewDef != note->viewDef) {
        store.emitMutation(events::noteViewDefChanged(noteId, stored.viewDef.value_or(Json())));
    }
    if (stored.viewOverride != note->viewOverride) {
        store.emitMutation(events::noteViewPrefChanged(noteId, stored.viewOverride.value_or(Json())));
    }
    return std::nullopt;
}

// Gives a value in the form applyCell accepts, with null for most empty cells. Whether a change
// happened and whether an undo still fits are both judged by comparing these values, so a change
// of form here has to be matched in nativeValueProblem and applyCell.
base::Result<Json> cellEditValue(const Store& store, std::string_view rowId, std::string_view columnId) {
    const auto named = namedRow(store, rowId);
    if (!named) {
        return base::Error{named.error()};
    }
    const auto column = columnById(store, columnId);
    if (!column) {
        return base::Error{"no column " + std::string(columnId)};
    }
    const NamedRow& row = named.value();
    const Entry* entry = row.entry.get();
    switch (column->source) {
    case ColumnSource::Property: {
        const ViewRow viewRow = asViewRow(row);
        const auto& properties = viewRow.properties();
        if (properties && properties->contains(column->id)) {
            return properties->at(column->id);
        }
        return Json();
    }
    case ColumnSource::Title:
        // An entry without a label gives an empty text and not null, because a title is only
        // accepted as text.
        return Json(entry != nullptr ? entry->label.value_or("")
                    : row.note       ? row.note->title
                                     : row.media->name);
    case ColumnSource::Tags: {
        const auto& tags = entry != nullptr ? entry->tags : row.note ? row.note->tags : row.media->tags;
        return Json(tags.value_or(std::vector<std::string>{}));
    }
    case ColumnSource::Color: {
        const auto& color = entry != nullptr ? entry->color : row.note ? row.note->color : std::nullopt;
        return color && !color->empty() ? Json(*color) : Json();
    }
    case ColumnSource::Date:
        if (entry == nullptr || entry->date.empty()) {
            return Json();
        }
        // The end is added only when it lies after the start; ISO dates sort as text in date
        // order. 2024-03-01 with end 2024-03-04 gives "2024-03-01/2024-03-04", and an end on the
        // same day gives the one date.
        return Json(entry->dateEnd && *entry->dateEnd > entry->date ? entry->date + "/" + *entry->dateEnd
                                                                    : entry->date);
    case ColumnSource::Time:
        if (entry == nullptr || !entry->timeStart) {
            return Json();
        }
        // A time with no end repeats its start, as in "09:30/09:30", so the value keeps the
        // start/end layout that applyCell cuts.
        return Json(*entry->timeStart + "/" + entry->timeEnd.value_or(*entry->timeStart));
    case ColumnSource::Done:
        return entry != nullptr ? Json(taskState(*entry)) : Json();
    default:
        return base::Error{column->name + " is worked out from the record and can’t be edited"};
    }
}

// All edits are checked before the first is written, so one refused edit leaves the whole list
// unapplied. The outcome counts cells whose value really changed, not edits given.
base::Result<CellEditOutcome> editCells(Store& store, const std::vector<CellEdit>& edits) {
    for (const CellEdit& edit : edits) {
        if (auto problem = editProblem(store, edit)) {
            return base::Error{*problem};
        }
    }
    Json changes = Json::array();
    CellEditOutcome outcome;
    const bool stored = store.batchMutations([&] {
        for (const CellEdit& edit : edits) {
            // The row is read again for every edit, so a second edit of the same cell takes the
            // first one's result as its `before`. value() can be called without a test because the
            // checks above found each row and column.
            const Json before = cellEditValue(store, edit.rowId, edit.columnId).value();
            applyCell(store, namedRow(store, edit.rowId).value(), *columnById(store, edit.columnId),
                      edit.value);
            const Json after = cellEditValue(store, edit.rowId, edit.columnId).value();
            // Compares what the cell reads as, not the value asked for: writing "done" to a done
            // task changes nothing and leaves no undo step.
            if (before != after) {
                ++outcome.changed;
                changes.push_back({{"rowId", edit.rowId},
                                   {"columnId", edit.columnId},
                                   {"before", before},
                                   {"after", after}});
            }
        }
    });
    if (!stored) {
        return base::Error{store.guardNotice() ? store.guardNotice()->message : "the edits were refused"};
    }
    // The undo step is pushed after the batch was accepted, and only if some cell changed, so undo
    // never meets an empty step from here.
    if (!changes.empty()) {
        store.pushCellUndo({std::move(changes), store.clock().nowMs()});
    }
    return outcome;
}

// An empty result means there was nothing to undo. The batch is taken off the stack first and put
// back only if the store refuses the writes, so cells skipped below are not offered again.
std::optional<CellUndoOutcome> undoCellEdits(Store& store) {
    auto batch = store.popCellUndo();
    if (!batch) {
        return std::nullopt;
    }
    CellUndoOutcome outcome;
    const bool stored = store.batchMutations([&] {
        // Later edits of one batch went over earlier ones, so they are taken back first.
        for (auto change = batch->edits.rbegin(); change != batch->edits.rend(); ++change) {
            const std::string rowId = change->value("rowId", "");
            const std::string columnId = change->value("columnId", "");
            const auto present = cellEditValue(store, rowId, columnId);
            const auto row = namedRow(store, rowId);
            // A cell is restored only while it still holds what the batch left in it; a cell
            // edited since, or whose row or column is gone, is skipped. With edits A to B and B to
            // C on one cell, going backwards finds C and writes B, then finds B and writes A.
            // Going forwards, the first comparison would meet C instead of B and skip.
            if (!present || !row || present.value() != change->value("after", Json())) {
                outcome.skipped.emplace_back(rowId, columnId);
                continue;
            }
            applyCell(store, row.value(), *columnById(store, columnId), change->value("before", Json()));
            ++outcome.restored;
        }
    });
    if (!stored) {
        // Nothing was put back, so the batch stays to be taken back later.
        store.pushCellUndo(std::move(*batch));
        // The counts gathered inside the refused batch are dropped, so the caller sees zero
        // restored and none skipped.
        return CellUndoOutcome{0, {}};
    }
    return outcome;
}

// The view's own target wins as long as that note exists; a target that is gone is passed over. A
// view of everything and a time note have no place of their own for entries, so theirs go to the
// jots note. An unknown note id comes back unchanged.
std::string landingNote(const Store& store, std::string_view noteId) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return std::string(noteId);
    }
    const ViewDefinition view = viewInForce(*note);
    if (view.newRowsLandIn && store.noteById(*view.newRowsLandIn)) {
        return *view.newRowsLandIn;
    }
    if (view.scopeOrDefault().kind == ScopeKind::None || isTimeNoteId(noteId)) {
        return std::string(kJotsNoteId);
    }
    return std::string(noteId);
}

base::Result<std::string> createViewRow(Store& store, const ViewRowCreation& creation) {
    const NotePtr note = store.noteById(creation.noteId);
    if (!note) {
        return base::Error{"no note " + creation.noteId};
    }
    EntryCreation entry{landingNote(store, creation.noteId)};
    entry.date = creation.date;
    EntryPtr below;
    if (creation.belowRowId) {
        const auto row = parseRowId(*creation.belowRowId);
        // An id that does not parse, a row that is no entry and an entry that is gone all end as
        // null, and so as the same error, before anything is created.
        below = row && row->first == RowKind::Entry ? store.entryById(row->second) : nullptr;
        if (!below) {
            return base::Error{"no entry row " + *creation.belowRowId};
        }
        // The new entry joins the note of the row above it, which may differ from the landing note
        // when a view gathers several notes. That row's date, if it has one, also replaces the
        // date asked for.
        entry.noteId = below->noteId;
        if (!below->date.empty()) {
            entry.date = below->date;
        }
    }
    // A day's new entry is dated on it, as a day lists what is dated on it.
    if (const auto day = parseTimeNoteId(creation.noteId);
        day && day->level == TimeLevel::Day && !entry.date) {
        // Fills in the date only when neither the caller nor the row above gave one. Month or year
        // notes set none, as no single day follows from them.
        entry.date = base::CalendarDate{day->year, day->month, day->day}.toString();
    }
    // Tested after the note is settled, since the jots note can be reached through landingNote or
    // through the row above. It has to be there before the entry is created in it.
    if (kJotsNoteId == entry.noteId) {
        ensureJotsNote(store);
    }
    const std::string id = createEntry(store, entry);
    if (id.empty()) {
        return base::Error{store.guardNotice() ? store.guardNotice()->message : "the entry was refused"};
    }
    if (below) {
        // The new entry is left out of the list, so the index counts the others only: with a, b, c
        // and `below` b, b is at 1 and the new entry goes to 2, between b and c.
        const std::vector<EntryPtr> order = orderedEntries(store, below->noteId);
        std::vector<std::string> ids;
        for (const EntryPtr& one : order) {
            if (one->id != id) {
                ids.push_back(one->id);
            }
        }
        const auto at = std::find(ids.begin(), ids.end(), below->id);
        reorderEntry(store, id, static_cast<std::size_t>(at - ids.begin()) + 1);
    }
    if (creation.groupKey) {
        // No source group is passed, because a new row is leaving none; for a multi-select that
        // means nothing is taken out and the group's option is only added.
        if (auto problem = moveRowToGroup(store, creation.noteId, rowId(RowKind::Entry, id), std::nullopt,
                                          optionalKey(creation.groupKey))) {
            return base::Error{*problem};
        }
    }
    return id;
}

base::Result<std::string> linkIntoNote(Store& store, std::string_view noteId, std::string_view rowIdText) {
    const NotePtr note = store.noteById(noteId);
    const auto row = namedRow(store, rowIdText);
    if (!note || !row) {
        return base::Error{!note ? "no note " + std::string(noteId) : row.error()};
    }
    if (row.value().kind == RowKind::Entry) {
        return base::Error{"a view links notebooks and files; entries are made in it"};
    }
    // Only notes are refused in a view of everything; a file can still be linked there.
    if (row.value().kind == RowKind::Note && viewInForce(*note).scopeOrDefault().kind == ScopeKind::None) {
        return base::Error{"everything is in this view already"};
    }
    const LinkItemType type = row.value().kind == RowKind::Note ? LinkItemType::Note : LinkItemType::Media;
    double sortOrder = 0;
    for (const LinkPtr& link : store.data().links) {
        if (link->noteId == noteId) {
            // Linking the same item twice gives back the existing link's id, with no second link
            // and no event.
            if (link->itemType == type && link->itemId == row.value().id()) {
                return link->id;
            }
            // Ends one above the highest order in this note, so the new link comes last: orders 0
            // and 3 give 4, and a note without links starts at 0.
            sortOrder = std::max(sortOrder, link->sortOrder + 1);
        }
    }
    Link link;
    link.id = base::mintUuid();
    link.noteId = std::string(noteId);
    link.userId = store.signedInUser().value_or("");
    link.itemType = type;
    link.itemId = row.value().id();
    link.itemUserId = type == LinkItemType::Note ? store.noteOwner(link.itemId) : row.value().media->ownerId;
    link.sortOrder = sortOrder;
    link.createdBy = link.userId;
    link.createdAt = store.clock().nowIso();
    // pushBack gives a list with the link added, which takes effect only once it is handed to
    // setLinks; the event follows after the store holds the link.
    store.setLinks(store.data().links.pushBack(std::make_shared<const Link>(link)));
    store.emitMutation(events::linkCreated(link));
    return link.id;
}

std::optional<std::string> moveRowToGroup(Store& store, std::string_view noteId, std::string_view rowIdText,
                                          const std::optional<std::string>& fromKey,
                                          const std::optional<std::string>& toKey) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return "no note " + std::string(noteId);
    }
    const ViewDefinition view = viewInForce(*note);
    const auto column = view.group ? columnById(store, view.group->by) : std::nullopt;
    if (!column) {
        return "the view is not grouped";
    }
    const auto row = namedRow(store, rowIdText);
    if (!row) {
        return row.error();
    }
    const std::optional<std::string> from = optionalKey(fromKey);
    const std::optional<std::string> to = optionalKey(toKey);
    // This move goes straight to applyCell without editProblem, so the refusal of someone else's
    // property is repeated here. Only types whose groups stand for definite values pass; a text or
    // number group would not say what to write.
    const bool ownChoice = column->def && !column->def->foreign.value_or(false) &&
                           (column->type == ColumnType::Select || column->type == ColumnType::MultiSelect ||
                            column->type == ColumnType::Checkbox);
    // Handled before ownChoice is tested, because that asks for a property definition, which the
    // built-in done column is not judged by.
    if (column->source == ColumnSource::Done) {
        if (row.value().kind != RowKind::Entry) {
            return "only entries are tasks";
        }
        // The group keys map to three states: the empty group makes the entry no task, "true" a
        // done task, and any other key an open one.
        applyTaskState(store, *row.value().entry, !to ? "none" : *to == "true" ? "done" : "task");
        return std::nullopt;
    }
    if (!ownChoice) {
        return "rows move between groups of a select, a multi-select, a checkbox or the done state";
    }
    Json value;
    if (column->type == ColumnType::Checkbox) {
        // Leaving the "true" group stores null rather than false, so the cell becomes empty. An
        // empty `to` compares unequal to "true" and ends the same way.
        value = to == "true" ? Json(true) : Json();
    } else if (column->type == ColumnType::Select) {
        value = to ? Json(*to) : Json();
    } else {
        const auto present = cellEditValue(store, rowIdText, column->id);
        std::vector<std::string> items = stringItems(present ? present.value() : Json());
        // Only the option of the group left is swapped and the others stay: [a, b] moved from a to
        // c becomes [b, c]. Moving to the empty group removes just `from`, so a row with further
        // options keeps them. An option already present is not added twice, and an empty list is
        // stored as null.
        if (from) {
            std::erase(items, *from);
        }
        if (to && std::find(items.begin(), items.end(), *to) == items.end()) {
            items.push_back(*to);
        }
        value = items.empty() ? Json() : Json(items);
    }
    applyCell(store, row.value(), *column, value);
    return std::nullopt;
}

// Builds the view first, because whether its order may be changed by hand, and the reason if not,
// are part of the built view.
std::optional<std::string> reorderViewRow(Store& store, std::string_view noteId, std::string_view rowIdText,
                                          std::size_t toIndex, const ViewToday& today) {
    const auto built = buildDatabaseView(store, noteId, {today, "", std::nullopt});
    if (!built) {
        return built.error();
    }
    const DatabaseView& view = built.value();
    if (!view.reorder.allowed) {
        return view.reorder.reason;
    }
    const auto row = parseRowId(rowIdText);
    std::vector<std::string> within;
    for (const ViewRow& shown : view.rows) {
        // Collects the note's own entries in the order shown; rows brought in from other notes are
        // left out. The list decides whether the row may move, and goes along with toIndex to
        // reorderEntry.
        if (shown.kind == RowKind::Entry && shown.own && shown.entry->noteId == noteId) {
            within.push_back(shown.entry->id);
        }
    }
    if (!row || row->first != RowKind::Entry ||
        std::find(within.begin(), within.end(), row->second) == within.end()) {
        return "only the note’s own entries shown here can be reordered";
    }
    reorderEntry(store, row->second, toIndex, within);
    return std::nullopt;
}

} // namespace tamble::model
