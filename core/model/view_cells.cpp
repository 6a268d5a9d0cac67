/*
 * Reads notes, entries and media cards as typed cells for a view, and turns cells into JSON or
 * display text. A column takes its value either from a field of the row, chosen by source in cell,
 * or from the record's JSON properties, converted by propertyValueCell. Cells hold ids for tags,
 * parents, files and people; names are put in by displayText through itemName. CellReader looks
 * records up in its store and keeps an index of docked cards, which attachments fills on first
 * use.
 */
#include "core/model/view_cells.hpp"

#include "core/base/unicode.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/media_views.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"

#include <algorithm>
#include <cmath>

namespace tamble::model {

namespace {

using base::Json;

// Walks the tree depth first and appends its readable text to out. Text and hashtag nodes return
// without adding a blank, so a word split over two text nodes, "Mon" and "day", still reads
// "Monday". Other nodes are entered through their content array, and one without such an array
// adds nothing.
void collectText(const Json& node, std::string& out) {
    if (!node.is_object()) {
        return;
    }
    const auto type = node.find("type");
    const std::string_view kind = type != node.end() && type->is_string()
                                      ? std::string_view(type->get_ref<const std::string&>())
                                      : std::string_view();
    if (kind == "text") {
        if (const auto text = node.find("text"); text != node.end() && text->is_string()) {
            out += text->get_ref<const std::string&>();
        }
        return;
    }
    if (kind == "hashtag") {
        if (const auto attrs = node.find("attrs"); attrs != node.end()) {
            if (const auto name = base::readString(*attrs, "tagName"); name && !name->empty()) {
                out += "#" + *name;
            }
        }
        return;
    }
    if (kind == "hardBreak") {
        out += ' ';
        return;
    }
    const auto content = node.find("content");
    if (content == node.end() || !content->is_array()) {
        return;
    }
    for (const Json& child : *content) {
        collectText(child, out);
    }
    // Blocks are told apart by a blank once white space is collapsed.
    out += ' ';
}

std::optional<std::string> dayOfNoteId(std::string_view noteId) {
    const auto parsed = parseTimeNoteId(noteId);
    // Just a day id has a meaningful day field, so a month such as "time-2025-03" gives no date.
    if (!parsed || parsed->level != TimeLevel::Day) {
        return std::nullopt;
    }
    return base::CalendarDate{parsed->year, parsed->month, parsed->day}.toString();
}

CellValue textCell(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return {};
    }
    return {*text};
}

CellValue listCell(std::vector<std::string> items) {
    if (items.empty()) {
        return {};
    }
    return {std::move(items)};
}

// Converts a stored property by its JSON type. Empty strings, null, objects and numbers that are
// not finite give a none cell. Array items that are not strings are dropped, so [1, 2] ends as
// none too.
CellValue propertyValueCell(const Json& value) {
    if (value.is_string()) {
        // Copied once, straight into the cell: a view reads this for every row.
        const std::string& text = value.get_ref<const std::string&>();
        return text.empty() ? CellValue{} : CellValue{text};
    }
    if (value.is_boolean()) {
        // An unchecked box has no value.
        return value.get<bool>() ? CellValue{true} : CellValue{};
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? CellValue{number} : CellValue{};
    }
    if (value.is_array()) {
        std::vector<std::string> items;
        for (const Json& item : value) {
            if (item.is_string()) {
                items.push_back(item.get<std::string>());
            }
        }
        return listCell(std::move(items));
    }
    return {};
}

CellValue propertyCell(const std::optional<PropertyValues>& properties, const std::string& id) {
    if (!properties || !properties->is_object()) {
        return {};
    }
    const auto found = properties->find(id);
    if (found == properties->end()) {
        return {};
    }
    return propertyValueCell(*found);
}

std::string firstLine(std::string_view text) {
    // The last line needs no newline: the end is capped at the text's size, and start then moves
    // one past it, which stops the loop before substr could throw. For "\n  Plan \nB" the first
    // pass finds an empty line and the second returns "Plan".
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = base::trimJs(text.substr(start, end - start));
        if (!line.empty()) {
            return std::string(line);
        }
        start = end + 1;
    }
    return {};
}

} // namespace

bool CellValue::isNone() const {
    if (std::holds_alternative<std::monostate>(value)) {
        return true;
    }
    // An empty list counts as none, but a false flag does not, so an open task's Done cell still
    // counts as filled.
    const auto* items = list();
    return items != nullptr && items->empty();
}

Json cellJson(const CellValue& cell) {
    if (const auto* text = cell.text()) {
        return *text;
    }
    if (const auto* number = cell.number()) {
        return base::numberJson(*number);
    }
    if (const auto* flag = cell.flag()) {
        return *flag;
    }
    if (const auto* items = cell.list()) {
        return Json(*items);
    }
    return nullptr;
}

// Both body forms end with their white space collapsed, so line breaks do not survive in the
// result.
std::string plainBodyText(const Body& body) {
    if (body.isText()) {
        return base::collapseWhitespace(body.text());
    }
    std::string out;
    body.withTree([&](const Json& tree) { collectText(tree, out); });
    return base::collapseWhitespace(out);
}

std::string CellReader::title(const ViewRow& row) const {
    switch (row.kind) {
    case RowKind::Note:
        return row.note->title;
    case RowKind::Media:
        return row.media->name;
    case RowKind::Entry:
        break;
    }
    // A label of white space alone counts as missing, and the title then comes from the body the
    // row holds, not from the live body that bodyText reads.
    if (row.entry->label && !base::isBlank(*row.entry->label)) {
        return *row.entry->label;
    }
    if (row.entry->content.isText()) {
        return firstLine(row.entry->content.text());
    }
    // The first non-blank text of the tree reads as its first line.
    const std::string text = plainBodyText(row.entry->content);
    return text;
}

std::string CellReader::bodyText(const ViewRow& row) const {
    switch (row.kind) {
    case RowKind::Entry:
        return plainBodyText(store_.liveEntryBody(*row.entry));
    case RowKind::Note:
        return row.note->content ? plainBodyText(*row.note->content) : std::string();
    case RowKind::Media:
        break;
    }
    return {};
}

// Expects an entry or note row, since a row that is not an entry has its note read without a
// check.
std::vector<std::string> CellReader::attachments(const ViewRow& row) const {
    // The first call scans all placements once and groups docked cards by container, so later rows
    // need one lookup instead of a scan. The index reflects the placements as they stood then. It
    // is filled inside a const method without a lock, so one reader must not be shared between
    // threads at the same time.
    if (!dockedRead_) {
        dockedRead_ = true;
        for (const PlacementPtr& placement : store_.data().placements) {
            if (placement->kind == PlacementKind::Dock &&
                (placement->containerType == ContainerType::Note ||
                 placement->containerType == ContainerType::Entry)) {
                docked_[placement->containerId].push_back(placement->mediaId);
            }
        }
    }
    std::vector<std::string> ids;
    const Body* body = row.kind == RowKind::Entry ? &row.entry->content
                       : row.note->content        ? &*row.note->content
                                                  : nullptr;
    if (body != nullptr) {
        const std::string& noteId = row.kind == RowKind::Entry ? row.entry->noteId : row.note->id;
        ids = mediaIdsInBody(*body, store_.localFolderOf(noteId));
    }
    // Docked cards follow those named in the body, without repeats. A body with a and b and a dock
    // with b and c give a, b, c; the last step then drops ids that have no card in the store.
    if (const auto found = docked_.find(row.recordId()); found != docked_.end()) {
        for (const std::string& id : found->second) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    std::erase_if(ids, [&](const std::string& id) { return !store_.mediaById(id); });
    return ids;
}

// Lists the owners of the row's notes, and of the card itself, once each and without the signed-in
// user. When nobody is signed in, me is empty and no owner is left out.
std::vector<std::string> CellReader::people(const ViewRow& row) const {
    const std::string me = store_.signedInUser().value_or("");
    std::vector<std::string> people;
    const auto addOwnerOf = [&](std::string_view noteId) {
        const std::string owner = store_.noteOwner(noteId);
        if (!owner.empty() && owner != me && std::find(people.begin(), people.end(), owner) == people.end()) {
            people.push_back(owner);
        }
    };
    switch (row.kind) {
    case RowKind::Entry:
        addOwnerOf(row.entry->noteId);
        break;
    case RowKind::Note:
        addOwnerOf(row.note->id);
        break;
    case RowKind::Media:
        // The card's own owner goes in first, while the list is still empty, so it needs no check
        // for repeats.
        if (!row.media->ownerId.empty() && row.media->ownerId != me) {
            people.push_back(row.media->ownerId);
        }
        for (const std::string& noteId : mediaNoteIds(store_.data(), row.media->id)) {
            addOwnerOf(noteId);
        }
        break;
    }
    return people;
}

CellValue CellReader::cell(const ViewRow& row, const ViewColumn& column) const {
    // The branches below rely on this check, as several read a pointer without testing it: Time
    // and Done need an entry, Date and Color an entry or a note. A column that applied to another
    // kind of row would dereference null there.
    if (!column.appliesTo(row.kind)) {
        return {};
    }
    const Entry* entry = row.entry.get();
    const Note* note = row.note.get();
    const Media* media = row.media.get();
    switch (column.source) {
    case ColumnSource::Property:
        return propertyCell(row.properties(), column.id);
    case ColumnSource::Title:
        return textCell(title(row));
    case ColumnSource::Kind:
        return {media != nullptr ? std::string(enumName(kMediaKindNames, media->kind))
                                 : std::string(enumName(kRowKindNames, row.kind))};
    case ColumnSource::Content:
        return textCell(bodyText(row));
    case ColumnSource::Date:
        if (entry != nullptr) {
            if (entry->date.empty()) {
                return {};
            }
            // The end is kept when it sorts after the start, giving "2025-03-01/2025-03-04", the
            // form that calculate splits at the slash. An equal or earlier end leaves just the
            // start date.
            if (entry->dateEnd && *entry->dateEnd > entry->date) {
                return {entry->date + "/" + *entry->dateEnd};
            }
            return {entry->date};
        }
        return textCell(dayOfNoteId(note->id));
    case ColumnSource::Time:
        return textCell(entry->timeStart);
    case ColumnSource::Done:
        // An entry that is not a task gives none, while an open task gives false. Property
        // checkboxes differ: there, false becomes none.
        if (!entry->isTask.value_or(false)) {
            return {};
        }
        return {entry->isCompleted.value_or(false)};
    case ColumnSource::Color:
        if (entry != nullptr) {
            if (entry->color && !entry->color->empty()) {
                return {*entry->color};
            }
            // An entry without a colour of its own takes its note's.
            const NotePtr owner = store_.noteById(entry->noteId);
            return owner ? textCell(owner->color) : CellValue{};
        }
        return textCell(note->color);
    case ColumnSource::Tags:
        return listCell(entry != nullptr  ? entry->tags.value_or(std::vector<std::string>{})
                        : note != nullptr ? note->tags.value_or(std::vector<std::string>{})
                                          : media->tags.value_or(std::vector<std::string>{}));
    case ColumnSource::Parent: {
        if (entry != nullptr) {
            return entry->noteId == kJotsNoteId ? CellValue{}
                                                : CellValue{std::vector<std::string>{entry->noteId}};
        }
        if (note != nullptr) {
            return note->parentId ? CellValue{std::vector<std::string>{*note->parentId}} : CellValue{};
        }
        std::vector<std::string> notes;
        // The note the row is shown in comes first, followed by the card's other notes without
        // repeats. The jots id is erased at the end because either source may bring it in.
        if (row.in) {
            notes.push_back(*row.in);
        }
        for (std::string& noteId : notesOfCard(store_.data().placements, media->id)) {
            if (std::find(notes.begin(), notes.end(), noteId) == notes.end()) {
                notes.push_back(std::move(noteId));
            }
        }
        std::erase(notes, std::string(kJotsNoteId));
        return listCell(std::move(notes));
    }
    case ColumnSource::SharedWith:
        return listCell(people(row));
    case ColumnSource::Attachments:
        return listCell(attachments(row));
    case ColumnSource::Created:
        return textCell(entry != nullptr  ? entry->createdAt
                        : note != nullptr ? note->createdAt
                                          : media->createdAt);
    case ColumnSource::Modified:
        return textCell(entry != nullptr  ? entry->updatedAt
                        : note != nullptr ? note->updatedAt
                                          : media->updatedAt);
    }
    return {};
}

// Fills one slot of out for each column, so out must have room for columns.size() cells. It reads
// the row's properties in one pass instead of searching them once per column.
void CellReader::cells(const ViewRow& row, std::span<const ViewColumn* const> columns, CellValue* out) const {
    bool anyProperty = false;
    for (std::size_t columnIdx = 0; columnIdx < columns.size(); ++columnIdx) {
        if (columns[columnIdx]->native()) {
            out[columnIdx] = cell(row, *columns[columnIdx]);
        } else {
            // Property slots are cleared first, since the pass below writes just those whose
            // property is stored; otherwise a reused buffer would keep an earlier row's value.
            out[columnIdx] = {};
            anyProperty = true;
        }
    }
    const auto& properties = row.properties();
    if (!anyProperty || !properties) {
        return;
    }
    // The stored pairs themselves, without the JSON iterator's checks at every step.
    const auto* object = properties->get_ptr<const Json::object_t*>();
    if (object == nullptr) {
        return;
    }
    for (const auto& [propertyId, value] : *object) {
        // The loop goes on after a match, so two columns showing the same property both get its
        // value.
        for (std::size_t columnIdx = 0; columnIdx < columns.size(); ++columnIdx) {
            if (!columns[columnIdx]->native() && columns[columnIdx]->id == propertyId) {
                out[columnIdx] = propertyValueCell(value);
            }
        }
    }
}

// Gives the name shown for an id or kind in a cell. An id that no longer resolves is returned as
// it is, so a removed choice, tag, note or card still shows something.
std::string CellReader::itemName(const ViewColumn& column, const std::string& item) const {
    switch (column.type) {
    case ColumnType::Select:
    case ColumnType::MultiSelect:
        for (const PropertyChoice& choice : column.choices()) {
            if (choice.id == item) {
                return choice.name;
            }
        }
        return item;
    case ColumnType::Tags:
        if (const TagPtr tag = store_.tagById(item)) {
            return tag->name;
        }
        return item;
    case ColumnType::Parent:
        if (const NotePtr note = store_.noteById(item)) {
            return note->title;
        }
        return item;
    case ColumnType::Files:
        if (const MediaPtr card = store_.mediaById(item)) {
            return card->name;
        }
        return item;
    case ColumnType::People:
        // The model knows people by id only; the interface shows its own names for them.
        return "someone";
    case ColumnType::Kind:
        return item == "note" ? "notebook" : item;
    default:
        return item;
    }
}

std::string CellReader::displayText(const ViewColumn& column, const CellValue& cell) const {
    if (const auto* items = cell.list()) {
        std::string joined;
        for (const std::string& item : *items) {
            if (!joined.empty()) {
                joined += ", ";
            }
            joined += itemName(column, item);
        }
        return joined;
    }
    if (const auto* text = cell.text()) {
        // Single texts that stand for something else, a choice id or a kind, go through itemName;
        // other texts, such as titles and dates, are shown as stored.
        return column.type == ColumnType::Select || column.type == ColumnType::Kind ? itemName(column, *text)
                                                                                    : *text;
    }
    if (const auto* number = cell.number()) {
        return numberText(*number);
    }
    // A false flag reads "No", whereas a none cell falls through to empty text, which keeps an
    // open task apart from an entry that is no task.
    if (const auto* flag = cell.flag()) {
        return *flag ? "Yes" : "No";
    }
    return {};
}

} // namespace tamble::model
