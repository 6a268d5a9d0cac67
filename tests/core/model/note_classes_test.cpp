/*
 * Pins down which ids and records the note and entry class predicates accept, mostly through a
 * table that runs each id through five of them.
 */
#include "core/model/note_classes.hpp"
#include "core/model/reserved_ids.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

TEST(NoteClasses, classifies_reserved_and_ordinary_ids) {
    struct Case {
        const char* id;
        bool time, lazy, system, colourable, virtualRoot;
    };
    // The classes overlap: note-jots is lazy and a system note at once, while gcal-root is a
    // virtual root that can still be coloured. The prefix "note-local-" with no vault id after it
    // counts as an ordinary note.
    const Case cases[] = {
        {"time-2025-01", true, true, false, false, false},
        {"note-jots", false, true, true, false, false},
        {"note-all", false, false, true, false, false},
        {"note-vostrel", false, false, true, false, true},
        {"gcal-root", false, false, false, true, true},
        {"note-local-ab12cd34", false, false, true, false, true},
        {"note-local-", false, false, false, true, false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTimeNoteId(c.id), c.time) << c.id;
        EXPECT_EQ(isLazyNoteId(c.id), c.lazy) << c.id;
        EXPECT_EQ(isSystemNoteId(c.id), c.system) << c.id;
        EXPECT_EQ(isColourableNoteId(c.id), c.colourable) << c.id;
        EXPECT_EQ(isVirtualRootId(c.id), c.virtualRoot) << c.id;
    }
    EXPECT_EQ(vaultIdOfLocalRoot("note-local-ab12cd34"), "ab12cd34");
}

TEST(NoteClasses, positional_notes_include_mirrored_calendars) {
    Note note;
    note.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_FALSE(isPositionalNote(note));
    // The id stays ordinary here, so the source alone makes the note positional. The loop below
    // resets the source, so that there the id alone decides.
    note.source = RecordSource::Gcal;
    EXPECT_TRUE(isPositionalNote(note));
    for (const char* id : {"gcal-root", "time-2025", "note-all", "note-local-x"}) {
        note.id = id;
        note.source.reset();
        EXPECT_TRUE(isPositionalNote(note)) << id;
    }
}

TEST(NoteClasses, engine_owned_entries_are_unwritten_occurrences) {
    Entry entry;
    entry.generated = true;
    EXPECT_TRUE(isEngineOwnedEntry(entry));
    // A body with a hashtag and no text still counts as written, so the occurrence is no longer
    // engine-owned.
    entry.content = Body::fromTree({{"type", "doc"}, {"content", {{{"type", "hashtag"}}}}});
    EXPECT_FALSE(isEngineOwnedEntry(entry));
    // Emptied again so that the generated flag alone decides the last check.
    entry.content = "";
    entry.generated = false;
    EXPECT_FALSE(isEngineOwnedEntry(entry));
}

TEST(ReservedIds, everything_view) {
    // Compares the dumped text, so the order of the keys matters as well as their values.
    EXPECT_EQ(kAllNoteView.dump(), R"({"v":1,"layout":"table","scope":{"kind":"none"}})");
}

} // namespace
} // namespace tamble::model
