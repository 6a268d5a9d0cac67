/*
 * Turns a template into JSON and back through one field list shared by both directions, so that
 * the keys read and the keys written cannot drift apart.
 */
#include "core/model/entry_template.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Generic parameters let the same lambda serve both readRecord and writeRecord.
constexpr auto describeTemplate = [](auto& pattern, auto& fields) {
    fields.required("id", pattern.id);
    fields.field("label", pattern.label);
    fields.required("noteId", pattern.noteId);
    fields.required("entryId", pattern.entryId);
    fields.field("duration", pattern.duration);
    fields.nonEmpty("icon", pattern.icon);
};

} // namespace

base::Result<Template> Template::fromJson(const Json& json) {
    return readRecord<Template>(json, "template", describeTemplate);
}

Json Template::toJson() const {
    return writeRecord(*this, describeTemplate);
}

} // namespace tamble::model
