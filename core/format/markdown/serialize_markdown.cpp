/*
 * Writes a document tree as Markdown, escaping text that would read back as markup. The
 * frontmatter goes first, then a block writer handles the top-level nodes, calling itself for
 * nested ones and prefixing their finished lines with list or quote markers. Each run of inline
 * content gets a fresh inline writer, which keeps the open marks on a stack and writes delimiters
 * as the marks change from node to node. A small context travels with both writers and tells them
 * whether they are inside a table cell, where everything must fit on one line.
 */
#include "core/format/markdown/serialize_markdown.hpp"

#include "core/format/markdown/markdown_text.hpp"
#include "core/model/tag_name.hpp"

#include <algorithm>
#include <string_view>

namespace tamble::format::markdown {

namespace {

// Markdown reads at most nine digits as a list number, so higher numbers are held at this value.
constexpr long long kMaxListNumber = 999999999;

// A cell is part of one table line, so empty paragraphs, leading pipes and some other line starts
// are written differently there.
enum class Where { Flow, TableCell };

struct Context {
    Where where = Where::Flow;
};

// ASCII only: the bytes of an accented letter do not count, so an underscore beside one is
// escaped.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}

bool isListType(std::string_view type) {
    return type == "bulletList" || type == "orderedList" || type == "taskList";
}

// A missing attribute, or one that is not a number, gives the fallback, so an incomplete tree can
// still be written.
int intAttr(const Node& node, const char* key, int fallback) {
    const Json* found = node.attrs.find(key);
    if (found == nullptr || !found->is_number())
        return fallback;
    return found->get<int>();
}

std::string stringAttr(const Node& node, const char* key) {
    return node.attrs.text(key);
}

std::string markString(const Mark& mark, const char* key) {
    return mark.attrs.text(key);
}

// Keeps levels within 0 to 8: 12 becomes 8 and -1 becomes 0, which callers take as no indent.
int clampIndent(int indent) {
    return std::clamp(indent, 0, 8);
}

// Markdown has no syntax for the indent, so it travels in a comment such as "<!--i:2-->".
// escapeInline() escapes the same opening in plain text, so typed text is not taken for a marker.
std::string indentMarker(int indent) {
    return "<!--i:" + std::to_string(indent) + "-->";
}

// Escapes for text at the start of an output line, where it could open a block.
std::string escapeLineStart(std::string_view text, bool firstLineOfBlock, Where where) {
    // The text has already been through escapeInline(), so a leading '*', '~' or backtick arrives
    // with its backslash and needs no case here.
    std::string out(text);
    if (text.empty())
        return out;
    const char first = text[0];
    // Leading blanks would be dropped or start indented code: the first one goes as a reference.
    if (first == ' ')
        return "&#32;" + out.substr(1);
    if (first == '\t')
        return "&#9;" + out.substr(1);
    // Both are escaped whatever follows: '-' can also begin a rule or an underline, and '>' opens
    // a quote without a blank after it. '+' opens only a list item, so "+1" is left alone.
    if (first == '-' || first == '>')
        return "\\" + out;
    if (first == '+' && (text.size() == 1 || isBlankChar(text[1])))
        return "\\" + out;
    // In a cell this is left to cellText(), which escapes each pipe. A second backslash from here
    // would pair up with that one and leave the pipe bare.
    if (first == '|' && where == Where::Flow)
        return "\\" + out;
    // Up to six signs followed by a blank or the end make a heading, so "## a" becomes "\## a".
    // Seven signs, or "#a", do not.
    if (first == '#') {
        std::size_t run = 0;
        while (run < text.size() && text[run] == '#')
            ++run;
        if (run <= 6 && (run == text.size() || isBlankChar(text[run])))
            return "\\" + out;
    }
    // The backslash goes before the punctuation, as in "12\. a", because a digit cannot be
    // escaped. "1.5" stays as it is, having no blank after the point.
    if (isDigit(first)) {
        std::size_t digits = 0;
        while (digits < text.size() && isDigit(text[digits]))
            ++digits;
        if (digits < text.size() && (text[digits] == '.' || (text[digits] == ')' && where == Where::Flow))) {
            if (digits + 1 == text.size() || isBlankChar(text[digits + 1])) {
                return out.substr(0, digits) + "\\" + out.substr(digits);
            }
        }
    }
    // A line of equals signs would turn the line above it into a heading; the first line of a
    // block has none above. Two or more in a row arrive already escaped, so this catches separate
    // ones: "=" becomes "\=".
    if (first == '=' && !firstLineOfBlock && text.find_first_not_of("= \t") == std::string_view::npos) {
        std::string escaped;
        for (char c : text) {
            if (c == '=')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    }
    return out;
}

// Backslash escapes for text inside a line: everything that would read back as markup.
std::string escapeInline(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        bool escape = false;
        switch (c) {
        // These are escaped wherever they stand; the cases below first look at what is around the
        // character.
        case '`':
        case '*':
        case '\\':
        case '~':
        case '[':
        case ']':
            escape = true;
            break;
        case '_':
            // An underscore between word characters opens nothing, so "snake_case" stays readable.
            // In "a__b" the second one is escaped, giving "a_\_b". The tests for both ends come
            // first and guard the reads of the neighbours.
            escape = i == 0 || i + 1 >= text.size() || !isWordChar(text[i - 1]) || !isWordChar(text[i + 1]) ||
                     text[i - 1] == '_';
            break;
        case '#': {
            // Text that reads back as a hashtag is escaped, so plain text stays plain.
            escape = model::hashtagAt(text, i).has_value();
            break;
        }
        case '&': {
            std::string decoded;
            std::size_t end = 0;
            // Only an ampersand that begins a decodable entity is escaped: "&amp;" gets a
            // backslash, "a & b" does not. The two outputs are required by the call and not used
            // here.
            escape = decodeEntityAt(text, i, decoded, end);
            break;
        }
        case '<': {
            const std::string_view rest = text.substr(i);
            // Besides the tags of this dialect, this catches a '<' whose '>' comes before a blank
            // or another '<', since that could read as an autolink. "<a:b>" is escaped, "a < b >
            // c" is not.
            escape = rest.starts_with("<u>") || rest.starts_with("</u>") || rest.starts_with("<!--i:") ||
                     (rest.size() > 2 && rest.find('>') != std::string_view::npos &&
                      rest.find_first_of(" \t\n<", 1) > rest.find('>'));
            break;
        }
        case '=':
            // Only doubled signs mark a highlight, so "a = b" stays and "a == b" becomes "a \=\=
            // b".
            escape = (i + 1 < text.size() && text[i + 1] == '=') || (i > 0 && text[i - 1] == '=');
            break;
        case '!':
            // A link may follow: "![" would read as a picture.
            escape = i + 1 == text.size();
            break;
        default:
            break;
        }
        if (escape)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string escapeDestination(std::string_view url) {
    // A destination with white space or controls only survives in angle brackets.
    const bool bracketed = std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>';
    });
    std::string out;
    for (char c : url) {
        // Parentheses are escaped so that none of them ends the link early: "a(1)" becomes
        // "a\(1\)". Angle brackets need it only inside the bracketed form.
        if (c == '(' || c == ')' || (bracketed && (c == '<' || c == '>')))
            out.push_back('\\');
        // Even in angle brackets a destination cannot run over a line end, so the line feed is
        // percent-encoded.
        if (c == '\n') {
            out += "%0A";
            continue;
        }
        out.push_back(c);
    }
    return bracketed ? "<" + out + ">" : out;
}

// The longest run of `c` in `text`.
std::size_t longestRun(std::string_view text, char c) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char at : text) {
        run = at == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The fence is one backtick longer than the longest run inside, so the code cannot close it: "a`b"
// is written as "`` a`b ``".
std::string codeSpan(std::string_view code) {
    const std::size_t longest = longestRun(code, '`');
    const std::string fence(longest == 0 ? 1 : longest + 1, '`');
    // Reading a span takes one space off each end when both ends have one and the code is not all
    // spaces. Code of that shape gets an extra pair here, so its own spaces survive.
    const bool strippable = code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                            code.find_first_not_of(' ') != std::string_view::npos;
    const bool pad = longest > 0 || strippable;
    std::string body(code);
    // A line end inside a code span reads as a space, so it is written as one, which also keeps
    // the span on its line.
    std::replace(body.begin(), body.end(), '\n', ' ');
    return fence + (pad ? " " : "") + body + (pad ? " " : "") + fence;
}

// These four are written as runs of punctuation, which do not open before white space or close
// after it. Underline and link have delimiters without that rule.
bool expelsWhitespace(std::string_view markType) {
    return markType == "bold" || markType == "italic" || markType == "strike" || markType == "highlight";
}

std::string openMarkText(const Mark& mark) {
    if (mark.type == "bold")
        return "**";
    if (mark.type == "italic")
        return "*";
    if (mark.type == "strike")
        return "~~";
    if (mark.type == "highlight")
        return "==";
    if (mark.type == "underline")
        return "<u>";
    if (mark.type == "link")
        return "[";
    // Marks without a delimiter pair add nothing around their text.
    return "";
}

std::string closeMarkText(const Mark& mark) {
    if (mark.type == "underline")
        return "</u>";
    if (mark.type == "link")
        return "](" + escapeDestination(markString(mark, "href")) + ")";
    return openMarkText(mark);
}

bool hasMark(const std::vector<Mark>& marks, const Mark& mark) {
    return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

// Inline content prepared for writing: neighbouring text with equal marks joined, white space at
// the edges of bold, italic, strike and highlight moved outside them.
std::vector<Node> prepareInline(const std::vector<Node>& nodes) {
    std::vector<Node> joined;
    for (const Node& node : nodes) {
        // Empty text is dropped first, so it cannot keep two equal neighbours from being joined.
        if (node.isText() && node.text.empty())
            continue;
        if (node.isText() && !joined.empty() && joined.back().isText() && joined.back().marks == node.marks) {
            joined.back().text += node.text;
            continue;
        }
        joined.push_back(node);
    }
    std::vector<Node> out;
    for (Node& node : joined) {
        const bool expelling =
            node.isText() && std::any_of(node.marks.begin(), node.marks.end(),
                                         [](const Mark& m) { return expelsWhitespace(m.type); });
        if (!expelling) {
            out.push_back(std::move(node));
            continue;
        }
        // White space that is moved out loses only the four expelled marks. For " a " in a bold
        // link the result is a linked space, a bold linked "a" and a linked space.
        std::vector<Mark> kept;
        for (const Mark& mark : node.marks) {
            if (!expelsWhitespace(mark.type))
                kept.push_back(mark);
        }
        const std::string& text = node.text;
        std::size_t start = 0;
        std::size_t end = text.size();
        // If the text is all white space, start runs to the end: the whole of it becomes one node
        // with the kept marks, and the other two pieces are not made.
        while (start < end && (isBlankChar(text[start]) || text[start] == '\n'))
            ++start;
        while (end > start && (isBlankChar(text[end - 1]) || text[end - 1] == '\n'))
            --end;
        if (start > 0)
            out.push_back(makeTextNode(text.substr(0, start), kept));
        if (end > start)
            out.push_back(makeTextNode(text.substr(start, end - start), node.marks));
        if (end < text.size())
            out.push_back(makeTextNode(text.substr(end), kept));
    }
    return out;
}

// Space is for headings written with '#', which have only one line.
enum class BreakStyle { Newline, Space };

// Holds the state of one run of inline content. The output and the line flags are not reset, so
// each run needs its own object.
class InlineWriter {
  public:
    InlineWriter(Context context, BreakStyle breaks) : context_(context), breaks_(breaks) {}

    std::string write(const std::vector<Node>& source) {
        const std::vector<Node> nodes = prepareInline(source);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& node = nodes[i];
            if (node.type == "hardBreak") {
                writeBreak(nodes, i);
                continue;
            }
            // Code is written as a span around the text itself, not as a delimiter kept open
            // between nodes, and comment marks are not written at all.
            std::vector<Mark> want;
            for (const Mark& mark : node.marks) {
                if (mark.type != "code" && mark.type != "comment")
                    want.push_back(mark);
            }
            // Marks already open stay open, in the order they were opened.
            std::vector<Mark> ordered;
            for (const Active& active : active_) {
                if (hasMark(want, active.mark))
                    ordered.push_back(active.mark);
            }
            std::vector<Mark> fresh;
            for (const Mark& mark : want) {
                if (!hasMark(ordered, mark))
                    fresh.push_back(mark);
            }
            // Marks opening together go in rank order, so the same set nests the same way wherever
            // it begins.
            std::stable_sort(fresh.begin(), fresh.end(), [](const Mark& a, const Mark& b) {
                return markRank(a.type) < markRank(b.type);
            });
            ordered.insert(ordered.end(), fresh.begin(), fresh.end());
            // Delimiters must nest, so only the shared beginning of the two lists can stay open.
            // With bold then italic open and only italic wanted, nothing matches at position 0:
            // both are closed and italic is opened again.
            std::size_t keep = 0;
            while (keep < active_.size() && keep < ordered.size() && active_[keep].mark == ordered[keep])
                ++keep;
            while (active_.size() > keep)
                closeTop();
            const bool hasCode = std::any_of(node.marks.begin(), node.marks.end(),
                                             [](const Mark& m) { return m.type == "code"; });
            for (std::size_t m = keep; m < ordered.size(); ++m) {
                const Mark& mark = ordered[m];
                bool autolink = false;
                // A link whose text is its own address takes the short form "<address>". That form
                // holds a single plain text, so the link must be the innermost mark, must not
                // continue in the next node, and needs a scheme and no blanks.
                if (mark.type == "link") {
                    const std::string href = markString(mark, "href");
                    const bool nextShares = i + 1 < nodes.size() && hasMark(nodes[i + 1].marks, mark);
                    autolink = node.isText() && !hasCode && m + 1 == ordered.size() && !nextShares &&
                               node.text == href && hasScheme(href) &&
                               href.find_first_of(" \t\n<>") == std::string::npos;
                }
                out_ += autolink ? "<" : openMarkText(mark);
                lineStart_ = false;
                // The chosen form is stored with the mark, because the closing text has to match
                // it: ">" here, the destination in parentheses otherwise.
                active_.push_back({mark, autolink});
            }
            writeNode(node, hasCode);
        }
        while (!active_.empty())
            closeTop();
        return out_;
    }

  private:
    struct Active {
        Mark mark;
        bool autolink;
    };
    Context context_;
    BreakStyle breaks_;
    std::string out_;
    std::vector<Active> active_;
    bool lineStart_ = true;
    bool firstLine_ = true;

    static bool hasScheme(std::string_view href) {
        std::size_t i = 0;
        while (i < href.size() && isWordChar(href[i]))
            ++i;
        return i > 0 && i < href.size() && href[i] == ':';
    }

    bool insideAutolink() const { return !active_.empty() && active_.back().autolink; }

    // Callers make sure a mark is open. The entry is copied because it is still needed after the
    // pop.
    void closeTop() {
        const Active top = active_.back();
        active_.pop_back();
        out_ += top.autolink ? ">" : closeMarkText(top.mark);
    }

    void writeBreak(const std::vector<Node>& nodes, std::size_t index) {
        bool onlyBreaksFollow = true;
        for (std::size_t i = index + 1; i < nodes.size(); ++i) {
            if (nodes[i].type != "hardBreak")
                onlyBreaksFollow = false;
        }
        // Breaks at the end of the content separate nothing and are dropped.
        if (onlyBreaksFollow)
            return;
        // Marks end before the break unless the text after it carries them on; a delimiter at
        // the start of the next line would read differently.
        const Node* next = nullptr;
        for (std::size_t i = index + 1; i < nodes.size() && !next; ++i) {
            if (nodes[i].type != "hardBreak")
                next = &nodes[i];
        }
        // Counting goes from the outermost mark inwards and stops at the first one that ends,
        // since those opened inside it have to close with it.
        std::size_t keep = 0;
        while (keep < active_.size() && next && hasMark(next->marks, active_[keep].mark) &&
               !active_[keep].autolink) {
            ++keep;
        }
        while (active_.size() > keep)
            closeTop();
        if (breaks_ == BreakStyle::Space) {
            out_ += ' ';
            return;
        }
        const bool nextToBreak = (index > 0 && nodes[index - 1].type == "hardBreak") ||
                                 (index + 1 < nodes.size() && nodes[index + 1].type == "hardBreak");
        // A bare line feed is enough between two texts. At the start it would be lost, and next to
        // another break it would leave a blank line that ends the paragraph, so there the
        // backslash makes the break explicit.
        if (index == 0 || nextToBreak)
            out_ += '\\';
        out_ += '\n';
        lineStart_ = true;
        firstLine_ = false;
    }

    void writeText(std::string_view text) {
        // Escapes have no meaning inside "<address>" and would become part of the address.
        if (insideAutolink()) {
            out_ += text;
            lineStart_ = false;
            return;
        }
        // A line feed inside text (not a line break node) is written as a character reference,
        // so it cannot end the paragraph or turn into a break.
        std::string escaped = escapeInline(text);
        // The references go in after escapeInline(), which would otherwise put a backslash before
        // their '&'.
        for (std::size_t at = escaped.find('\n'); at != std::string::npos; at = escaped.find('\n', at)) {
            escaped.replace(at, 1, "&#10;");
        }
        if (lineStart_)
            escaped = escapeLineStart(escaped, firstLine_, context_.where);
        out_ += escaped;
        // Empty text leaves the flag set, so the next text is still treated as the start of the
        // line.
        if (!text.empty())
            lineStart_ = false;
    }

    void writeNode(const Node& node, bool hasCode) {
        if (node.isText()) {
            if (hasCode) {
                out_ += codeSpan(node.text);
                lineStart_ = false;
            } else {
                writeText(node.text);
            }
            return;
        }
        lineStart_ = false;
        if (node.type == "hashtag") {
            out_ += "#" + stringAttr(node, "tagName");
        } else if (node.type == "noteLink") {
            out_ += "[[" + stringAttr(node, "title") + "]]";
        } else if (node.type == "userMention") {
            std::string name = stringAttr(node, "name");
            // A bracket could end the link text early and a line feed would break the line, so
            // both are removed: "A[b]" is written as "Ab".
            std::erase_if(name, [](char c) { return c == '[' || c == ']' || c == '\n'; });
            out_ += "[@" + name + "](tamble://user/" + stringAttr(node, "userId") + ")";
        } else {
            // An inline node the dialect has no form for keeps whatever text it holds.
            for (const Node& child : node.content) {
                if (child.isText())
                    writeText(child.text);
            }
        }
    }
};

// Prefixes the first line with `first` and every later line with `rest`; empty later lines get
// `rest` without its trailing blanks, so a quote's blank line stays inside the quote.
std::string prefixLines(std::string_view text, std::string_view first, std::string_view rest) {
    // For a prefix of nothing but blanks the search gives npos, and adding 1 wraps to 0, so the
    // trimmed prefix is empty. "> " is trimmed to ">".
    const std::string_view restTrimmed = rest.substr(0, rest.find_last_not_of(' ') + 1);
    std::string out;
    std::size_t start = 0;
    bool firstLine = true;
    // The comparison includes the end so that empty text still gets its first prefix: an empty
    // item is written as its marker alone. With "> " for both prefixes, "a\n\nb" becomes ">
    // a\n>\n> b".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (firstLine) {
            out += first;
        } else {
            out += line.empty() ? restTrimmed : rest;
        }
        out += line;
        if (end == text.size())
            break;
        out += '\n';
        start = end + 1;
        firstLine = false;
    }
    return out;
}

// Each block's text is returned without a separator after it. blocks() adds the separators, and
// the caller prefixes the lines of nested text.
class BlockWriter {
  public:
    explicit BlockWriter(Context context) : context_(context) {}

    std::string blocks(const std::vector<Node>& children, const Node* parent) {
        std::string out;
        const bool inItem = parent && (parent->type == "listItem" || parent->type == "taskItem");
        int sameListRun = 0;
        bool wroteAny = false;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Node& child = children[i];
            // An empty first paragraph before a block that is not a paragraph leaves the item's
            // first line to that block.
            if (inItem && i == 0 && child.type == "paragraph" && child.content.empty() &&
                children.size() > 1 && children[1].type != "paragraph") {
                continue;
            }
            const bool list = isListType(child.type);
            // An indented list is preceded by its own marker comment, so it is set off by a blank
            // line and keeps the usual list marker.
            const bool indented = list && clampIndent(intAttr(child, "indent", 0)) > 0;
            const bool followsSameList = list && i > 0 && children[i - 1].type == child.type;
            sameListRun = followsSameList ? sameListRun + 1 : 0;
            const bool joined = followsSameList && !indented;
            // Neighbouring lists of one type would read back as a single list, so every second one
            // changes its marker. Three plain bullet lists in a row are written with "-", "*" and
            // "-".
            const bool alternate = joined && sameListRun % 2 == 1;
            std::string text = list ? listText(child, alternate) : block(child, parent, i);
            // The index cannot tell whether a separator is due, because the first child may have
            // been skipped above.
            if (wroteAny) {
                // A blank line is the default. A list inside an item follows directly on the text
                // above it, except an ordered one that does not start at 1: such a list cannot
                // interrupt a paragraph and would be read as more of its text.
                std::string separator = "\n\n";
                if (joined) {
                    separator = "\n";
                } else if (inItem && list && !indented && !startsAfterOne(child)) {
                    separator = "\n";
                }
                out += separator;
            }
            out += text;
            wroteAny = true;
        }
        return out;
    }

  private:
    Context context_;

    static bool startsAfterOne(const Node& list) {
        return list.type == "orderedList" && intAttr(list, "start", 1) != 1;
    }

    std::string inlineText(const Node& node, BreakStyle breaks = BreakStyle::Newline) const {
        return InlineWriter(context_, breaks).write(node.content);
    }

    std::string block(const Node& node, const Node* parent, std::size_t index) {
        const std::string& type = node.type;
        if (type == "paragraph") {
            const int indent = clampIndent(intAttr(node, "indent", 0));
            // Blank lines alone make no paragraph, so an empty one is held open by a non-breaking
            // space. A cell can simply be empty.
            if (node.content.empty()) {
                const std::string empty = context_.where == Where::TableCell ? "" : "&nbsp;";
                return indent > 0 ? indentMarker(indent) + empty : empty;
            }
            std::string text = inlineText(node);
            // Content may still give no text, for example when it is only line breaks, which
            // writeBreak() drops.
            if (text.empty() && context_.where != Where::TableCell)
                text = "&nbsp;";
            return indent > 0 ? indentMarker(indent) + text : text;
        }
        if (type == "heading")
            return heading(node);
        if (type == "blockquote")
            return prefixLines(blocks(node.content, &node), "> ", "> ") + "";
        if (type == "codeBlock")
            return codeBlock(node);
        if (type == "horizontalRule") {
            // Here blocks() has skipped the empty paragraph, so the rule stands right after the
            // item's marker. "- ---" would read as one long rule, while "- ___" is an item holding
            // one.
            const bool afterEmptyFirst =
                parent && (parent->type == "listItem" || parent->type == "taskItem") && index == 1 &&
                parent->content[0].type == "paragraph" && parent->content[0].content.empty();
            if (afterEmptyFirst)
                return "___";
            // "---" on the first line of a note would open a frontmatter block.
            return parent && parent->type == "doc" && index == 0 && context_.where == Where::Flow ? "***"
                                                                                                  : "---";
        }
        if (type == "image")
            return picture(node);
        if (isCardType(type)) {
            // Cards borrow the form of a picture, with the node type as alternative text and the
            // media id as address. A card without an id gets a fixed word in its place.
            const std::string mediaId = stringAttr(node, "mediaId");
            return "![" + type + "](media://" + (mediaId.empty() ? "unsaved" : mediaId) + ")";
        }
        if (type == "table")
            return table(node);
        if (type == "detailsSummary")
            return "**" + inlineText(node) + "**";
        if (isListType(type))
            return listText(node, false);
        // details, detailsContent and anything unknown: their blocks.
        if (!node.content.empty() && !node.content.front().isText())
            return blocks(node.content, &node);
        // Reached by a node that is empty or begins with text, so its content is inline.
        return inlineText(node);
    }

    std::string heading(const Node& node) {
        const int level = std::clamp(intAttr(node, "level", 1), 1, 6);
        const bool hasBreak = std::any_of(node.content.begin(), node.content.end(),
                                          [](const Node& child) { return child.type == "hardBreak"; });
        // Only the underlined form can span lines, and it exists for levels 1 and 2 only. Deeper
        // headings have their breaks written as spaces below.
        if (hasBreak && level <= 2) {
            const std::string text = inlineText(node);
            // If the breaks were all at the end, they were dropped and no line feed remains, so
            // the heading takes the one-line form after all.
            if (text.find('\n') != std::string::npos)
                return text + "\n" + (level == 1 ? "===" : "---");
        }
        std::string text = inlineText(node, BreakStyle::Space);
        // A closing run of '#' would be read as the heading's closing sequence.
        if (!text.empty() && text.back() == '#') {
            std::size_t run = text.size();
            while (run > 0 && text[run - 1] == '#')
                --run;
            // The run closes the heading only after a blank or when it is the whole text. "a #"
            // becomes "a \#", while "C#" is left alone.
            if (run == 0 || isBlankChar(text[run - 1]))
                text.insert(run, "\\");
        }
        return std::string(static_cast<std::size_t>(level), '#') + (text.empty() ? "" : " " + text);
    }

    static std::string codeBlock(const Node& node) {
        std::string code;
        for (const Node& child : node.content)
            code += child.text;
        const std::size_t longest = longestRun(code, '`');
        std::string language = node.attrs.text("language");
        // A fence has at least three characters and must be longer than the runs inside: a run of
        // four backticks needs a fence of five, a run of two needs only three. The code can then
        // be written without escapes.
        std::string fence(longest >= 3 ? longest + 1 : 3, '`');
        if (language.find('`') != std::string::npos) {
            // A backtick fence cannot carry an info string holding a backtick; tildes can.
            const std::size_t tildes = longestRun(code, '~');
            fence = std::string(tildes >= 3 ? tildes + 1 : 3, '~');
        }
        // The line feed before the closing fence is the one the parser takes off again. Empty code
        // gets none, so the closing fence follows the opening line directly.
        return fence + language + "\n" + code + (code.empty() ? "" : "\n") + fence;
    }

    static std::string picture(const Node& node) {
        const int indent = clampIndent(intAttr(node, "indent", 0));
        const std::string mediaId = stringAttr(node, "mediaId");
        // A media id takes precedence over the stored source address.
        const std::string src = mediaId.empty() ? stringAttr(node, "src") : "media://" + mediaId;
        std::string alt;
        for (char c : stringAttr(node, "alt")) {
            if (c == '[' || c == ']')
                alt.push_back('\\');
            // A line feed becomes a space, which keeps the picture on one line.
            alt.push_back(c == '\n' ? ' ' : c);
        }
        const std::string href = stringAttr(node, "href");
        std::string out = indent > 0 ? indentMarker(indent) : "";
        // With a link target the whole picture becomes the text of a link: "[![alt](src)](href)".
        out += href.empty() ? "" : "[";
        out += "![" + alt + "](" + escapeDestination(src);
        const std::string title = stringAttr(node, "title");
        if (!title.empty()) {
            out += " \"";
            for (char c : title) {
                if (c == '"')
                    out.push_back('\\');
                out.push_back(c);
            }
            out += "\"";
        }
        out += ")";
        return href.empty() ? out : out + "](" + escapeDestination(href) + ")";
    }

    std::string listText(const Node& list, bool alternate) {
        const int indent = clampIndent(intAttr(list, "indent", 0));
        const bool ordered = list.type == "orderedList";
        // A negative start becomes 0. The wider type lets the item count be added without
        // overflowing int.
        const long long start = std::max(0, intAttr(list, "start", 1));
        const long long largest =
            std::min(kMaxListNumber, start + static_cast<long long>(list.content.size()) - 1);
        // The width of the highest number lines up the whole list. Three items from 9 run to 11,
        // so the width is 2. Taking the maximum with start covers an empty list, where largest
        // falls below it.
        const std::size_t width = std::to_string(std::max(largest, start)).size();
        std::string out;
        for (std::size_t i = 0; i < list.content.size(); ++i) {
            const Node& item = list.content[i];
            std::string marker;
            std::size_t continuation = 2;
            if (ordered) {
                const std::string number =
                    std::to_string(std::min(kMaxListNumber, start + static_cast<long long>(i)));
                // Shorter numbers are padded after the marker: with a width of 2, "9." is followed
                // by two spaces and "10." by one, so both texts begin in column 4, matching the
                // continuation.
                marker = number + (alternate ? ") " : ". ") +
                         std::string(width > number.size() ? width - number.size() : 0, ' ');
                continuation = width + 2;
            } else {
                marker = alternate ? "* " : "- ";
            }
            if (item.type == "taskItem") {
                const Json* checkedAttr = item.attrs.find("checked");
                const bool checked = checkedAttr && checkedAttr->is_boolean() && checkedAttr->get<bool>();
                // The checkbox belongs to the item's content, so it does not widen the indentation
                // of the lines below.
                marker += checked ? "[x] " : "[ ] ";
            }
            std::string body = blocks(item.content, &item);
            if (i > 0)
                out += '\n';
            // The body is complete before it is prefixed, so the lines of a nested list gain one
            // more indentation at each level outwards.
            out += prefixLines(body, marker, std::string(continuation, ' '));
        }
        return indent > 0 ? indentMarker(indent) + "\n\n" + out : out;
    }

    static std::string cellText(const Node& cell) {
        BlockWriter writer(Context{Where::TableCell});
        std::string text = writer.blocks(cell.content, &cell);
        // A table row is a single line, so line breaks and the gaps between blocks become spaces.
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::string escaped;
        for (char c : text) {
            // A row is split at its pipes before the cells are read, so they are escaped in the
            // finished text, code spans included.
            if (c == '|')
                escaped.push_back('\\');
            escaped.push_back(c);
        }
        return std::string(trimAscii(escaped));
    }

    // A column's delimiter, aligned as the first of its cells that says how.
    static std::string delimiter(const Node& table, std::size_t column) {
        for (const Node& row : table.content) {
            if (column >= row.content.size())
                continue;
            // A row that is too short, or a cell without a known alignment, passes the question on
            // to the next row. If none answers, the column gets plain dashes.
            const Json* align = row.content[column].attrs.find("align");
            if (align == nullptr || !align->is_string())
                continue;
            const std::string& name = align->get_ref<const std::string&>();
            if (name == "left")
                return ":---";
            if (name == "center")
                return ":---:";
            if (name == "right")
                return "---:";
        }
        return "---";
    }

    static std::string table(const Node& node) {
        // The widest row sets the number of columns, at least one, and shorter rows are filled up
        // with empty cells.
        std::size_t width = 1;
        for (const Node& row : node.content)
            width = std::max(width, row.content.size());
        std::string out;
        for (std::size_t r = 0; r < node.content.size(); ++r) {
            const Node& row = node.content[r];
            std::string line = "|";
            for (std::size_t c = 0; c < width; ++c) {
                line += " " + (c < row.content.size() ? cellText(row.content[c]) : std::string()) + " |";
            }
            if (r > 0)
                out += '\n';
            out += line;
            // The delimiter line after the first row is what makes this a table, so that row
            // becomes the header whatever its cells are.
            if (r == 0) {
                out += "\n|";
                for (std::size_t c = 0; c < width; ++c)
                    out += " " + delimiter(node, c) + " |";
            }
        }
        return out;
    }
};

} // namespace

std::string serializeMarkdown(const Node& doc, const std::optional<std::string>& frontmatter) {
    // The block is written back unescaped, with its own fences and the blank lines after them.
    std::string out = frontmatter.value_or("");
    out += BlockWriter(Context{}).blocks(doc.content, &doc);
    // The output ends with a line feed even for an empty document, and one already there is not
    // doubled.
    if (out.empty() || out.back() != '\n')
        out += '\n';
    return out;
}

} // namespace tamble::format::markdown
