/*
 * Calls the note and entry operations directly on a Store and checks both the records they leave
 * and the mutation events they record. An operation that a rule refuses must leave both as they
 * were, in some cases with a guard notice that gives the reason. The fixture starts a test with
 * n1, its child and n2, and several tests replace that tree with one that suits them. Events and
 * the notice stay in the store from call to call, so tests with several steps clear them in
 * between or count on from the earlier ones.
 */
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"

#include "core/model/note_tree.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

struct OperationsTest : ::testing::Test {
    ModelFixture model;
    // Refers into model, so it has to be declared after it: members are initialised in declaration
    // order.
    Store& store = model.store;

    void SetUp() override {
        // The link between n1 and child is given twice, once by nesting child in n1 and once as
        // its parentId, because the tree keeps it in both directions.
        store.setNotes(
            {plainNote("n1", "Trip", {plainNote("child", "Child", {}, "n1")}), plainNote("n2", "Other")});
    }

    // An empty result means the top level. The id must be in the tree, since the note found is
    // dereferenced straight away.
    std::string parentOf(const std::string& id) {
        return findNoteInTree(id, store.notes())->parentId.value_or("");
    }
};

// A note placed under a day needs an entry on that day. If it has a single entry that isn't
// generated, that entry moves to the day; otherwise the entries keep their dates and one is added.
TEST_F(OperationsTest, dragging_a_note_onto_a_day_dates_its_entries) {
    struct Case {
        std::vector<Entry> entries;
        std::string expectedDate;
        std::optional<std::string> expectedEnd;
        std::size_t expectedEntries;
    };
    // Runs from the 3rd to the 5th. Moved to the 10th it has to end on the 12th, so that the end
    // shifts by the same seven days as the start.
    Entry spanning = makeEntry("a", "n1", "2025-03-03");
    spanning.dateEnd = "2025-03-05";
    // A generated entry keeps its date even when it is the note's sole entry, so its case ends
    // with two entries instead of one.
    Entry generated = makeEntry("g", "n1", "2025-03-03");
    generated.generated = true;
    const Case cases[] = {
        {{spanning}, "2025-03-10", "2025-03-12", 1},
        {{spanning, makeEntry("b", "n1", "2025-04-01")}, "2025-03-03", "2025-03-05", 3},
        {{generated}, "2025-03-03", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        // The notes are reset along with the entries, because the case before left n1 under the
        // day.
        store.setNotes({plainNote("n1", "Trip")});
        store.setEntries(RecordList<Entry>());
        for (const Entry& entry : c.entries) {
            store.putEntry(entry);
        }
        // No note for this day was set up, yet its id is accepted as a target, unlike the unknown
        // id ghost in the next test.
        moveNote(store, "n1", "time-2025-03-10");
        EXPECT_EQ(parentOf("n1"), "time-2025-03-10");
        EXPECT_EQ(store.entries().size(), c.expectedEntries);
        const EntryPtr first = store.entryById(c.entries[0].id);
        EXPECT_EQ(first->date, c.expectedDate);
        EXPECT_EQ(first->dateEnd, c.expectedEnd);
        // Whether the entry on the day was moved there or added depends on the case, so it is
        // enough that one of them has the date.
        const auto& onDay = store.entriesOfNote("n1");
        EXPECT_TRUE(std::any_of(onDay.begin(), onDay.end(),
                                [](const EntryPtr& e) { return e->date == "2025-03-10"; }));
    }
}

TEST_F(OperationsTest, moves_that_break_a_rule_change_nothing) {
    // Notes under note-local-v1 form a space of their own. Moves between it and the other notes
    // are refused in both directions, and these are the two cases with a notice.
    Note root;
    root.id = "note-local-v1";
    root.children = {plainNote("local", "Local", {}, "note-local-v1")};
    store.setNotes(
        {plainNote("n1", "Trip", {plainNote("child", "Child", {}, "n1")}), plainNote("n2"), makeNote(root)});
    struct Case {
        const char* note;
        std::optional<std::string> target;
        std::optional<std::string_view> notice;
    };
    // Moving n1 into its child or into itself would make a loop cut off from the rest of the tree.
    // A month such as time-2025-03 is no target, though a day is, and a day's own note can't be
    // moved at all.
    const Case cases[] = {
        {"n1", "child", std::nullopt},
        {"n1", "n1", std::nullopt},
        {"n1", "time-2025-03", std::nullopt},
        {"n1", "note-vostrel", std::nullopt},
        {"time-2025-03-03", "n1", std::nullopt},
        {"local", "n2", kNoteSpaceMessage},
        {"n2", "local", kNoteSpaceMessage},
        // Regression: a parent that is not there took the note out of the tree for good.
        {"n1", "ghost", std::nullopt},
    };
    for (const Case& c : cases) {
        const StoreData before = store.data();
        // Cleared before the move, so that an event found afterwards can only come from this case.
        model.store.clearMutationEvents();
        moveNote(store, c.note, c.target);
        EXPECT_EQ(store.notes(), before.notes) << c.note << " into " << c.target.value_or("top");
        EXPECT_TRUE(store.mutationEvents().empty());
        // The notice isn't cleared between cases, so nothing is checked about it where none is
        // expected.
        if (c.notice) {
            EXPECT_EQ(store.guardNotice()->message, *c.notice);
        }
    }
    // A move that is allowed, for contrast: no target means the top level. The last case left no
    // events, so the two listed next both come from this call.
    moveNote(store, "child", std::nullopt);
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"noteMoved", "notePrefUpdated"}));
    EXPECT_EQ(findNoteInTree("child", store.notes())->parentId, std::nullopt);
}

TEST_F(OperationsTest, redating_relabels_only_a_label_made_from_the_date) {
    store.putEntry(makeEntry("default", "n1", "2025-01-05"));
    // This is exactly how the old date, 2025-01-05, is written as a label. That match marks it as
    // made from the date, so redating may replace it, while Dinner has to stay.
    store.editEntry("default", [](Entry& e) { e.label = "Jan 5, 2025"; });
    store.putEntry(makeEntry("typed", "n1", "2025-01-05"));
    store.editEntry("typed", [](Entry& e) { e.label = "Dinner"; });
    updateEntryDate(store, "default", {"2025-02-01"});
    updateEntryDate(store, "typed", {"2025-02-01"});
    EXPECT_EQ(store.entryById("default")->label, "Feb 1, 2025");
    EXPECT_EQ(store.entryById("typed")->label, "Dinner");
    // Setting up the entries recorded no events, so index 0 is the first redating. The call gave
    // no end date, and the event says so with an explicit null.
    EXPECT_EQ(store.mutationEvents()[0].payload["fields"],
              (Json{{"date", "2025-02-01"}, {"dateEnd", nullptr}, {"label", "Feb 1, 2025"}}));
    EXPECT_FALSE(store.mutationEvents()[1].payload["fields"].contains("label"));
}

TEST_F(OperationsTest, new_entries_take_defaults_and_refuse_days) {
    // An entry created without a date takes the clock's today, so the day is fixed first.
    model.clock.setToday({2025, 1, 5});
    const std::string id = createEntry(store, {.noteId = "n1", .isTask = false, .tags = {"t1"}});
    const EntryPtr entry = store.entryById(id);
    EXPECT_EQ(entry->date, "2025-01-05");
    EXPECT_EQ(entry->label, "Jan 5, 2025");
    // An isTask of false is stored as unset, not as false.
    EXPECT_EQ(entry->isTask, std::nullopt);
    // The tags are announced in an event of their own, after the one for the entry.
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"entryCreated", "entryTagsChanged"}));

    // A refused creation returns an empty id and records nothing: the count below is still that of
    // the first entry's two events.
    EXPECT_EQ(createEntry(store, {.noteId = "time-2025-01-05"}), "");
    EXPECT_EQ(store.guardNotice()->message, kDaysListDatedMessage);
    EXPECT_EQ(store.mutationEvents().size(), 2u);
}

TEST_F(OperationsTest, entries_are_listed_newest_first_until_ordered_by_hand) {
    store.putEntry(makeEntry("undated", "n1"));
    store.putEntry(makeEntry("first", "n1", "2025-05-01"));
    store.putEntry(makeEntry("second", "n1", "2025-05-02"));
    // Reads the store again at each call, so the same lambda shows the order after each step.
    const auto ids = [&] {
        std::vector<std::string> order;
        for (const auto& entry : orderedEntries(store, "n1")) {
            order.push_back(entry->id);
        }
        return order;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"second", "first", "undated"}));
    // Puts the undated entry, which sorts last by date, at the front; from here on the order set
    // by hand counts.
    reorderEntry(store, "undated", 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"undated", "second", "first"}));
    store.clearMutationEvents();
    // A new entry goes before the first entry dated on or before it; only changed numbers are sent.
    createEntry(store, {.noteId = "n1", .id = std::string("new"), .date = std::string("2025-05-01")});
    // The new entry is dated May 1. It passes undated, which has no date, and second, which is
    // dated May 2, and stops before first, which has the same date.
    EXPECT_EQ(ids(), (std::vector<std::string>{"undated", "second", "new", "first"}));
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"entryFieldUpdated", "entryCreated"}));
    // The entry behind the new one had to give up its number, and that change is recorded before
    // the creation.
    EXPECT_EQ(store.mutationEvents()[0].recordKey(), "first");
    // With a list of ids, the index counts within that list and the entries trade places among
    // themselves: first and second swap, while undated and new stay where they are.
    reorderEntry(store, "first", 0, std::vector<std::string>{"second", "first"});
    EXPECT_EQ(ids(), (std::vector<std::string>{"undated", "first", "new", "second"}));
}

TEST_F(OperationsTest, deleted_entries_get_trash_ids_only_in_the_account) {
    for (const char* id : {"a", "b", "c"}) {
        store.putEntry(makeEntry(id, "n1", "2025-01-01"));
    }
    // Both entries of this call get the trash id passed in. The next call passes none, and its
    // event must not reuse this one.
    deleteEntry(store, {{"a", "b"}, std::string("trash-1")});
    deleteEntry(store, {{"c"}});
    ASSERT_EQ(store.mutationEvents().size(), 3u);
    EXPECT_EQ(store.mutationEvents()[0].payload["trashId"], "trash-1");
    EXPECT_EQ(store.mutationEvents()[1].payload["trashId"], "trash-1");
    EXPECT_NE(store.mutationEvents()[2].payload["trashId"], "trash-1");
    EXPECT_TRUE(store.entries().empty());

    // Signed out from here on, so the trash id is left out of the event even though the call below
    // passes one. The earlier events are still there, hence back().
    store.setSignedIn(std::nullopt);
    store.putEntry(makeEntry("d", "n1", "2025-01-01"));
    deleteEntry(store, {{"d"}, std::string("trash-2")});
    EXPECT_FALSE(store.mutationEvents().back().payload.contains("trashId"));
}

// Entries are held to the same border around note-local-v1 as notes, but with a message of their
// own.
TEST_F(OperationsTest, an_entry_stays_on_its_side) {
    Note root;
    root.id = "note-local-v1";
    root.children = {plainNote("local", "Local", {}, "note-local-v1")};
    store.setNotes({plainNote("n1"), makeNote(root)});
    store.putEntry(makeEntry("e", "n1", "2025-01-01"));
    moveEntry(store, "e", "local");
    EXPECT_EQ(store.entryById("e")->noteId, "n1");
    EXPECT_EQ(store.guardNotice()->message, kEntrySideMessage);
}

TEST_F(OperationsTest, an_entry_moves_only_between_notes_of_one_owner) {
    store.setNotes({plainNote("n1"), plainNote("n2"), plainNote("theirs"), plainNote("theirs-2")});
    // The two notes of user-2 allow a move within another owner's notes to be told apart from one
    // that crosses owners.
    store.setNoteOwner("theirs", "user-2");
    store.setNoteOwner("theirs-2", "user-2");
    struct Case {
        const char* from;
        const char* to;
        bool moves;
        std::optional<std::string_view> notice;
    };
    const Case cases[] = {
        {"n1", "n2", true, std::nullopt},
        {"n1", "theirs", false, kEntryOwnerMessage},
        {"theirs", "n1", false, kEntryOwnerMessage},
        {"theirs", "theirs-2", true, std::nullopt},
        {"n1", "time-2025-01-01", false, kDaysListDatedMessage},
        // Regression: an entry moved to a missing note was listed nowhere.
        {"n1", "ghost", false, std::nullopt},
    };
    for (const Case& c : cases) {
        store.setEntries(RecordList<Entry>());
        store.putEntry(makeEntry("e", c.from, "2025-01-01"));
        store.clearMutationEvents();
        // A notice outlives the call that set it, so it is blanked for each case. An empty message
        // then stands for no notice, which is what value_or compares with.
        store.setGuardNotice("");
        moveEntry(store, "e", c.to);
        EXPECT_EQ(store.entryById("e")->noteId, c.moves ? c.to : c.from) << c.from << " to " << c.to;
        EXPECT_EQ(store.guardNotice()->message, c.notice.value_or("")) << c.from << " to " << c.to;
        if (c.moves) {
            ASSERT_EQ(store.mutationEvents().size(), 1u);
            // The event carries the new noteId and no other field.
            EXPECT_EQ(store.mutationEvents()[0].payload["fields"], (Json{{"noteId", c.to}}));
        } else {
            EXPECT_TRUE(store.mutationEvents().empty());
        }
    }
}

TEST_F(OperationsTest, cards_follow_a_moved_entry_into_the_target_owners_note) {
    store.setNotes({plainNote("theirs"), plainNote("theirs-2")});
    store.setNoteOwner("theirs", "user-2");
    store.setNoteOwner("theirs-2", "user-2");
    Media card;
    // The card belongs to user-1 while both notes belong to user-2, so the owner recorded in the
    // placement shows whose id was taken: that of the target note.
    card.id = "m";
    card.ownerId = "user-1";
    store.setMedia(RecordList<Media>({std::make_shared<const Media>(card)}));
    Entry entry = makeEntry("e", "theirs");
    // The image node's mediaId is the sole link between entry and card. No placement exists
    // beforehand, so the one found below was made by the move, and its container is the note, not
    // the entry.
    entry.content = Body::fromTree(Json{
        {"type", "doc"}, {"content", Json::array({Json{{"type", "image"}, {"attrs", {{"mediaId", "m"}}}}})}});
    store.putEntry(entry);
    moveEntry(store, "e", "theirs-2");
    ASSERT_EQ(store.data().placements.size(), 1u);
    EXPECT_EQ(store.data().placements[0]->containerId, "theirs-2");
    EXPECT_EQ(store.data().placements[0]->containerUserId, "user-2");
}

TEST_F(OperationsTest, a_transplanted_note_moves_silently_with_its_new_bodies) {
    Note filed;
    filed.id = "filed";
    filed.parentId = "time-2025-01-02";
    filed.vaultId = "v1";
    filed.children = {plainNote("inner", "Inner", {}, "filed")};
    store.setNotes({plainNote("n1", "Trip", {makeNote(filed)}), plainNote("n2")});
    store.putEntry(makeEntry("e", "inner"));
    store.putEntry(makeEntry("elsewhere", "n2"));
    NoteTransplant transplant{.noteId = "filed", .newParentId = std::string("n2")};
    transplant.noteContent.emplace("inner", Body("inner text"));
    transplant.entryContent.emplace("e", Body("entry text"));
    // This entry belongs to n2, outside the subtree that moves, so the body sent for it is ignored
    // and it stays empty.
    transplant.entryContent.emplace("elsewhere", Body("not moved"));
    transplantNote(store, transplant);
    const NotePtr moved = findNoteInTree("filed", store.notes());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parentId, "n2");
    // Leaving vaultId out of the request clears the earlier v1; it does not mean keep.
    EXPECT_EQ(moved->vaultId, std::nullopt);
    EXPECT_EQ(findNoteInTree("inner", store.notes())->content, Body("inner text"));
    EXPECT_EQ(store.entryById("e")->content, Body("entry text"));
    EXPECT_EQ(store.entryById("elsewhere")->content, Body());
    // Unlike moveNote, a transplant records no events, neither for the move nor for the new
    // bodies.
    EXPECT_TRUE(store.mutationEvents().empty());

    transplantNote(
        store,
        {.noteId = "filed", .newParentId = std::string("time-2025-03-04"), .vaultId = std::string("v2")});
    EXPECT_EQ(findNoteInTree("filed", store.notes())->parentId, "time-2025-03-04");
    EXPECT_EQ(findNoteInTree("filed", store.notes())->vaultId, "v2");
    EXPECT_TRUE(findNoteInTree("time-2025-03-04", store.notes())) << "the day is materialised";

    const NoteTree before = store.notes();
    // A parent inside the moved subtree, the note itself and a missing parent are each refused,
    // with the tree left as it was.
    for (const char* parent : {"inner", "filed", "ghost"}) {
        transplantNote(store, {.noteId = "filed", .newParentId = std::string(parent)});
        EXPECT_EQ(store.notes(), before) << parent;
    }
    EXPECT_TRUE(store.mutationEvents().empty());
}

TEST_F(OperationsTest, a_new_note_is_announced_with_its_prefs) {
    // The colour is set on n1 while the new note goes under child, so it has to come down from two
    // levels above.
    store.editNote("n1", [](Note& note) { note.color = "#112233"; });
    const std::string id = createNote(store, {.parentId = std::string("child")});
    EXPECT_EQ(findNoteInTree(id, store.notes())->color, "#112233");
    ASSERT_EQ(store.mutationEvents().size(), 2u);
    EXPECT_EQ(
        store.mutationEvents()[0].toJson(),
        (Json{{"type", "noteCreated"},
              {"note", {{"id", id}, {"parentId", "child"}, {"title", "Blank"}, {"color", "#112233"}}}}));
    // The calendar setting travels in a second event; the first one, checked in full above,
    // doesn't mention it.
    EXPECT_EQ(store.mutationEvents()[1].payload["prefs"], (Json{{"showOnCal", true}}));
}

// The chain runs from n1 to child, to the entry e, to the placement p, and deleting n1 has to
// reach its end.
TEST_F(OperationsTest, deleting_a_note_takes_its_subtree_entries_and_placements) {
    store.putEntry(makeEntry("e", "child"));
    Placement placement;
    placement.id = "p";
    placement.mediaId = "m";
    placement.containerId = "e";
    placement.containerType = ContainerType::Entry;
    store.setPlacements(RecordList<Placement>({std::make_shared<const Placement>(placement)}));
    deleteNote(store, {"n1"});
    EXPECT_EQ(findNoteInTree("child", store.notes()), nullptr);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.data().placements.empty());
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"noteDeleted", "placementDeleted"}));
    // No event announces the entry's deletion, yet the outbox has to know that e was deleted here.
    EXPECT_TRUE(model.outbox.deletedHere("e"));
}

TEST_F(OperationsTest, the_calendar_undo_removes_the_entry_and_its_new_note) {
    const std::string noteId = createNote(store);
    const std::string entryId = createEntry(store, {.noteId = noteId, .date = std::string("2025-01-01")});
    // With true the note counts as made for this entry, so the undo takes both.
    store.pushCalUndo({entryId, noteId, true, model.clock.nowMs()});
    EXPECT_TRUE(undoLastCalCreation(store));
    EXPECT_EQ(store.entryById(entryId), nullptr);
    EXPECT_EQ(findNoteInTree(noteId, store.notes()), nullptr);
    // The stack held one creation, and false says that nothing was left to undo.
    EXPECT_FALSE(undoLastCalCreation(store));
}

} // namespace
} // namespace tamble::model
