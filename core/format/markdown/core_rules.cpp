/*
 * Rewrites a flat token stream in place, giving the notebook's own syntax its token types and
 * adding paragraph tokens around pictures and table cell text. One scan first decides which rules
 * have work, and each rule that changes the shape of the stream then moves the tokens into a new
 * one and swaps it in. The rules rely on fixed neighbours, such as a paragraph's opening token,
 * its inline token and its closing token standing side by side. Their order matters, because a
 * later rule reads the types and the text an earlier one left.
 */
#include "core/format/markdown/core_rules.hpp"

#include "core/format/markdown/markdown_text.hpp"
#include "core/format/markdown/reading_steps.hpp"

#include <optional>
#include <string_view>

namespace tamble::format::markdown {

namespace {

// Has to stay below 10: the marker's number is read as one character, and the marker's length is a
// constant.
constexpr int kMaxIndent = 8;

// The index of the token closing the one opened at `open`.
std::size_t closingIndex(const TokenStream& tokens, std::size_t open) {
    // The opening token itself lifts the depth to 1, so the first return to 0 is its own partner;
    // nested pairs in between cancel out.
    int depth = 0;
    ScanSteps steps;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        ++steps.count;
        depth += tokenNesting(tokens[i].type);
        if (depth == 0)
            return i;
    }
    // When the stream ends before the depth is back at 0, the last token stands in, so callers
    // with a non-empty stream still get a valid index.
    return tokens.size() - 1;
}

// The indent an "<!--i:N-->" at the start of `text` carries (1-8), and the marker's length.
std::optional<int> indentMarkerAt(std::string_view text) {
    constexpr std::string_view kOpen = "<!--i:";
    constexpr std::string_view kClose = "-->";
    // The shortest text that passes has 6 + 1 + 3 = 10 bytes, so the reads below stay inside it.
    // "<!--i:3--> text" gives 3.
    if (text.substr(0, kOpen.size()) != kOpen || text.size() < kOpen.size() + 1 + kClose.size())
        return std::nullopt;
    const char digit = text[kOpen.size()];
    // 0 is refused along with 9: having no indent is written by having no marker.
    if (digit < '1' || digit > '0' + kMaxIndent)
        return std::nullopt;
    if (text.substr(kOpen.size() + 1, kClose.size()) != kClose)
        return std::nullopt;
    return digit - '0';
}
constexpr std::size_t kIndentMarkerLength = 10; // "<!--i:N-->"

// Whether a list item's first text opens with a task box; `checked` tells which kind.
bool taskBoxAt(const TokenStream& tokens, std::size_t itemOpen, bool& checked) {
    // The box is looked for at a fixed place: the item's opening token, then a paragraph's, then
    // the inline token. An item that starts with anything else, a heading for instance, is a plain
    // item.
    if (itemOpen + 2 >= tokens.size() || tokens[itemOpen + 1].type != TokenType::ParagraphOpen)
        return false;
    const Token& inlineToken = tokens[itemOpen + 2];
    if (inlineToken.type != TokenType::Inline || inlineToken.children.empty())
        return false;
    const Token& first = inlineToken.children.front();
    if (first.type != TokenType::Text)
        return false;
    const std::string_view text = first.content;
    if (text.size() < 3 || text[0] != '[' || text[2] != ']')
        return false;
    if (text[1] != ' ' && text[1] != 'x' && text[1] != 'X')
        return false;
    // "[x]" alone and "[x] milk" are boxes; "[x]milk" is ordinary text.
    if (text.size() > 3 && text[3] != ' ')
        return false;
    checked = text[1] != ' ';
    return true;
}

// Relies on taskBoxAt having accepted the item, since it takes the first child and its three box
// characters for granted.
void removeTaskBox(Token& inlineToken) {
    Token& first = inlineToken.children.front();
    // The space after the box goes with it: "[ ] milk" loses 4 characters and becomes "milk",
    // while a bare "[ ]" loses 3 and its emptied token is removed.
    first.content.erase(0, first.content.size() > 3 ? 4 : 3);
    if (first.content.empty())
        inlineToken.children.erase(inlineToken.children.begin());
}

// Copies tokens [begin, end) to `out`, turning bullet lists with task boxes into task lists and
// splitting mixed lists into runs of task items and plain items.
void convertTaskLists(TokenStream& in, std::size_t begin, std::size_t end, TokenStream& out) {
    // Tokens are moved out of `in`, so a range can be converted just once. Bullet lists inside
    // other blocks, such as ordered lists, are reached too, as their surrounding tokens are passed
    // through one by one.
    for (std::size_t i = begin; i < end; ++i) {
        if (in[i].type != TokenType::BulletListOpen) {
            out.push_back(std::move(in[i]));
            continue;
        }
        const std::size_t listClose = closingIndex(in, i);
        struct Item {
            std::size_t open;
            std::size_t close;
            bool task;
            bool checked;
        };
        std::vector<Item> items;
        // Items lie back to back between the list's two tokens, so the token after one item's
        // close is the next item's opening.
        for (std::size_t at = i + 1; at < listClose;) {
            const std::size_t close = closingIndex(in, at);
            bool checked = false;
            const bool task = taskBoxAt(in, at, checked);
            items.push_back({at, close, task, checked});
            at = close + 1;
        }
        // Items of kinds task, task, plain, task make three lists: a task list of two, a bullet
        // list of one and a task list of one. A list with no items leaves nothing in `out`.
        std::size_t run = 0;
        while (run < items.size()) {
            std::size_t runEnd = run;
            while (runEnd < items.size() && items[runEnd].task == items[run].task)
                ++runEnd;
            const bool task = items[run].task;
            // Copied, not moved, because the next run needs the same pair again.
            Token open = in[i];
            Token close = in[listClose];
            if (task) {
                open.type = TokenType::TaskListOpen;
                close.type = TokenType::TaskListClose;
            }
            // The list's own range would cover the other runs as well, so it is narrowed to run
            // from the first item's start to the last item's end.
            open.map = {in[items[run].open].map[0], in[items[runEnd - 1].open].map[1]};
            out.push_back(std::move(open));
            for (std::size_t k = run; k < runEnd; ++k) {
                Token& itemOpen = in[items[k].open];
                Token itemClose = in[items[k].close];
                if (task) {
                    itemOpen.type = TokenType::TaskItemOpen;
                    itemOpen.flag = items[k].checked;
                    itemClose.type = TokenType::TaskItemClose;
                    // Has to happen before the recursive call, which moves the item's inline token
                    // away.
                    removeTaskBox(in[items[k].open + 2]);
                }
                out.push_back(std::move(itemOpen));
                // The item's inside goes through the same conversion, so a list nested in a plain
                // item can still become a task list, and the other way round.
                convertTaskLists(in, items[k].open + 1, items[k].close, out);
                out.push_back(std::move(itemClose));
            }
            out.push_back(std::move(close));
            run = runEnd;
        }
        i = listClose;
    }
}

// Task lists count because conversion has already run when the indent markers are looked at.
bool isListOpen(TokenType type) {
    return type == TokenType::BulletListOpen || type == TokenType::OrderedListOpen ||
           type == TokenType::TaskListOpen;
}

// A paragraph holding only an indent marker, outside list items and right above a list, goes;
// the list takes the indent.
void applyListIndentMarkers(TokenStream& tokens) {
    TokenStream out;
    out.reserve(tokens.size());
    // Inside an item the marker is left for applyParagraphIndentMarkers, which gives the indent to
    // the paragraph and not to the list below it.
    int itemDepth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TokenType type = tokens[i].type;
        if (type == TokenType::ListItemOpen || type == TokenType::TaskItemOpen)
            ++itemDepth;
        if (type == TokenType::ListItemClose || type == TokenType::TaskItemClose)
            --itemDepth;
        // Three tokens make up the paragraph, so the list's opening token is expected at i + 3.
        if (itemDepth == 0 && type == TokenType::ParagraphOpen && i + 3 < tokens.size() &&
            isListOpen(tokens[i + 3].type)) {
            const Token& inlineToken = tokens[i + 1];
            // The text has to be the marker and nothing more. "<!--i:2-->Intro" above a list is a
            // paragraph with its own indent and stays.
            if (inlineToken.children.size() == 1 && inlineToken.children[0].type == TokenType::Text &&
                inlineToken.children[0].content.size() == kIndentMarkerLength) {
                if (const auto indent = indentMarkerAt(inlineToken.children[0].content)) {
                    // Where a mixed list was split, the list right below the marker takes the
                    // indent; the runs after it keep theirs.
                    tokens[i + 3].indent = *indent;
                    // Together with the loop's own step this lands on the list's opening token,
                    // which is then copied with its new indent.
                    i += 2;
                    continue;
                }
            }
        }
        out.push_back(std::move(tokens[i]));
    }
    tokens = std::move(out);
}

// A paragraph opening with an indent marker takes its indent.
void applyParagraphIndentMarkers(TokenStream& tokens) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].type != TokenType::ParagraphOpen)
            continue;
        Token& inlineToken = tokens[i + 1];
        if (inlineToken.children.empty() || inlineToken.children[0].type != TokenType::Text)
            continue;
        std::string& text = inlineToken.children[0].content;
        const auto indent = indentMarkerAt(text);
        if (!indent)
            continue;
        // The indent sits on the opening token, while the marker was in the inline token after it.
        tokens[i].indent = *indent;
        text.erase(0, kIndentMarkerLength);
        // Comes last, as `text` refers into the token being erased. A paragraph that held just the
        // marker stays as an empty, indented one.
        if (text.empty())
            inlineToken.children.erase(inlineToken.children.begin());
    }
}

// "&nbsp;" or a no-break space alone makes an empty paragraph, the way empty lines survive.
void applyBlankParagraphs(TokenStream& tokens) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].type != TokenType::ParagraphOpen)
            continue;
        Token& inlineToken = tokens[i + 1];
        if (inlineToken.children.size() != 1 || inlineToken.children[0].type != TokenType::Text)
            continue;
        // The entity is expected in decoded form, as U+00A0, whose UTF-8 bytes are C2 A0. The
        // paragraph's tokens remain; just its children go.
        if (trimAscii(inlineToken.children[0].content) == "\xC2\xA0")
            inlineToken.children.clear();
    }
}

// Trims white space and line breaks at the edges of a piece of inline content.
void trimPiece(TokenStream& piece) {
    countSteps(piece.size());
    // Erasing brings the next token to the same index, so `i` advances past marks only. The pass
    // ends at the first text with something visible, or at another token with content, such as
    // code.
    for (std::size_t i = 0; i < piece.size();) {
        Token& token = piece[i];
        // Marks opening or closing at the edge hold nothing themselves: the end of a link around
        // a picture, say, with the line break to the next picture after it.
        if (tokenNesting(token.type) != 0) {
            ++i;
            continue;
        }
        if (token.type == TokenType::Softbreak || token.type == TokenType::Hardbreak) {
            piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (token.type == TokenType::Text) {
            const std::size_t start = token.content.find_first_not_of(" \t\n");
            if (start == std::string::npos) {
                piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            token.content.erase(0, start);
        }
        break;
    }
    // `i` is one more than the index looked at, which lets the loop end at 0 without an unsigned
    // wrap. Here closing marks are stepped over, and text is cut after its last visible character.
    for (std::size_t i = piece.size(); i > 0;) {
        Token& token = piece[i - 1];
        if (tokenNesting(token.type) < 0) {
            --i;
            continue;
        }
        if (token.type == TokenType::Softbreak || token.type == TokenType::Hardbreak) {
            piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(i - 1));
            --i;
            continue;
        }
        if (token.type == TokenType::Text) {
            const std::size_t end = token.content.find_last_not_of(" \t\n");
            if (end == std::string::npos) {
                piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(i - 1));
                --i;
                continue;
            }
            token.content.resize(end + 1);
        }
        break;
    }
}

// A link around nothing but a picture leaves an opening and a closing mark with nothing between
// them; such a piece must not become an empty paragraph.
bool pieceHasContent(const TokenStream& piece) {
    for (const Token& token : piece) {
        if (tokenNesting(token.type) == 0)
            return true;
    }
    return false;
}

// Links are handled by the default case, so a new kind of mark needs a case of its own here or it
// would be closed as a link.
Token closingTokenFor(const Token& open) {
    Token close;
    close.markup = open.markup;
    switch (open.type) {
    case TokenType::EmOpen:
        close.type = TokenType::EmClose;
        break;
    case TokenType::StrongOpen:
        close.type = TokenType::StrongClose;
        break;
    case TokenType::StrikeOpen:
        close.type = TokenType::StrikeClose;
        break;
    case TokenType::HighlightOpen:
        close.type = TokenType::HighlightClose;
        break;
    case TokenType::UnderlineOpen:
        close.type = TokenType::UnderlineClose;
        break;
    default:
        close.type = TokenType::LinkClose;
        break;
    }
    return close;
}

// Splits one block's inline content at its pictures: pictures come out as block tokens, the
// text around them as paragraphs, with marks closed before a picture and reopened after it.
void splitAtPictures(const Token& paragraphOpen, TokenStream& children, TokenStream& out) {
    // Copies of the marks open at this point, outermost first. They are closed from the back and
    // reopened from the front, which keeps the nesting right on both sides of a picture.
    std::vector<Token> openMarks;
    TokenStream piece;
    auto finishPiece = [&](bool closeMarks) {
        if (closeMarks) {
            for (auto mark = openMarks.rbegin(); mark != openMarks.rend(); ++mark)
                piece.push_back(closingTokenFor(*mark));
        }
        trimPiece(piece);
        if (pieceHasContent(piece)) {
            Token open = paragraphOpen;
            // The paragraph split here may be a hidden one; text standing beside a block picture
            // has to be a paragraph of its own.
            open.hidden = false;
            Token content;
            content.type = TokenType::Inline;
            content.level = paragraphOpen.level + 1;
            content.map = paragraphOpen.map;
            content.children = std::move(piece);
            Token close;
            close.type = TokenType::ParagraphClose;
            close.level = paragraphOpen.level;
            out.push_back(std::move(open));
            out.push_back(std::move(content));
            out.push_back(std::move(close));
        }
        // Needed on both paths: a dropped piece still holds its marks, and a used one has been
        // moved from.
        piece.clear();
    };
    for (Token& token : children) {
        if (token.type == TokenType::Image) {
            finishPiece(true);
            Token picture = std::move(token);
            // Marks the picture as a block. Images in blocks these rules do not split, such as
            // headings, never get here.
            picture.flag = true;
            // A picture inside a link (a badge) keeps the link's address.
            for (auto mark = openMarks.rbegin(); mark != openMarks.rend(); ++mark) {
                if (mark->type == TokenType::LinkOpen) {
                    picture.target().info = mark->href();
                    break;
                }
            }
            picture.level = paragraphOpen.level;
            picture.map = paragraphOpen.map;
            picture.indent = paragraphOpen.indent;
            out.push_back(std::move(picture));
            // "**a ![](p) b**" thus becomes a paragraph with bold "a", the picture, and a
            // paragraph with bold "b".
            piece = TokenStream(openMarks.begin(), openMarks.end());
            continue;
        }
        const int nesting = tokenNesting(token.type);
        if (nesting > 0) {
            openMarks.push_back(token);
        } else if (nesting < 0 && !openMarks.empty()) {
            openMarks.pop_back();
        }
        piece.push_back(std::move(token));
    }
    // No marks are added this time, because the closing tokens at the end of the content are
    // already in the piece.
    finishPiece(false);
}

// Children form a flat run in which marks are separate opening and closing tokens, so a picture
// inside a link is found without descending.
bool holdsPicture(const Token& inlineToken) {
    for (const Token& child : inlineToken.children) {
        if (child.type == TokenType::Image)
            return true;
    }
    return false;
}

// A paragraph with a picture is replaced as a whole, its three tokens skipped and splitAtPictures
// writing what takes their place. If it held just the picture, no paragraph is left.
void applyBlockPictures(TokenStream& tokens) {
    TokenStream out;
    out.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].type == TokenType::ParagraphOpen && i + 2 < tokens.size() &&
            holdsPicture(tokens[i + 1])) {
            splitAtPictures(tokens[i], tokens[i + 1].children, out);
            i += 2;
            continue;
        }
        out.push_back(std::move(tokens[i]));
    }
    tokens = std::move(out);
}

// Table cells hold paragraphs in the document tree; a picture in a cell stands as a block there.
void applyTableCells(TokenStream& tokens, std::size_t cellCount) {
    TokenStream out;
    // Each cell gains a paragraph's opening and closing tokens.
    out.reserve(tokens.size() + 2 * cellCount);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TokenType type = tokens[i].type;
        if ((type == TokenType::ThOpen || type == TokenType::TdOpen) && i + 1 < tokens.size() &&
            tokens[i + 1].type == TokenType::Inline) {
            // Filled from the cell's token before that token is moved. The paragraph lies one
            // level below the cell and the content two.
            Token paragraph;
            paragraph.type = TokenType::ParagraphOpen;
            paragraph.level = tokens[i].level + 1;
            paragraph.map = tokens[i].map;
            out.push_back(std::move(tokens[i]));
            Token& content = tokens[i + 1];
            content.level = paragraph.level + 1;
            // Cell text has no paragraph tokens yet when applyBlockPictures runs, so pictures in
            // cells are split here.
            if (holdsPicture(content)) {
                splitAtPictures(paragraph, content.children, out);
            } else {
                Token close;
                close.type = TokenType::ParagraphClose;
                close.level = paragraph.level;
                out.push_back(std::move(paragraph));
                out.push_back(std::move(content));
                out.push_back(std::move(close));
            }
            ++i;
            continue;
        }
        out.push_back(std::move(tokens[i]));
    }
    tokens = std::move(out);
}

// Which of the rules that rebuild the stream have anything to do. Most notes need few of them,
// and a rebuild moves every token.
struct RulesNeeded {
    // A flag set without need costs one rebuild that changes nothing, but a flag left unset skips
    // its rule, so the tests must be at least as wide as the rules themselves.
    bool taskLists = false;
    bool indentMarkers = false;
    bool pictures = false;
    std::size_t tableCells = 0;
    std::size_t taskItems = 0;
};

RulesNeeded rulesNeeded(const TokenStream& tokens) {
    RulesNeeded needed;
    ScanSteps steps;
    for (std::size_t token_idx = 0; token_idx < tokens.size(); ++token_idx) {
        ++steps.count;
        const Token& token = tokens[token_idx];
        switch (token.type) {
        case TokenType::ListItemOpen: {
            bool checked = false;
            // Items of ordered lists are counted too, although conversion changes bullet lists
            // alone.
            if (taskBoxAt(tokens, token_idx, checked)) {
                needed.taskLists = true;
                ++needed.taskItems;
            }
            break;
        }
        case TokenType::Inline:
            steps.count += token.children.size();
            // Anywhere in the first text: a task box in front of a marker goes first.
            needed.indentMarkers = needed.indentMarkers ||
                                   (!token.children.empty() && token.children[0].type == TokenType::Text &&
                                    token.children[0].content.find("<!--i:") != std::string::npos);
            needed.pictures = needed.pictures || holdsPicture(token);
            break;
        case TokenType::ThOpen:
        case TokenType::TdOpen:
            ++needed.tableCells;
            break;
        default:
            break;
        }
    }
    return needed;
}

} // namespace

void applyCoreRules(TokenStream& tokens) {
    // Taken once, from the untouched stream, so it has to foresee what the earlier rules will
    // uncover for the later ones.
    const RulesNeeded needed = rulesNeeded(tokens);
    if (needed.taskLists) {
        TokenStream converted;
        // Splitting a list at each change between task and plain items adds two tokens.
        converted.reserve(tokens.size() + 2 * needed.taskItems);
        convertTaskLists(tokens, 0, tokens.size(), converted);
        tokens = std::move(converted);
    }
    if (needed.indentMarkers) {
        // The list rule goes first: the paragraph rule erases the marker text that the list rule
        // looks for.
        applyListIndentMarkers(tokens);
        applyParagraphIndentMarkers(tokens);
    }
    // After the markers, so that a marker followed by a no-break space can still end as an empty
    // paragraph that keeps its indent.
    applyBlankParagraphs(tokens);
    if (needed.pictures)
        applyBlockPictures(tokens);
    if (needed.tableCells > 0)
        applyTableCells(tokens, needed.tableCells);
}

} // namespace tamble::format::markdown
