#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::format::markdown {

/// What a token stands for. Block tokens come in open/close pairs around their content (or
/// stand alone, like a fence); inline tokens live in the `children` of an `Inline` token.
enum class TokenType : std::uint8_t {
    // Blocks.
    ParagraphOpen,
    ParagraphClose,
    HeadingOpen,
    HeadingClose,
    BlockquoteOpen,
    BlockquoteClose,
    BulletListOpen,
    BulletListClose,
    OrderedListOpen,
    OrderedListClose,
    ListItemOpen,
    ListItemClose,
    TaskListOpen,
    TaskListClose,
    TaskItemOpen,
    TaskItemClose,
    TableOpen,
    TableClose,
    TheadOpen,
    TheadClose,
    TbodyOpen,
    TbodyClose,
    TrOpen,
    TrClose,
    ThOpen,
    ThClose,
    TdOpen,
    TdClose,
    CodeBlock,
    Fence,
    Hr,
    Inline,
    // Inline content.
    Text,
    Softbreak,
    Hardbreak,
    CodeInline,
    EmOpen,
    EmClose,
    StrongOpen,
    StrongClose,
    StrikeOpen,
    StrikeClose,
    HighlightOpen,
    HighlightClose,
    UnderlineOpen,
    UnderlineClose,
    LinkOpen,
    LinkClose,
    Image,
    Wikilink,
    UserMention,
    Hashtag,
};

/// The snake_case name a token type goes by in dumps (`paragraph_open`, `code_inline`, …).
std::string_view tokenTypeName(TokenType type);

/// +1 for tokens that open a nesting level, -1 for those that close one, 0 otherwise.
int tokenNesting(TokenType type);

/// Column alignment of a table cell.
enum class Align : std::uint8_t { None, Left, Center, Right };

/// The alignment as a document tree names it (`left`, `center`, `right`); empty for none.
std::string_view alignName(Align align);

/// The marker characters a token was written with: a run of one character (`*`, `**`, `~~`, `-`,
/// `###`, "```" …) or one of the few tags (`<u>`, `</u>`, `autolink`). Held in a few bytes, as
/// nearly every token has one and tokens are moved often.
class Markup {
  public:
    Markup() = default;
    /// Given as the text it stands for.
    Markup(std::string_view text);
    Markup& operator=(std::string_view text) { return *this = Markup(text); }

    bool empty() const { return count_ == 0; }
    std::string text() const;
    bool operator==(const Markup& other) const = default;

  private:
    char marker_ = 0;
    /// 0 for a run of `marker_`, else which tag (1-based).
    std::uint8_t tag_ = 0;
    std::uint32_t count_ = 0;
};

/// What a few token types carry besides their text.
struct TokenTarget {
    /// Fence: the info string (unescaped, trimmed); list items: the number of an ordered item;
    /// a picture standing as a block: the address of the link around it.
    std::string info;
    /// LinkOpen: href and title; Image: src and title; UserMention: user id and name.
    std::string href;
    std::string title;
};

/// One token of the flat stream. Fields a type does not use stay empty.
struct Token {
    TokenType type = TokenType::Text;
    /// Source lines [first, past-the-last) of a block token; {-1, -1} for inline tokens.
    std::array<int, 2> map{-1, -1};
    /// Nesting depth in the stream, counted from 0 at the top.
    int level = 0;
    /// Text: the text; Inline: the raw inline source; code: the code; Wikilink: the title.
    std::string content;
    /// The marker characters as written.
    Markup markup;
    /// Inline: the inline tokens; Image: the tokens of its alt text.
    std::vector<Token> children;
    /// Heading level or ordered list start.
    int number = 0;
    /// Indent steps (0-8) an indent marker gave a paragraph, list or picture.
    int indent = 0;
    /// Paragraphs of tight lists are hidden: they render without <p>.
    bool hidden = false;
    /// TaskItemOpen: whether the box is ticked. Image: whether it stands as a block.
    bool flag = false;
    Align align = Align::None;

    bool isOpen() const { return tokenNesting(type) > 0; }
    bool isClose() const { return tokenNesting(type) < 0; }

    const std::string& info() const { return target_.get() ? target_.get()->info : noText(); }
    const std::string& href() const { return target_.get() ? target_.get()->href : noText(); }
    const std::string& title() const { return target_.get() ? target_.get()->title : noText(); }
    /// The target, made on first use. Most tokens have none, which keeps them small.
    TokenTarget& target() { return target_.make(); }

  private:
    /// A target copied with its token.
    class Box {
      public:
        Box() = default;
        Box(const Box& other)
            : value_(other.value_ ? std::make_unique<TokenTarget>(*other.value_) : nullptr) {}
        Box& operator=(const Box& other) {
            value_ = other.value_ ? std::make_unique<TokenTarget>(*other.value_) : nullptr;
            return *this;
        }
        Box(Box&&) noexcept = default;
        Box& operator=(Box&&) noexcept = default;
        ~Box() = default;

        const TokenTarget* get() const { return value_.get(); }
        TokenTarget& make() {
            if (!value_) {
                value_ = std::make_unique<TokenTarget>();
            }
            return *value_;
        }

      private:
        std::unique_ptr<TokenTarget> value_;
    };

    static const std::string& noText();

    Box target_;
};

using TokenStream = std::vector<Token>;

} // namespace tamble::format::markdown
