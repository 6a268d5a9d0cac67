// How trees are written: each case builds a tree by reading Markdown (or takes JSON) and checks
// the exact text written.

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"

#include <gtest/gtest.h>

namespace tamble::format::markdown {
namespace {

// The written text includes the final newline, even where the source has none.
struct WriteCase {
    const char* markdown;
    const char* written;
};

class WritesMarkdown : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritesMarkdown, writes_the_text) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(serializeMarkdown(parseMarkdown(c.markdown).doc), c.written) << c.markdown;
}

// Many cases are normalised, not echoed. In "9. a\n10. b" the first marker gets an extra space so
// that both items' text starts in the same column. A fence around a line holding four backticks
// grows to five. Escapes stay only where the character could be read as markup: "\\#" survives at
// the start of a line and before "tag", while "\\-", "\\+" and "1\\." in the middle of a line lose
// theirs. A table row that is short of cells is filled up with empty ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritesMarkdown,
    ::testing::Values(
        WriteCase{"&nbsp;", "&nbsp;\n"}, WriteCase{"Line one\nLine two", "Line one\nLine two\n"},
        WriteCase{"- a\n\n\n- b", "- a\n- b\n"},
        // Two bullet lists in a row stay two lists.
        WriteCase{"- a\n* b\n- c", "- a\n* b\n- c\n"}, WriteCase{"1. a\n2) b", "1. a\n2) b\n"},
        WriteCase{"9. a\n10. b", "9.  a\n10. b\n"},
        WriteCase{"````\n```` x\n````\n", "`````\n```` x\n`````\n"},
        WriteCase{"<!--i:2-->\n- a", "<!--i:2-->\n\n- a\n"}, WriteCase{"<!--i:3-->Text", "<!--i:3-->Text\n"},
        WriteCase{"- [x] done\n- [ ] open", "- [x] done\n- [ ] open\n"},
        WriteCase{"Title\nmore\n===", "Title\nmore\n===\n"},
        WriteCase{"*a* **b** ~~c~~ ==d== <u>e</u>", "*a* **b** ~~c~~ ==d== <u>e</u>\n"},
        WriteCase{"<https://x.org>", "<https://x.org>\n"},
        WriteCase{"[**a**](https://x.org)", "**[a](https://x.org)**\n"},
        WriteCase{"`` a`b ``", "`` a`b ``\n"},
        WriteCase{"\\# no \\- no \\+ no 1\\. no \\#tag a\\_b\\_\\_c",
                  "\\# no - no + no 1. no \\#tag a_b_\\_c\n"},
        WriteCase{"\\- x\n\n\\+ y\n\n\\> z\n\n1\\. w\n\n3\\) v\n\n\\| u",
                  "\\- x\n\n\\+ y\n\n\\> z\n\n1\\. w\n\n3\\) v\n\n\\| u\n"},
        WriteCase{"![a [b]](x\\(1\\).png \"say \\\"hi\\\"\")",
                  "![a \\[b\\]](x\\(1\\).png \"say \\\"hi\\\"\")\n"},
        WriteCase{"| a | b |\n|---|---|\n| `x\\|y` |", "| a | b |\n| --- | --- |\n| `x\\|y` |  |\n"},
        // A column's alignment survives a table written anew.
        WriteCase{"| a | b | c | d |\n|:-|-:|:-:|-|\n| 1 | 2 | 3 | 4 |",
                  "| a | b | c | d |\n| :--- | ---: | :---: | --- |\n| 1 | 2 | 3 | 4 |\n"},
        WriteCase{"[[Roadmap]] #tag [@Ann](tamble://user/0123abcd-0123-abcd-0123-0123456789ab)",
                  "[[Roadmap]] #tag [@Ann](tamble://user/0123abcd-0123-abcd-0123-0123456789ab)\n"},
        // A rule opening the note would read as the start of a frontmatter block.
        WriteCase{"---\n\ntext", "***\n\ntext\n"}));

// The second argument is put in front as it stands. The blank line before the text comes from the
// string's own ending, not from the serializer.
TEST(Serialize, puts_frontmatter_first) {
    EXPECT_EQ(serializeMarkdown(parseMarkdown("x").doc, std::string("---\nid: a\n---\n\n")),
              "---\nid: a\n---\n\nx\n");
}

// The bold run is " b ", and its blanks move outside the asterisks, since "** b **" would not read
// back as bold. The plain "a " followed by the moved blank gives the two spaces in the expected
// text. The link's target has a space, which Markdown accepts only inside angle brackets.
TEST(Serialize, writes_bold_edges_outside_the_mark_and_links_with_spaces_in_brackets) {
    const Node doc = nodeFromJson(Json::parse(R"({"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"text","text":"a "},{"type":"text","text":" b ","marks":[{"type":"bold"}]},
        {"type":"text","text":"c","marks":[{"type":"link","attrs":{"href":"my file.pdf"}}]}]}]})"));
    EXPECT_EQ(serializeMarkdown(doc), "a  **b** [c](<my file.pdf>)\n");
}

// Breaks at the start and in the middle are written as a backslash and a newline, so the doubled
// break leaves a line holding only a backslash. The break after "b" is dropped: at the end of a
// paragraph a backslash would read as a literal character.
TEST(Serialize, hard_breaks_follow_the_rules_for_their_place) {
    const Node doc = nodeFromJson(Json::parse(R"({"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"hardBreak"},{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"hardBreak"},
        {"type":"text","text":"b"},{"type":"hardBreak"}]}]})"));
    EXPECT_EQ(serializeMarkdown(doc), "\\\na\\\n\\\nb\n");
}

} // namespace
} // namespace tamble::format::markdown
