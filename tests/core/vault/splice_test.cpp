/*
 * Checks preserveUnchanged, which takes a note's text as it is on the disk and the text the writer
 * now wants to write. It returns the new content with every block that did not change still
 * spelled as in the old file, along with counts of changed and total blocks. Most tests build the
 * new text by running hand-formatted Markdown through the writer and editing the result. When too
 * many blocks differ it returns nothing, so callers need another way to write the note.
 */
#include "core/vault/splice.hpp"

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"

#include <gtest/gtest.h>

namespace tamble::vault {
namespace {

// What the writer would write for `text`: the parsed document serialised in the writer's own style.
std::string rewritten(const std::string& text) {
    // The frontmatter comes out of the parser apart from the document, so it is put back in front
    // here.
    const auto parsed = format::markdown::parseMarkdown(text);
    return parsed.frontmatter.value_or("") + format::markdown::serializeMarkdown(parsed.doc);
}

// Changes the first occurrence only. A text that is not found fails the test and comes back
// unchanged, so a mistyped case cannot pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Six blocks, spelled with underlined headings, * and + bullets and runs of blank lines, none of
// which the writer would produce.
const std::string kHandFormatted = "Trip\n====\n\n\n* bags\n* tickets\n\n\n\nFirst paragraph.\n\n"
                                   "Second paragraph.\n\nTools\n-----\n\n+ one\n+ two\n";

TEST(Splice, changing_one_paragraph_changes_only_its_lines) {
    const std::string edited = replaced(rewritten(kHandFormatted), "Second paragraph.", "Second, edited.");
    ASSERT_NE(edited, replaced(kHandFormatted, "Second paragraph.", "Second, edited."))
        << "the writer's own style must differ from the hand formatting for this test to mean anything";
    const auto splice = preserveUnchanged(kHandFormatted, edited);
    ASSERT_TRUE(splice.has_value());
    EXPECT_EQ(splice->text, replaced(kHandFormatted, "Second paragraph.", "Second, edited."));
    EXPECT_EQ(splice->changedBlocks, 1u);
    EXPECT_EQ(splice->totalBlocks, 6u);
}

TEST(Splice, blocks_added_and_removed_keep_the_others_as_written) {
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        std::string expected;
    };
    const std::string base = rewritten(kHandFormatted);
    // The edits are given in the writer's spelling, such as "- two", and the expected results in
    // the file's own, such as "+ two".
    const Case cases[] = {
        {"new paragraph in the middle", "Second paragraph.", "New one.\n\nSecond paragraph.",
         replaced(kHandFormatted, "Second paragraph.", "New one.\n\nSecond paragraph.")},
        {"paragraph removed", "First paragraph.\n\n", "",
         replaced(kHandFormatted, "First paragraph.\n\n", "")},
        {"new last block", "- two\n", "- two\n\nThe end.\n", kHandFormatted + "\nThe end.\n"},
        {"last block removed", "\n\n- one\n- two\n", "\n",
         replaced(kHandFormatted, "\n\n+ one\n+ two\n", "\n")},
    };
    for (const Case& test : cases) {
        const auto splice = preserveUnchanged(kHandFormatted, replaced(base, test.from, test.to));
        ASSERT_TRUE(splice.has_value()) << test.name;
        EXPECT_EQ(splice->text, test.expected) << test.name;
    }
}

TEST(Splice, new_frontmatter_leaves_the_body_untouched_and_crlf_is_read_as_lf) {
    const std::string old = "* a\r\n* b\r\n\r\n\r\nText\r\n";
    const auto splice = preserveUnchanged(old, "---\nid: n1\n---\n\n" + rewritten("* a\n* b\n\nText\n"));
    ASSERT_TRUE(splice.has_value());
    // The double blank line of the old file survives, while its line ends come out as LF.
    EXPECT_EQ(splice->text, "---\nid: n1\n---\n\n* a\n* b\n\n\nText\n");
    // Frontmatter is not counted as a block.
    EXPECT_EQ(splice->changedBlocks, 0u);
}

// A long note edited in one place splices however many blocks it has: only the blocks between the
// common beginning and end are matched. Regression: every note of more than about 2,000 blocks
// was written whole, its own spelling of untouched blocks lost.
TEST(Splice, a_long_note_edited_in_one_place_keeps_every_other_block) {
    std::string old;
    std::string now;
    // The file spells its headings underlined; the writer would use "#".
    for (int idx = 0; idx < 5000; ++idx) {
        const std::string title = "Heading " + std::to_string(idx);
        old += title + "\n==========\n\n";
        // Only heading 2500 differs, so 2,500 blocks agree before it and 2,499 after it, leaving
        // one block on each side to match.
        now += idx == 2500 ? "# Changed\n\n" : "# " + title + "\n\n";
    }
    const auto splice = preserveUnchanged(old, now);
    ASSERT_TRUE(splice.has_value());
    EXPECT_EQ(splice->changedBlocks, 1u);
    EXPECT_NE(splice->text.find("Heading 2499\n==========\n\n# Changed\n\nHeading 2501\n=========="),
              std::string::npos);
    // A single "# Heading" would mean that an untouched heading had taken the writer's spelling.
    EXPECT_EQ(splice->text.find("# Heading"), std::string::npos);
}

TEST(Splice, gives_nothing_when_the_changed_blocks_are_too_many_to_match) {
    std::string old;
    std::string now;
    // No block is shared, so there is no common beginning or end to set aside and all 2,100 on
    // each side remain to be matched.
    for (int idx = 0; idx < 2100; ++idx) {
        old += "p" + std::to_string(idx) + "\n\n";
        now += "q" + std::to_string(idx) + "\n\n";
    }
    EXPECT_FALSE(preserveUnchanged(old, now).has_value());
}

} // namespace
} // namespace tamble::vault
