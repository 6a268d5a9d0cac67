#pragma once

#include "core/model/store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

inline constexpr std::string_view kSlimSaveRefusedLog =
    "[media] refused a save over a slim row (strokes not fetched):";

/// The name a card gets when made without one: the moment written as short month and day, a comma,
/// and the hour and minute ("Jan 5, 3:07 PM"). The moment is read in UTC until the model learns
/// the user's locale and zone.
std::string defaultMediaName(std::int64_t ms);

/// Puts the card in place of the one with its id, or appends it; `mediaCreated`.
void createMedia(Store& store, Media media);

struct MediaWithPlacement {
    Media media;
    std::string noteId;
    std::optional<PlacementKind> kind = std::nullopt;
    std::optional<std::string> containerUserId = std::nullopt;
};
/// createMedia, then a placement of the card in the note (docked unless told); answers its id.
std::string addMediaWithPlacement(Store& store, MediaWithPlacement request);

struct PlacementRequest {
    std::string mediaId;
    std::string noteId;
    PlacementKind kind = PlacementKind::Dock;
    std::optional<std::string> containerUserId = std::nullopt;
};
/// Places the card in the note unless it already stands there in that way; answers the placement id.
std::string addPlacement(Store& store, const PlacementRequest& request);

/// Saves a card's data; refused (false) while the card's data has not been fetched, since the save
/// would replace strokes this device never saw.
bool updateMediaData(Store& store, std::string_view mediaId, base::Json data);

struct MirroredData {
    std::string mediaId;
    base::Json data;
    std::optional<long long> version = std::nullopt;
    /// The images the arriving change introduced; only these get new placements.
    std::optional<std::vector<std::string>> introduced = std::nullopt;
};
/// Takes data that another device saved; announces nothing.
void mirrorMediaData(Store& store, const MirroredData& mirrored);
/// Fills in the data of a card fetched without it; announces nothing.
void hydrateMediaData(Store& store, std::string_view mediaId, base::Json data,
                      std::optional<long long> version = std::nullopt);
/// Fetched cards, where a card fetched without its data keeps the data already here, unless what
/// is here is older or also missing.
std::vector<Media> keepFetchedData(std::vector<Media> fetched, const RecordList<Media>& present);

void updateMediaName(Store& store, std::string_view mediaId, std::string_view name);
void setMediaBookmarked(Store& store, std::string_view mediaId, bool bookmarked);
/// Takes every placement of the card out of the note.
void removeMediaFromNote(Store& store, std::string_view mediaId, std::string_view noteId);

struct MediaRemoval {
    std::string mediaId;
    std::optional<base::Json> trashItem = std::nullopt;
    std::optional<std::string> trashId = std::nullopt;
    std::optional<std::string> reason = std::nullopt;
    std::optional<std::string> movedTo = std::nullopt;
};
/// Removes the card, its placements and the placements inside it, as one `mediaDeleted`.
void removeMedia(Store& store, const MediaRemoval& removal);

struct InlineImage {
    std::string storageKey;
    std::string name;
};
/// Cards for pictures that a body names only by storage key: storage key → card id, reusing any
/// card that already has the key.
std::map<std::string, std::string> backfillInlineImages(Store& store, const std::vector<InlineImage>& images,
                                                        std::string_view ownerId, std::string_view noteId);

struct InlineMediaItem {
    std::string key;
    base::Json data;
    std::optional<std::string> name = std::nullopt;
};
/// A card of the kind for each item (old cards that carried their data in the body): key → card id.
std::map<std::string, std::string> backfillInlineMedia(Store& store,
                                                       const std::vector<InlineMediaItem>& items,
                                                       std::string_view ownerId, MediaKind kind,
                                                       std::string_view noteId);

struct AttachOptions {
    /// Place the cards in the note's text rather than beside it.
    bool inText = false;
    /// The cards are already in the store; otherwise each placed card is created first.
    bool registered = false;
};
/// Cards that belong to another space than the note they were dropped on; the space move offers
/// to copy them.
struct CopyPrompt {
    std::vector<Media> cards;
    /// "toLocal" or "toCloud".
    std::string direction;
};
struct AttachResult {
    std::vector<std::string> placedIds;
    std::optional<CopyPrompt> copyPrompt;
};
AttachResult attachMedia(Store& store, const std::vector<Media>& cards, std::string_view noteId,
                         const AttachOptions& options = {});

struct DrawingSync {
    std::string ownerId;
    std::optional<std::vector<std::string>> drawingIds = std::nullopt;
    std::optional<std::vector<std::string>> addOnly = std::nullopt;
};
/// Brings the placements of the owner's drawings in line with what their data shows.
void syncDrawingPlacements(Store& store, const DrawingSync& sync);

} // namespace tamble::model
