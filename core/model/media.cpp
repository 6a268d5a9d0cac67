/*
 * Reads and writes file cards as JSON through one field list that both directions share.
 */
#include "core/model/media.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

constexpr auto describeMedia = [](auto& media, auto& fields) {
    fields.required("id", media.id);
    fields.field("ownerId", media.ownerId);
    fields.required("kind", media.kind, kMediaKindNames);
    fields.field("name", media.name);
    fields.field("storageBucket", media.storageBucket);
    fields.field("storageKey", media.storageKey);
    fields.field("data", media.data);
    fields.nonEmpty("mime", media.mime);
    fields.field("sizeBytes", media.sizeBytes);
    fields.field("collectionId", media.collectionId);
    fields.field("version", media.version);
    // Kept with the record, so a card stored before its data was fetched still refuses data saves
    // when read back.
    fields.field("dataSlim", media.dataSlim);
    fields.field("properties", media.properties);
    fields.field("tags", media.tags);
    // Has three states: unset, set to nothing (the bookmark was taken off) and set to a time;
    // setMediaBookmarked writes the last two.
    fields.field("bookmarkedAt", media.bookmarkedAt);
    fields.field("createdAt", media.createdAt);
    fields.field("updatedAt", media.updatedAt);
};

} // namespace

base::Result<Media> Media::fromJson(const Json& json) {
    return readRecord<Media>(json, "media", describeMedia);
}

Json Media::toJson() const {
    return writeRecord(*this, describeMedia);
}

} // namespace tamble::model
