/*
 * Reads and writes notes as JSON through one field list, `describeNote`, and answers two questions
 * about what a note holds.
 */
#include "core/model/note.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Passed to both `readRecord` and `writeRecord`, so the two directions cannot drift apart; the
// generic `note` is const when writing. A new member of `Note` needs a line here, or it is lost
// when a note is written and read back.
constexpr auto describeNote = [](auto& note, auto& fields) {
    fields.required("id", note.id);
    fields.field("title", note.title);
    fields.field("children", note.children);
    fields.field("parentId", note.parentId);
    fields.nonEmpty("color", note.color);
    fields.nonEmpty("emoji", note.emoji);
    fields.field("content", note.content);
    fields.field("recurrence", note.recurrence);
    fields.field("properties", note.properties);
    fields.field("viewDef", note.viewDef);
    fields.field("viewOverride", note.viewOverride);
    fields.field("tags", note.tags);
    fields.field("bookmarkedAt", note.bookmarkedAt);
    fields.field("showOnCal", note.showOnCal);
    fields.field("source", note.source, kRecordSourceNames);
    fields.nonEmpty("calendarId", note.calendarId);
    fields.field("version", note.version);
    fields.field("createdAt", note.createdAt);
    fields.field("updatedAt", note.updatedAt);
    fields.nonEmpty("vaultId", note.vaultId);
};

} // namespace

base::Result<Note> Note::fromJson(const Json& json) {
    return readRecord<Note>(json, "note", describeNote);
}

Json Note::toJson() const {
    return writeRecord(*this, describeNote);
}

NoteTree noteTreeFromJson(const Json& json) {
    return readSharedRecords<Note>(json);
}

Json noteTreeToJson(const NoteTree& tree) {
    return writeSharedRecords(tree);
}

bool hasSubstance(const Note& note) {
    return hasContent(note.content) || !note.children.empty() || hasProperties(note.properties);
}

// Children do not count here, unlike in `hasSubstance`: a day with only child notes is worth
// keeping yet needs no file.
bool dayHasFile(const Note& note) {
    return hasContent(note.content) || hasProperties(note.properties);
}

} // namespace tamble::model
