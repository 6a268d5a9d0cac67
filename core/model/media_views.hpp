#pragma once

#include "core/model/body.hpp"
#include "core/model/store.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tamble::model {

/// Cards by id, for views that follow links between cards.
using MediaIndex = std::unordered_map<std::string, MediaPtr>;
MediaIndex indexMedia(const RecordList<Media>& media);

/// The vault whose folder holds the card's bytes; nothing for a cloud card.
std::optional<std::string> mediaVault(const Media& media);
inline bool isCloudMedia(const Media& media) {
    return !mediaVault(media).has_value();
}
/// Whether the card's data has arrived (a slim row has only its metadata).
bool hasFetchedData(const Media& media);

/// The PDF or image a drawing marks up, when both sides agree (the drawing's `annotates` names the
/// card, the card's `annotationId` names the drawing) and both have the same owner.
MediaPtr markupTarget(const Media& drawing, const MediaIndex& index);
inline bool isMarkupDrawing(const Media& drawing, const MediaIndex& index) {
    return markupTarget(drawing, index) != nullptr;
}

/// The cards a drawing shows: every image element on every layer and every sheet backing, each once.
std::vector<std::string> drawingPlacedMediaIds(const base::Json& data);

/// The cards a body names, in document order, each once. In a vault's body pictures name their file
/// path instead, which stands for that file's card.
std::vector<std::string> mediaIdsInBody(const Body& body,
                                        const std::optional<std::string>& vaultId = std::nullopt);

// The gallery's views. Markup drawings belong to their card and are never shown on their own.
std::vector<MediaPtr> galleryCards(const RecordList<Media>& media);
/// Gallery cards with a pin, latest first.
std::vector<MediaPtr> bookmarkedCards(const RecordList<Media>& media);
std::vector<MediaPtr> uncollectedCards(const RecordList<Media>& media);
/// Gallery cards of a collection, last changed first.
std::vector<MediaPtr> cardsOfCollection(const RecordList<Media>& media, std::string_view collectionId);
std::map<std::string, std::size_t> countPerCollection(const RecordList<Media>& media);
/// Collections grouped by parent (nothing for the top level), each group by `sortOrder`.
std::map<std::optional<std::string>, std::vector<CollectionPtr>>
collectionsByParent(const RecordList<Collection>& collections);

/// Cards with a note placement in the note, in placement order.
std::vector<MediaPtr> cardsOfNote(const StoreData& data, std::string_view noteId);
/// The notes a card is placed in, first seen first.
std::vector<std::string> notesOfCard(const RecordList<Placement>& placements, std::string_view mediaId);
/// The notes a card reaches: where it is placed, through the drawings it stands in, and for a markup
/// drawing the notes of its PDF or image; four levels deep at most.
std::vector<std::string> mediaNoteIds(const StoreData& data, std::string_view mediaId);

/// Which cards go with notes and entries being deleted.
struct MediaDeletePartition {
    /// Placed only in what is deleted; deleted with it.
    std::vector<std::string> onlyHere;
    /// Placed there and somewhere else too; kept.
    std::vector<std::string> alsoElsewhere;
};
MediaDeletePartition partitionMediaForDelete(const RecordList<Placement>& placements,
                                             const std::set<std::string>& deletedNoteIds,
                                             const std::set<std::string>& deletedEntryIds,
                                             const RecordList<Media>& media);

/// How many of the cards a user sees as files: markup drawings of included cards and images shown
/// only inside included drawings are part of those and do not count.
std::size_t visibleFileCount(const std::vector<std::string>& cardIds, const RecordList<Media>& media,
                             const RecordList<Placement>& placements);

} // namespace tamble::model
