/*
 * Turns Markdown text into a document tree. The text is normalized where needed, the frontmatter
 * is split off and searched for an id, and the rest goes through the tokenizer to a tree builder
 * that takes the tokens in order. The builder keeps a stack of open nodes: an opening token pushes
 * one, a closing token pops it, completes it and moves it into its parent. Inline tokens add text
 * and nodes to the top of that stack, while the open marks are kept in a list of their own. Token
 * text is moved out along the way, so a stream can be built into a tree only once.
 */
#include "core/format/markdown/parse_markdown.hpp"

#include "core/format/markdown/reading_steps.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <algorithm>

namespace tamble::format::markdown {

namespace {

// Items must begin with a paragraph. One that holds only a code block gets an empty paragraph in
// front of it, which the serializer leaves out again when it writes the item.
bool needsLeadingParagraph(std::string_view type) {
    return type == "listItem" || type == "taskItem";
}

// These may begin with another kind of block but must not stay empty. List and task items are
// absent because their leading paragraph already gives them content.
bool needsSomeBlock(std::string_view type) {
    return type == "doc" || type == "blockquote" || type == "tableHeader" || type == "tableCell" ||
           type == "detailsContent";
}

// The bottom of the stack is the doc node, which close() leaves in place, so there is a node to
// append to until finish() moves the root out. Feed block() in stream order, then call finish()
// once.
class TreeBuilder {
  public:
    TreeBuilder() { stack_.push_back(makeNode("doc")); }

    Node finish() {
        // Nodes still open are closed innermost first, so each one is completed and attached to
        // its parent before the root is taken.
        while (stack_.size() > 1)
            close();
        Node doc = std::move(stack_.front());
        // The root does not pass through close(), so it is completed here: an empty body gives a
        // doc with one empty paragraph.
        fill(doc);
        return doc;
    }

    // Takes the token's text rather than copying it: the stream is read once.
    void block(Token& token) {
        // Container tokens leave their node open for the tokens that follow. Code, rules and
        // pictures are complete in one token and are appended at once, without touching the stack.
        switch (token.type) {
        case TokenType::ParagraphOpen: {
            Node node = makeNode("paragraph");
            node.attrs.set("indent", token.indent);
            open(std::move(node));
            break;
        }
        case TokenType::HeadingOpen: {
            Node node = makeNode("heading");
            node.attrs.set("level", token.number);
            open(std::move(node));
            break;
        }
        case TokenType::BlockquoteOpen:
            open(makeNode("blockquote"));
            break;
        case TokenType::BulletListOpen:
        case TokenType::TaskListOpen: {
            Node node = makeNode(token.type == TokenType::BulletListOpen ? "bulletList" : "taskList");
            node.attrs.set("indent", token.indent);
            open(std::move(node));
            break;
        }
        case TokenType::OrderedListOpen: {
            Node node = makeNode("orderedList");
            node.attrs.set("start", token.number);
            node.attrs.set("indent", token.indent);
            open(std::move(node));
            break;
        }
        case TokenType::ListItemOpen:
            open(makeNode("listItem"));
            break;
        case TokenType::TaskItemOpen: {
            Node node = makeNode("taskItem");
            node.attrs.set("checked", token.flag);
            open(std::move(node));
            break;
        }
        case TokenType::TableOpen:
            open(makeNode("table"));
            break;
        case TokenType::TrOpen:
            open(makeNode("tableRow"));
            break;
        case TokenType::ThOpen:
        case TokenType::TdOpen: {
            Node node = makeNode(token.type == TokenType::ThOpen ? "tableHeader" : "tableCell");
            // A cell without an alignment gets no attribute at all, which lets the serializer look
            // further down the column for one.
            if (const std::string_view align = alignName(token.align); !align.empty())
                node.attrs.set("align", align);
            open(std::move(node));
            break;
        }
        case TokenType::TheadOpen:
        case TokenType::TheadClose:
        case TokenType::TbodyOpen:
        case TokenType::TbodyClose:
            // The tree has no node for table sections, so rows go straight into the table. The
            // closing tokens are named here to keep them from the default branch, where a close
            // would pop the table itself.
            break;
        case TokenType::CodeBlock:
        case TokenType::Fence: {
            Node node = makeNode("codeBlock");
            if (!token.info().empty())
                node.attrs.set("language", token.info());
            std::string code = std::move(token.content);
            // One line feed is taken off because it only ends the last line of code: "a\n" becomes
            // "a" and "a\n\n" becomes "a\n". The serializer puts one back before the closing
            // fence.
            if (!code.empty() && code.back() == '\n')
                code.pop_back();
            // Empty code leaves the block without children rather than with an empty text node.
            if (!code.empty())
                node.content.push_back(makeTextNode(std::move(code)));
            append(std::move(node));
            break;
        }
        case TokenType::Hr:
            append(makeNode("horizontalRule"));
            break;
        case TokenType::Image:
            append(pictureNode(token));
            break;
        case TokenType::Inline:
            // The content lands in whichever node is open on top, so the paragraph, heading or
            // cell must have been opened by an earlier token.
            inlineContent(token.children);
            break;
        default:
            // The kind of the closing token is not compared with the open node; the top is popped
            // whatever it is. The tree is therefore right only for a properly nested stream.
            if (token.isClose())
                close();
            break;
        }
    }

  private:
    std::vector<Node> stack_;
    // Marks in the order they were opened, duplicates included. sorted_ is a cache made from this
    // list, so whatever changes the list must also reset sortedValid_.
    std::vector<Mark> marks_;
    std::vector<Mark> sorted_;
    bool sortedValid_ = false;

    static Node pictureNode(const Token& token) {
        Node node = makeNode("image");
        node.attrs.set("src", token.href());
        // The alternative text is a plain string, so inline markup inside it is reduced to the
        // characters it shows.
        std::string alt = plainText(token.children);
        if (!alt.empty())
            node.attrs.set("alt", alt);
        if (!token.title().empty())
            node.attrs.set("title", token.title());
        node.attrs.set("indent", token.indent);
        // For a picture the info field carries the target of a link around it; for code blocks the
        // same field carries the language.
        if (!token.info().empty())
            node.attrs.set("href", token.info());
        return node;
    }

    // Marks vanish because their tokens fall to the default case, while the text between them has
    // tokens of its own and stays. A picture inside the text adds its own alternative text through
    // the recursive call.
    static std::string plainText(const TokenStream& tokens) {
        std::string out;
        for (const Token& token : tokens) {
            switch (token.type) {
            case TokenType::Text:
            case TokenType::CodeInline:
                out += token.content;
                break;
            case TokenType::Softbreak:
            case TokenType::Hardbreak:
                out += "\n";
                break;
            case TokenType::Image:
                out += plainText(token.children);
                break;
            case TokenType::Hashtag:
                out += "#" + token.content;
                break;
            case TokenType::Wikilink:
                out += "[[" + token.content + "]]";
                break;
            case TokenType::UserMention:
                // A mention is shown by its name; the user id in the address is left out.
                out += "@" + token.title();
                break;
            default:
                break;
            }
        }
        return out;
    }

    void open(Node node) { stack_.push_back(std::move(node)); }

    void append(Node node) { stack_.back().content.push_back(std::move(node)); }

    void close() {
        // A surplus closing token is ignored, so the root is not popped and stack_.back() stays
        // valid.
        if (stack_.size() < 2)
            return;
        Node node = std::move(stack_.back());
        // The pop has to come before append(), which writes to the new top: the parent of the node
        // just closed.
        stack_.pop_back();
        fill(node);
        append(std::move(node));
    }

    // Gives nodes the content the schema requires, as the editor does when it loads them.
    static void fill(Node& node) {
        // An item holding only a code block becomes paragraph, code block. An empty item gets just
        // the paragraph.
        if (needsLeadingParagraph(node.type) &&
            (node.content.empty() || node.content.front().type != "paragraph")) {
            node.content.insert(node.content.begin(), makeNode("paragraph"));
        }
        if (needsSomeBlock(node.type) && node.content.empty())
            node.content.push_back(makeNode("paragraph"));
    }

    // The open marks in rank order, each once; worked out again only after they change, as most
    // runs of text follow one another under the same marks.
    const std::vector<Mark>& currentMarks() {
        if (!sortedValid_) {
            countSteps(marks_.size());
            sorted_ = marks_;
            // Insertion sort: a handful of marks at most, and equal ranks keep their order.
            for (std::size_t idx = 1; idx < sorted_.size(); ++idx) {
                for (std::size_t at = idx;
                     at > 0 && markRank(sorted_[at].type) < markRank(sorted_[at - 1].type); --at) {
                    std::swap(sorted_[at], sorted_[at - 1]);
                }
            }
            // std::unique drops equal neighbours only, so it has to follow the sort. Bold opened
            // twice then counts once.
            sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
            sortedValid_ = true;
        }
        // This refers to the cache itself, so its contents change with the first call after a mark
        // is opened or closed.
        return sorted_;
    }

    void pushMark(Mark mark) {
        marks_.push_back(std::move(mark));
        sortedValid_ = false;
    }

    void addText(std::string text, const std::vector<Mark>& marks) {
        if (text.empty())
            return;
        countSteps(text.size());
        auto& content = stack_.back().content;
        // Text that arrives in several tokens under the same marks becomes one node. The lists can
        // be compared directly because both were put in rank order first.
        if (!content.empty() && content.back().isText() && content.back().marks == marks) {
            content.back().text += text;
            return;
        }
        content.push_back(makeTextNode(std::move(text), marks));
    }

    // Removes the most recently opened mark of this type and leaves the others open, even those
    // opened after it. A close without a matching open changes nothing.
    void closeMark(std::string_view type) {
        ScanSteps steps;
        for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
            ++steps.count;
            if (mark->type == type) {
                // A reverse iterator stands for the element before its base, so stepping on once
                // gives the forward iterator to this same mark.
                marks_.erase(std::next(mark).base());
                sortedValid_ = false;
                return;
            }
        }
    }

    void inlineContent(TokenStream& children) {
        // Marks do not carry over from one inline token to the next: one left open in a paragraph
        // ends with it.
        marks_.clear();
        sortedValid_ = false;
        // Room for a node per token, which is as many as the content can take.
        stack_.back().content.reserve(stack_.back().content.size() + children.size());
        for (Token& token : children) {
            switch (token.type) {
            case TokenType::Text:
                addText(std::move(token.content), currentMarks());
                break;
            case TokenType::Softbreak:
            case TokenType::Hardbreak:
                // Both kinds of break become the same node, so a plain line end in the source is
                // kept as a line break. The serializer relies on this when it writes a break as a
                // bare line feed.
                append(makeNode("hardBreak"));
                break;
            case TokenType::CodeInline: {
                std::vector<Mark> marks;
                for (const Mark& mark : currentMarks()) {
                    if (!codeExcludes(mark.type))
                        marks.push_back(mark);
                }
                marks.push_back(makeMark("code"));
                // The code mark was added at the end, so the list is sorted again. Without that,
                // equal sets of marks could differ in order and addText() would not join the runs.
                std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
                    return markRank(a.type) < markRank(b.type);
                });
                addText(std::move(token.content), std::move(marks));
                break;
            }
            case TokenType::EmOpen:
                pushMark(makeMark("italic"));
                break;
            case TokenType::StrongOpen:
                pushMark(makeMark("bold"));
                break;
            case TokenType::StrikeOpen:
                pushMark(makeMark("strike"));
                break;
            case TokenType::HighlightOpen:
                pushMark(makeMark("highlight"));
                break;
            case TokenType::UnderlineOpen:
                pushMark(makeMark("underline"));
                break;
            case TokenType::LinkOpen: {
                Mark link = makeMark("link");
                link.attrs.set("href", token.href());
                pushMark(std::move(link));
                break;
            }
            case TokenType::EmClose:
                closeMark("italic");
                break;
            case TokenType::StrongClose:
                closeMark("bold");
                break;
            case TokenType::StrikeClose:
                closeMark("strike");
                break;
            case TokenType::HighlightClose:
                closeMark("highlight");
                break;
            case TokenType::UnderlineClose:
                closeMark("underline");
                break;
            case TokenType::LinkClose:
                closeMark("link");
                break;
            case TokenType::Wikilink: {
                Node node = makeNode("noteLink");
                node.attrs.set("title", std::move(token.content));
                // Nodes such as this are appended without the open marks, which stay open for the
                // text that follows.
                append(std::move(node));
                break;
            }
            case TokenType::Hashtag: {
                Node node = makeNode("hashtag");
                node.attrs.set("tagName", std::move(token.content));
                append(std::move(node));
                break;
            }
            case TokenType::UserMention: {
                Node node = makeNode("userMention");
                node.attrs.set("userId", token.href());
                node.attrs.set("name", token.title());
                append(std::move(node));
                break;
            }
            case TokenType::Image:
                // Pictures are blocks; one left inside a heading keeps its source as text so
                // nothing of it is lost.
                addText("![" + plainText(token.children) + "](" + token.href() + ")", currentMarks());
                break;
            default:
                break;
            }
        }
        marks_.clear();
        sortedValid_ = false;
    }
};

// Looks at the lines one by one without reading YAML. The prefix must stand at the very start of a
// line, so an indented "id:" is passed over, and the first usable value wins. The line "id:
// \"abc\"" gives abc.
std::optional<std::string> frontmatterId(std::string_view block) {
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos)
            end = block.size();
        std::string_view line = block.substr(start, end - start);
        // When the last line has no line feed, this lands one past the end and stops the loop.
        start = end + 1;
        if (line.substr(0, 3) != "id:")
            continue;
        line.remove_prefix(3);
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
        while (!line.empty() && isSpace(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isSpace(line.back()))
            line.remove_suffix(1);
        // One quote is taken from each end on its own, without checking that the two match.
        if (!line.empty() && (line.front() == '"' || line.front() == '\''))
            line.remove_prefix(1);
        if (!line.empty() && (line.back() == '"' || line.back() == '\''))
            line.remove_suffix(1);
        // A value that is empty or still holds a quote or a blank, such as "a b", is not taken as
        // an id, and the search goes on with the next line.
        if (line.empty() || line.find_first_of("\"' \t") != std::string_view::npos)
            continue;
        return std::string(line);
    }
    return std::nullopt;
}

} // namespace

// The block is copied, but the rest is a view into the text passed in, so that text must outlive
// it.
std::pair<std::optional<std::string>, std::string_view> splitFrontmatter(std::string_view text) {
    // Only a bare line feed is accepted after the fence, so CRLF text has to be normalized before
    // this call.
    if (text.substr(0, 4) != "---\n")
        return {std::nullopt, text};
    // The closing fence is the first "---" line after at least one line of YAML.
    std::size_t lineStart = text.find('\n', 4);
    // At the top of the loop lineStart is the position of a line feed. In "---\na: 1\n---\nText"
    // it begins at 8, the closing fence is found at 9, and the rest starts at 13. "---\n---\n" has
    // no line between its fences and gives no block.
    while (lineStart != std::string_view::npos) {
        ++lineStart;
        std::size_t lineEnd = text.find('\n', lineStart);
        const std::string_view line = text.substr(
            lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        if (line == "---") {
            std::size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            // Blank lines after the block belong to it.
            for (;;) {
                // Looks past blanks to see whether the whole line is blank. If it is not, end
                // stays before the blanks, so the indentation of the first body line is kept.
                std::size_t next = end;
                while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                    ++next;
                if (next < text.size() && text[next] == '\n') {
                    end = next + 1;
                } else if (next == text.size() && next > end) {
                    end = next;
                    break;
                } else {
                    break;
                }
            }
            // The two parts put together give the text unchanged, so the block can be written back
            // as it was.
            return {std::string(text.substr(0, end)), text.substr(end)};
        }
        lineStart = lineEnd;
    }
    // A fence that is not closed makes the whole text the body.
    return {std::nullopt, text};
}

Node tokensToDocument(TokenStream tokens) {
    TreeBuilder builder;
    for (Token& token : tokens)
        builder.block(token);
    return builder.finish();
}

Node markdownToDocument(std::string_view body) {
    return tokensToDocument(tokenize(body));
}

ParsedMarkdown parseMarkdown(std::string_view text) {
    // Most text is normal already and is read where it lies.
    std::string normalized;
    // The string is declared outside this branch because text, and later body, point into it after
    // normalizing.
    if (needsNormalizing(text)) {
        normalized = normalizeMarkdownText(text);
        text = normalized;
    }
    auto [frontmatter, body] = splitFrontmatter(text);
    ParsedMarkdown result;
    // The id is read before the block is moved into the result on the next line.
    if (frontmatter)
        result.id = frontmatterId(*frontmatter);
    result.frontmatter = std::move(frontmatter);
    result.doc = markdownToDocument(body);
    return result;
}

} // namespace tamble::format::markdown
