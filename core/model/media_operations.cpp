/*
 * Changes file cards and the placements that say where they are shown. Most operations edit the
 * store's lists first and then emit the event that announces the change, grouping related steps in
 * one batch. Cards and placements live in separate lists, so removing a card must also clear its
 * placements, and saving a drawing must recompute which pictures it shows. Attaching cards and
 * backfilling inline content build on the smaller create and place operations, with the card
 * created before its placement.
 */
#include "core/model/media_operations.hpp"

#include "core/base/ids.hpp"
#include "core/base/uuid.hpp"
#include "core/model/media_views.hpp"
#include "core/model/note_operations.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_set>

namespace tamble::model {

using base::Json;

namespace {

// An absent list answers false. Callers for whom absence means "no limit" must test for it first,
// as syncDrawingPlacements does.
bool listed(const std::optional<std::vector<std::string>>& ids, std::string_view id) {
    return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
}

// Builds the longer list fully and installs it once. It neither looks for duplicates nor emits
// events; both are left to the caller.
void appendPlacements(Store& store, const std::vector<Placement>& added) {
    RecordList<Placement> placements = store.data().placements;
    for (const Placement& placement : added) {
        placements = placements.pushBack(std::make_shared<const Placement>(placement));
    }
    store.setPlacements(std::move(placements));
}

// Mints a fresh id on each call, so two calls with the same arguments give two distinct
// placements; addPlacement looks for an existing one beforehand.
Placement notePlacement(std::string mediaId, std::string noteId, PlacementKind kind,
                        std::string containerUserId) {
    Placement placement;
    placement.id = base::mintUuid();
    placement.mediaId = std::move(mediaId);
    placement.containerType = ContainerType::Note;
    placement.containerId = std::move(noteId);
    placement.containerUserId = std::move(containerUserId);
    placement.kind = kind;
    return placement;
}

// A storage key that is a path inside a vault rather than an object key or an address.
bool isRelativePath(std::string_view key) {
    return !key.empty() && !key.starts_with('/') && key.find("://") == std::string_view::npos &&
           !key.starts_with("data:");
}

// The document node that shows a card in a body.
Json cardNode(const Media& card) {
    const std::string type(kMediaKindNames[static_cast<std::size_t>(card.kind)]);
    // A picture kept as a path is named by that path alone, without a card id. Other cards are
    // named by id, and a picture with a storage key carries that key as well.
    if (card.kind == MediaKind::Image && isRelativePath(card.storageKey)) {
        return Json{{"type", "image"}, {"attrs", {{"src", card.storageKey}}}};
    }
    Json attrs{{"mediaId", card.id}};
    if (card.kind == MediaKind::Image && !card.storageKey.empty()) {
        attrs["storageKey"] = card.storageKey;
    }
    return Json{{"type", type}, {"attrs", std::move(attrs)}};
}

// Kinds other than PDF count as images, which makes this suitable for markup targets but not for
// containers in general.
ContainerType containerTypeOf(MediaKind kind) {
    return kind == MediaKind::Pdf ? ContainerType::Pdf : ContainerType::Image;
}

} // namespace

// Formats the moment in UTC, without the year. For example, 0 gives "Jan 1, 12:00 AM" and 47100000
// (13 hours and 5 minutes later) gives "Jan 1, 1:05 PM".
std::string defaultMediaName(std::int64_t ms) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    const sys_time<milliseconds> moment{milliseconds{ms}};
    // Rounding down, rather than toward zero, keeps the time of day from going negative for
    // moments before 1970.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{floor<minutes>(moment - day)};
    const long hour = time.hours().count();
    const long minute = time.minutes().count();
    // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 13 is shown as 1.
    const long shownHour = hour % 12 == 0 ? 12 : hour % 12;
    std::string name(kMonths[static_cast<unsigned>(date.month()) - 1]);
    name += " " + std::to_string(static_cast<unsigned>(date.day())) + ", " + std::to_string(shownHour) + ":" +
            (minute < 10 ? "0" : "") + std::to_string(minute) + (hour < 12 ? " AM" : " PM");
    return name;
}

// Adds the card, or replaces the one with the same id in place so that its position in the list is
// kept. Both cases announce the card as created.
void createMedia(Store& store, Media media) {
    if (!media.createdAt) {
        media.createdAt = store.clock().nowIso();
    }
    auto card = std::make_shared<const Media>(std::move(media));
    const RecordList<Media>& cards = store.data().media;
    bool replaced = false;
    for (std::size_t cardIdx = 0; cardIdx < cards.size() && !replaced; ++cardIdx) {
        if (cards[cardIdx]->id == card->id) {
            store.setMedia(cards.set(cardIdx, card));
            replaced = true;
        }
    }
    if (!replaced) {
        store.setMedia(cards.pushBack(card));
    }
    store.emitMutation(events::mediaCreated(*card));
}

std::string addMediaWithPlacement(Store& store, MediaWithPlacement request) {
    // The owner and the placement are worked out before the batch, because the batch moves the
    // card out of the request and its id and owner could not be relied on afterwards.
    const std::string owner = request.containerUserId.value_or(request.media.ownerId);
    const Placement placement = notePlacement(request.media.id, std::move(request.noteId),
                                              request.kind.value_or(PlacementKind::Dock), owner);
    store.batchMutations([&] {
        createMedia(store, std::move(request.media));
        appendPlacements(store, {placement});
        store.emitMutation(events::placementCreated(placement));
    });
    return placement.id;
}

// Repeating a request is harmless: a placement with the same card, note and kind is found and its
// id returned, with no event. The kind is part of the match, so one card can be both docked and
// inline in a note.
std::string addPlacement(Store& store, const PlacementRequest& request) {
    for (const PlacementPtr& placement : store.data().placements) {
        if (placement->mediaId == request.mediaId && placement->containerType == ContainerType::Note &&
            placement->containerId == request.noteId && placement->kind == request.kind) {
            return placement->id;
        }
    }
    // The card may be missing from the store; without an explicit container user the placement
    // then gets an empty one.
    const MediaPtr card = store.mediaById(request.mediaId);
    const Placement placement = notePlacement(request.mediaId, request.noteId, request.kind,
                                              request.containerUserId.value_or(card ? card->ownerId : ""));
    appendPlacements(store, {placement});
    store.emitMutation(events::placementCreated(placement));
    return placement.id;
}

// Answers whether the data was saved; an unknown card and a card whose data has not been fetched
// are both refused.
bool updateMediaData(Store& store, std::string_view mediaId, Json data) {
    const MediaPtr card = store.mediaById(mediaId);
    if (!card) {
        return false;
    }
    // The store holds no real data for such a card, so a save made from this state could overwrite
    // content that was not loaded here.
    if (card->dataSlim.value_or(false)) {
        store.log(std::string(kSlimSaveRefusedLog) + " " + std::string(mediaId));
        return false;
    }
    const std::string now = store.clock().nowIso();
    store.batchMutations([&] {
        store.editMedia(mediaId, [&](Media& media) {
            media.data = data;
            media.updatedAt = now;
        });
        store.emitMutation(events::mediaDataUpdated(mediaId, data));
        // A drawing's data decides which pictures it shows, so its placements are recomputed after
        // the edit, within the same batch.
        if (card->kind == MediaKind::Drawing) {
            syncDrawingPlacements(store, {card->ownerId, std::vector<std::string>{std::string(mediaId)}});
        }
    });
    return true;
}

// Takes over data together with its version. Unlike updateMediaData it accepts a card still
// waiting for its data, clears that mark, and emits no data event; a drawing's placements are
// still synced and may emit their own.
void mirrorMediaData(Store& store, const MirroredData& mirrored) {
    const MediaPtr card = store.mediaById(mirrored.mediaId);
    if (!card) {
        return;
    }
    store.editMedia(mirrored.mediaId, [&](Media& media) {
        media.data = mirrored.data;
        media.version = mirrored.version;
        media.updatedAt = store.clock().nowIso();
        media.dataSlim.reset();
    });
    if (card->kind == MediaKind::Drawing) {
        syncDrawingPlacements(
            store, {card->ownerId, std::vector<std::string>{mirrored.mediaId}, mirrored.introduced});
    }
}

// Fills in fetched data without treating it as an edit: no event is emitted and updatedAt stays as
// it was. Without a version the card keeps the one it has.
void hydrateMediaData(Store& store, std::string_view mediaId, Json data, std::optional<long long> version) {
    store.editMedia(mediaId, [&](Media& media) {
        media.data = std::move(data);
        if (version) {
            media.version = version;
        }
        media.dataSlim.reset();
    });
}

// Lets a fresh listing that came without data reuse data already held here. Cards that arrived
// with data pass through unchanged, as do cards for which nothing fetched is present.
std::vector<Media> keepFetchedData(std::vector<Media> fetched, const RecordList<Media>& present) {
    const MediaIndex index = indexMedia(present);
    for (Media& card : fetched) {
        if (!card.dataSlim.value_or(false)) {
            continue;
        }
        const auto here = index.find(card.id);
        if (here == index.end() || !hasFetchedData(*here->second)) {
            continue;
        }
        const Media& kept = *here->second;
        // Held version 3 against listed version 5 is stale, so the card stays without data; 5
        // against 5 is reused. If either version is missing, the held data is not considered
        // older.
        const bool older = kept.version && card.version && *kept.version < *card.version;
        if (older) {
            continue;
        }
        card.data = kept.data;
        // The version must describe the data it travels with, so the held one wins and the listed
        // one serves as a fallback.
        card.version = kept.version ? kept.version : card.version;
        card.dataSlim.reset();
    }
    return fetched;
}

void updateMediaName(Store& store, std::string_view mediaId, std::string_view name) {
    const std::string now = store.clock().nowIso();
    // editMedia's answer guards the event, so nothing is announced when the edit did not take
    // place.
    if (store.editMedia(mediaId, [&](Media& media) {
            media.name = std::string(name);
            media.updatedAt = now;
        })) {
        store.emitMutation(events::mediaNameUpdated(mediaId, name));
    }
}

void setMediaBookmarked(Store& store, std::string_view mediaId, bool bookmarked) {
    const std::optional<double> at =
        bookmarked ? std::optional(static_cast<double>(store.clock().nowMs())) : std::nullopt;
    // The outer optional is set even when the bookmark is taken off, which records an explicit
    // null instead of an unset field. updatedAt is left alone.
    if (store.editMedia(
            mediaId, [&](Media& media) { media.bookmarkedAt = std::optional<std::optional<double>>(at); })) {
        store.emitMutation(events::mediaPrefUpdated(mediaId, at));
    }
}

// Takes the card out of the note in whatever kinds it was placed there, docked or inline. The card
// itself and its placements elsewhere remain.
void removeMediaFromNote(Store& store, std::string_view mediaId, std::string_view noteId) {
    std::vector<std::string> removed;
    // The filter also collects the dropped ids, since one event has to be emitted for each of
    // them.
    const auto kept = store.data().placements.filter([&](const PlacementPtr& placement) {
        const bool here = placement->mediaId == mediaId && placement->containerType == ContainerType::Note &&
                          placement->containerId == noteId;
        if (here) {
            removed.push_back(placement->id);
        }
        return !here;
    });
    if (removed.empty()) {
        return;
    }
    store.batchMutations([&] {
        // The note's spaces are looked up before the placements go and are handed to each deletion
        // event.
        const auto spaces = store.spacesOfNote(noteId);
        store.setPlacements(kept);
        for (const auto& id : removed) {
            store.emitMutation(events::placementDeleted(id), spaces);
        }
    });
}

void removeMedia(Store& store, const MediaRemoval& removal) {
    const MediaPtr card = store.mediaById(removal.mediaId);
    if (!card) {
        return;
    }
    // The event carries where the bytes are stored, because the card can no longer be looked up in
    // the store once it is removed.
    Json fields{{"storageBucket", card->storageBucket}, {"storageKey", card->storageKey}};
    if (isCloudMedia(*card) && card->data) {
        if (const auto thumbKey = base::readString(*card->data, "thumbKey")) {
            fields["thumbKey"] = *thumbKey;
        }
    }
    base::writeOptional(fields, "trashItem", removal.trashItem);
    base::writeOptional(fields, "trashId", removal.trashId);
    base::writeOptional(fields, "reason", removal.reason);
    base::writeOptional(fields, "movedTo", removal.movedTo);
    store.batchMutations([&] {
        store.setMedia(
            store.data().media.filter([&](const MediaPtr& media) { return media->id != removal.mediaId; }));
        // The event says the card's placements went with it, so they are not announced one by one.
        store.setPlacements(store.data().placements.filter([&](const PlacementPtr& placement) {
            // A deleted drawing is a container too, so the placements of pictures inside it go
            // along with the placements of the drawing itself.
            const bool inside = placement->containerType == ContainerType::Drawing &&
                                placement->containerId == removal.mediaId;
            return placement->mediaId != removal.mediaId && !inside;
        }));
        store.emitMutation(events::mediaDeleted(removal.mediaId, std::move(fields)));
    });
}

// Answers a card id for each storage key, reusing a card that already has the key and otherwise
// creating one with an inline placement in the note. A reused card gets no new placement here.
std::map<std::string, std::string> backfillInlineImages(Store& store, const std::vector<InlineImage>& images,
                                                        std::string_view ownerId, std::string_view noteId) {
    std::map<std::string, std::string> cardIds;
    store.batchMutations([&] {
        for (const InlineImage& image : images) {
            // The list is read again for each image, so a key that occurs twice finds the card
            // made for its first occurrence.
            const auto& cards = store.data().media;
            const auto known = std::find_if(cards.begin(), cards.end(), [&](const MediaPtr& card) {
                return card->storageKey == image.storageKey;
            });
            if (known != cards.end()) {
                cardIds[image.storageKey] = (*known)->id;
                continue;
            }
            Media card;
            card.id = base::mintUuid();
            card.ownerId = std::string(ownerId);
            card.kind = MediaKind::Image;
            card.storageBucket = "note-images";
            card.storageKey = image.storageKey;
            card.name = image.name;
            // The id is noted before the card is moved into the request below.
            cardIds[image.storageKey] = card.id;
            addMediaWithPlacement(store, {std::move(card), std::string(noteId), PlacementKind::Inline});
        }
    });
    return cardIds;
}

// Unlike backfillInlineImages this looks for no existing card: each item becomes a new one, so
// running it again over the same items makes a second set. If a key repeats, the map holds the
// last card made for it.
std::map<std::string, std::string> backfillInlineMedia(Store& store,
                                                       const std::vector<InlineMediaItem>& items,
                                                       std::string_view ownerId, MediaKind kind,
                                                       std::string_view noteId) {
    std::map<std::string, std::string> cardIds;
    store.batchMutations([&] {
        for (const InlineMediaItem& item : items) {
            Media card;
            card.id = base::mintUuid();
            card.ownerId = std::string(ownerId);
            card.kind = kind;
            card.name = item.name.value_or(defaultMediaName(store.clock().nowMs()));
            card.data = item.data;
            cardIds[item.key] = card.id;
            addMediaWithPlacement(store, {std::move(card), std::string(noteId), PlacementKind::Inline});
        }
    });
    return cardIds;
}

// Places cards in a note and reports which were placed. Cards that live in a different vault from
// the note are not placed; they come back in a copy prompt for the caller to act on.
AttachResult attachMedia(Store& store, const std::vector<Media>& cards, std::string_view noteId,
                         const AttachOptions& options) {
    AttachResult result;
    const auto noteVault = store.localFolderOf(noteId);
    // Notes in a vault take cards into their text whatever the option says; other notes dock them
    // unless the option asks for text.
    const bool inText = options.inText || noteVault.has_value();
    std::vector<Media> foreign;
    store.batchMutations([&] {
        std::vector<Json> nodes;
        for (const Media& card : cards) {
            // Having no vault counts as a home of its own: a cloud card fits a cloud note, while a
            // card from one vault is foreign both to a cloud note and to a note in another vault.
            if (mediaVault(card) != noteVault) {
                foreign.push_back(card);
                continue;
            }
            // A vault note's text is the file; a card already shown there would be written twice.
            const auto placedIn = notesOfCard(store.data().placements, card.id);
            if (noteVault && std::find(placedIn.begin(), placedIn.end(), noteId) != placedIn.end()) {
                continue;
            }
            // Cards the caller has already registered are not created again, which would announce
            // them a second time.
            if (!options.registered) {
                createMedia(store, card);
            }
            if (inText) {
                nodes.push_back(cardNode(card));
            }
            // Comes after the creation because addPlacement reads the placement's user from the
            // stored card.
            addPlacement(
                store, {card.id, std::string(noteId), inText ? PlacementKind::Inline : PlacementKind::Dock});
            result.placedIds.push_back(card.id);
        }
        if (!nodes.empty()) {
            const NotePtr note = store.noteById(noteId);
            // A missing note or one without content starts from an empty body. The nodes are
            // gathered first and appended together, so the note's content is written once however
            // many cards there are.
            Json document = toDocument(note && note->content ? *note->content : Body());
            for (Json& node : nodes) {
                document["content"].push_back(std::move(node));
            }
            updateNoteContent(store, noteId, Body::fromTree(std::move(document)));
        }
    });
    if (!foreign.empty()) {
        result.copyPrompt = CopyPrompt{std::move(foreign), noteVault ? "toLocal" : "toCloud"};
    }
    return result;
}

// Brings placements in line with what the owner's drawings show. It first collects removals and
// additions against the unchanged lists, then applies both in one batch. If a drawing shows
// pictures 1 and 2 while placements exist for 1 and 3, then 2 is added and 3 removed, provided the
// ownership checks below allow it.
void syncDrawingPlacements(Store& store, const DrawingSync& sync) {
    const StoreData& data = store.data();
    const MediaIndex index = indexMedia(data.media);
    // The signed-in user decides what may be changed below; the requested owner stands in when
    // nobody is signed in.
    const std::string actor = store.signedInUser().value_or(sync.ownerId);
    std::unordered_map<std::string, PlacementPtr> byId;
    for (const PlacementPtr& placement : data.placements) {
        byId.emplace(placement->id, placement);
    }
    std::unordered_set<std::string> removed;
    std::vector<Placement> added;
    for (const MediaPtr& drawing : data.media) {
        // Drawings without fetched data must be skipped: their pictures are unknown, and reading
        // that as "shows none" would remove valid placements.
        if (drawing->kind != MediaKind::Drawing || !isCloudMedia(*drawing) ||
            drawing->ownerId != sync.ownerId || !hasFetchedData(*drawing) ||
            (sync.drawingIds && !listed(sync.drawingIds, drawing->id))) {
            continue;
        }
        const auto shownList = drawingPlacedMediaIds(*drawing->data);
        const std::unordered_set<std::string> shown(shownList.begin(), shownList.end());
        for (const std::string& imageId : shownList) {
            const auto image = index.find(imageId);
            // The id is derived from the drawing and the picture, so a placement made by an
            // earlier run is recognised by id and not added twice.
            const std::string id = base::drawingPlacementId(drawing->id, imageId);
            // A picture is added only when it is a cloud card the acting user owns; an addOnly
            // list, when given, narrows this further. Removals below ignore that list.
            if (image == index.end() || !isCloudMedia(*image->second) || byId.contains(id) ||
                image->second->ownerId != actor || (sync.addOnly && !listed(sync.addOnly, imageId))) {
                continue;
            }
            added.push_back(Placement{id, imageId, ContainerType::Drawing, drawing->id, drawing->ownerId,
                                      PlacementKind::Inline, std::nullopt, std::nullopt});
        }
        for (const PlacementPtr& placement : data.placements) {
            if (placement->containerType != ContainerType::Drawing || placement->containerId != drawing->id ||
                shown.contains(placement->mediaId)) {
                continue;
            }
            const auto image = index.find(placement->mediaId);
            // A picture missing from the store gets an empty owner, so its placement can still be
            // removed by the drawing's owner.
            const std::string imageOwner = image == index.end() ? "" : image->second->ownerId;
            if (imageOwner == actor || drawing->ownerId == actor) {
                removed.insert(placement->id);
            }
        }
        // The link between a drawing and the card it marks up is left to the drawing's owner.
        if (drawing->ownerId != actor) {
            continue;
        }
        const MediaPtr target = markupTarget(*drawing, index);
        if (!target || !isCloudMedia(*target)) {
            continue;
        }
        // Here the drawing is the placed card and its target the container, the reverse of the
        // picture placements above.
        const Placement tie{base::annotationPlacementId(drawing->id),
                            drawing->id,
                            containerTypeOf(target->kind),
                            target->id,
                            drawing->ownerId,
                            PlacementKind::Inline,
                            std::nullopt,
                            std::nullopt};
        for (const PlacementPtr& placement : data.placements) {
            const bool onCard =
                placement->mediaId == drawing->id && (placement->containerType == ContainerType::Pdf ||
                                                      placement->containerType == ContainerType::Image);
            // The container is compared as well as the id, because the id comes from the drawing
            // alone. A drawing moved from picture A to picture B keeps its id, and its placement
            // on A must not pass for the one on B.
            const bool isTie = placement->id == tie.id && placement->containerType == tie.containerType &&
                               placement->containerId == tie.containerId;
            if (onCard && !isTie) {
                removed.insert(placement->id);
            }
        }
        const auto present = byId.find(tie.id);
        // In that A to B case the id is present but marked for removal, so the new placement still
        // has to be added.
        if (present == byId.end() || removed.contains(tie.id)) {
            added.push_back(tie);
        }
    }
    // With nothing to change, the list is not replaced and no batch is opened.
    if (removed.empty() && added.empty()) {
        return;
    }
    std::vector<std::string> removedInOrder;
    // Walks the list again so that deletions are announced in list order, not in the arbitrary
    // order of the set.
    auto placements = data.placements.filter([&](const PlacementPtr& placement) {
        if (removed.contains(placement->id)) {
            removedInOrder.push_back(placement->id);
            return false;
        }
        return true;
    });
    store.batchMutations([&] {
        // Deleted placements are announced while their containers still exist, so they are routed.
        for (const auto& id : removedInOrder) {
            store.emitMutation(events::placementDeleted(id));
        }
        // The filtered list must be installed before the additions, since appendPlacements extends
        // whatever the store holds. For a moved drawing this drops the old placement before the
        // new one with the same id comes in.
        store.setPlacements(std::move(placements));
        appendPlacements(store, added);
        for (const Placement& placement : added) {
            store.emitMutation(events::placementCreated(placement));
        }
    });
}

} // namespace tamble::model
