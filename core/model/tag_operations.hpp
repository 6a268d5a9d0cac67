#pragma once

#include "core/model/store.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The colour a new tag gets: the palette colour for the number of own tags (12° steps).
std::string defaultTagColor(const Store& store);

/// Creates a tag from a typed name; answers its id, the id of the own tag that already has the
/// name, or the empty string when the name cannot be a tag.
std::string createTag(Store& store, std::string_view name, std::optional<std::string> color = std::nullopt);
/// The own tag of a name read from a file or typed, created when missing.
std::string resolveTag(Store& store, std::string_view name, std::optional<std::string> color = std::nullopt);

/// Renames and/or recolours a tag; an invalid name is dropped.
void updateTag(Store& store, std::string_view tagId, std::optional<std::string> name,
               std::optional<std::string> color = std::nullopt);
/// updateTag, then every hashtag of the tag in every body (stored or being typed) shows the new
/// name and colour. Bodies change in memory only; the tag's own event carries the change.
void propagateTagUpdate(Store& store, std::string_view tagId, std::optional<std::string> name,
                        std::optional<std::string> color = std::nullopt);

/// The outcome of renaming from the interface.
struct TagRename {
    bool renamed = false;
    /// The own tag that already has the name; the user may merge into it instead.
    std::optional<std::string> twinId;
};
TagRename renameTag(Store& store, std::string_view tagId, std::string_view typedName);

/// The tags a note or a card carries, in list order; ids of tags that are gone are skipped.
std::vector<TagPtr> tagsOfNote(const Store& store, std::string_view noteId);
std::vector<TagPtr> tagsOfMedia(const Store& store, std::string_view mediaId);

/// Removes the tag and takes it off every note, entry and card; one `tagDeleted`.
void dropTag(Store& store, std::string_view tagId);

void addTagToNote(Store& store, std::string_view noteId, std::string_view tagId);
void removeTagFromNote(Store& store, std::string_view noteId, std::string_view tagId);
/// Whether the change is already in the vault's files, so nothing needs announcing.
enum class AlreadyInFiles { No, Yes };
void addTagToEntry(Store& store, std::string_view entryId, std::string_view tagId,
                   AlreadyInFiles local = AlreadyInFiles::No);
void removeTagFromEntry(Store& store, std::string_view entryId, std::string_view tagId,
                        AlreadyInFiles local = AlreadyInFiles::No);
void addTagToMedia(Store& store, std::string_view mediaId, std::string_view tagId);
void removeTagFromMedia(Store& store, std::string_view mediaId, std::string_view tagId);

/// Told to open editors once a merge is logged: {from, to: {id, name, color}}.
inline constexpr std::string_view kTagMergedNotification = "tamble:tag-merged";
/// Told to open editors once a tag deletion is logged: {tagId, name}.
inline constexpr std::string_view kTagDeletedNotification = "tamble:tag-deleted";

/// Merges `from` into `into` as one batch: carriers get `into`, bodies name `into`, `from` goes.
/// False when refused (missing, equal or foreign tags).
bool mergeTags(Store& store, std::string_view from, std::string_view into);
/// Deletes a tag as one batch: its hashtags become plain text, then the tag goes.
bool deleteTag(Store& store, std::string_view tagId);

/// Points every use of `from` at `to`, for a tag the server knows under another id.
void remapTag(Store& store, std::string_view from, std::string_view to);
/// Takes the cloud's tag list, keeping own tags the cloud lacks that something in an open local
/// folder uses; a kept tag named like an own cloud tag is remapped onto it.
void mergeCloudTags(Store& store, const std::vector<Tag>& cloudTags);
/// Adds tags (name trimmed and lower-cased) whose name and id are both new.
void seedTags(Store& store, const std::vector<Tag>& tags);
/// Gives own tags with invalid names their normalised name where that is possible and free.
void fixTagNames(Store& store);

/// Body rewrites on the document tree's JSON form.
namespace hashtags {
/// Whether the body holds a hashtag node of the tag.
bool names(const Body& body, std::string_view tagId);
/// The body with the tag's hashtag nodes given new attributes; nothing when none changed.
std::optional<Body> restyle(const Body& body, std::string_view tagId, const base::Json& attrs);
/// The body with the tag's hashtag nodes turned into plain text of `name` (keeping their marks),
/// neighbouring texts with the same marks joined; nothing when none changed.
std::optional<Body> unwrite(const Body& body, std::string_view tagId, std::string_view name);
} // namespace hashtags

} // namespace tamble::model
