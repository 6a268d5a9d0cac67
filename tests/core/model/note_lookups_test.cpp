/*
 * Checks lookups over a note tree or a list of entries: the colour shown, the note behind an id,
 * the local folder a note belongs to, and the entries a user wrote. Each test builds its data in
 * memory and needs no store. The helper leaves parentId unset, so inherited answers rest on
 * nesting through children alone.
 */
#include "core/model/note_lookups.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

NotePtr note(std::string id, std::optional<std::string> color, NoteTree children = {},
             std::optional<std::string> vaultId = {}) {
    Note value;
    value.id = std::move(id);
    value.color = std::move(color);
    value.children = std::move(children);
    value.vaultId = std::move(vaultId);
    return makeNote(std::move(value));
}

// child and parent have no colour, so child takes #112233 from grand, two levels up, while own
// keeps #abcdef. A note without a coloured ancestor and an unknown id both fall back to #888888.
TEST(NoteLookups, shown_colour_comes_from_nearest_coloured_ancestor) {
    const NoteTree tree{
        note("grand", "#112233", {note("parent", {}, {note("child", {}), note("own", "#abcdef")})}),
        note("plain", {}, {note("plain-child", {})}),
    };
    struct Case {
        const char* id;
        const char* shown;
    };
    const Case cases[] = {{"child", "#112233"},
                          {"own", "#abcdef"},
                          {"grand", "#112233"},
                          {"plain-child", "#888888"},
                          {"missing", "#888888"}};
    for (const Case& c : cases) {
        EXPECT_EQ(noteColor(tree, c.id), c.shown) << c.id;
    }
    // For a new note the #888888 fallback is not filled in: with no colour to inherit, or no
    // parent at all, the result is nullopt.
    EXPECT_EQ(newNoteColor(tree, "parent"), "#112233");
    EXPECT_EQ(newNoteColor(tree, "plain"), std::nullopt);
    EXPECT_EQ(newNoteColor(tree, std::nullopt), std::nullopt);

    Entry entry;
    entry.noteId = "child";
    EXPECT_EQ(entryColor(entry, tree), "#112233");
    entry.color = "#000001";
    EXPECT_EQ(entryColor(entry, tree), "#000001");
}

TEST(NoteLookups, time_note_ids_resolve_to_made_up_notes) {
    const NoteTree tree{note("a", {})};
    // This week is not in the tree; the note is made from the id, with its month as parent. A week
    // number past the year's end, such as w54, gives null.
    const NotePtr week = noteById(tree, "time-2025-w01");
    ASSERT_TRUE(week);
    EXPECT_EQ(week->title, "Week 1");
    EXPECT_EQ(week->parentId, "time-2025-01");
    EXPECT_EQ(noteById(tree, "a"), tree[0]);
    EXPECT_EQ(noteById(tree, "time-2024-w54"), nullptr);
    EXPECT_EQ(noteById(tree, "missing"), nullptr);
}

// A vault root carries its folder in its id, and the notes below it inherit v1 at every depth
// tested. filed lies under a time note, so it names v2 itself and passes it to its child; the time
// note above stays without a folder.
TEST(NoteLookups, local_folder_from_vault_root_or_day_filing) {
    const NoteTree tree{
        note("note-local-v1", {}, {note("inside", {}, {note("deep", {})})}),
        note("note-vostrel", {},
             {note("time-2025", {}, {note("filed", {}, {note("filed-child", {})}, "v2")})}),
        note("cloud", {}),
    };
    EXPECT_EQ(localFolderOf(tree, "deep"), "v1");
    EXPECT_EQ(localFolderOf(tree, "note-local-v1"), "v1");
    EXPECT_EQ(localFolderOf(tree, "filed-child"), "v2");
    EXPECT_EQ(localFolderOf(tree, "time-2025"), std::nullopt);
    EXPECT_EQ(localFolderOf(tree, "cloud"), std::nullopt);
    EXPECT_EQ(localNoteIds(tree),
              (std::unordered_set<std::string>{"note-local-v1", "inside", "deep", "filed", "filed-child"}));
}

// The blank body " \n" counts as empty, so that generated entry is skipped, while an empty entry
// that was not generated is kept. A day note and note-jots give nothing, although entries with
// those note ids exist.
TEST(NoteLookups, user_entry_ids_skip_engine_owned_occurrences) {
    auto entry = [](std::string id, std::string noteId, bool generated, Body content) {
        Entry value;
        value.id = std::move(id);
        value.noteId = std::move(noteId);
        value.content = std::move(content);
        if (generated) {
            value.generated = true;
        }
        return value;
    };
    const std::vector<Entry> entries{
        entry("written", "n", false, ""),
        entry("empty-occurrence", "n", true, " \n"),
        entry("written-occurrence", "n", true, "notes"),
        entry("elsewhere", "m", false, "x"),
        entry("on-a-day", "time-2025-01-01", false, "x"),
        entry("jotted", "note-jots", false, "x"),
    };
    EXPECT_EQ(userEntryIds("n", entries), (std::vector<std::string>{"written", "written-occurrence"}));
    EXPECT_TRUE(userEntryIds("time-2025-01-01", entries).empty());
    EXPECT_TRUE(userEntryIds("note-jots", entries).empty());
}

} // namespace
} // namespace tamble::model
