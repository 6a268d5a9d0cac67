/*
 * Checks what happens to media cards, their placements in notes, entries, drawings and PDFs, and
 * their collections when a store is edited. Most tests fill the store with set calls, run one
 * operation, then compare both the records left and the mutation events logged, since the order
 * and number of events are part of what is expected. Placements form chains, such as a picture in
 * a drawing on a PDF in a note, and several tests follow these chains for deleting, counting or
 * finding notes. The remaining tests call functions that need no store.
 */
#include "core/model/media_operations.hpp"

#include "core/base/ids.hpp"
#include "core/model/collection_operations.hpp"
#include "core/model/media_views.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::ModelFixture;
using testing::plainNote;

// Without data the card has none at all, which differs from an empty JSON object. Storage fields,
// version and the slim flag stay unset for the tests to fill in.
Media card(std::string id, MediaKind kind, std::string owner = "user-1",
           std::optional<Json> data = std::nullopt) {
    Media media;
    media.id = std::move(id);
    media.kind = kind;
    media.ownerId = std::move(owner);
    media.data = std::move(data);
    return media;
}

Placement placed(std::string id, std::string mediaId, ContainerType type, std::string containerId) {
    Placement placement;
    placement.id = std::move(id);
    placement.mediaId = std::move(mediaId);
    placement.containerType = type;
    placement.containerId = std::move(containerId);
    return placement;
}

// Callers have to name T, because it cannot be deduced from a braced list. The vector is taken by
// value, so each record can be moved into its shared, constant copy.
template <class T> RecordList<T> listOf(std::vector<T> records) {
    std::vector<std::shared_ptr<const T>> pointers;
    for (auto& record : records) {
        pointers.push_back(std::make_shared<const T>(std::move(record)));
    }
    return RecordList<T>(pointers);
}

// Builds drawing data with one layer that holds an image element per id. The "annotates" key is
// present only when given, and it is what ties a markup drawing to its PDF.
Json drawingShowing(const std::vector<std::string>& imageIds,
                    std::optional<std::string> annotates = std::nullopt) {
    Json elements = Json::array();
    for (const auto& id : imageIds) {
        elements.push_back(Json{{"id", "el-" + id}, {"type", "image"}, {"mediaId", id}});
    }
    Json data{{"v", 2}, {"layers", Json::array({Json{{"id", "default"}, {"elements", elements}}})}};
    if (annotates) {
        data["annotates"] = *annotates;
    }
    return data;
}

// Keeps the order of the store, so comparing with a list also checks where a new placement was
// put.
std::vector<std::string> placementIds(const Store& store) {
    std::vector<std::string> ids;
    for (const auto& placement : store.data().placements) {
        ids.push_back(placement->id);
    }
    return ids;
}

// The store is a reference into the model, so "model" has to be declared first. GoogleTest builds
// a new fixture for each test, which therefore starts with two bare notes and an event log of its
// own.
struct MediaOperationsTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    void SetUp() override { store.setNotes({plainNote("n1"), plainNote("n2")}); }
};

TEST_F(MediaOperationsTest, placing_a_card_twice_the_same_way_makes_one_placement) {
    store.setMedia(listOf<Media>({card("m1", MediaKind::Image, "owner-a")}));
    const std::string first = addPlacement(store, {"m1", "n1", PlacementKind::Dock});
    // Card, container and kind all match, so the id of the existing placement comes back and no
    // event is added. The inline one below differs in kind and counts as a second placement.
    EXPECT_EQ(addPlacement(store, {"m1", "n1", PlacementKind::Dock}), first);
    addPlacement(store, {"m1", "n1", PlacementKind::Inline, "someone"});
    // A card the store does not know is placed all the same. Four calls thus make three
    // placements.
    addPlacement(store, {"unknown", "n1", PlacementKind::Dock});
    ASSERT_EQ(store.data().placements.size(), 3u);
    // The container's owner falls back to the card's owner, then to the empty string.
    EXPECT_EQ(store.data().placements[0]->containerUserId, "owner-a");
    EXPECT_EQ(store.data().placements[1]->containerUserId, "someone");
    EXPECT_EQ(store.data().placements[2]->containerUserId, "");
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"placementCreated", "placementCreated", "placementCreated"}));
}

TEST_F(MediaOperationsTest, a_new_card_with_its_placement_is_docked_and_dated) {
    addMediaWithPlacement(store, {card("m1", MediaKind::Pdf), "n1"});
    const MediaPtr created = store.mediaById("m1");
    ASSERT_TRUE(created);
    // The card came without a creation time, so it is stamped from the store's clock.
    EXPECT_EQ(created->createdAt, store.clock().nowIso());
    ASSERT_EQ(store.data().placements.size(), 1u);
    EXPECT_EQ(store.data().placements[0]->kind, PlacementKind::Dock);
    EXPECT_EQ(store.data().placements[0]->containerUserId, "user-1");
    // The card is announced before the placement that refers to it.
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"mediaCreated", "placementCreated"}));
    // Creating again replaces the card instead of adding a second.
    createMedia(store, card("m1", MediaKind::Pdf, "user-2"));
    EXPECT_EQ(store.data().media.size(), 1u);
    EXPECT_EQ(store.mediaById("m1")->ownerId, "user-2");
}

TEST_F(MediaOperationsTest, a_save_over_unfetched_data_is_refused_and_logged) {
    Media slim = card("d1", MediaKind::Drawing, "user-1", drawingShowing({}));
    // The flag marks a card whose full data has not been fetched. Saving over it could overwrite
    // content this store has never seen, so the save returns false, logs a line and leaves no
    // event.
    slim.dataSlim = true;
    store.setMedia(listOf<Media>({slim}));
    EXPECT_FALSE(updateMediaData(store, "d1", drawingShowing({"i1"})));
    EXPECT_TRUE(store.mutationEvents().empty());
    ASSERT_EQ(model.logLines.size(), 1u);
    EXPECT_EQ(model.logLines[0], std::string(kSlimSaveRefusedLog) + " d1");

    // Fetching the data clears the way for saving. It records no event itself, as the single event
    // below shows, and it sets the version to 4, which the save then leaves alone. The save is
    // announced although its data equals what was fetched.
    hydrateMediaData(store, "d1", drawingShowing({}), 4);
    EXPECT_TRUE(updateMediaData(store, "d1", drawingShowing({})));
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"mediaDataUpdated"});
    EXPECT_EQ(store.mediaById("d1")->version, 4);
}

TEST_F(MediaOperationsTest, saving_a_drawing_brings_its_placements_in_line) {
    store.setMedia(listOf<Media>({card("d1", MediaKind::Drawing, "user-1", drawingShowing({"old"})),
                                  card("old", MediaKind::Image), card("mine", MediaKind::Image),
                                  card("theirs", MediaKind::Image, "user-2")}));
    store.setPlacements(listOf<Placement>(
        {placed(base::drawingPlacementId("d1", "old"), "old", ContainerType::Drawing, "d1")}));
    // The drawing now shows "mine" and "theirs" in place of "old". The placement of "old" is
    // deleted, "mine" gets one under an id derived from drawing and picture, and "theirs" gets
    // none because user-2 owns it.
    ASSERT_TRUE(updateMediaData(store, "d1", drawingShowing({"mine", "theirs"})));
    // Another user's picture is shown but only its owner may place it.
    EXPECT_EQ(placementIds(store), std::vector<std::string>{base::drawingPlacementId("d1", "mine")});
    // The order is fixed: the data first, then the placements that are gone, then the new ones.
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"mediaDataUpdated", "placementDeleted", "placementCreated"}));
    const auto& added = *store.data().placements[0];
    EXPECT_EQ(added.containerType, ContainerType::Drawing);
    EXPECT_EQ(added.kind, PlacementKind::Inline);
    EXPECT_EQ(added.containerUserId, "user-1");
}

TEST_F(MediaOperationsTest, mirrored_data_places_only_the_introduced_pictures) {
    Media drawing = card("d1", MediaKind::Drawing, "user-1", drawingShowing({}));
    drawing.dataSlim = true;
    store.setMedia(listOf<Media>({drawing, card("a", MediaKind::Image), card("b", MediaKind::Image)}));
    // The data shows both "a" and "b", but the last argument names just "b" as introduced, so "a"
    // gets no placement here.
    mirrorMediaData(store, {"d1", drawingShowing({"a", "b"}), 7, std::vector<std::string>{"b"}});
    EXPECT_EQ(placementIds(store), std::vector<std::string>{base::drawingPlacementId("d1", "b")});
    // Mirrored data counts as fetched: the slim flag goes and version 7 is taken over. No
    // mediaDataUpdated is logged, only the placement that resulted.
    EXPECT_FALSE(store.mediaById("d1")->dataSlim.has_value());
    EXPECT_EQ(store.mediaById("d1")->version, 7);
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"placementCreated"});
}

TEST_F(MediaOperationsTest, a_markup_drawing_is_tied_to_its_pdf_alone) {
    // The tie is stored on both sides: the PDF names the drawing in "annotationId", and the
    // drawing names the PDF in "annotates".
    Media pdf = card("p1", MediaKind::Pdf, "user-1", Json{{"annotationId", "d1"}});
    store.setMedia(listOf<Media>({pdf, card("d1", MediaKind::Drawing, "user-1", drawingShowing({}, "p1")),
                                  card("p2", MediaKind::Pdf)}));
    // This placement puts the markup on the wrong PDF, p2. The sync has to remove it and create
    // the one on p1, under an id derived from the drawing alone.
    store.setPlacements(listOf<Placement>({placed("stray", "d1", ContainerType::Pdf, "p2")}));
    syncDrawingPlacements(store, {"user-1"});
    EXPECT_EQ(placementIds(store), std::vector<std::string>{base::annotationPlacementId("d1")});
    EXPECT_EQ(store.data().placements[0]->containerType, ContainerType::Pdf);
    EXPECT_EQ(store.data().placements[0]->containerId, "p1");
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"placementDeleted", "placementCreated"}));
    // A second run finds nothing to do.
    syncDrawingPlacements(store, {"user-1"});
    EXPECT_EQ(store.mutationEvents().size(), 2u);
}

TEST_F(MediaOperationsTest, removing_a_card_is_one_event_with_its_storage) {
    Media drawing = card("d1", MediaKind::Drawing, "user-1", Json{{"thumbKey", "t/d1.png"}});
    drawing.storageBucket = "drawings";
    drawing.storageKey = "k/d1";
    Media local = card("m2", MediaKind::Image, "user-1", Json{{"thumbKey", "t/m2.png"}});
    // A bucket made from a folder id marks the card as local, unlike the "drawings" bucket above.
    local.storageBucket = base::localStorageBucket("v1");
    store.setMedia(listOf<Media>({drawing, local, card("i1", MediaKind::Image)}));
    store.setPlacements(listOf<Placement>({placed("p1", "d1", ContainerType::Note, "n1"),
                                           placed("p2", "i1", ContainerType::Drawing, "d1"),
                                           placed("p3", "i1", ContainerType::Note, "n2")}));
    // Both p1, which places the drawing, and p2, which places a picture inside it, go with the
    // card. The picture i1 keeps p3, its place in a note.
    removeMedia(store, {"d1", std::nullopt, "trash-1"});
    EXPECT_EQ(placementIds(store), std::vector<std::string>{"p3"});
    // The placements vanish without events of their own; the one mediaDeleted stands for all of
    // them.
    ASSERT_EQ(model.eventTypes(), std::vector<std::string>{"mediaDeleted"});
    // The whole payload is compared, so an added key fails the test as much as a missing one. The
    // storage keys have to travel in the event, since the card can no longer be looked up.
    EXPECT_EQ(store.mutationEvents()[0].payload, (Json{{"mediaId", "d1"},
                                                       {"storageBucket", "drawings"},
                                                       {"storageKey", "k/d1"},
                                                       {"thumbKey", "t/d1.png"},
                                                       {"trashId", "trash-1"}}));
    // A card in a folder has no thumbnail object to clean up.
    removeMedia(store, {"m2"});
    EXPECT_FALSE(store.mutationEvents()[1].payload.contains("thumbKey"));
}

TEST_F(MediaOperationsTest, card_edits_announce_themselves) {
    store.setMedia(listOf<Media>({card("m1", MediaKind::File)}));
    store.setPlacements(listOf<Placement>({placed("p1", "m1", ContainerType::Note, "n1"),
                                           placed("p2", "m1", ContainerType::Note, "n1"),
                                           placed("p3", "m1", ContainerType::Note, "n2")}));
    updateMediaName(store, "m1", "Receipt");
    setMediaBookmarked(store, "m1", true);
    setMediaBookmarked(store, "m1", false);
    // Takes the card's two placements on n1, with one event for each, and leaves the one on n2.
    removeMediaFromNote(store, "m1", "n1");
    EXPECT_EQ(store.mediaById("m1")->name, "Receipt");
    EXPECT_EQ(placementIds(store), std::vector<std::string>{"p3"});
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"mediaNameUpdated", "mediaPrefUpdated", "mediaPrefUpdated",
                                        "placementDeleted", "placementDeleted"}));
    // A bookmark is stored as the time it was set, in milliseconds. Removing it sends an explicit
    // null, so the key is still in the payload.
    EXPECT_EQ(store.mutationEvents()[1].payload["prefs"]["bookmarkedAt"],
              Json(double(store.clock().nowMs())));
    EXPECT_TRUE(store.mutationEvents()[2].payload["prefs"]["bookmarkedAt"].is_null());
}

TEST_F(MediaOperationsTest, backfilled_pictures_reuse_cards_with_their_storage_key) {
    Media known = card("known", MediaKind::Image);
    known.storageKey = "a.png";
    store.setMedia(listOf<Media>({known}));
    // "a.png" matches the storage key of an existing card and reuses it. "b.png" comes twice but
    // makes one card, named after its first mention, so the store ends with two cards.
    const auto ids =
        backfillInlineImages(store, {{"a.png", "A"}, {"b.png", "B"}, {"b.png", "B again"}}, "user-1", "n1");
    EXPECT_EQ(ids.at("a.png"), "known");
    EXPECT_EQ(store.data().media.size(), 2u);
    const MediaPtr made = store.mediaById(ids.at("b.png"));
    EXPECT_EQ(made->storageBucket, "note-images");
    EXPECT_EQ(made->name, "B");
    EXPECT_EQ(store.data().placements[0]->kind, PlacementKind::Inline);

    // The empty object offers no name, so the card gets the default one made from the clock's
    // time.
    const auto drawings =
        backfillInlineMedia(store, {{"k1", Json::object()}}, "user-1", MediaKind::Drawing, "n1");
    EXPECT_EQ(store.mediaById(drawings.at("k1"))->name, defaultMediaName(store.clock().nowMs()));
}

// The expected names are the milliseconds read in UTC. The third is 61 days and 54,420 seconds
// after the second, which gives 3 March, 15:07. Hours 0 and 12 both show as 12, and minutes keep
// two digits while day and hour are not padded.
TEST(DefaultMediaName, shows_month_day_and_time) {
    const struct {
        std::int64_t ms;
        const char* name;
    } cases[] = {
        {1735732800000, "Jan 1, 12:00 PM"}, // noon
        {1735689600000, "Jan 1, 12:00 AM"}, // midnight
        {1741014420000, "Mar 3, 3:07 PM"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(defaultMediaName(test.ms), test.name);
    }
}

TEST_F(MediaOperationsTest, attaching_docks_in_the_cloud_and_writes_into_folder_notes) {
    const std::string root = base::localRootNoteId("v1");
    // One tree holds both kinds of note: n1 in the cloud, and ln1 under the root note of folder
    // "v1".
    store.setNotes({plainNote("n1"), plainNote(root, "Folder", {plainNote("ln1", "Local", {}, root)})});
    Media cloudCard = card("c1", MediaKind::Pdf);
    Media picture = card("lp", MediaKind::Image);
    picture.storageBucket = base::localStorageBucket("v1");
    picture.storageKey = "assets/cat.png";

    // The cloud card is docked on the cloud note. The picture lives in the folder, so it is not
    // placed but returned in a prompt to copy it to the cloud.
    const auto docked = attachMedia(store, {cloudCard, picture}, "n1");
    EXPECT_EQ(docked.placedIds, std::vector<std::string>{"c1"});
    ASSERT_TRUE(docked.copyPrompt);
    EXPECT_EQ(docked.copyPrompt->direction, "toCloud");
    EXPECT_EQ(store.data().placements[0]->kind, PlacementKind::Dock);

    // The same cards the other way round: the picture already belongs to this folder and is
    // written into the body, while the cloud card now needs copying.
    const auto written = attachMedia(store, {picture, cloudCard}, "ln1");
    EXPECT_EQ(written.copyPrompt->direction, "toLocal");
    const Json& blocks = store.noteById("ln1")->content->tree()["content"];
    // The block refers to the file by its storage key and carries no media id.
    EXPECT_EQ(blocks.back(), (Json{{"type", "image"}, {"attrs", {{"src", "assets/cat.png"}}}}));
    // A card already shown in a folder note is not written a second time.
    EXPECT_TRUE(attachMedia(store, {picture}, "ln1", {false, true}).placedIds.empty());
}

// The fetched row has version 3 and no data. The data already here survives if it is complete and
// its version is at least 3; otherwise the fetched row stays slim, so the two checks on each
// result are opposites.
TEST(KeepFetchedData, keeps_present_data_for_slim_rows_unless_older) {
    const struct {
        const char* why;
        std::optional<long long> presentVersion;
        bool presentSlim;
        bool kept;
    } cases[] = {
        {"same version", 3, false, true},
        {"newer here", 5, false, true},
        {"older here", 2, false, false},
        {"also slim here", 3, true, false},
    };
    for (const auto& test : cases) {
        Media here = card("m1", MediaKind::Drawing, "u", Json{{"strokes", 1}});
        here.version = test.presentVersion;
        here.dataSlim = test.presentSlim ? std::optional(true) : std::nullopt;
        Media fetched = card("m1", MediaKind::Drawing);
        fetched.version = 3;
        fetched.dataSlim = true;
        const auto result = keepFetchedData({fetched}, listOf<Media>({here}));
        EXPECT_EQ(result[0].data.has_value(), test.kept) << test.why;
        EXPECT_EQ(result[0].dataSlim.has_value(), !test.kept) << test.why;
    }
}

TEST_F(MediaOperationsTest, a_collection_never_moves_inside_itself) {
    const auto a = createCollection(store, {"user-1", "A"});
    const auto child = createCollection(store, {"user-1", std::nullopt, a.id});
    const auto grandchild = createCollection(store, {"user-1", "G", child.id});
    EXPECT_EQ(child.name, "New collection");
    // The number runs over all collections, not per parent: this one is the first under its parent
    // but the third created, counting from 0.
    EXPECT_EQ(grandchild.sortOrder, 2);
    store.clearMutationEvents();
    // The first two moves would make a collection its own ancestor. The third is refused because
    // the child is already under "a", so nothing would change.
    EXPECT_FALSE(moveCollection(store, a.id, grandchild.id));
    EXPECT_FALSE(moveCollection(store, a.id, a.id));
    EXPECT_FALSE(moveCollection(store, child.id, a.id));
    EXPECT_TRUE(store.mutationEvents().empty());
    // No parent means the top level, and the event says so with an explicit null.
    EXPECT_TRUE(moveCollection(store, grandchild.id, std::nullopt));
    EXPECT_EQ(store.mutationEvents()[0].payload,
              (Json{{"collectionId", grandchild.id}, {"parentId", nullptr}}));
    // The name is left out of the call, yet the event carries the current one, "A", beside the new
    // colour.
    updateCollection(store, a.id, std::nullopt, "#ff0000");
    EXPECT_EQ(store.mutationEvents()[1].payload,
              (Json{{"collectionId", a.id}, {"name", "A"}, {"color", "#ff0000"}}));
    const auto groups = collectionsByParent(store.data().collections);
    // Top-level collections are grouped under the empty key: "a" and the grandchild just moved
    // there.
    EXPECT_EQ(groups.at(std::nullopt).size(), 2u);
}

TEST_F(MediaOperationsTest, deleting_a_collection_releases_the_cards_of_its_subtree) {
    const auto a = createCollection(store, {"user-1", "A"});
    const auto b = createCollection(store, {"user-1", "B", a.id});
    const auto c = createCollection(store, {"user-1", "C", a.id});
    const auto other = createCollection(store, {"user-1", "Other"});
    std::vector<Media> cards;
    for (int cardIdx = 0; cardIdx < 6; ++cardIdx) {
        cards.push_back(card("m" + std::to_string(cardIdx), MediaKind::Image));
    }
    store.setMedia(listOf<Media>(cards));
    // One card goes in "a", two each in "b" and "c", and one in "other". Five cards thus lie in
    // the subtree to be deleted and one outside it.
    const std::string homes[] = {a.id, b.id, b.id, c.id, c.id, other.id};
    for (int cardIdx = 0; cardIdx < 6; ++cardIdx) {
        setMediaCollection(store, "m" + std::to_string(cardIdx), homes[cardIdx]);
    }
    EXPECT_EQ(countPerCollection(store.data().media).at(b.id), 2u);
    // Drops the events of the setup, so the list below holds only those of the deletion.
    store.clearMutationEvents();
    deleteCollection(store, a.id);
    // The five cards are released first, one event each. A single collectionDeleted then covers
    // "a" with both collections below it.
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"mediaCollectionChanged", "mediaCollectionChanged",
                                        "mediaCollectionChanged", "mediaCollectionChanged",
                                        "mediaCollectionChanged", "collectionDeleted"}));
    EXPECT_EQ(store.data().collections.size(), 1u);
    EXPECT_EQ(uncollectedCards(store.data().media).size(), 5u);
}

// The placements form a chain: "pic" is in "markup", which is on "pdf", which is in note "gone".
// "shared" is in an entry that goes and in a note that stays, and "elsewhere" only in the note
// that stays.
struct DeletePartitionTest : ::testing::Test {
    RecordList<Media> media = listOf<Media>({
        card("pdf", MediaKind::Pdf, "u", Json{{"annotationId", "markup"}}),
        card("markup", MediaKind::Drawing, "u", drawingShowing({"pic"}, "pdf")),
        card("pic", MediaKind::Image, "u"),
        card("shared", MediaKind::Image, "u"),
        card("elsewhere", MediaKind::File, "u"),
    });
    RecordList<Placement> placements = listOf<Placement>({
        placed("1", "pdf", ContainerType::Note, "gone"),
        placed("2", "markup", ContainerType::Pdf, "pdf"),
        placed("3", "pic", ContainerType::Drawing, "markup"),
        placed("4", "shared", ContainerType::Entry, "gone-entry"),
        placed("5", "shared", ContainerType::Note, "kept"),
        placed("6", "elsewhere", ContainerType::Note, "kept"),
    });
};

TEST_F(DeletePartitionTest, a_pdf_takes_its_markup_and_the_pictures_in_it) {
    // "markup" and "pic" are in neither deleted note nor entry themselves; they follow because
    // their only container is going. "shared" still has its place in "kept", and "elsewhere" is in
    // neither list because the deletion does not touch it.
    const auto partition = partitionMediaForDelete(placements, {"gone"}, {"gone-entry"}, media);
    EXPECT_EQ(partition.onlyHere, (std::vector<std::string>{"pdf", "markup", "pic"}));
    EXPECT_EQ(partition.alsoElsewhere, std::vector<std::string>{"shared"});
}

TEST_F(DeletePartitionTest, markup_and_pictures_inside_included_cards_are_not_counted) {
    // A card is left out of the count only if the card containing it is in the same list. Without
    // "pdf" the markup counts as a file itself, and without "markup" so does the picture.
    const struct {
        std::vector<std::string> ids;
        std::size_t files;
    } cases[] = {
        {{"pdf", "markup", "pic"}, 1},
        {{"markup", "pic"}, 1},
        {{"pic", "shared"}, 2},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(visibleFileCount(test.ids, media, placements), test.files);
    }
    // The gallery is worked out from the cards alone, without placements, and shows four of the
    // five.
    EXPECT_EQ(galleryCards(media).size(), 4u);
}

TEST_F(DeletePartitionTest, a_card_reaches_notes_through_drawings_and_markup) {
    StoreData data;
    data.media = media;
    data.placements = placements;
    // Climbs from the picture to the drawing, the PDF and then the note.
    EXPECT_EQ(mediaNoteIds(data, "pic"), std::vector<std::string>{"gone"});
    // The data holds no entries, so the placement in "gone-entry" leads to no note.
    EXPECT_EQ(mediaNoteIds(data, "shared"), std::vector<std::string>{"kept"});
    // This function does not climb: the markup sits on a PDF, so it has no note of its own.
    EXPECT_EQ(notesOfCard(placements, "markup"), std::vector<std::string>{});
}

TEST(MediaInBody, lists_cards_once_in_document_order) {
    // Two blocks name the same card, the image has a file name but a null media id, and the sheet
    // has an empty id, which is skipped.
    const Json doc{
        {"type", "doc"},
        {"content", Json::array({Json{{"type", "pdf"}, {"attrs", {{"mediaId", "p"}}}},
                                 Json{{"type", "image"}, {"attrs", {{"src", "a.png"}, {"mediaId", nullptr}}}},
                                 Json{{"type", "file"}, {"attrs", {{"mediaId", "p"}}}},
                                 Json{{"type", "sheet"}, {"attrs", {{"mediaId", ""}}}}})}};
    EXPECT_EQ(mediaIdsInBody(Body::fromTree(doc)), std::vector<std::string>{"p"});
    // With a folder id the image counts too: its card id is derived from the folder and the file
    // name. The second "p" adds nothing, so the order is that of first mention.
    EXPECT_EQ(mediaIdsInBody(Body::fromTree(doc), "v1"),
              (std::vector<std::string>{"p", base::localMediaId("v1", "a.png")}));
}

} // namespace
} // namespace tamble::model
