/*
 * Turns model changes into typed JSON events and back, and works out which records an event is
 * about. The factories in `events` build each payload in its stored shape, and the lookups further
 * up depend on the field names used there. An event either carries a whole record under a field
 * such as `note` or `def`, or names its record by an id field; `recordKey` and `namedIds` first
 * decide which of the two applies. A new event type therefore has to fit the carried-record table
 * or the name-prefix rules as well as get a factory.
 */
#include "core/model/change_event.hpp"

#include "core/model/collection.hpp"
#include "core/model/entry.hpp"
#include "core/model/entry_template.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Events that carry a whole record name it by the record's own id; the field holding the record.
std::optional<std::string_view> carriedRecordField(EventType type) {
    switch (type) {
    case EventType::NoteCreated:
        return "note";
    case EventType::EntryCreated:
        return "entry";
    case EventType::MediaCreated:
        return "media";
    case EventType::PlacementCreated:
        return "placement";
    case EventType::CollectionCreated:
        return "collection";
    case EventType::TagCreated:
        return "tag";
    case EventType::PropertyDefCreated:
        return "def";
    case EventType::LinkCreated:
        return "link";
    case EventType::TemplateCreated:
        return "template";
    // Every other type names its record by an id in the payload, or, for `userPrefsUpdated`, names
    // none; callers take the empty result as the sign to look there instead.
    default:
        return std::nullopt;
    }
}

// The prefix shared by a kind's event names and its id field. The switch has no default, so a
// compiler that warns about unhandled enumerators points here when a kind is added; the return
// after it serves only values outside the enum.
std::string_view kindPrefix(RecordKind kind) {
    switch (kind) {
    case RecordKind::Note:
        return "note";
    case RecordKind::Entry:
        return "entry";
    case RecordKind::Media:
        return "media";
    }
    return "note";
}

// Picks one of three parallel event types by kind. The arguments must come in the order note,
// entry, media, because all three have the same type and a swap would still compile.
EventType kindEvent(RecordKind kind, EventType noteType, EventType entryType, EventType mediaType) {
    return kind == RecordKind::Note ? noteType : kind == RecordKind::Entry ? entryType : mediaType;
}

// Builds the payload key for a kind, for example `RecordKind::Entry` gives "entryId". The result
// must equal what `recordKeyField` returns for the same kind, or the event's record could not be
// found again.
std::string idField(RecordKind kind) {
    return std::string(kindPrefix(kind)) + "Id";
}

// Leaves `baseFromEditor` at its default of false, so a caller that needs it sets it on the
// returned event.
ChangeEvent make(EventType type, Json payload) {
    return ChangeEvent{type, std::move(payload)};
}

// Starts from an explicit array so that an empty list is stored as [] and not as null.
Json stringList(const std::vector<std::string>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(item);
    }
    return list;
}

} // namespace

// The counterpart of `toJson`. It checks only that the value is an object with a known type;
// missing payload fields are not noticed here and show up later as empty strings from `text` or
// `recordKey`. The result has `baseFromEditor` false, since that flag is not part of the stored
// form.
std::optional<ChangeEvent> ChangeEvent::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto type = readEnum<EventType>(json, "type", kEventTypeNames);
    if (!type) {
        return std::nullopt;
    }
    // Works on a copy because the input is const. The type is taken out since it now lives in its
    // own member; left in, it would make the payload differ from that of a freshly built event and
    // break equality after a round trip.
    Json payload = json;
    payload.erase("type");
    return ChangeEvent{*type, std::move(payload)};
}

// Flattens the payload next to the type instead of nesting it. A payload must not have a `type`
// key of its own, because the loop would overwrite the one written first. `baseFromEditor` is not
// written.
Json ChangeEvent::toJson() const {
    Json json = Json::object();
    json["type"] = typeName();
    for (const auto& [key, value] : payload.items()) {
        json[key] = value;
    }
    return json;
}

std::string_view ChangeEvent::typeName() const {
    return enumName(kEventTypeNames, type);
}

// An absent field and a field holding an empty string give the same result, so callers that must
// tell them apart have to read the payload themselves.
std::string ChangeEvent::text(std::string_view key) const {
    return base::readString(payload, key).value_or("");
}

// Derives the field from the event's name wherever a prefix settles it, so new note, entry and
// media events need no case here. For example `mediaCollectionChanged` gives "mediaId", although a
// collection is involved too.
std::optional<std::string_view> ChangeEvent::recordKeyField() const {
    // Has to come before the prefix tests: `noteCreated` also starts with "note", but its payload
    // holds a `note` object and no `noteId`.
    if (carriedRecordField(type)) {
        return std::nullopt;
    }
    const std::string_view name = typeName();
    if (name.starts_with("note")) {
        return "noteId";
    }
    if (name.starts_with("entry")) {
        return "entryId";
    }
    if (name.starts_with("media")) {
        return "mediaId";
    }
    // The remaining types share no single naming rule, so the ones with a field of their own are
    // listed and the rest fall to the default.
    switch (type) {
    case EventType::PlacementDeleted:
        return "placementId";
    case EventType::CollectionUpdated:
    case EventType::CollectionDeleted:
        return "collectionId";
    case EventType::TagUpdated:
    case EventType::TagDeleted:
        return "tagId";
    case EventType::TemplateDeleted:
        return "templateId";
    // Preferences have no record id, which makes `recordKey` return the empty string for this
    // event.
    case EventType::UserPrefsUpdated:
        return std::nullopt;
    default:
        // linkUpdated, linkDeleted, propertyDefUpdated and propertyDefDeleted name their record `id`.
        return "id";
    }
}

// Looks for the id inside the carried record first, otherwise in the field named by
// `recordKeyField`. A missing record or a missing id gives the empty string rather than an error,
// so callers need to treat an empty key as "no record".
std::string ChangeEvent::recordKey() const {
    if (const auto carried = carriedRecordField(type)) {
        const auto record = payload.find(*carried);
        return record != payload.end() ? base::readString(*record, "id").value_or("") : "";
    }
    const auto field = recordKeyField();
    return field ? text(*field) : "";
}

// Puts the record key first when there is one, then the related ids in a fixed order per type.
// Duplicates are kept. Not every id in a payload is included: the `noteId` of `entryDeleted` or
// `linkUpdated`, for example, is left out.
std::vector<std::string> ChangeEvent::namedIds() const {
    std::vector<std::string> ids;
    // Drops both absent and empty ids, so the result never holds an empty string even when
    // `recordKey` finds nothing.
    const auto add = [&ids](std::optional<std::string> id) {
        if (id && !id->empty()) {
            ids.push_back(std::move(*id));
        }
    };
    add(recordKey());
    // Stands in for a missing record or missing `fields`, so the reads below simply find nothing.
    // It must outlive `record`, which may refer to it.
    const Json empty = Json::object();
    if (const auto carried = carriedRecordField(type)) {
        const auto found = payload.find(*carried);
        const Json& record = found != payload.end() ? *found : empty;
        switch (type) {
        case EventType::NoteCreated:
            add(base::readString(record, "parentId"));
            break;
        case EventType::EntryCreated:
            add(base::readString(record, "noteId"));
            break;
        case EventType::PlacementCreated:
            add(base::readString(record, "mediaId"));
            add(base::readString(record, "containerId"));
            break;
        case EventType::TemplateCreated:
            add(base::readString(record, "noteId"));
            add(base::readString(record, "entryId"));
            break;
        case EventType::LinkCreated:
            add(base::readString(record, "noteId"));
            add(base::readString(record, "itemId"));
            break;
        // Media, collections, tags and property definitions contribute only their own id.
        default:
            break;
        }
    } else if (type == EventType::NoteMoved) {
        add(base::readString(payload, "newParentId"));
    } else if (type == EventType::EntryFieldUpdated) {
        // An entry changes its note through an ordinary field update, so the target note sits one
        // level down in `fields`. An update that leaves `noteId` alone adds nothing.
        add(base::readString(payload.value("fields", empty), "noteId"));
    }
    return ids;
}

namespace events {

Json noteSummary(std::string_view id, std::string_view title) {
    return Json{{"id", id}, {"title", title}};
}

ChangeEvent noteCreated(Json note) {
    return make(EventType::NoteCreated, Json{{"note", std::move(note)}});
}

// `base` is written only when given, so its absence in the payload means that the caller supplied
// none. `entryFieldUpdated` follows the same rule.
ChangeEvent noteFieldUpdated(std::string_view noteId, Json fields, std::optional<Json> base) {
    Json payload{{"noteId", noteId}, {"fields", std::move(fields)}};
    if (base) {
        payload["base"] = std::move(*base);
    }
    return make(EventType::NoteFieldUpdated, std::move(payload));
}

ChangeEvent notePrefUpdated(std::string_view noteId, Json prefs) {
    return make(EventType::NotePrefUpdated, Json{{"noteId", noteId}, {"prefs", std::move(prefs)}});
}

// `newParentId` is always present and is null when there is no new parent, unlike optional fields
// elsewhere that are left out.
ChangeEvent noteMoved(std::string_view noteId, std::optional<std::string> newParentId) {
    return make(EventType::NoteMoved,
                Json{{"noteId", noteId}, {"newParentId", newParentId ? Json(*newParentId) : Json(nullptr)}});
}

ChangeEvent noteDeleted(std::string_view noteId, const NoteDeletion& deletion) {
    Json payload{{"noteId", noteId}};
    base::writeOptional(payload, "trashId", deletion.trashId);
    // An empty list is omitted altogether, so readers must accept a missing `mediaIds`.
    if (!deletion.mediaIds.empty()) {
        payload["mediaIds"] = stringList(deletion.mediaIds);
    }
    base::writeOptional(payload, "reason", deletion.reason);
    base::writeOptional(payload, "movedTo", deletion.movedTo);
    return make(EventType::NoteDeleted, std::move(payload));
}

ChangeEvent entryCreated(const Entry& entry) {
    return make(EventType::EntryCreated, Json{{"entry", entry.toJson()}});
}

ChangeEvent entryFieldUpdated(std::string_view entryId, Json fields, std::optional<Json> base) {
    Json payload{{"entryId", entryId}, {"fields", std::move(fields)}};
    if (base) {
        payload["base"] = std::move(*base);
    }
    return make(EventType::EntryFieldUpdated, std::move(payload));
}

ChangeEvent entryDeleted(std::string_view entryId, std::optional<std::string> noteId,
                         std::optional<std::string> trashId, bool gcalTombstone) {
    Json payload{{"entryId", entryId}};
    base::writeOptional(payload, "noteId", noteId);
    base::writeOptional(payload, "trashId", trashId);
    // Written only when true; a missing flag means false.
    if (gcalTombstone) {
        payload["gcalTombstone"] = true;
    }
    return make(EventType::EntryDeleted, std::move(payload));
}

// Carries the full list of tags, whereas `tagSet` carries one tag and whether it is on. For an
// entry "e1" without tags the payload is {"entryId": "e1", "tagIds": []}.
ChangeEvent tagsChanged(RecordKind kind, std::string_view id, const std::vector<std::string>& tagIds) {
    return make(
        kindEvent(kind, EventType::NoteTagsChanged, EventType::EntryTagsChanged, EventType::MediaTagsChanged),
        Json{{idField(kind), id}, {"tagIds", stringList(tagIds)}});
}

ChangeEvent tagSet(RecordKind kind, std::string_view id, std::string_view tagId, bool on) {
    return make(kindEvent(kind, EventType::NoteTagSet, EventType::EntryTagSet, EventType::MediaTagSet),
                Json{{idField(kind), id}, {"tagId", tagId}, {"on", on}});
}

ChangeEvent propertiesChanged(RecordKind kind, std::string_view id, Json properties) {
    return make(kindEvent(kind, EventType::NotePropertiesChanged, EventType::EntryPropertiesChanged,
                          EventType::MediaPropertiesChanged),
                Json{{idField(kind), id}, {"properties", std::move(properties)}});
}

// Concerns a single property, where `propertiesChanged` carries an object of them. A null value is
// still written, because it is what tells a reader to clear the property.
ChangeEvent propertySet(RecordKind kind, std::string_view id, std::string_view propertyId, Json value) {
    return make(
        kindEvent(kind, EventType::NotePropertySet, EventType::EntryPropertySet, EventType::MediaPropertySet),
        Json{{idField(kind), id}, {"propertyId", propertyId}, {"value", std::move(value)}});
}

ChangeEvent noteViewDefChanged(std::string_view noteId, Json viewDef) {
    return make(EventType::NoteViewDefChanged, Json{{"noteId", noteId}, {"viewDef", std::move(viewDef)}});
}

ChangeEvent noteViewPrefChanged(std::string_view noteId, Json viewDef) {
    return make(EventType::NoteViewPrefChanged, Json{{"noteId", noteId}, {"viewDef", std::move(viewDef)}});
}

ChangeEvent mediaCreated(const Media& media) {
    return make(EventType::MediaCreated, Json{{"media", media.toJson()}});
}

ChangeEvent mediaDataUpdated(std::string_view mediaId, Json data) {
    return make(EventType::MediaDataUpdated, Json{{"mediaId", mediaId}, {"data", std::move(data)}});
}

ChangeEvent mediaNameUpdated(std::string_view mediaId, std::string_view name) {
    return make(EventType::MediaNameUpdated, Json{{"mediaId", mediaId}, {"name", name}});
}

// The number is nested under `prefs`, and a missing bookmark becomes an explicit null so that the
// change can be told from one that does not mention it.
ChangeEvent mediaPrefUpdated(std::string_view mediaId, std::optional<double> bookmarkedAt) {
    return make(EventType::MediaPrefUpdated,
                Json{{"mediaId", mediaId},
                     {"prefs", Json{{"bookmarkedAt",
                                     bookmarkedAt ? base::numberJson(*bookmarkedAt) : Json(nullptr)}}}});
}

ChangeEvent mediaCollectionChanged(std::string_view mediaId, std::optional<std::string> collectionId) {
    return make(
        EventType::MediaCollectionChanged,
        Json{{"mediaId", mediaId}, {"collectionId", collectionId ? Json(*collectionId) : Json(nullptr)}});
}

// Spreads `fields` beside `mediaId` instead of nesting them. A `mediaId` key within `fields` would
// replace the argument, so callers must not pass one.
ChangeEvent mediaDeleted(std::string_view mediaId, Json fields) {
    Json payload{{"mediaId", mediaId}};
    for (const auto& [key, value] : fields.items()) {
        payload[key] = value;
    }
    return make(EventType::MediaDeleted, std::move(payload));
}

ChangeEvent placementCreated(const Placement& placement) {
    return make(EventType::PlacementCreated, Json{{"placement", placement.toJson()}});
}

ChangeEvent placementDeleted(std::string_view placementId) {
    return make(EventType::PlacementDeleted, Json{{"placementId", placementId}});
}

ChangeEvent collectionCreated(const Collection& collection) {
    return make(EventType::CollectionCreated, Json{{"collection", collection.toJson()}});
}

// Flattened like `mediaDeleted`, while `tagUpdated` and `propertyDefUpdated` nest their changes
// under `fields`; readers have to follow the shape of each event.
ChangeEvent collectionUpdated(std::string_view collectionId, Json fields) {
    Json payload{{"collectionId", collectionId}};
    for (const auto& [key, value] : fields.items()) {
        payload[key] = value;
    }
    return make(EventType::CollectionUpdated, std::move(payload));
}

ChangeEvent collectionDeleted(std::string_view collectionId) {
    return make(EventType::CollectionDeleted, Json{{"collectionId", collectionId}});
}

// Builds the record by hand with id, name and color only; a tag without a color gets null.
ChangeEvent tagCreated(const Tag& tag) {
    Json record{{"id", tag.id}, {"name", tag.name}};
    record["color"] = tag.color ? Json(*tag.color) : Json(nullptr);
    return make(EventType::TagCreated, Json{{"tag", std::move(record)}});
}

ChangeEvent tagUpdated(std::string_view tagId, Json fields) {
    return make(EventType::TagUpdated, Json{{"tagId", tagId}, {"fields", std::move(fields)}});
}

ChangeEvent tagDeleted(std::string_view tagId) {
    return make(EventType::TagDeleted, Json{{"tagId", tagId}});
}

ChangeEvent propertyDefCreated(const PropertyDef& def) {
    return make(EventType::PropertyDefCreated, Json{{"def", def.toJson()}});
}

// The former name goes in a nested `was` object, kept apart from the new values in `fields`, and
// is left out when not given.
ChangeEvent propertyDefUpdated(std::string_view id, Json fields, std::optional<std::string> wasName) {
    Json payload{{"id", id}, {"fields", std::move(fields)}};
    if (wasName) {
        payload["was"] = Json{{"name", *wasName}};
    }
    return make(EventType::PropertyDefUpdated, std::move(payload));
}

ChangeEvent propertyDefDeleted(std::string_view id, std::optional<std::string> name) {
    Json payload{{"id", id}};
    base::writeOptional(payload, "name", name);
    return make(EventType::PropertyDefDeleted, std::move(payload));
}

ChangeEvent linkCreated(const Link& link) {
    return make(EventType::LinkCreated, Json{{"link", link.toJson()}});
}

// Holds two ids. The record key is the link's own `id`, since the event name starts with "link"
// and so reaches the default case of `recordKeyField`; the note is extra information.
ChangeEvent linkUpdated(std::string_view id, std::string_view noteId, Json fields) {
    return make(EventType::LinkUpdated, Json{{"id", id}, {"noteId", noteId}, {"fields", std::move(fields)}});
}

ChangeEvent linkDeleted(std::string_view id, std::string_view noteId) {
    return make(EventType::LinkDeleted, Json{{"id", id}, {"noteId", noteId}});
}

ChangeEvent templateCreated(const Template& entryTemplate) {
    return make(EventType::TemplateCreated, Json{{"template", entryTemplate.toJson()}});
}

ChangeEvent templateDeleted(std::string_view templateId) {
    return make(EventType::TemplateDeleted, Json{{"templateId", templateId}});
}

ChangeEvent userPrefsUpdated(Json fields) {
    return make(EventType::UserPrefsUpdated, Json{{"fields", std::move(fields)}});
}

} // namespace events

} // namespace tamble::model
