/*
 * Maps a collection to and from JSON through one field description that both directions share, so
 * a field added there is read and written alike.
 */
#include "core/model/collection.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Generic in both parameters because reading fills a mutable collection while writing passes a
// const one. Only `id` is described as required.
constexpr auto describeCollection = [](auto& collection, auto& fields) {
    fields.required("id", collection.id);
    fields.field("ownerId", collection.ownerId);
    fields.field("name", collection.name);
    fields.nullable("parentId", collection.parentId);
    fields.field("sortOrder", collection.sortOrder);
    fields.nonEmpty("color", collection.color);
    fields.field("createdAt", collection.createdAt);
    fields.field("updatedAt", collection.updatedAt);
};

} // namespace

base::Result<Collection> Collection::fromJson(const Json& json) {
    return readRecord<Collection>(json, "collection", describeCollection);
}

Json Collection::toJson() const {
    return writeRecord(*this, describeCollection);
}

} // namespace tamble::model
