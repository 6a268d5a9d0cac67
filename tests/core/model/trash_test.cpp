/*
 * Checks what deleting entries and notebooks leaves behind: the logged events, the announcement to
 * listeners, the remembered last deletion and the words shown to the user. Each test works on a
 * fresh store, deletes through the model's operations, then compares the mutation log with the
 * details gathered in `trashed`. Whether a deletion can be undone depends on the account, the
 * owner and where the notebook lives. In a batch the announcement waits until the batch is stored,
 * so a refused batch must leave no trace.
 */
#include "core/model/trash.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/property_operations.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

struct TrashTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;
    // Holds the detail of each announcement, one element per notification and not per deleted
    // item. The items of one announcement sit in its "items" array.
    std::vector<Json> trashed;

    void SetUp() override {
        // The vault's notebook "local" hangs below this root, while n1, n2 and note-jots stand at
        // the top level. The tests rely on that difference to tell vault notes from account notes.
        Note root;
        root.id = "note-local-v1";
        root.children = {plainNote("local", "Local", {}, "note-local-v1")};
        Note cloud;
        cloud.id = "n1";
        cloud.title = "Trip";
        cloud.color = "#112233";
        store.setNotes(
            {makeNote(cloud), plainNote("n2", "Shared"), plainNote("note-jots", "Jots"), makeNote(root)});
        store.onNotification([this](const std::string& name, const Json& detail) {
            // Other notifications pass through the same listener, so the name is checked before
            // the detail counts as a deletion.
            if (name == kTrashedNotification) {
                trashed.push_back(detail);
            }
        });
    }
};

TEST_F(TrashTest, only_deletions_the_account_keeps_are_announced_and_undoable) {
    struct Case {
        const char* noteId;
        std::optional<std::string> user;
        std::optional<std::string> homeVault;
        bool kept;
    };
    const Case cases[] = {
        {"n1", "user-1", std::nullopt, true},
        // A vault keeps its own .trash/; Jots holds nothing worth restoring on its own.
        {"local", "user-1", std::nullopt, false},
        {"note-jots", "user-1", std::nullopt, false},
        // Without an account a deletion is final.
        {"n1", std::nullopt, std::nullopt, false},
        {"local", std::nullopt, "v1", false},
    };
    for (const Case& c : cases) {
        // The cases share one store, so account, vault, last deletion and announcements are all
        // reset first. Without forgetLastDeletion, the kept deletion of the first row would still
        // be there to undo in the second.
        store.setSignedIn(c.user);
        store.setHomeVault(c.homeVault);
        store.forgetLastDeletion();
        trashed.clear();
        // The previous row deleted "e", so it is put back under the note of this row.
        store.putEntry(makeEntry("e", c.noteId, "2025-01-01"));
        deleteEntry(store, {{"e"}, std::string("trash-1")});
        // The deletion must be the last event logged, since it is picked from the end of the list.
        const ChangeEvent& deleted = store.mutationEvents().back();
        EXPECT_EQ(deleted.typeName(), "entryDeleted");
        // Four results must agree on one answer: the trash id in the event, the announcement, the
        // last deletion and the undo choice. A disagreement would offer an undo that has nothing
        // to restore, or hide one that has.
        EXPECT_EQ(deleted.payload.contains("trashId"), c.kept) << c.noteId;
        EXPECT_EQ(trashed.size(), c.kept ? 1u : 0u) << c.noteId;
        EXPECT_EQ(store.lastDeletion().has_value(), c.kept) << c.noteId;
        EXPECT_EQ(chooseUndo(store, false), c.kept ? UndoChoice::Trash : UndoChoice::None) << c.noteId;
    }
}

TEST_F(TrashTest, entries_deleted_in_one_call_are_announced_together) {
    for (const char* id : {"a", "b", "c"}) {
        store.putEntry(makeEntry(id, "n1", "2025-01-01"));
    }
    // Only "b" gets a label and colour of its own, so its item shows "Dinner" and #445566 while
    // its neighbours fall back to the colour of n1.
    store.editEntry("b", [](Entry& entry) {
        entry.label = "Dinner";
        entry.color = "#445566";
    });
    deleteEntry(store, {{"a", "b", "c"}, std::string("trash-1")});
    ASSERT_EQ(trashed.size(), 1u);
    const Json& items = trashed[0]["items"];
    ASSERT_EQ(items.size(), 3u);
    // Items keep the order of the ids in the call, which makes index 1 entry "b". The trash id
    // given once is shared by all three.
    EXPECT_EQ(items[1], (Json{{"kind", "entry"},
                              {"trashId", "trash-1"},
                              {"deletedId", "b"},
                              {"title", "Dinner"},
                              {"color", "#445566"},
                              {"noteId", "n1"}}));
    EXPECT_EQ(items[0]["color"], "#112233") << "an entry without a colour shows its note's";
    EXPECT_EQ(items[2]["trashId"], "trash-1");
    ASSERT_TRUE(store.lastDeletion());
    EXPECT_EQ(store.lastDeletion()->items.size(), 3u);
    // The time comes from the model's clock, so the test can compare it exactly.
    EXPECT_EQ(store.lastDeletion()->atMs, model.clock.nowMs());

    // Without a trash id each entry gets its own; a silent deletion announces nothing.
    store.putEntry(makeEntry("d", "n1"));
    store.putEntry(makeEntry("e", "n1"));
    deleteEntry(store, {{"d", "e"}});
    // The list grows from one to two, not three: entries without a given trash id still share one
    // announcement.
    ASSERT_EQ(trashed.size(), 2u);
    EXPECT_NE(trashed[1]["items"][0]["trashId"], trashed[1]["items"][1]["trashId"]);
    store.putEntry(makeEntry("f", "n1"));
    deleteEntry(store, {{"f"}, std::nullopt, true});
    EXPECT_EQ(trashed.size(), 2u);
    // Silence affects the announcement alone. The logged event still carries a trash id, generated
    // here because none was passed.
    EXPECT_TRUE(store.mutationEvents().back().payload.contains("trashId"));
}

TEST_F(TrashTest, a_notebook_is_announced_once_its_batch_is_logged) {
    // Records how many events the log held when the listener ran. This listener is added beside
    // the one from SetUp, which must go on filling `trashed`.
    std::size_t loggedWhenTold = 0;
    store.onNotification(
        [&](const std::string&, const Json&) { loggedWhenTold = store.mutationEvents().size(); });
    store.batchMutations([&] {
        deleteNote(store, {"n1", {}, std::string("trash-9")});
        deleteNote(store, {"n2"});
        // Still inside the batch, where both deletions have run but nothing may be told yet,
        // because the batch could be refused.
        EXPECT_TRUE(trashed.empty());
    });
    ASSERT_EQ(trashed.size(), 1u);
    // Two events means the deletions of n1 and n2 were both in the log before the listener heard
    // of either.
    EXPECT_EQ(loggedWhenTold, 2u);
    // n2 was deleted without a trash id and does not appear among the items, although its deletion
    // was logged.
    EXPECT_EQ(trashed[0]["items"], Json::array({Json{{"kind", "notebook"},
                                                     {"trashId", "trash-9"},
                                                     {"deletedId", "n1"},
                                                     {"title", "Trip"},
                                                     {"color", "#112233"},
                                                     {"noteId", "n1"}}}));
}

TEST_F(TrashTest, a_refused_batch_announces_nothing) {
    // Prepares enough entries for the batch below to outgrow the storage: 1000 properties of 40
    // characters are 40,000 characters of values alone.
    for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
        store.putEntry(makeEntry("e" + std::to_string(entryIdx), "n1"));
    }
    store.putEntry(makeEntry("e", "n1"));
    // The limit is set after the entries are stored, so that it is the batch that runs into it.
    model.storage->limitPages(2);
    const bool stored = store.batchMutations([&] {
        // The deletion comes first and succeeds within the batch; the property writes after it are
        // what make the whole batch fail.
        deleteEntry(store, {{"e"}});
        for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
            setEntryProperty(store, "e" + std::to_string(entryIdx), "p1", std::string(40, 'x'));
        }
    });
    ASSERT_FALSE(stored);
    // The entry is back although its deletion had already run, so a refused batch is undone as a
    // whole.
    EXPECT_TRUE(store.entryById("e"));
    EXPECT_TRUE(trashed.empty());
    EXPECT_FALSE(store.lastDeletion());
    // The refused deletion is not carried into the next one's announcement.
    model.storage->limitPages(1 << 20);
    // With room again, a single deletion must announce one item. If "e" had stayed queued from the
    // refused batch, there would be two.
    deleteEntry(store, {{"e0"}});
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0]["items"].size(), 1u);
}

TEST_F(TrashTest, another_owners_items_are_told_but_not_the_users_to_undo) {
    // The notebook belongs to someone other than the user, so listeners hear of the deletion but
    // no last deletion is remembered for undo.
    store.setNoteOwner("n2", "user-2");
    store.putEntry(makeEntry("e", "n2"));
    deleteEntry(store, {{"e"}});
    EXPECT_EQ(trashed.size(), 1u);
    EXPECT_FALSE(store.lastDeletion());
}

TEST_F(TrashTest, undoing_a_deletion_needs_an_account) {
    // With nothing deleted yet, undo gives no result and also raises no notice: the sign-in
    // message is for a user who is signed out.
    EXPECT_FALSE(undoLastDeletion(store));
    EXPECT_FALSE(store.guardNotice());
    store.putEntry(makeEntry("e", "n1"));
    deleteEntry(store, {{"e"}, std::string("trash-1")});
    const auto restore = undoLastDeletion(store);
    // The result names what to restore by trash id, the same one that was passed to deleteEntry.
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->items[0].trashId, "trash-1");
    store.setSignedIn(std::nullopt);
    // After signing out the same call returns nothing, and this time it leaves a notice that tells
    // the user why.
    EXPECT_FALSE(undoLastDeletion(store));
    ASSERT_TRUE(store.guardNotice());
    EXPECT_EQ(store.guardNotice()->message, kSignInToRestoreMessage);
}

TEST_F(TrashTest, the_confirmation_says_where_a_deletion_goes) {
    struct Case {
        std::vector<std::string> notes;
        std::optional<std::string> user;
        std::string_view note;
        std::string_view files;
    };
    // The last two rows show that the order of the notes does not decide. Signed in, n1 wins
    // although "local" comes first; signed out, the vault folder wins although n1 comes first.
    const Case cases[] = {
        {{"n1"},
         "user-1",
         "It goes to Recently deleted for 30 days.",
         "Files go to Recently deleted with it."},
        {{"local"}, "user-1", "A copy goes to the folder’s .trash/.", "Files go to the folder’s .trash/."},
        {{"n1"}, std::nullopt, "This cannot be undone.", "Files and their data are removed for good."},
        {{"local", "n1"},
         "user-1",
         "It goes to Recently deleted for 30 days.",
         "Files go to Recently deleted with it."},
        {{"n1", "local"},
         std::nullopt,
         "A copy goes to the folder’s .trash/.",
         "Files go to the folder’s .trash/."},
    };
    for (const Case& c : cases) {
        store.setSignedIn(c.user);
        const DeletionDestination destination = deletionDestination(store, c.notes);
        EXPECT_EQ(noteDeletionText(destination), c.note) << c.notes[0];
        EXPECT_EQ(noteFilesDeletionText(destination), c.files) << c.notes[0];
    }
}

TEST_F(TrashTest, deleting_notes_takes_the_cards_placed_only_in_them) {
    // Replaces the notes from SetUp, so that the list can be expected to be empty once n1 and n2
    // are gone.
    store.setNotes(
        {plainNote("n1", "Trip", {plainNote("child", "Child", {}, "n1")}), plainNote("n2", "Shared")});
    store.putEntry(makeEntry("e", "child"));
    // Builds a shared, read-only card. It has no placement yet; those are stored separately and
    // refer to it by id.
    const auto card = [](std::string id) {
        Media media;
        media.id = std::move(id);
        media.ownerId = "user-1";
        return std::make_shared<const Media>(std::move(media));
    };
    // Ties a card to an entry or a note. A card with several placements goes only when the last of
    // them does.
    const auto placed = [](std::string id, std::string mediaId, ContainerType type, std::string container) {
        Placement placement;
        placement.id = std::move(id);
        placement.mediaId = std::move(mediaId);
        placement.containerType = type;
        placement.containerId = std::move(container);
        return std::make_shared<const Placement>(std::move(placement));
    };
    // "only-entry" is reached through entry "e" inside "child", which makes it part of what
    // deleting n1 takes along. "both" has a second placement in note-jots, outside the deleted
    // notes, and so must survive.
    store.setMedia(RecordList<Media>({card("only-entry"), card("only-n2"), card("both")}));
    store.setPlacements(RecordList<Placement>({placed("p1", "only-entry", ContainerType::Entry, "e"),
                                               placed("p2", "only-n2", ContainerType::Note, "n2"),
                                               placed("p3", "both", ContainerType::Note, "child"),
                                               placed("p4", "both", ContainerType::Note, "note-jots")}));
    // "child" is named ahead of its parent n1 on purpose. It must be folded into the deletion of
    // n1 rather than get an event of its own.
    deleteNotes(store, {"child", "n2", "n1"}, DeleteFiles::Yes);
    EXPECT_TRUE(store.notes().empty());
    ASSERT_EQ(store.data().media.size(), 1u);
    EXPECT_EQ(store.data().media[0]->id, "both");
    // Other events are logged in the same call, so the notebook deletions are filtered out before
    // they are counted.
    std::vector<Json> deletions;
    for (const ChangeEvent& event : store.mutationEvents()) {
        if (event.type == EventType::NoteDeleted) {
            deletions.push_back(event.payload);
        }
    }
    ASSERT_EQ(deletions.size(), 2u) << "the child goes with its parent";
    // Once "child" is folded away, n2 comes before n1, as in the call.
    EXPECT_EQ(deletions[0]["noteId"], "n2");
    EXPECT_EQ(deletions[0]["mediaIds"], Json::array({"only-n2"}));
    // This is the deletion of n1, which lists the card of an entry two levels down: n1, then
    // "child", then "e".
    EXPECT_EQ(deletions[1]["mediaIds"], Json::array({"only-entry"}));
    // Each notebook has its own trash id, so each can be restored separately, yet both are told in
    // one announcement of two items.
    EXPECT_NE(deletions[0]["trashId"], deletions[1]["trashId"]);
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0]["items"].size(), 2u);
    // The cards are removed after the notebook events, which have already recorded their ids.
    EXPECT_EQ(model.eventTypes().back(), "mediaDeleted");
}

TEST_F(TrashTest, the_question_counts_the_notebooks_inside) {
    // A count of zero drops the second half of the question, and one takes the singular.
    EXPECT_EQ(noteDeletionQuestion("Plans", 0), "Delete “Plans”?");
    EXPECT_EQ(noteDeletionQuestion("Plans", 1), "Delete “Plans” and 1 notebook inside?");
    EXPECT_EQ(noteDeletionQuestion("Plans", 2), "Delete “Plans” and 2 notebooks inside?");
}

} // namespace
} // namespace tamble::model
