/*
 * Turns token types and alignments into fixed names, tells whether a token type opens or closes a
 * nesting level, and packs marker text into a few bytes and back. The nesting value is what a
 * token's isOpen and isClose test the sign of. Markup's constructor and text() are inverses that
 * share one tag table, so a change to the packing has to be made in both. The last function
 * supplies the empty string a token hands out when it has no target.
 */
#include "core/format/markdown/token.hpp"

#include <array>

namespace tamble::format::markdown {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler warn when a new enumerator lacks a name.
std::string_view tokenTypeName(TokenType type) {
    switch (type) {
    case TokenType::ParagraphOpen:
        return "paragraph_open";
    case TokenType::ParagraphClose:
        return "paragraph_close";
    case TokenType::HeadingOpen:
        return "heading_open";
    case TokenType::HeadingClose:
        return "heading_close";
    case TokenType::BlockquoteOpen:
        return "blockquote_open";
    case TokenType::BlockquoteClose:
        return "blockquote_close";
    case TokenType::BulletListOpen:
        return "bullet_list_open";
    case TokenType::BulletListClose:
        return "bullet_list_close";
    case TokenType::OrderedListOpen:
        return "ordered_list_open";
    case TokenType::OrderedListClose:
        return "ordered_list_close";
    case TokenType::ListItemOpen:
        return "list_item_open";
    case TokenType::ListItemClose:
        return "list_item_close";
    case TokenType::TaskListOpen:
        return "task_list_open";
    case TokenType::TaskListClose:
        return "task_list_close";
    case TokenType::TaskItemOpen:
        return "task_item_open";
    case TokenType::TaskItemClose:
        return "task_item_close";
    case TokenType::TableOpen:
        return "table_open";
    case TokenType::TableClose:
        return "table_close";
    case TokenType::TheadOpen:
        return "thead_open";
    case TokenType::TheadClose:
        return "thead_close";
    case TokenType::TbodyOpen:
        return "tbody_open";
    case TokenType::TbodyClose:
        return "tbody_close";
    case TokenType::TrOpen:
        return "tr_open";
    case TokenType::TrClose:
        return "tr_close";
    case TokenType::ThOpen:
        return "th_open";
    case TokenType::ThClose:
        return "th_close";
    case TokenType::TdOpen:
        return "td_open";
    case TokenType::TdClose:
        return "td_close";
    case TokenType::CodeBlock:
        return "code_block";
    case TokenType::Fence:
        return "fence";
    case TokenType::Hr:
        return "hr";
    case TokenType::Inline:
        return "inline";
    case TokenType::Text:
        return "text";
    case TokenType::Softbreak:
        return "softbreak";
    case TokenType::Hardbreak:
        return "hardbreak";
    case TokenType::CodeInline:
        return "code_inline";
    case TokenType::EmOpen:
        return "em_open";
    case TokenType::EmClose:
        return "em_close";
    case TokenType::StrongOpen:
        return "strong_open";
    case TokenType::StrongClose:
        return "strong_close";
    // From here to the underline pair the names follow the HTML tags s, mark and u, so they can't
    // be derived from the enumerator's spelling.
    case TokenType::StrikeOpen:
        return "s_open";
    case TokenType::StrikeClose:
        return "s_close";
    case TokenType::HighlightOpen:
        return "mark_open";
    case TokenType::HighlightClose:
        return "mark_close";
    case TokenType::UnderlineOpen:
        return "u_open";
    case TokenType::UnderlineClose:
        return "u_close";
    case TokenType::LinkOpen:
        return "link_open";
    case TokenType::LinkClose:
        return "link_close";
    case TokenType::Image:
        return "image";
    case TokenType::Wikilink:
        return "wikilink";
    case TokenType::UserMention:
        return "user_mention";
    case TokenType::Hashtag:
        return "hashtag";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a stray
    // integer.
    return "unknown";
}

// Summed over a stream with matched pairs, the results come to 0: paragraph_open, inline,
// paragraph_close gives 1 + 0 - 1.
int tokenNesting(TokenType type) {
    switch (type) {
    case TokenType::ParagraphOpen:
    case TokenType::HeadingOpen:
    case TokenType::BlockquoteOpen:
    case TokenType::BulletListOpen:
    case TokenType::OrderedListOpen:
    case TokenType::ListItemOpen:
    case TokenType::TaskListOpen:
    case TokenType::TaskItemOpen:
    case TokenType::TableOpen:
    case TokenType::TheadOpen:
    case TokenType::TbodyOpen:
    case TokenType::TrOpen:
    case TokenType::ThOpen:
    case TokenType::TdOpen:
    case TokenType::EmOpen:
    case TokenType::StrongOpen:
    case TokenType::StrikeOpen:
    case TokenType::HighlightOpen:
    case TokenType::UnderlineOpen:
    case TokenType::LinkOpen:
        return 1;
    case TokenType::ParagraphClose:
    case TokenType::HeadingClose:
    case TokenType::BlockquoteClose:
    case TokenType::BulletListClose:
    case TokenType::OrderedListClose:
    case TokenType::ListItemClose:
    case TokenType::TaskListClose:
    case TokenType::TaskItemClose:
    case TokenType::TableClose:
    case TokenType::TheadClose:
    case TokenType::TbodyClose:
    case TokenType::TrClose:
    case TokenType::ThClose:
    case TokenType::TdClose:
    case TokenType::EmClose:
    case TokenType::StrongClose:
    case TokenType::StrikeClose:
    case TokenType::HighlightClose:
    case TokenType::UnderlineClose:
    case TokenType::LinkClose:
        return -1;
    // Standalone types such as Fence, Inline and Text land here. So would a new open or close type
    // not listed above, without a compiler error, and isOpen and isClose would then both be false
    // for it.
    default:
        return 0;
    }
}

namespace {

// A tag is stored as its position here plus one, because 0 means a run of one character. The
// stored number is a std::uint8_t, which limits the table to 255 entries.
constexpr std::array<std::string_view, 3> kMarkupTags = {"<u>", "</u>", "autolink"};

} // namespace

std::string_view alignName(Align align) {
    switch (align) {
    case Align::Left:
        return "left";
    case Align::Center:
        return "center";
    case Align::Right:
        return "right";
    case Align::None:
        break;
    }
    // An empty view stands for no alignment, so callers can test it with empty().
    return {};
}

Markup::Markup(std::string_view text) {
    // The defaults already describe empty markup, and front() below must not be called on an empty
    // view.
    if (text.empty()) {
        return;
    }
    for (std::size_t idx = 0; idx < kMarkupTags.size(); ++idx) {
        if (text == kMarkupTags[idx]) {
            // "</u>" sits at index 1 and is stored as tag 2.
            tag_ = static_cast<std::uint8_t>(idx + 1);
            // A tag counts as one so that empty() is false; marker_ stays 0, so equal tags compare
            // equal member by member.
            count_ = 1;
            return;
        }
    }
    // Every other marker is a run of one character.
    marker_ = text.front();
    // Only the first character and the length are kept: "###" becomes '#' and 3. Text that is
    // neither a listed tag nor a run of one character would not survive the round trip.
    count_ = static_cast<std::uint32_t>(text.size());
}

std::string Markup::text() const {
    if (tag_ != 0) {
        return std::string(kMarkupTags[tag_ - 1U]);
    }
    // Parentheses pick the count-and-character constructor; braces would select the initializer
    // list one. Empty markup has a count of 0 and gives an empty string.
    return std::string(count_, marker_);
}

// info(), href() and title() return references, so the fallback needs an object that outlives the
// call. One constant string serves all tokens, and reading a missing field allocates no target.
const std::string& Token::noText() {
    static const std::string kNone;
    return kNone;
}

} // namespace tamble::format::markdown
