/*
 * Checks that an edit to a note changes the person's Markdown only where the meaning changed,
 * leaving their choice of markers, bullets and reference links alone. The edited text is first put
 * into the writer's spelling, then keepSource fits that change into the old source. It is given
 * the rewrite function too, because the result must rewrite to exactly the text the model holds.
 * When no such result can be found it returns nothing.
 */
#include "core/format/source_patch.hpp"

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

// Markdown read and written again, as the writer spells it.
std::string rewrite(std::string_view text) {
    std::string out = markdown::serializeMarkdown(markdown::markdownToDocument(text));
    // Trailing newlines carry no meaning here, and the case texts have none, so they are cut
    // before texts are compared.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

struct Case {
    // Doubles as the test's name, so it may hold letters, digits and underscores only and must be
    // unique.
    const char* name;
    const char* source;
    /// What the person meant, in any spelling: the writer's form of it is what the model says.
    const char* edited;
    /// The text that should be written.
    const char* expected;
};

// In the second case the source marks emphasis with underscores and the edit with asterisks. The
// sole change in meaning is the added word "too", so it lands before the closing underscore and
// the markers stay as typed.
const Case kCases[] = {
    {"unchanged_text_stays_in_its_own_spelling", "* _one_\n* two\n\n[a][r]\n\n[r]: http://x",
     "- *one*\n- two\n\n[a](http://x)", "* _one_\n* two\n\n[a][r]\n\n[r]: http://x"},
    {"typing_inside_emphasis_keeps_the_underscores", "Some _words here_ now.", "Some *words here too* now.",
     "Some _words here too_ now."},
    {"typing_after_a_reference_link_keeps_the_reference", "Read [the docs][d].\n\n[d]: http://d",
     "Read [the docs](http://d). Soon.", "Read [the docs][d]. Soon.\n\n[d]: http://d"},
    {"a_replaced_word_keeps_the_line_breaks", "one two\nthree four\nfive", "one two\nthree 4\nfive",
     "one two\nthree 4\nfive"},
    {"a_deleted_word", "keep this word here", "keep this here", "keep this here"},
    {"two_edits_far_apart_leave_the_text_between", "A _x_.\n\n* b\n* c\n\nD _y_.",
     "A *x1*.\n\n- b\n- c\n\nD *y2*.", "A _x1_.\n\n* b\n* c\n\nD _y2_."},
    {"a_new_paragraph_between_others", "First.\n\n+ item\n\nLast.", "First.\n\nMiddle.\n\n- item\n\nLast.",
     "First.\n\nMiddle.\n\n+ item\n\nLast."},
    {"a_ticked_box_in_a_star_list", "* [ ] buy\n* [ ] sell", "- [x] buy\n- [ ] sell",
     "* [x] buy\n* [ ] sell"},
    {"text_that_needs_escaping_is_escaped_where_typed", "Plain text", "Plain text \\*not bold\\*",
     "Plain text \\*not bold\\*"},
};

class SourcePatch : public ::testing::TestWithParam<Case> {};

TEST_P(SourcePatch, keeps_the_source_and_writes_only_the_change) {
    const Case& c = GetParam();
    const std::string newText = rewrite(c.edited);
    const auto kept = keepSource(c.source, newText, rewrite);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, c.expected);
    EXPECT_EQ(rewrite(kept->text), newText) << "what is written reads as the model says";
    // Whole is expected when the source comes back untouched, Patched otherwise. The string_view
    // makes this compare characters; two const char pointers would compare addresses.
    EXPECT_EQ(kept->how, std::string_view(c.source) == c.expected ? SourceKept::Whole : SourceKept::Patched);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourcePatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourcePatchLimits, a_long_text_spelt_otherwise_on_every_line_keeps_its_spelling) {
    // Every line differs from the writer's spelling, too many lines to compare each with each.
    std::string source = "# Long\n";
    std::string edited = "# Long\n";
    // Pairing 1500 changed lines with 1500 others would take 2,250,000 comparisons. Just paragraph
    // 700 differs in meaning, by the word "more".
    for (int paragraph = 0; paragraph < 1500; ++paragraph) {
        const std::string number = std::to_string(paragraph);
        source += "\nParagraph " + number + ": _some_ words.\n";
        edited +=
            "\nParagraph " + number + (paragraph == 700 ? ": *some* more words.\n" : ": *some* words.\n");
    }
    const std::string newText = rewrite(edited);
    const auto kept = keepSource(source, newText, rewrite);
    ASSERT_TRUE(kept);
    std::string expected = source;
    expected.replace(expected.find("Paragraph 700: _some_ words."),
                     std::string("Paragraph 700: _some_ words.").size(), "Paragraph 700: _some_ more words.");
    EXPECT_EQ(kept->text, expected);
}

TEST(SourcePatchLimits, a_change_that_cannot_be_placed_is_left_to_the_writer) {
    // A rewrite that no source text can give back: nothing is patched in.
    const Rewrite never = [](std::string_view text) { return std::string(text) + "!"; };
    // This rewrite ends its output in an exclamation mark, and "other text" does not, so no
    // candidate can pass the check against the new text.
    EXPECT_FALSE(keepSource("some text", "other text", never));
}

} // namespace
} // namespace tamble::format
