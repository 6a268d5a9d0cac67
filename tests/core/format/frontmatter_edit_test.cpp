/*
 * Checks edits made to a note's frontmatter as text, so that keys and comments the program does
 * not own survive. mergeForeignKeys carries such keys from the old file into newly written text
 * and falls back to the new text alone, with a reason, when the old block cannot be cut cleanly.
 * The other edits remove keys, set the note id or give a copied note fresh ids, and they return no
 * value when the YAML cannot be read.
 */
#include "core/format/frontmatter_edit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tamble::format {
namespace {

// Stands for the text the writer has just produced. A merge that returns it unchanged kept nothing
// from the old file.
const std::string kNewText = "---\nid: n1\ntags:\n  - work\n---\n\nNew body\n";

// The reason stays untouched unless the merge reports one, and a caller that does not need it may
// pass null. The callback copies the view into a string because the view may not outlive the call.
std::string merge(const std::string& oldText, const std::vector<std::string>& properties = {},
                  std::string* reason = nullptr) {
    return mergeForeignKeys(oldText, kNewText, knownFrontmatterKeys(properties), [&](std::string_view why) {
        if (reason != nullptr) {
            *reason = std::string(why);
        }
    });
}

TEST(MergeForeignKeys, keeps_foreign_keys_in_place_after_the_written_keys) {
    // Rating stands between id and tags in the old text but moves behind the newly written tags.
    // The comment keeps its place above id, the old tag list gives way to the new one, and CR LF
    // becomes LF.
    const std::string oldText =
        "---\r\n# kept comment\r\nid: n1\r\nRating: 5\r\ntags: [old]\r\nmood: calm # why\r\n---\r\nOld\r\n";
    EXPECT_EQ(merge(oldText),
              "---\n# kept comment\nid: n1\ntags:\n  - work\nRating: 5\nmood: calm # why\n---\n\nNew body\n");
}

TEST(MergeForeignKeys, keeps_an_indented_block_and_a_comment_footer) {
    // An indented block travels whole with its key, including nested lists. The blank line and the
    // comment behind it stay at the end of the block.
    const std::string oldText = "---\nid: n1\nextra:\n  nested: 1\n  list:\n    - a\n\n# footer\n---\nOld\n";
    EXPECT_EQ(
        merge(oldText),
        "---\nid: n1\ntags:\n  - work\nextra:\n  nested: 1\n  list:\n    - a\n\n# footer\n---\n\nNew body\n");
}

TEST(MergeForeignKeys, falls_back_to_the_new_text_when_keeping_is_unsafe) {
    struct Case {
        const char* oldText;
        const char* why;
    };
    // In each case, copying lines would give a wrong or unreadable block. For example, x refers to
    // the anchor &a on the old id line, and that line is replaced by the new id. An indented x
    // would likewise not fit into a mapping that starts at column 0.
    const Case cases[] = {
        {"---\nid: n1\nnotes: 1\n...\n---\nOld\n", "a document end marker after a foreign key"},
        {"---\n{id: n1, x: 1}\n---\nOld\n", "a flow mapping cannot be cut"},
        {"---\nid: [n1\n---\nOld\n", "invalid YAML"},
        {"---\n--- \nid: n1\nx: 1\n---\nOld\n", "a document marker"},
        {"---\n  id: n1\n  x: 1\n---\nOld\n", "an indented foreign key"},
        {"---\nid: &a n1\nx: *a\n---\nOld\n", "an alias whose anchor is dropped"},
    };
    for (const auto& testCase : cases) {
        std::string reason;
        EXPECT_EQ(merge(testCase.oldText, {}, &reason), kNewText) << testCase.why;
        // The text alone cannot tell a fallback from a merge that had nothing to keep, so the
        // reason is checked too.
        EXPECT_FALSE(reason.empty()) << testCase.why;
    }
}

TEST(MergeForeignKeys, keeps_an_indented_marker_line_inside_a_block_scalar) {
    // Only a line that is exactly `---` ends a frontmatter, so inside a literal block it is text.
    EXPECT_EQ(merge("---\nid: n1\nnotes: |\n  a\n  ---\n---\nOld\n"),
              "---\nid: n1\ntags:\n  - work\nnotes: |\n  a\n  ---\n---\n\nNew body\n");
}

TEST(MergeForeignKeys, drops_known_keys_and_keys_the_new_text_writes) {
    // Stage was renamed to Status: the write passes the old name as known so it is not kept.
    EXPECT_EQ(merge("---\nid: n1\nStage: Doing\nstatus: x\n---\nOld\n", {"Status", "stage"}), kNewText);
    // source is not among the known keys. It is kept here because the new text does not write it,
    // and dropped in the next case because the new text does.
    EXPECT_EQ(merge("---\nid: n1\nsource: web\n---\n"),
              "---\nid: n1\ntags:\n  - work\nsource: web\n---\n\nNew body\n");
    EXPECT_EQ(mergeForeignKeys("---\nid: n1\nsource: web\n---\n", "---\nid: n1\nsource: gcal\n---\n\nB\n",
                               knownFrontmatterKeys({})),
              "---\nid: n1\nsource: gcal\n---\n\nB\n");
    EXPECT_EQ(merge("no frontmatter\n"), kNewText);
}

TEST(MergeForeignKeys, gives_a_calendar_file_without_frontmatter_its_foreign_keys) {
    // The new text has no block to extend, so one is created with a blank line before the body.
    EXPECT_EQ(mergeForeignKeys("---\nweather: sunny\n---\nOld\n", "Day text\n", knownFrontmatterKeys({})),
              "---\nweather: sunny\n---\n\nDay text\n");
}

TEST(DropFrontmatterKeys, removes_keys_and_the_block_when_nothing_is_left) {
    // Names match without regard to case, and a key takes its indented lines with it. The count is
    // of keys, so Rating and mood give 2 although three lines go.
    const auto kept = dropFrontmatterKeys(
        "---\r\n# c\r\nid: n1\r\nRating: 5\r\nmood:\r\n  a: 1\r\n---\r\n\r\nBody\r\n", {"rating", "mood"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, "---\n# c\nid: n1\n---\n\nBody\n");
    EXPECT_EQ(kept->dropped, 2);

    const auto emptied = dropFrontmatterKeys("---\nRating: 5\n---\n\nBody\n", {"rating"});
    ASSERT_TRUE(emptied);
    // With no key left, the fences and the blank line after them go as well.
    EXPECT_EQ(emptied->text, "Body\n");

    const auto none = dropFrontmatterKeys("---\nid: n1\n---\nBody\n", {"rating"});
    // Finding nothing to drop still gives a result with a count of 0; no result at all means the
    // YAML was unreadable.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->dropped, 0);
    EXPECT_FALSE(dropFrontmatterKeys("---\nid: [\n---\n", {"id"}));
}

TEST(InsertNoteId, adds_or_replaces_the_id_and_refuses_what_it_cannot_read) {
    EXPECT_EQ(insertNoteId("Body\n", "n1"), "---\nid: n1\n---\n\nBody\n");
    // The id goes first, and the rest of the block and the body stay as they were.
    EXPECT_EQ(insertNoteId("---\nRating: 5\n---\nBody\n", "n1"), "---\nid: n1\nRating: 5\n---\nBody\n");
    EXPECT_EQ(insertNoteId("---\n# only a comment\n---\nBody\n", "n1"),
              "---\nid: n1\n# only a comment\n---\nBody\n");
    // An empty id reads as no id; a second `id` key would make the whole frontmatter invalid.
    EXPECT_EQ(insertNoteId("---\nid: \"\"\nRating: 5\n---\nBody\n", "n1"),
              "---\nid: n1\nRating: 5\n---\nBody\n");
    EXPECT_FALSE(insertNoteId("---\nid: [\n---\n", "n1"));
    // A list is valid YAML but has no keys, so there is no place for an id.
    EXPECT_FALSE(insertNoteId("---\n- a\n---\n", "n1"));
}

TEST(ReidentifyCopy, gives_the_note_and_its_entries_fresh_ids) {
    int minted = 0;
    // The numbers rise with each call, so the expected text shows both the order of minting and
    // that no id was spent on entries left alone.
    const auto mint = [&]() { return "new" + std::to_string(++minted); };
    const std::string text = "---\nid: old\n---\n\n---\n\n**2026-11-03** #a ^e1\n\n"
                             "```\n**2026-11-04** ^inside\n```\n\n**2026-11-05 · x** ^recur-2026-11-05\n\n"
                             "<!--tamble-entry date=\"2026-11-06\" id=\"legacy\"-->\n";
    // The header inside the fence is text and keeps its id. The occurrence id holds just a date
    // and takes its note from the file, so it already fits n2. The legacy marker gets its new id
    // inside its attribute.
    EXPECT_EQ(reidentifyCopy(text, "n2", mint),
              "---\nid: n2\n---\n\n---\n\n**2026-11-03** #a ^new1\n\n"
              "```\n**2026-11-04** ^inside\n```\n\n**2026-11-05 · x** ^recur-2026-11-05\n\n"
              "<!--tamble-entry date=\"2026-11-06\" id=\"new2\"-->\n");
    EXPECT_EQ(reidentifyCopy("Body\n", "n2", mint), "---\nid: n2\n---\n\nBody\n");
    EXPECT_FALSE(reidentifyCopy("---\nx: [\n---\n", "n2", mint));
}

} // namespace
} // namespace tamble::format
