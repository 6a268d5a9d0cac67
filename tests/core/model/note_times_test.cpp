/*
 * Checks how timestamps are parsed and how a note's creation and edit times are worked out from
 * the note and its entries. The fixture runs on a virtual clock, so a test moves time forward,
 * performs one operation and compares the note's edit time with the exact stamp. Other tests load
 * stored times directly, or make a batch fail, to see which times are reported then.
 */
#include "core/model/note_times.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/property_operations.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

TEST(IsoTimestamp, reads_the_forms_rows_and_files_carry) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // The accepted forms all name noon UTC, one of them plus 123 ms: 13:30 at +01:30 and 10:00 at
    // -0200 both reduce to 12:00, and a time without a zone is read as UTC. A date without a time,
    // an impossible day or hour, trailing text and a dot without digits are refused, not repaired.
    const Case cases[] = {
        {"2025-01-01T12:00:00.000Z", 1735732800000},
        {"2025-01-01T12:00:00Z", 1735732800000},
        {"2025-01-01 12:00:00.123456+00:00", 1735732800123},
        {"2025-01-01T13:30:00+01:30", 1735732800000},
        {"2025-01-01T10:00-0200", 1735732800000},
        {"2025-01-01T12:00", 1735732800000},
        {"2025-01-01", std::nullopt},
        {"2025-02-30T12:00:00Z", std::nullopt},
        {"2025-01-01T25:00:00Z", std::nullopt},
        {"2025-01-01T12:00:00Zjunk", std::nullopt},
        {"2025-01-01T12:00:00.Z", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseIsoTimestamp(c.text), c.ms) << c.text;
    }
    EXPECT_EQ(parseIsoTimestamp(isoTimestamp(1735732800123)), 1735732800123);
}

struct NoteTimesTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    // Advances the clock before reading it, so that each operation gets a stamp of its own; with
    // equal stamps the checks could not tell which operation set the time.
    std::string later(std::int64_t ms) {
        model.clock.advance(ms);
        return model.clock.nowIso();
    }
};

TEST_F(NoteTimesTest, operations_move_a_notes_times_forward) {
    const std::string made = model.clock.nowIso();
    const std::string id = createNote(store);
    EXPECT_EQ(noteCreatedAt(store, id), made);
    EXPECT_EQ(noteEditedAt(store, id), made);

    const std::string dated = later(1000);
    createEntry(store, {.noteId = id, .id = std::string("e")});
    EXPECT_EQ(noteEditedAt(store, id), dated);
    const std::string typed = later(1000);
    updateEntryContent(store, "e", Body("words"));
    EXPECT_EQ(noteEditedAt(store, id), typed);
    const std::string renamed = later(1000);
    updateNoteTitle(store, id, "Plans");
    EXPECT_EQ(noteEditedAt(store, id), renamed);
    EXPECT_EQ(noteCreatedAt(store, id), made) << "edits leave the creation time";

    // A pin is this user's own setting, not an edit of the note.
    later(1000);
    updateNoteBookmarked(store, id, true);
    EXPECT_EQ(noteEditedAt(store, id), renamed);
}

TEST_F(NoteTimesTest, stored_times_count_as_moments_not_as_text) {
    Note note;
    note.id = "n1";
    note.createdAt = "2025-01-01T14:00:00+02:00";
    note.updatedAt = "2025-01-01T11:00:00.000Z";
    store.setNotes({makeNote(note)});
    Entry entry = makeEntry("e", "n1");
    // Reads as later than the note's own time, but is an hour earlier.
    entry.updatedAt = "2025-01-01T11:30:00+01:30";
    // The entry's 11:30 at +01:30 is 10:00 UTC, so the note's own 11:00 UTC stays the latest edit.
    store.putEntry(entry);
    EXPECT_EQ(noteEditedAt(store, "n1"), "2025-01-01T11:00:00.000Z");
    // The time comes back in the text it was stored in, offset included, not rewritten in UTC.
    EXPECT_EQ(noteCreatedAt(store, "n1"), "2025-01-01T14:00:00+02:00");
    EXPECT_EQ(noteEditedAt(store, "missing"), std::nullopt);
}

TEST_F(NoteTimesTest, a_refused_batch_leaves_the_times_alone) {
    store.setNotes({plainNote("n1")});
    for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
        store.putEntry(makeEntry("e" + std::to_string(entryIdx), "n1"));
    }
    // Limited after the setup, so that it is the batch that runs out of room: a thousand
    // 40-character values do not fit and batchMutations returns false. n1 had no edit time before,
    // so it must still have none.
    model.storage->limitPages(2);
    later(1000);
    const bool stored = store.batchMutations([&] {
        for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
            setEntryProperty(store, "e" + std::to_string(entryIdx), "p1", std::string(40, 'x'));
        }
    });
    ASSERT_FALSE(stored);
    EXPECT_EQ(noteEditedAt(store, "n1"), std::nullopt);
}

} // namespace
} // namespace tamble::model
