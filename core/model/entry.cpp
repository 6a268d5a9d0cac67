/*
 * Turns an entry into JSON and back through one list of fields, so reading and writing use the
 * same keys.
 */
#include "core/model/entry.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// The reader and the writer both run this list, each with its own `fields` object. A new member of
// Entry needs a line here, or it is lost on a round trip without an error.
constexpr auto describeEntry = [](auto& entry, auto& fields) {
    fields.required("id", entry.id);
    fields.required("noteId", entry.noteId);
    // A plain `field` rather than `nonEmpty`, as the empty string is how an undated entry is
    // stored.
    fields.field("date", entry.date);
    fields.nonEmpty("dateEnd", entry.dateEnd);
    fields.nonEmpty("timeStart", entry.timeStart);
    fields.nonEmpty("timeEnd", entry.timeEnd);
    // An undated entry's label is legitimately the empty string.
    fields.field("label", entry.label);
    fields.field("content", entry.content);
    fields.field("isTask", entry.isTask);
    fields.field("isCompleted", entry.isCompleted);
    fields.nonEmpty("location", entry.location);
    fields.nonEmpty("color", entry.color);
    fields.field("source", entry.source, kRecordSourceNames);
    fields.field("gcalLock", entry.gcalLock, kGcalLockNames);
    fields.field("origin", entry.origin);
    fields.field("generated", entry.generated);
    fields.field("sortOrder", entry.sortOrder);
    fields.field("version", entry.version);
    fields.field("tags", entry.tags);
    fields.field("properties", entry.properties);
    fields.field("createdAt", entry.createdAt);
    fields.field("updatedAt", entry.updatedAt);
};

} // namespace

base::Result<Entry> Entry::fromJson(const Json& json) {
    return readRecord<Entry>(json, "entry", describeEntry);
}

Json Entry::toJson() const {
    return writeRecord(*this, describeEntry);
}

} // namespace tamble::model
