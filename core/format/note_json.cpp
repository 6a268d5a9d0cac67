/*
 * Converts a parsed note to JSON, and turns JSON of that shape into what writeNoteFile needs. One
 * direction lays the note, its frontmatter and its entries out as nested objects. The other fills
 * a model note, its entries and the write options, with defaults where keys are missing, and the
 * file text is then made from those three. The note's id has to be read before the entries,
 * because their model ids are built from it.
 */
#include "core/format/note_json.hpp"

#include "core/format/note_paths.hpp"
#include "core/model/enum_names.hpp"

namespace tamble::format {

using base::Json;

namespace {

Json frontmatterToJson(const FrontmatterData& data) {
    Json out = Json::object();
    base::writeOptional(out, "id", data.id);
    base::writeOptional(out, "title", data.title);
    base::writeOptional(out, "emoji", data.emoji);
    base::writeOptional(out, "color", data.color);
    base::writeOptional(out, "showOnCal", data.showOnCal);
    // Three states are kept apart: no key when the field is unset, null when it is set to nothing,
    // and otherwise the number.
    if (data.bookmarkedAt) {
        out["bookmarkedAt"] = *data.bookmarkedAt ? base::numberJson(**data.bookmarkedAt) : Json(nullptr);
    }
    base::writeOptional(out, "tags", data.tags);
    if (data.recurrence) {
        out["recurrence"] = data.recurrence->toJson();
    }
    base::writeOptional(out, "view", data.view);
    base::writeOptional(out, "links", data.links);
    base::writeOptional(out, "source", data.source);
    base::writeOptional(out, "calendarId", data.calendarId);
    out["properties"] = data.properties;
    return out;
}

// Header values sit at the top level, while the reserved fields and the properties go under
// `fields`. entryFromJson reads the same nesting, so the two must change together.
Json entryToJson(const ParsedEntry& entry) {
    Json out = Json::object();
    const EntryHeader& header = entry.header;
    base::writeOptional(out, "id", header.id);
    out["date"] = header.date;
    base::writeOptional(out, "dateEnd", header.dateEnd);
    base::writeOptional(out, "timeStart", header.timeStart);
    base::writeOptional(out, "timeEnd", header.timeEnd);
    out["isTask"] = header.isTask;
    out["isCompleted"] = header.isCompleted;
    out["label"] = header.label;
    out["tags"] = header.tags;
    if (entry.sortOrder) {
        out["sortOrder"] = base::numberJson(*entry.sortOrder);
    }
    Json fields = Json::object();
    base::writeOptional(fields, "location", entry.fields.location);
    base::writeOptional(fields, "color", entry.fields.color);
    base::writeOptional(fields, "source", entry.fields.source);
    fields["generated"] = entry.fields.generated;
    Json properties = Json::object();
    for (const auto& [key, value] : entry.fields.properties) {
        properties[key] = value;
    }
    fields["properties"] = std::move(properties);
    out["fields"] = std::move(fields);
    if (entry.legacy) {
        out["legacy"] = true;
    }
    out["body"] = entry.body;
    return out;
}

std::vector<std::pair<std::string, Json>> namedPairs(const model::PropertyValues& values) {
    std::vector<std::pair<std::string, Json>> pairs;
    for (const auto& [name, value] : values.items()) {
        // Null, an empty list and an empty string count as no value and are dropped, while 0 and
        // false stay. From {"a": "", "b": 0} just the pair for `b` is left.
        if (!value.is_null() && !(value.is_array() && value.empty()) &&
            !(value.is_string() && value.get<std::string>().empty())) {
            pairs.emplace_back(name, value);
        }
    }
    return pairs;
}

model::Entry entryFromJson(const Json& json, const std::string& noteId) {
    model::Entry entry;
    entry.noteId = noteId;
    const std::string fileId = base::readString(json, "id").value_or("");
    // The model id combines the note's id with the file id, and writeEntryBlock derives the file
    // id again from the same two. An entry without an id keeps an empty one.
    entry.id = fileId.empty() ? std::string() : entryModelId(noteId, fileId);
    entry.date = base::readString(json, "date").value_or("");
    entry.dateEnd = base::readNonEmptyString(json, "dateEnd");
    entry.timeStart = base::readNonEmptyString(json, "timeStart");
    entry.timeEnd = base::readNonEmptyString(json, "timeEnd");
    entry.label = base::readString(json, "label");
    // Completion is read for a task alone. For other entries both fields stay unset, which
    // writeEntryBlock takes as false.
    if (base::readBool(json, "isTask").value_or(false)) {
        entry.isTask = true;
        entry.isCompleted = base::readBool(json, "isCompleted").value_or(false);
    }
    entry.tags = base::readStringList(json, "tags");
    entry.sortOrder = base::readNumber(json, "sortOrder");
    const Json fields = json.value("fields", Json::object());
    entry.location = base::readNonEmptyString(fields, "location");
    entry.color = base::readNonEmptyString(fields, "color");
    if (base::readString(fields, "source") == "gcal") {
        entry.source = model::RecordSource::Gcal;
    }
    // An occurrence's id is enough to mark the entry as generated, since writeEntryBlock leaves
    // the flag out for such ids. Once marked, an entry without content is skipped by
    // writeNoteFile.
    if (base::readBool(fields, "generated").value_or(false) || isRecurrenceFileId(fileId)) {
        entry.generated = true;
    }
    entry.properties = base::readNonEmptyObject(fields, "properties");
    entry.content = model::Body(base::readString(json, "body").value_or(""));
    return entry;
}

} // namespace

Json parsedNoteToJson(const ParsedNote& note) {
    Json out = Json::object();
    out["id"] = note.id ? Json(*note.id) : Json(nullptr);
    out["title"] = note.title;
    out["frontmatter"] = note.frontmatter ? frontmatterToJson(*note.frontmatter) : Json(nullptr);
    out["body"] = note.body;
    Json entries = Json::array();
    for (const auto& entry : note.entries) {
        entries.push_back(entryToJson(entry));
    }
    out["entries"] = std::move(entries);
    return out;
}

NoteForWriting noteForWriting(const Json& json) {
    NoteForWriting out;
    model::Note& note = out.note;
    // parsedNoteToJson gives null for a note without frontmatter; an empty object in its place
    // lets the reads below find nothing. The `contains` test must come first, because operator[]
    // on a const object needs the key to exist.
    const Json frontmatter = json.contains("frontmatter") && json["frontmatter"].is_object()
                                 ? json["frontmatter"]
                                 : Json::object();
    note.id = base::readString(json, "id").value_or("");
    note.title = base::readString(json, "title").value_or("");
    note.emoji = base::readNonEmptyString(frontmatter, "emoji");
    note.color = base::readNonEmptyString(frontmatter, "color");
    note.showOnCal = base::readBool(frontmatter, "showOnCal");
    if (auto bookmarked = base::readNumber(frontmatter, "bookmarkedAt")) {
        // The explicit inner optional sets both levels, which noteFrontmatter requires before it
        // writes the field. Without a number the field stays unset.
        note.bookmarkedAt = std::optional<double>(*bookmarked);
    }
    note.tags = base::readStringList(frontmatter, "tags");
    if (const auto rule = base::readAny(frontmatter, "recurrence")) {
        // A rule that cannot be read is dropped without an error, and the rest of the note is
        // still written.
        if (auto read = model::Recurrence::fromJson(*rule)) {
            note.recurrence = std::move(read).value();
        }
    }
    if (base::readString(frontmatter, "source") == "gcal") {
        note.source = model::RecordSource::Gcal;
    }
    note.calendarId = base::readNonEmptyString(frontmatter, "calendarId");
    note.properties = base::readNonEmptyObject(frontmatter, "properties");
    if (note.properties) {
        for (const auto& [name, value] : note.properties->items()) {
            out.propertyNames.push_back(name);
        }
    }
    const std::string body = base::readString(json, "body").value_or("");
    // A missing body and an empty one both leave the content unset, and writeNoteFile then starts
    // from an empty text.
    if (!body.empty()) {
        note.content = model::Body(body);
    }
    if (const auto entries = base::readAny(json, "entries"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            out.entries.push_back(entryFromJson(entry, note.id));
            // Names are collected from the note first and then from its entries, without removing
            // repeats: a property used by two entries is listed twice.
            if (const auto& properties = out.entries.back().properties) {
                for (const auto& [name, value] : properties->items()) {
                    out.propertyNames.push_back(name);
                }
            }
        }
    }
    out.options.links = base::readStringList(frontmatter, "links").value_or(std::vector<std::string>{});
    // The stem decides whether noteFrontmatter writes the title. Without `fileStem`, the title
    // "Plan" gives the stem "Plan" and is left out, while "a/b" gives "a-b", differs and is
    // written.
    out.options.fileStem = base::readString(json, "fileStem").value_or(fileNameForTitle(note.title));
    out.options.writeIdentity = base::readBool(json, "identity").value_or(true);
    // Tags in the JSON are names already, so the lookup returns its argument and no tag is dropped
    // as unknown. `serializeBody` stays unset, which sends the bodies through plainBodyText.
    out.options.tagName = [](std::string_view name) { return std::optional<std::string>(name); };
    out.options.properties = namedPairs;
    return out;
}

std::string writeNoteJson(const Json& json) {
    const NoteForWriting prepared = noteForWriting(json);
    return writeNoteFile(prepared.note, prepared.entries, prepared.options);
}

} // namespace tamble::format
