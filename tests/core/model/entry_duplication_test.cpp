/*
 * Checks the copying of an entry inside a store: where the copy is listed, what it takes over and
 * when none is made. Each test builds its own store on a virtual clock, puts entries in directly,
 * then calls duplicateEntry, whose returned id is the way to the copy. An empty id means that
 * nothing was copied.
 */
#include "core/model/entry_duplication.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/time_note.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using testing::makeEntry;
using testing::plainNote;

// Reads the order through orderedEntries, since the order in which the store holds its entries
// need not be the listed one.
std::vector<std::string> orderOf(const Store& store, std::string_view noteId) {
    std::vector<std::string> ids;
    for (const auto& entry : orderedEntries(store, noteId)) {
        ids.push_back(entry->id);
    }
    return ids;
}

TEST(EntryDuplication, the_copy_stands_right_after_its_source_in_either_order) {
    // A new store is built for each pass, so entries with and without a sort order never mix.
    for (const bool handOrder : {false, true}) {
        VirtualClock clock;
        Store store(clock);
        store.keepMutationLog();
        store.setNotes({plainNote("n1")});
        // Three entries of one day, so only the copy's placement decides where it is listed.
        for (const char* id : {"a", "b", "c"}) {
            Entry entry = makeEntry(id, "n1", "2026-11-03");
            if (handOrder) {
                // Gives "a", "b" and "c" the positions 0, 1 and 2, so the copy of "a" has to find
                // a place between 0 and 1.
                entry.sortOrder = static_cast<double>(id[0] - 'a');
            }
            store.putEntry(entry);
        }
        const std::string copy = duplicateEntry(store, "a");
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(orderOf(store, "n1"), (std::vector<std::string>{"a", copy, "b", "c"})) << handOrder;
    }
}

TEST(EntryDuplication, copies_what_the_entry_says_under_a_new_id_as_one_batch) {
    VirtualClock clock;
    Store store(clock);
    store.keepMutationLog();
    store.setNotes({plainNote("n1")});
    // Fills many optional fields, so that one dropped in copying shows up below.
    Entry source = makeEntry("e1", "n1", "2026-11-03");
    source.content = Body("Saved text");
    source.timeStart = "09:00";
    source.timeEnd = "10:00";
    source.label = "Standup";
    source.isTask = true;
    source.tags = std::vector<std::string>{"t1"};
    source.properties = base::Json{{"p1", "x"}};
    source.createdAt = "2020-01-01T00:00:00.000Z";
    store.putEntry(source);
    // The copy takes the body being typed, not the stored one.
    store.setLiveBody("e1", Body("Typed text"));

    const std::string copyId = duplicateEntry(store, "e1");
    const EntryPtr copy = store.entryById(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copyId, "e1");
    EXPECT_EQ(copy->content, Body("Typed text"));
    EXPECT_EQ(copy->label, "Standup");
    EXPECT_EQ(copy->timeEnd, "10:00");
    EXPECT_EQ(copy->isTask, true);
    EXPECT_EQ(copy->tags, source.tags);
    EXPECT_EQ(copy->properties, source.properties);
    // The source is dated 2020 to make sure that a creation time carried over would be noticed.
    EXPECT_NE(copy->createdAt, source.createdAt);
    // entryCreated, then the copy's tags.
    ASSERT_EQ(store.mutationEvents().size(), 2u);
    EXPECT_EQ(store.mutationEvents().front().typeName(), "entryCreated");
}

TEST(EntryDuplication, nothing_is_copied_for_a_missing_entry_or_a_refused_one) {
    VirtualClock clock;
    Store store(clock);
    store.keepMutationLog();
    const std::string day = dayNoteId({2026, 11, 3});
    // This entry exists but is filed under a day note, and its duplication is refused with the
    // same empty id as a missing entry.
    store.putEntry(makeEntry("e1", day, "2026-11-03"));
    EXPECT_EQ(duplicateEntry(store, "gone"), "");
    EXPECT_EQ(duplicateEntry(store, "e1"), "");
    // Neither refusal leaves a half-made copy behind.
    EXPECT_EQ(store.entries().size(), 1u);
}

} // namespace
} // namespace tamble::model
