/*
 * Tests the in-memory store and the RecordList it keeps its records in. Changing a RecordList
 * yields a new list and leaves the old one as it was, so a copy of the store's data serves as a
 * "before" picture in several tests. Edits made through operations such as setEntryProperty are
 * logged as events and queued in the outbox, grouped by batch, and a batch that can't be stored is
 * rolled back. Direct edits and remote changes bypass that log. The rest covers which space an
 * event goes to and which undo comes first.
 */
#include "core/model/store.hpp"

#include "core/model/property_operations.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

// The number in an id equals the position in the list, so "e500" sits at index 500; later tests
// rely on this.
std::vector<EntryPtr> someEntries(int count, const std::string& noteId = "n1") {
    std::vector<EntryPtr> entries;
    for (int entryIdx = 0; entryIdx < count; ++entryIdx) {
        entries.push_back(std::make_shared<const Entry>(makeEntry("e" + std::to_string(entryIdx), noteId)));
    }
    return entries;
}

TEST(RecordList, reads_back_what_was_built_set_and_appended_at_every_size) {
    // The sizes lie around 32 and 1024 = 32 × 32 and go past 32768 = 32 × 32 × 32, where a list
    // split into blocks of 32 would change shape. Zero covers the empty list.
    for (int size : {0, 1, 31, 32, 33, 1024, 1025, 1057, 33000}) {
        const auto items = someEntries(size);
        RecordList<Entry> built(items);
        RecordList<Entry> appended;
        for (const auto& item : items) {
            // pushBack returns the longer list and leaves the old one untouched, so the result has
            // to be assigned back.
            appended = appended.pushBack(item);
        }
        ASSERT_EQ(built.size(), items.size());
        ASSERT_EQ(appended.size(), items.size());
        // Every seventh position is sampled, and the comparison is of pointers: the list must hand
        // back the same entry object, not an equal copy. The last position is read separately
        // below.
        for (std::size_t itemIdx = 0; itemIdx < items.size(); itemIdx += 7) {
            ASSERT_EQ(built[itemIdx], items[itemIdx]) << size << " at " << itemIdx;
            ASSERT_EQ(appended[itemIdx], items[itemIdx]) << size << " at " << itemIdx;
        }
        if (size > 0) {
            auto changed = std::make_shared<const Entry>(makeEntry("changed", "n1"));
            const auto updated = built.set(items.size() - 1, changed);
            EXPECT_EQ(updated[items.size() - 1], changed);
            EXPECT_EQ(built[items.size() - 1], items.back()) << "the old list keeps its value";
            // Digits have consecutive character codes starting at an even one, so the parity of
            // the last character is that of the number: "e13" ends in '3', code 51, and stays. At
            // size 1 only "e0" exists and the filtered list is empty.
            const auto odd = built.filter([](const EntryPtr& entry) { return entry->id.back() % 2 == 1; });
            for (const auto& entry : odd) {
                EXPECT_EQ(entry->id.back() % 2, 1);
            }
        }
    }
}

// Starts each test with one note and a thousand entries on it. The reference is bound to a member
// of model, so model has to be declared first. Neither setter in SetUp leaves an event in the log.
struct StoreTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    void SetUp() override {
        store.setNotes({plainNote("n1")});
        store.setEntries(RecordList<Entry>(someEntries(1000)));
    }
};

TEST_F(StoreTest, changing_one_entry_keeps_every_other_entry) {
    // The copy holds the same entry pointers, so the loop below can tell by identity that an edit
    // replaced one entry and no other.
    const StoreData before = store.data();
    ASSERT_TRUE(store.editEntry("e500", [](Entry& entry) { entry.label = "changed"; }));
    for (std::size_t entryIdx = 0; entryIdx < before.entries.size(); ++entryIdx) {
        if (entryIdx != 500) {
            ASSERT_EQ(store.entries()[entryIdx], before.entries[entryIdx]);
        }
    }
    EXPECT_NE(store.entries()[500], before.entries[500]);
    EXPECT_EQ(store.entryById("e500")->label, "changed");
    EXPECT_EQ(before.entries[500]->label, std::nullopt);
}

TEST_F(StoreTest, subscribers_hear_which_collections_changed) {
    std::vector<CollectionMask> heard;
    const int token = store.subscribe([&](CollectionMask mask) { heard.push_back(mask); });
    setEntryProperty(store, "e1", "p1", "High");
    store.setTags({});
    // The second setTags comes after this and must not be heard, which leaves two masks in the
    // list.
    store.unsubscribe(token);
    store.setTags({});
    EXPECT_EQ(heard, (std::vector<CollectionMask>{kEntriesCollection, kTagsCollection}));
}

TEST_F(StoreTest, a_batch_logs_its_events_and_runs_callbacks_at_the_end) {
    std::vector<std::string> order;
    // The callback reads the size of the log at the moment it runs, so "logged 2" shows that both
    // edits were already there.
    store.onMutationsLogged(
        [&] { order.push_back("logged " + std::to_string(store.mutationEvents().size())); });
    const bool stored = store.batchMutations([&] {
        setEntryProperty(store, "e1", "p1", "High");
        store.whenCommitted([&] { order.push_back("committed"); });
        // The inner batch joins the outer one: the log is still empty after it returns, and both
        // events come out together when the outer batch ends. Only then does the whenCommitted
        // callback run.
        store.batchMutations([&] {
            EXPECT_TRUE(store.currentBatch());
            setEntryProperty(store, "e2", "p1", "Low");
        });
        EXPECT_TRUE(store.mutationEvents().empty());
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(order, (std::vector<std::string>{"logged 2", "committed"}));
    EXPECT_EQ(model.outbox.queue().size(), 2u);
    EXPECT_TRUE(store.activityMark("entries", "e2"));
}

TEST(StoreLog, a_store_not_asked_to_keep_its_log_holds_no_events) {
    VirtualClock clock;
    // Built without the fixture, so nothing has asked this store to keep its log. Listeners are
    // still told of the event.
    Store store(clock);
    store.setEntries(RecordList<Entry>(someEntries(2)));
    std::size_t told = 0;
    store.onEventLogged([&](const ChangeEvent&) { ++told; });
    setEntryProperty(store, "e1", "p1", "High");
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(store.mutationEvents().empty());
}

TEST_F(StoreTest, a_refused_batch_of_a_thousand_edits_puts_every_collection_back) {
    // Gives e0 an earlier value, so the rollback must restore "before" and not merely remove the
    // property.
    setEntryProperty(store, "e0", "p1", "before");
    const StoreData before = store.data();
    const auto eventsBefore = store.mutationEvents().size();
    const auto queuedBefore = model.outbox.queue().size();
    // Two pages can't hold a thousand edits with 40-character values, so storing the batch fails
    // at its end. Entries, property definitions, log and outbox must then all be as they were, and
    // the commit callback must not run.
    model.storage->limitPages(2);
    bool committed = false;
    const bool stored = store.batchMutations([&] {
        for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
            setEntryProperty(store, "e" + std::to_string(entryIdx), "p1", std::string(40, 'x'));
        }
        createPropertyDef(store, "Status", PropertyType::Text);
        store.whenCommitted([&] { committed = true; });
    });
    EXPECT_FALSE(stored);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(store.data().entries.sameAs(before.entries));
    EXPECT_TRUE(store.data().propertyDefs.sameAs(before.propertyDefs));
    EXPECT_EQ(store.entryById("e0")->properties, before.entries[0]->properties);
    EXPECT_EQ(store.entryById("e999")->properties, std::nullopt);
    EXPECT_EQ(store.mutationEvents().size(), eventsBefore);
    EXPECT_EQ(model.outbox.queue().size(), queuedBefore);
    ASSERT_TRUE(store.guardNotice());
    EXPECT_EQ(store.guardNotice()->message, kQueueFullNotice);
    EXPECT_EQ(model.logLines.back(),
              "[outbox] a bulk edit was refused and put back: this device’s storage is full");
}

TEST_F(StoreTest, the_log_keeps_the_last_five_hundred_events) {
    for (int entryIdx = 0; entryIdx < 600; ++entryIdx) {
        setEntryProperty(store, "e" + std::to_string(entryIdx), "p1", "v");
    }
    ASSERT_EQ(store.mutationEvents().size(), 500u);
    // Of 600 events the oldest 100, e0 to e99, have been dropped.
    EXPECT_EQ(store.mutationEvents().front().recordKey(), "e100");
}

TEST_F(StoreTest, events_go_to_the_space_of_their_record) {
    // A root called "note-local-v1" makes everything beneath it belong to the space "local:v1".
    Note root;
    root.id = "note-local-v1";
    root.title = "Vault";
    root.children = {plainNote("ln1", "Local", {}, "note-local-v1")};
    store.setNotes({plainNote("n1"), makeNote(root)});
    store.putEntry(makeEntry("le1", "ln1"));
    struct Case {
        ChangeEvent event;
        std::vector<std::string> spaces;
    };
    // An entry's space follows from its note. The entry "gone" isn't in the store, so the note id
    // carried by its deletion event decides. A tag's new name concerns the cloud and the folder, a
    // new color only the cloud.
    const Case cases[] = {
        {events::propertySet(RecordKind::Entry, "le1", "p", "x"), {"local:v1"}},
        {events::propertySet(RecordKind::Entry, "e1", "p", "x"), {"cloud"}},
        {events::noteFieldUpdated("ln1", Json{{"title", "T"}}), {"local:v1"}},
        {events::entryDeleted("gone", std::string("ln1")), {"local:v1"}},
        {events::tagUpdated("t1", Json{{"name", "x"}}), {"cloud", "local:v1"}},
        {events::tagUpdated("t1", Json{{"color", "#000000"}}), {"cloud"}},
        {events::propertyDefDeleted("p1", std::string("P")), {"cloud", "local:v1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.spacesFor(c.event), c.spaces) << c.event.toJson().dump();
    }
    // Signed out, there is no cloud space, and e1 lies in no folder, so nothing is left.
    store.setSignedIn(std::nullopt);
    EXPECT_TRUE(store.spacesFor(events::propertySet(RecordKind::Entry, "e1", "p", "x")).empty());
}

TEST_F(StoreTest, remote_changes_enter_without_events) {
    store.editEntry("e1", [](Entry& entry) { entry.tags = std::vector<std::string>{"t1"}; });
    // The incoming entry carries no tags; the tags already in the store must survive it.
    Entry incoming = makeEntry("e1", "n1", "2025-01-01");
    store.applyRemoteEntry(incoming);
    EXPECT_EQ(store.entryById("e1")->date, "2025-01-01");
    EXPECT_EQ(store.entryById("e1")->tags, std::vector<std::string>{"t1"});
    store.removeRemoteEntry("e2");
    EXPECT_EQ(store.entryById("e2"), nullptr);

    Note remote = *store.noteById("n1");
    remote.title = "Renamed";
    EXPECT_TRUE(store.applyRemoteNote(remote));
    EXPECT_EQ(store.noteById("n1")->title, "Renamed");
    // A different parent makes applyRemoteNote return false, and nothing of the note is taken
    // over, not even its title.
    remote.parentId = "elsewhere";
    remote.title = "Moved";
    EXPECT_FALSE(store.applyRemoteNote(remote));
    EXPECT_EQ(store.noteById("n1")->title, "Renamed");
    EXPECT_TRUE(store.mutationEvents().empty());
}

TEST_F(StoreTest, the_undo_key_takes_back_the_latest_kind) {
    struct Case {
        std::optional<std::int64_t> trash;
        std::optional<std::int64_t> calendar;
        std::optional<std::int64_t> cell;
        bool wallView;
        UndoChoice expected;
    };
    // The latest time wins, as in 10, 20, 5 for Calendar. On a tie Trash goes before Calendar and
    // Calendar before Cell. In the wall view Trash is chosen although 5 is the oldest time.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, UndoChoice::None},
        {10, 20, 5, false, UndoChoice::Calendar},
        {10, 10, 10, false, UndoChoice::Trash},
        {std::nullopt, 10, 10, false, UndoChoice::Calendar},
        {5, 20, 30, true, UndoChoice::Trash},
        {5, 20, 30, false, UndoChoice::Cell},
    };
    for (const Case& c : cases) {
        // A new store for each row keeps earlier undo steps from counting; the time of the trash
        // is passed in instead of being pushed.
        Store fresh(model.clock);
        if (c.calendar) {
            fresh.pushCalUndo({"e", "n", false, *c.calendar});
        }
        if (c.cell) {
            fresh.pushCellUndo({Json::object(), *c.cell});
        }
        EXPECT_EQ(chooseUndo(fresh, c.trash, c.wallView), c.expected);
    }
}

} // namespace
} // namespace tamble::model
