// The notebook's own reading rules, on top of CommonMark: each case reads a Markdown text and
// checks the document tree it gives.

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <gtest/gtest.h>

namespace tamble::format::markdown {
namespace {

// One row of the table below: the text to read and the blocks expected from it. The expected side
// is the bare array of top-level blocks, without the enclosing doc node.
struct ReadCase {
    const char* markdown;
    const char* tree; ///< the doc's content as JSON
};

class ReadsDialect : public ::testing::TestWithParam<ReadCase> {};

// Runs once per table row. The whole document is parsed and only its "content" array is kept, so
// that is what the expected text has to spell out.
TEST_P(ReadsDialect, gives_the_tree) {
    const ReadCase& c = GetParam();
    const Json got = toJson(parseMarkdown(c.markdown).doc)["content"];
    // Comparing parsed values rather than strings lets the raw strings in the table wrap and
    // indent freely. The Markdown is streamed into the message because gtest names these cases by
    // index, which alone would not show which text failed.
    EXPECT_EQ(got, Json::parse(c.tree)) << c.markdown;
}

// Some rows pin a boundary rather than a feature. An indent comment works on the block after it
// ("i:2" before a list) or on the text behind it ("i:3"), while "i:9" stays literal text. "- [ ]
// a", "- b", "- [x] c" gives three lists, because task items and plain items never share one. An
// image cuts its paragraph in two and the spaces at the cut go, so "Look ![a](x.png) here" leaves
// "Look" and "here". "a#b" and "#2026" are no hashtags, "[[]]" is no note link, and code inside
// bold keeps only the code mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsDialect,
    ::testing::Values(
        ReadCase{"&nbsp;", R"([{"type":"paragraph","attrs":{"indent":0}}])"},
        ReadCase{"Line one\nLine two",
                 R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"Line one"},
                     {"type":"hardBreak"},{"type":"text","text":"Line two"}]}])"},
        ReadCase{"<!--i:2-->\n\n- a",
                 R"([{"type":"bulletList","attrs":{"indent":2},"content":[{"type":"listItem","content":[
                     {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"a"}]}]}]}])"},
        ReadCase{"<!--i:3-->Text",
                 R"([{"type":"paragraph","attrs":{"indent":3},"content":[{"type":"text","text":"Text"}]}])"},
        ReadCase{
            "<!--i:9-->",
            R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"<!--i:9-->"}]}])"},
        ReadCase{
            "- [ ] a\n- b\n- [x] c",
            R"([{"type":"taskList","attrs":{"indent":0},"content":[{"type":"taskItem","attrs":{"checked":false,"vtId":null},
                       "content":[{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"a"}]}]}]},
                     {"type":"bulletList","attrs":{"indent":0},"content":[{"type":"listItem",
                       "content":[{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"b"}]}]}]},
                     {"type":"taskList","attrs":{"indent":0},"content":[{"type":"taskItem","attrs":{"checked":true,"vtId":null},
                       "content":[{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"c"}]}]}]}])"},
        ReadCase{"1. [ ] a",
                 R"([{"type":"orderedList","attrs":{"start":1,"indent":0},"content":[{"type":"listItem",
                     "content":[{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"[ ] a"}]}]}]}])"},
        // A picture inside a link (a badge) keeps the link; the line break between two badges
        // leaves no empty paragraph behind.
        ReadCase{
            "[![a](x.png)](https://x.example)\n[![b](y.png)](https://y.example)",
            R"([{"type":"image","attrs":{"src":"x.png","alt":"a","title":null,"storageKey":null,"mediaId":null,"indent":0,"width":null,"href":"https://x.example"}},
                     {"type":"image","attrs":{"src":"y.png","alt":"b","title":null,"storageKey":null,"mediaId":null,"indent":0,"width":null,"href":"https://y.example"}}])"},
        ReadCase{"Look ![a](x.png) here",
                 R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"Look"}]},
                     {"type":"image","attrs":{"src":"x.png","alt":"a","title":null,"storageKey":null,"mediaId":null,"indent":0,"width":null,"href":null}},
                     {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"here"}]}])"},
        ReadCase{
            "**a ![p](x.png) b**",
            R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"a","marks":[{"type":"bold"}]}]},
                     {"type":"image","attrs":{"src":"x.png","alt":"p","title":null,"storageKey":null,"mediaId":null,"indent":0,"width":null,"href":null}},
                     {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"b","marks":[{"type":"bold"}]}]}])"},
        ReadCase{"#tag (#tag) x #a/b-c a#b #2026",
                 R"([{"type":"paragraph","attrs":{"indent":0},"content":[
                     {"type":"hashtag","attrs":{"tagId":"","tagName":"tag","color":""}},{"type":"text","text":" ("},
                     {"type":"hashtag","attrs":{"tagId":"","tagName":"tag","color":""}},{"type":"text","text":") x "},
                     {"type":"hashtag","attrs":{"tagId":"","tagName":"a/b-c","color":""}},{"type":"text","text":" a#b #2026"}]}])"},
        ReadCase{"# Heading",
                 R"([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Heading"}]}])"},
        ReadCase{
            "[[Roadmap|the plan]] and [[]]",
            R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"noteLink","attrs":{"noteId":"","title":"Roadmap|the plan","anchor":""}},
                     {"type":"text","text":" and [[]]"}]}])"},
        ReadCase{
            "==hi== <u>under</u> <u>open",
            R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"hi","marks":[{"type":"highlight"}]},
                     {"type":"text","text":" "},{"type":"text","text":"under","marks":[{"type":"underline"}]},
                     {"type":"text","text":" <u>open"}]}])"},
        ReadCase{"[@Ann](tamble://user/0123abcd-0123-abcd-0123-0123456789ab)",
                 R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"userMention",
                     "attrs":{"userId":"0123abcd-0123-abcd-0123-0123456789ab","name":"Ann"}}]}])"},
        ReadCase{
            "**`code`**",
            R"([{"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"code","marks":[{"type":"code"}]}]}])"},
        ReadCase{"| a | c |\n| - | -: |\n| b | d |",
                 R"([{"type":"table","content":[
                     {"type":"tableRow","content":[
                       {"type":"tableHeader","attrs":{"backgroundColor":null,"align":null},"content":[
                         {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"a"}]}]},
                       {"type":"tableHeader","attrs":{"backgroundColor":null,"align":"right"},"content":[
                         {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"c"}]}]}]},
                     {"type":"tableRow","content":[
                       {"type":"tableCell","attrs":{"backgroundColor":null,"align":null},"content":[
                         {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"b"}]}]},
                       {"type":"tableCell","attrs":{"backgroundColor":null,"align":"right"},"content":[
                         {"type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"d"}]}]}]}]}])"},
        ReadCase{
            "```js\nx\n```",
            R"([{"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"x"}]}])"},
        ReadCase{"- ", R"([{"type":"bulletList","attrs":{"indent":0},"content":[{"type":"listItem","content":[
                     {"type":"paragraph","attrs":{"indent":0}}]}]}])"}));

// Covers three results of one parse: the frontmatter text, the id read out of it, and the body
// that is left once it is cut off.
TEST(ParseMarkdown, cuts_frontmatter_and_reads_its_id) {
    // The input has CRLF line ends and a quoted id on purpose: the checks below expect LF in the
    // stored frontmatter and an id without its quotes.
    const ParsedMarkdown parsed = parseMarkdown("---\r\nid: \"n-1\"\r\ntitle: x\r\n---\r\n\r\nBody");
    // This has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(parsed.frontmatter.has_value());
    // The stored text includes both fences and the blank line after the closing one, so the
    // frontmatter reaches right up to the first character of "Body".
    EXPECT_EQ(*parsed.frontmatter, "---\nid: \"n-1\"\ntitle: x\n---\n\n");
    EXPECT_EQ(parsed.id, "n-1");
    // The path goes from the doc to its first block, then to that block's first inline node.
    // "Body" there shows that nothing of the frontmatter was left in front as a block of its own.
    EXPECT_EQ(toJson(parsed.doc)["content"][0]["content"][0]["text"], "Body");
}

// Two near misses: fences with nothing between them, and a well-formed block that does not begin
// on the first line of the text. Neither may be cut as frontmatter.
TEST(ParseMarkdown, needs_a_line_between_the_fences) {
    EXPECT_FALSE(parseMarkdown("---\n---\ntext").frontmatter.has_value());
    EXPECT_FALSE(parseMarkdown("text\n---\nid: x\n---\n").frontmatter.has_value());
}

TEST(Tokenizer, maps_block_tokens_to_their_lines) {
    const TokenStream tokens = tokenize("# T\n\npara\ngraph\n\n- a\n- b\n");
    // The checks below address tokens by position, so a stream that starts differently ends the
    // test here. The heading takes positions 0 to 2 (open, inline, close), the paragraph 3 to 5,
    // and the list opens at 6.
    ASSERT_EQ(tokens[0].type, TokenType::HeadingOpen);
    EXPECT_EQ(tokens[0].map, (std::array<int, 2>{0, 1}));
    EXPECT_EQ(tokens[3].type, TokenType::ParagraphOpen);
    EXPECT_EQ(tokens[3].map, (std::array<int, 2>{2, 4}));
    EXPECT_EQ(tokens[6].type, TokenType::BulletListOpen);
    EXPECT_EQ(tokens[6].map, (std::array<int, 2>{5, 7}));
    EXPECT_EQ(tokens[7].map, (std::array<int, 2>{5, 6}));
}

// Flattens the stream into a list of its non-empty markers, so one comparison checks their text,
// their order and which tokens carry one.
TEST(Tokenizer, keeps_the_markers_each_token_was_written_with) {
    // Every marker of these lines, in stream order, with the inline tokens' after their block's.
    const TokenStream tokens = tokenize(
        "### Head\n\n> **b** ~~s~~ <u>u</u> <https://a.example> [[Note]] #tag\n\n`````\ncode\n`````\n");
    std::vector<std::string> markers;
    for (const Token& token : tokens) {
        // Tokens without a marker are skipped, which is why the paragraph around the inline text
        // does not show up in the expected list.
        if (!token.markup.empty()) {
            markers.push_back(token.markup.text());
        }
        // Inline tokens hang off their block token as children, so they are read right after it.
        // One level is enough here, as nothing in the text nests an image.
        for (const Token& child : token.children) {
            if (!child.markup.empty()) {
                markers.push_back(child.markup.text());
            }
        }
    }
    // Paired tokens repeat their marker on the closing side: "###" comes twice in a row, while the
    // quote's ">" comes once before its inline markers and once after them. The note link, the
    // hashtag and the fence are single tokens and appear once. An address in angle brackets
    // reports the word "autolink" on both ends, and the fence keeps all five backticks.
    EXPECT_EQ(markers, (std::vector<std::string>{"###", "###", ">", "**", "**", "~~", "~~", "<u>", "</u>",
                                                 "autolink", "autolink", "[[", "#", ">", "`````"}));
}

} // namespace
} // namespace tamble::format::markdown
