/*
 * Answers questions about cards, placements and collections by reading lists handed in, without
 * changing the store or keeping anything between calls. Functions that must find cards by id first
 * build an index for the length of the call. The two-way link between a markup drawing and the PDF
 * or image it marks up, settled in markupTarget, decides much of the rest: where a drawing is
 * seen, what a deletion takes along and what counts as a file. The gallery lists and counts all
 * start from galleryCards and narrow it. mediaNoteIds follows placements from a card up to its
 * notes, while partitionMediaForDelete works from deleted notes and entries down to the cards that
 * go with them.
 */
#include "core/model/media_views.hpp"

#include "core/base/ids.hpp"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace tamble::model {

using base::Json;

namespace {

constexpr std::string_view kLocalBucketPrefix = "local:";
// A card reached through drawings inside drawings stops counting after this many steps, so a
// drawing that (through others) shows itself cannot loop.
constexpr int kNoteReachDepth = 4;

// Appends an id the first time it turns up, so the list keeps first-seen order; the set only
// answers whether it was there. Both must be passed together for the whole of a collection run.
// Empty ids are dropped, which lets callers pass a missing field as an empty string.
void addOnce(std::vector<std::string>& ids, std::unordered_set<std::string>& seen, const std::string& id) {
    if (!id.empty() && seen.insert(id).second) {
        ids.push_back(id);
    }
}

bool isPdfOrImage(const Media& media) {
    return media.kind == MediaKind::Pdf || media.kind == MediaKind::Image;
}

bool isPdfOrImageContainer(ContainerType type) {
    return type == ContainerType::Pdf || type == ContainerType::Image;
}

// Missing data, a missing key and a value that cannot be read as a string all come back as an
// empty string, so callers cannot tell them apart.
std::string dataString(const Media& media, std::string_view key) {
    return media.data ? base::readString(*media.data, key).value_or("") : "";
}

// Whether the placement only ties a markup drawing to the card it marks up; such a placement says
// nothing about where the drawing is seen.
bool isMarkupTie(const Placement& placement, const MediaIndex& index) {
    if (!isPdfOrImageContainer(placement.containerType)) {
        return false;
    }
    // A placement whose card is not in the index cannot be shown to be a tie, so it is treated as
    // an ordinary placement.
    const auto drawing = index.find(placement.mediaId);
    if (drawing == index.end()) {
        return false;
    }
    const MediaPtr target = markupTarget(*drawing->second, index);
    // The container must be the very card the drawing marks up; the same drawing placed on some
    // other PDF is an ordinary placement.
    return target && target->id == placement.containerId;
}

// Stored timestamps share one ISO form, so they sort as text.
std::string changeKey(const Media& media) {
    return media.updatedAt.value_or(media.createdAt.value_or(""));
}

// Walks the tree depth first, a node before its children, so ids come out in document order. Nodes
// without usable attrs are still descended into, since a card may sit deeper.
void walkBody(const Json& node, const std::optional<std::string>& vaultId, std::vector<std::string>& ids,
              std::unordered_set<std::string>& seen) {
    if (!node.is_object()) {
        return;
    }
    if (const auto attrs = node.find("attrs"); attrs != node.end() && attrs->is_object()) {
        if (const auto mediaId = base::readNonEmptyString(*attrs, "mediaId")) {
            // An explicit mediaId wins. Only without one, and only when a vault is given, is an
            // image's id worked out from the vault and its src, so that a picture named by path
            // still leads to a card.
            addOnce(ids, seen, *mediaId);
        } else if (vaultId && base::readString(node, "type") == "image") {
            if (const auto src = base::readNonEmptyString(*attrs, "src")) {
                addOnce(ids, seen, base::localMediaId(*vaultId, *src));
            }
        }
    }
    if (const auto content = node.find("content"); content != node.end() && content->is_array()) {
        for (const Json& child : *content) {
            walkBody(child, vaultId, ids, seen);
        }
    }
}

} // namespace

// If two cards share an id, emplace keeps the first and ignores the later one. The index holds
// pointers to the cards of the list and does not follow later changes to that list.
MediaIndex indexMedia(const RecordList<Media>& media) {
    MediaIndex index;
    index.reserve(media.size());
    for (const MediaPtr& card : media) {
        index.emplace(card->id, card);
    }
    return index;
}

// Cuts the prefix off a local bucket name: "local:abc" gives "abc". A bucket without the prefix
// gives no value, which differs from "local:" alone, where the answer is present but empty.
std::optional<std::string> mediaVault(const Media& media) {
    if (media.storageBucket.starts_with(kLocalBucketPrefix)) {
        return media.storageBucket.substr(kLocalBucketPrefix.size());
    }
    return std::nullopt;
}

// A card may carry data and still be slim, so both are checked; an absent slim flag counts as not
// slim.
bool hasFetchedData(const Media& media) {
    return media.data.has_value() && !media.dataSlim.value_or(false);
}

// Finds the card a drawing marks up by following its "annotates" id and then checking the way
// back. Drawing d naming PDF p is not enough: p must also name d in "annotationId" and have the
// same owner. A one-sided or stale reference gives null, and callers then treat d as a drawing in
// its own right.
MediaPtr markupTarget(const Media& drawing, const MediaIndex& index) {
    if (drawing.kind != MediaKind::Drawing) {
        return nullptr;
    }
    const auto target = index.find(dataString(drawing, "annotates"));
    if (target == index.end()) {
        return nullptr;
    }
    const Media& card = *target->second;
    const bool agree = isPdfOrImage(card) && dataString(card, "annotationId") == drawing.id;
    return agree && card.ownerId == drawing.ownerId ? target->second : nullptr;
}

// Collects the ids of image elements in the layers first, then those backing the page's cells,
// each id once. Parts of an unexpected shape are passed over one by one, so a malformed layer does
// not hide the images in the next.
std::vector<std::string> drawingPlacedMediaIds(const Json& data) {
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    if (!data.is_object()) {
        return ids;
    }
    if (const auto layers = data.find("layers"); layers != data.end() && layers->is_array()) {
        for (const Json& layer : *layers) {
            const auto elements = layer.is_object() ? layer.find("elements") : layer.end();
            if (!layer.is_object() || elements == layer.end() || !elements->is_array()) {
                continue;
            }
            for (const Json& element : *elements) {
                if (element.is_object() && base::readString(element, "type") == "image") {
                    addOnce(ids, seen, base::readString(element, "mediaId").value_or(""));
                }
            }
        }
    }
    if (const auto page = data.find("page"); page != data.end() && page->is_object()) {
        if (const auto cells = page->find("cells"); cells != page->end() && cells->is_array()) {
            for (const Json& cell : *cells) {
                if (cell.is_object() && cell.contains("backing") && cell["backing"].is_object()) {
                    addOnce(ids, seen, base::readString(cell["backing"], "mediaId").value_or(""));
                }
            }
        }
    }
    return ids;
}

// A text body has no tree to walk and gives an empty list. Without a vault id, images that carry
// only a src are left out.
std::vector<std::string> mediaIdsInBody(const Body& body, const std::optional<std::string>& vaultId) {
    std::vector<std::string> ids;
    if (body.isText()) {
        return ids;
    }
    std::unordered_set<std::string> seen;
    body.withTree([&](const Json& tree) { walkBody(tree, vaultId, ids, seen); });
    return ids;
}

// The index covers the full list rather than the cards kept so far, because telling a markup
// drawing may need a card that comes later. The order of the list is kept.
std::vector<MediaPtr> galleryCards(const RecordList<Media>& media) {
    const MediaIndex index = indexMedia(media);
    std::vector<MediaPtr> cards;
    for (const MediaPtr& card : media) {
        if (!isMarkupDrawing(*card, index)) {
            cards.push_back(card);
        }
    }
    return cards;
}

std::vector<MediaPtr> bookmarkedCards(const RecordList<Media>& media) {
    std::vector<MediaPtr> cards;
    for (const MediaPtr& card : galleryCards(media)) {
        // The field can be absent or present but null, and neither is a bookmark. The sort below
        // dereferences both levels without asking again, so it relies on this filter.
        if (card->bookmarkedAt && *card->bookmarkedAt) {
            cards.push_back(card);
        }
    }
    std::stable_sort(cards.begin(), cards.end(), [](const MediaPtr& a, const MediaPtr& b) {
        return **a->bookmarkedAt > **b->bookmarkedAt;
    });
    return cards;
}

std::vector<MediaPtr> uncollectedCards(const RecordList<Media>& media) {
    std::vector<MediaPtr> cards;
    for (const MediaPtr& card : galleryCards(media)) {
        // An absent collection and one explicitly set to null both count as uncollected.
        if (!card->collectionId || !*card->collectionId) {
            cards.push_back(card);
        }
    }
    return cards;
}

std::vector<MediaPtr> cardsOfCollection(const RecordList<Media>& media, std::string_view collectionId) {
    std::vector<MediaPtr> cards;
    for (const MediaPtr& card : galleryCards(media)) {
        if (card->collectionId && *card->collectionId == collectionId) {
            cards.push_back(card);
        }
    }
    // Latest change first; cards with equal keys keep their list order, and cards with neither an
    // update nor a creation time have an empty key and end up last.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const MediaPtr& a, const MediaPtr& b) { return changeKey(*a) > changeKey(*b); });
    return cards;
}

// A collection without gallery cards has no entry rather than a zero, so callers must allow for a
// missing key.
std::map<std::string, std::size_t> countPerCollection(const RecordList<Media>& media) {
    std::map<std::string, std::size_t> counts;
    for (const MediaPtr& card : galleryCards(media)) {
        if (card->collectionId && *card->collectionId) {
            ++counts[**card->collectionId];
        }
    }
    return counts;
}

// Groups by parent id as stored, without checking that the parent is in the list. Within a group,
// equal sort orders keep the order of the input.
std::map<std::optional<std::string>, std::vector<CollectionPtr>>
collectionsByParent(const RecordList<Collection>& collections) {
    std::map<std::optional<std::string>, std::vector<CollectionPtr>> groups;
    for (const CollectionPtr& collection : collections) {
        groups[collection->parentId].push_back(collection);
    }
    for (auto& [parent, group] : groups) {
        std::stable_sort(group.begin(), group.end(), [](const CollectionPtr& a, const CollectionPtr& b) {
            return a->sortOrder < b->sortOrder;
        });
    }
    return groups;
}

// Lists only cards placed directly in the note, in the order of their first placement. A card
// placed twice appears once, and a placement whose card is not in the list is skipped.
std::vector<MediaPtr> cardsOfNote(const StoreData& data, std::string_view noteId) {
    const MediaIndex index = indexMedia(data.media);
    std::vector<MediaPtr> cards;
    std::unordered_set<std::string> seen;
    for (const PlacementPtr& placement : data.placements) {
        if (placement->containerType != ContainerType::Note || placement->containerId != noteId) {
            continue;
        }
        const auto card = index.find(placement->mediaId);
        if (card != index.end() && seen.insert(card->first).second) {
            cards.push_back(card->second);
        }
    }
    return cards;
}

std::vector<std::string> notesOfCard(const RecordList<Placement>& placements, std::string_view mediaId) {
    std::vector<std::string> notes;
    std::unordered_set<std::string> seen;
    for (const PlacementPtr& placement : placements) {
        if (placement->mediaId == mediaId && placement->containerType == ContainerType::Note) {
            addOnce(notes, seen, placement->containerId);
        }
    }
    return notes;
}

// Climbs from the card through the drawings that hold it until it meets notes. Several paths may
// lead to the same note, which is listed once.
std::vector<std::string> mediaNoteIds(const StoreData& data, std::string_view mediaId) {
    const MediaIndex index = indexMedia(data.media);
    std::vector<std::string> notes;
    std::unordered_set<std::string> seen;
    const std::function<void(std::string_view, int)> reach = [&](std::string_view cardId, int depth) {
        // The card asked about is step 1, so at most three drawings may stand between it and a
        // note: a card in D1, in D2, in D3 is still found at step 4, while a fourth drawing would
        // be step 5 and is not searched.
        if (depth > kNoteReachDepth) {
            return;
        }
        for (const PlacementPtr& placement : data.placements) {
            if (placement->mediaId != cardId) {
                continue;
            }
            if (placement->containerType == ContainerType::Note) {
                addOnce(notes, seen, placement->containerId);
            } else if (placement->containerType == ContainerType::Drawing) {
                reach(placement->containerId, depth + 1);
            } else if (isMarkupTie(*placement, index)) {
                // A markup drawing is seen wherever the card under it is, but only that card's
                // direct notes are taken; drawings holding the card are not climbed.
                for (const auto& noteId : notesOfCard(data.placements, placement->containerId)) {
                    addOnce(notes, seen, noteId);
                }
            }
        }
    };
    reach(mediaId, 1);
    return notes;
}

// Sorts cards into those that go with the deleted notes and entries and those that are also placed
// elsewhere. Cards untouched by the deletion, including unplaced ones that mark up nothing going,
// appear in neither list.
MediaDeletePartition partitionMediaForDelete(const RecordList<Placement>& placements,
                                             const std::set<std::string>& deletedNoteIds,
                                             const std::set<std::string>& deletedEntryIds,
                                             const RecordList<Media>& media) {
    const MediaIndex index = indexMedia(media);
    std::unordered_map<std::string, std::vector<PlacementPtr>> placementsOf;
    for (const PlacementPtr& placement : placements) {
        // Ties are left out so that a markup drawing placed only on its PDF has no placements of
        // its own here, and its fate is decided through the PDF.
        if (!isMarkupTie(*placement, index)) {
            placementsOf[placement->mediaId].push_back(placement);
        }
    }
    std::unordered_set<std::string> onlyHere;
    const auto isHere = [&](const Placement& placement) {
        switch (placement.containerType) {
        case ContainerType::Note:
            return deletedNoteIds.contains(placement.containerId);
        case ContainerType::Entry:
            return deletedEntryIds.contains(placement.containerId);
        default:
            // For the remaining container types the container id is looked up among the cards
            // already found to go. The set is captured by reference, so each answer reflects what
            // the loop below has added so far.
            return onlyHere.contains(placement.containerId);
        }
    };
    // Going with a deleted drawing or PDF can make further cards go, so repeat until nothing moves.
    bool grew = true;
    // Suppose an image stands before drawing D in the list, is placed only in D, and D only in a
    // deleted note. The first pass adds D, the second adds the image, the third adds nothing and
    // ends the loop. Cards are only ever added, so it must end. Two drawings placed only in each
    // other never start the chain and stay.
    while (grew) {
        grew = false;
        for (const MediaPtr& card : media) {
            if (onlyHere.contains(card->id)) {
                continue;
            }
            const auto& own = placementsOf[card->id];
            // The check for emptiness matters because all_of is true for an empty list, and a card
            // without placements would otherwise go with any deletion.
            bool only = !own.empty() &&
                        std::all_of(own.begin(), own.end(),
                                    [&](const PlacementPtr& placement) { return isHere(*placement); });
            // A markup drawing goes with the card it marks up, even if it also has placements of
            // its own outside the deletion.
            if (!only) {
                const MediaPtr target = markupTarget(*card, index);
                only = target && onlyHere.contains(target->id);
            }
            if (only) {
                onlyHere.insert(card->id);
                grew = true;
            }
        }
    }
    MediaDeletePartition partition;
    for (const MediaPtr& card : media) {
        if (onlyHere.contains(card->id)) {
            partition.onlyHere.push_back(card->id);
            continue;
        }
        const auto& own = placementsOf[card->id];
        if (std::any_of(own.begin(), own.end(),
                        [&](const PlacementPtr& placement) { return isHere(*placement); })) {
            partition.alsoElsewhere.push_back(card->id);
        }
    }
    return partition;
}

// Counts the given cards as a user would see them: markup goes with its card and images with the
// drawings that show them. For a PDF, its markup drawing, a sketch and an image placed only in
// that sketch, the answer is 2. Repeated ids count once.
std::size_t visibleFileCount(const std::vector<std::string>& cardIds, const RecordList<Media>& media,
                             const RecordList<Placement>& placements) {
    const MediaIndex index = indexMedia(media);
    const std::unordered_set<std::string> included(cardIds.begin(), cardIds.end());
    std::unordered_map<std::string, std::vector<PlacementPtr>> placementsOf;
    for (const PlacementPtr& placement : placements) {
        placementsOf[placement->mediaId].push_back(placement);
    }
    std::size_t count = 0;
    for (const std::string& id : included) {
        const auto card = index.find(id);
        // An id without a known card still counts as one, since nothing shows it to be part of
        // another.
        if (card == index.end()) {
            ++count;
            continue;
        }
        const MediaPtr target = markupTarget(*card->second, index);
        if (target && included.contains(target->id)) {
            continue;
        }
        const auto& own = placementsOf[id];
        // A single placement outside the included drawings, such as one in a note, makes the image
        // a file of its own, and so does having no placement at all.
        const bool onlyInIncludedDrawings =
            card->second->kind == MediaKind::Image && !own.empty() &&
            std::all_of(own.begin(), own.end(), [&](const PlacementPtr& placement) {
                return placement->containerType == ContainerType::Drawing &&
                       included.contains(placement->containerId);
            });
        if (!onlyInIncludedDrawings) {
            ++count;
        }
    }
    return count;
}

} // namespace tamble::model
