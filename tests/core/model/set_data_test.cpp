/*
 * Checks how a freshly loaded snapshot is combined with changes that are still on their way.
 * overlayEvents takes a snapshot and a list of events and returns the snapshot with the events
 * replayed in order, without needing a store. setData puts a snapshot into a store, optionally
 * laying the store's queued events over it, and keeps the records that belong to open local
 * folders. The first two tests cover the replay alone, the last one the whole path.
 */
#include "core/model/set_data.hpp"

#include "core/model/calendar_tree.hpp"
#include "core/model/note_tree.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

EntryPtr share(Entry entry) {
    return std::make_shared<const Entry>(std::move(entry));
}

// Note "a" holds "b", and "c" stands beside "a". Entry e1 spans three days on "a", and e2 lies on
// "b", so that deleting "b" has an entry to take along.
Snapshot baseSnapshot() {
    Entry spanning = makeEntry("e1", "a", "2025-03-03");
    spanning.dateEnd = "2025-03-05";
    return Snapshot{{plainNote("a", "A", {plainNote("b", "B", {}, "a")}), plainNote("c", "C")},
                    {share(spanning), share(makeEntry("e2", "b", "2025-03-04"))},
                    {},
                    std::nullopt};
}

std::vector<std::string> idsOf(const NoteTree& tree) {
    std::vector<std::string> ids;
    for (const NotePtr& note : tree) {
        ids.push_back(note->id);
    }
    return ids;
}

TEST(OverlayEvents, replays_note_and_entry_events_by_their_meaning) {
    Template pattern;
    pattern.id = "tpl";
    pattern.noteId = "a";
    pattern.entryId = "e1";
    // Order matters here. The repeated creations of "a" and the template, and the move of an
    // unknown note, must change nothing. "c" moves under "a" with its child "d", and "b" is
    // deleted last so that the move of "a" into "b" still finds its target.
    const std::vector<ChangeEvent> events = {
        events::noteCreated(Json{{"id", "a"}, {"title", "Again"}}),
        events::noteCreated(Json{{"id", "d"}, {"title", "D"}, {"parentId", "c"}}),
        events::noteMoved("missing", std::string("a")),
        events::noteMoved("c", std::string("a")),
        events::noteMoved("a", std::string("b")), // into its own child: nothing
        events::noteFieldUpdated("time-2025-03-03", Json{{"title", "Busy day"}}),
        events::entryFieldUpdated("e1", Json{{"label", "Trip"}}),
        events::entryCreated(makeEntry("e3", "c", "2025-04-01")),
        events::templateCreated(pattern),
        events::templateCreated(pattern),
        events::noteDeleted("b"),
    };
    const Snapshot result = overlayEvents(baseSnapshot(), events);

    EXPECT_EQ(findNoteInTree("a", result.notes)->title, "A");
    EXPECT_EQ(idsOf(findNoteInTree("a", result.notes)->children), (std::vector<std::string>{"c"}));
    EXPECT_EQ(idsOf(findNoteInTree("c", result.notes)->children), (std::vector<std::string>{"d"}));
    // The base snapshot has no such note: an update addressed to a time note's id brings the note
    // into the tree.
    EXPECT_EQ(findNoteInTree("time-2025-03-03", result.notes)->title, "Busy day");
    EXPECT_EQ(findNoteInTree("b", result.notes), nullptr);

    ASSERT_EQ(result.entries.size(), 2u); // e2 went with its note b
    EXPECT_EQ(result.entries[0]->label, "Trip");
    EXPECT_EQ(result.entries[0]->dateEnd, "2025-03-05"); // no dateEnd key: the span stays
    EXPECT_EQ(result.entries[1]->id, "e3");
    EXPECT_EQ(result.templates.size(), 1u);
}

TEST(OverlayEvents, merges_fields_tags_and_properties_of_a_kept_note) {
    // Setting a tag twice leaves it once in the list. Setting p1 to null removes it, and the
    // emptied properties go with it. For e2, a null date becomes the empty string, while a null
    // dateEnd clears the field; a missing dateEnd key would have left it alone.
    const Snapshot result = overlayEvents(
        baseSnapshot(), {
                            events::noteFieldUpdated("b", Json{{"color", "#ff0000"}}),
                            events::tagSet(RecordKind::Note, "b", "t1", true),
                            events::tagSet(RecordKind::Note, "b", "t1", true),
                            events::propertySet(RecordKind::Note, "b", "p1", "x"),
                            events::propertySet(RecordKind::Note, "b", "p1", nullptr),
                            events::entryFieldUpdated("e2", Json{{"date", nullptr}, {"dateEnd", nullptr}}),
                        });
    const NotePtr b = findNoteInTree("b", result.notes);
    EXPECT_EQ(b->color, "#ff0000");
    EXPECT_EQ(b->tags, std::vector<std::string>{"t1"});
    EXPECT_FALSE(b->properties);
    EXPECT_EQ(result.entries[1]->date, "");
    EXPECT_FALSE(result.entries[1]->dateEnd);
}

TEST(SetData, lays_queued_events_over_the_snapshot_and_keeps_folder_records) {
    ModelFixture model;
    Store& store = model.store;
    // This note belongs to the folder through its vaultId alone, since its parent is a time note
    // and not the folder's root.
    Note filed = *plainNote("v2", "Filed");
    filed.vaultId = "abc";
    filed.parentId = "time-2025-03-03";
    store.setNotes(
        {plainNote("note-local-abc", "Folder", {plainNote("v1", "In folder")}), plainNote("a", "A")});
    // The time note is materialised first so that the tree has a parent to insert "v2" under.
    store.setNotes(insertNoteInTree(materialiseTimeNote(store.notes(), "time-2025-03-03"), makeNote(filed),
                                    "time-2025-03-03"));
    store.setEntries(RecordList<Entry>({share(makeEntry("e1", "a")), share(makeEntry("dup", "v1"))}));
    store.emitMutation(events::entryFieldUpdated("e1", Json{{"label", "Queued"}}));

    // The snapshot's own e1 has no label, so "Queued" can reach the store only through the queued
    // event.
    Snapshot snapshot = baseSnapshot();
    snapshot.entries.push_back(share(makeEntry("dup", "c")));
    setData(store, snapshot, true);

    EXPECT_EQ(store.entryById("e1")->label, "Queued");
    EXPECT_TRUE(store.noteById("v1"));
    EXPECT_EQ(store.localFolderOf("v2"), "abc");
    EXPECT_EQ(store.noteById("v2")->parentId, "time-2025-03-03");
    // Both records called "dup" are kept: e1, e2 and "dup" on "c" come from the snapshot, and
    // "dup" on "v1" stays from the folder. The clash is only logged.
    EXPECT_EQ(store.entries().size(), 4u);
    EXPECT_NE(std::find(model.logLines.begin(), model.logLines.end(),
                        "[entries] one id twice (the cloud and the open folders): dup, in c and v1"),
              model.logLines.end());

    // With false the queued events are not laid over, and e1 shows the snapshot's state again.
    setData(store, baseSnapshot(), false);
    EXPECT_EQ(store.entryById("e1")->label, std::nullopt);
}

} // namespace
} // namespace tamble::model
