/*
 * Reads and writes links as JSON through a single field list, so a field added there takes part in
 * both directions.
 */
#include "core/model/link.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

constexpr auto describeLink = [](auto& link, auto& fields) {
    fields.required("id", link.id);
    fields.required("noteId", link.noteId);
    fields.field("userId", link.userId);
    // The name table is indexed by enumerator, so it must keep the order Note, Entry, Media;
    // reordering one alone would change what stored links mean.
    fields.required("itemType", link.itemType, kLinkItemTypeNames);
    fields.required("itemId", link.itemId);
    fields.field("itemUserId", link.itemUserId);
    fields.field("sortOrder", link.sortOrder);
    fields.field("arrangement", link.arrangement);
    fields.field("createdBy", link.createdBy);
    fields.field("createdAt", link.createdAt);
    fields.field("updatedAt", link.updatedAt);
};

} // namespace

base::Result<Link> Link::fromJson(const Json& json) {
    return readRecord<Link>(json, "link", describeLink);
}

Json Link::toJson() const {
    return writeRecord(*this, describeLink);
}

} // namespace tamble::model
