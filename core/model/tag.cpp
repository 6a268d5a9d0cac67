/*
 * Names a tag's JSON fields once, in one descriptor shared by reading and writing, so a change to
 * the field list there reaches both directions at once.
 */
#include "core/model/tag.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

constexpr auto describeTag = [](auto& tag, auto& fields) {
    fields.required("id", tag.id);
    fields.required("name", tag.name);
    fields.nonEmpty("color", tag.color);
    fields.field("foreign", tag.foreign);
};

} // namespace

base::Result<Tag> Tag::fromJson(const Json& json) {
    return readRecord<Tag>(json, "tag", describeTag);
}

Json Tag::toJson() const {
    return writeRecord(*this, describeTag);
}

} // namespace tamble::model
