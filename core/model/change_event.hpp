#pragma once

#include "core/base/json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

struct Collection;
struct Entry;
struct Link;
struct Media;
struct Placement;
struct PropertyDef;
struct Tag;
struct Template;

/// Every kind of change the model announces. The names are the stored `type` values.
enum class EventType {
    NoteCreated,
    NoteFieldUpdated,
    NotePrefUpdated,
    NoteMoved,
    NoteDeleted,
    NoteTagsChanged,
    NoteTagSet,
    NotePropertiesChanged,
    NotePropertySet,
    NoteViewDefChanged,
    NoteViewPrefChanged,
    EntryCreated,
    EntryFieldUpdated,
    EntryDeleted,
    EntryTagsChanged,
    EntryTagSet,
    EntryPropertiesChanged,
    EntryPropertySet,
    MediaCreated,
    MediaDataUpdated,
    MediaNameUpdated,
    MediaPrefUpdated,
    MediaTagsChanged,
    MediaTagSet,
    MediaPropertiesChanged,
    MediaPropertySet,
    MediaCollectionChanged,
    MediaDeleted,
    PlacementCreated,
    PlacementDeleted,
    CollectionCreated,
    CollectionUpdated,
    CollectionDeleted,
    TagCreated,
    TagUpdated,
    TagDeleted,
    PropertyDefCreated,
    PropertyDefUpdated,
    PropertyDefDeleted,
    LinkCreated,
    LinkUpdated,
    LinkDeleted,
    TemplateCreated,
    TemplateDeleted,
    UserPrefsUpdated,
};

inline constexpr std::array<std::string_view, 45> kEventTypeNames = {
    "noteCreated",
    "noteFieldUpdated",
    "notePrefUpdated",
    "noteMoved",
    "noteDeleted",
    "noteTagsChanged",
    "noteTagSet",
    "notePropertiesChanged",
    "notePropertySet",
    "noteViewDefChanged",
    "noteViewPrefChanged",
    "entryCreated",
    "entryFieldUpdated",
    "entryDeleted",
    "entryTagsChanged",
    "entryTagSet",
    "entryPropertiesChanged",
    "entryPropertySet",
    "mediaCreated",
    "mediaDataUpdated",
    "mediaNameUpdated",
    "mediaPrefUpdated",
    "mediaTagsChanged",
    "mediaTagSet",
    "mediaPropertiesChanged",
    "mediaPropertySet",
    "mediaCollectionChanged",
    "mediaDeleted",
    "placementCreated",
    "placementDeleted",
    "collectionCreated",
    "collectionUpdated",
    "collectionDeleted",
    "tagCreated",
    "tagUpdated",
    "tagDeleted",
    "propertyDefCreated",
    "propertyDefUpdated",
    "propertyDefDeleted",
    "linkCreated",
    "linkUpdated",
    "linkDeleted",
    "templateCreated",
    "templateDeleted",
    "userPrefsUpdated",
};

/// The three kinds of record that carry tags and property values; many operations treat them alike.
enum class RecordKind { Note, Entry, Media };

/// One announced change: its kind and its payload. Payloads are plain JSON data so that an event
/// can be queued, stored and replayed on another device exactly as it was announced.
struct ChangeEvent {
    EventType type = EventType::NoteCreated;
    /// Every field but `type`, in the order they are written.
    base::Json payload = base::Json::object();
    /// A body edit whose `base` its caller gave: the text comes from an editor that showed that
    /// base, so what the text no longer holds was taken out there. Kept beside the payload, which
    /// peers read as it stands.
    bool baseFromEditor = false;

    /// The event from its stored form; nothing for an unknown `type` or a payload that is no object.
    static std::optional<ChangeEvent> fromJson(const base::Json& json);
    /// `type` first, then the payload.
    base::Json toJson() const;

    std::string_view typeName() const;

    /// The id of the record the event is about, used to coalesce, route and wait for delivery.
    std::string recordKey() const;
    /// The payload field that holds the record key, or nothing for events about a carried record.
    std::optional<std::string_view> recordKeyField() const;
    /// Every id the event names: its record key, plus the parent of a created note or entry, the new
    /// parent of a moved note, the target note of a moved entry, a placement's card and container, a
    /// template's note and entry, a link's note and item.
    std::vector<std::string> namedIds() const;

    /// A string field of the payload, or the empty string.
    std::string text(std::string_view key) const;

    friend bool operator==(const ChangeEvent&, const ChangeEvent&) = default;
};

/// Factories that build each event with its payload in its stored shape.
namespace events {

base::Json noteSummary(std::string_view id, std::string_view title);

ChangeEvent noteCreated(base::Json note);
ChangeEvent noteFieldUpdated(std::string_view noteId, base::Json fields,
                             std::optional<base::Json> base = std::nullopt);
ChangeEvent notePrefUpdated(std::string_view noteId, base::Json prefs);
ChangeEvent noteMoved(std::string_view noteId, std::optional<std::string> newParentId);

/// What a note deletion carries besides the note id.
struct NoteDeletion {
    std::optional<std::string> trashId;
    std::vector<std::string> mediaIds;
    std::optional<std::string> reason;
    std::optional<std::string> movedTo;
};
ChangeEvent noteDeleted(std::string_view noteId, const NoteDeletion& deletion = {});

ChangeEvent entryCreated(const Entry& entry);
ChangeEvent entryFieldUpdated(std::string_view entryId, base::Json fields,
                              std::optional<base::Json> base = std::nullopt);
ChangeEvent entryDeleted(std::string_view entryId, std::optional<std::string> noteId,
                         std::optional<std::string> trashId = std::nullopt, bool gcalTombstone = false);

/// `noteTagsChanged`, `entryTagsChanged` or `mediaTagsChanged`.
ChangeEvent tagsChanged(RecordKind kind, std::string_view id, const std::vector<std::string>& tagIds);
/// `noteTagSet`, `entryTagSet` or `mediaTagSet`.
ChangeEvent tagSet(RecordKind kind, std::string_view id, std::string_view tagId, bool on);
/// `notePropertiesChanged`, `entryPropertiesChanged` or `mediaPropertiesChanged`; {} means none.
ChangeEvent propertiesChanged(RecordKind kind, std::string_view id, base::Json properties);
/// `notePropertySet`, `entryPropertySet` or `mediaPropertySet`; a null value clears.
ChangeEvent propertySet(RecordKind kind, std::string_view id, std::string_view propertyId, base::Json value);

ChangeEvent noteViewDefChanged(std::string_view noteId, base::Json viewDef);
ChangeEvent noteViewPrefChanged(std::string_view noteId, base::Json viewDef);

ChangeEvent mediaCreated(const Media& media);
ChangeEvent mediaDataUpdated(std::string_view mediaId, base::Json data);
ChangeEvent mediaNameUpdated(std::string_view mediaId, std::string_view name);
ChangeEvent mediaPrefUpdated(std::string_view mediaId, std::optional<double> bookmarkedAt);
ChangeEvent mediaCollectionChanged(std::string_view mediaId, std::optional<std::string> collectionId);
/// `mediaDeleted` with the storage fields and trash fields given in `fields`.
ChangeEvent mediaDeleted(std::string_view mediaId, base::Json fields);

ChangeEvent placementCreated(const Placement& placement);
ChangeEvent placementDeleted(std::string_view placementId);

ChangeEvent collectionCreated(const Collection& collection);
/// `collectionUpdated`; `fields` holds `name` and `color`, or `parentId`.
ChangeEvent collectionUpdated(std::string_view collectionId, base::Json fields);
ChangeEvent collectionDeleted(std::string_view collectionId);

ChangeEvent tagCreated(const Tag& tag);
ChangeEvent tagUpdated(std::string_view tagId, base::Json fields);
ChangeEvent tagDeleted(std::string_view tagId);

ChangeEvent propertyDefCreated(const PropertyDef& def);
ChangeEvent propertyDefUpdated(std::string_view id, base::Json fields, std::optional<std::string> wasName);
ChangeEvent propertyDefDeleted(std::string_view id, std::optional<std::string> name);

ChangeEvent linkCreated(const Link& link);
ChangeEvent linkUpdated(std::string_view id, std::string_view noteId, base::Json fields);
ChangeEvent linkDeleted(std::string_view id, std::string_view noteId);

ChangeEvent templateCreated(const Template& entryTemplate);
ChangeEvent templateDeleted(std::string_view templateId);

ChangeEvent userPrefsUpdated(base::Json fields);

} // namespace events

} // namespace tamble::model
