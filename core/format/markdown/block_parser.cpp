/*
 * Turns Markdown text into a flat stream of block tokens and collects link reference definitions
 * on the way. The text is first cut into lines with their offsets and indents; tokenize then tries
 * the rules in order at each block's first line, and the one that accepts pushes its tokens and
 * moves the current line on. Quotes and list items do not copy their content: they shift the line
 * marks and indents, call tokenize again on the same state and put the old values back. The same
 * rules, called silently, also tell where a paragraph, quote, list or table has to end. Inline
 * tokens carry their text unparsed.
 */
#include "core/format/markdown/block_parser.hpp"

#include "core/format/markdown/link_syntax.hpp"
#include "core/format/markdown/markdown_text.hpp"
#include "core/format/markdown/reading_steps.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tamble::format::markdown {

namespace {

// Quotes and lists nested deeper than this read as paragraph text, which keeps the recursion
// of the parser bounded without dropping anything the file holds.
constexpr int kMaxNesting = 100;
// Rows shorter than the header are filled with empty cells; past this many filled cells a table
// ends, so a wide header over many short rows cannot blow the token count up.
constexpr int kMaxAutocompletedCells = 0x10000;

// Tells what is being read while other rules are probed. The value is tested in ruleList alone,
// and just for Paragraph: a list needs more to cut into a paragraph than to start elsewhere.
// Reference therefore lets "2. x" end a definition, though it would not end a paragraph.
enum class ParentType { Root, Blockquote, List, Paragraph, Reference };

// The state shared by all rules of one parse. It holds a view of the text and references to the
// caller's stream and definitions, so these must outlive it. A rule that changes marks, indents or
// the parent type for its content must restore them before it returns.
struct BlockState {
    std::string_view src;
    TokenStream& tokens;
    References& references;
    // Per line: start offset, end offset (at its line feed), offset of the first non-blank
    // character from the start, its column, and the column the line's start stands at inside
    // its containers (for tab stops).
    std::vector<int> bMarks, eMarks, tShift, sCount, bsCount;
    // The column where the current container's content starts; the indents in sCount are compared
    // with it, and four or more columns past it mean code.
    int blkIndent = 0;
    // The next line to read. A rule that accepts outside silent mode must move it past its start
    // line, or tokenize would read the same block again.
    int line = 0;
    // One past the last readable line. A quote lowers it for a while when another block cuts it
    // off.
    int lineMax = 0;
    // The blkIndent that held outside the current list item, or -1 outside lists.
    int listIndent = -1;
    int level = 0;
    // How a nested tokenize call tells ruleList whether a blank line stood between the blocks of
    // an item.
    bool tight = false;
    ParentType parentType = ParentType::Root;

    BlockState(std::string_view text, TokenStream& out, References& refs)
        : src(text), tokens(out), references(refs) {
        countSteps(text.size());
        const int length = static_cast<int>(text.size());
        // One line more than there are line breaks, for a last line without one, and one for the
        // sentinel.
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2;
        for (std::vector<int>* marks : {&bMarks, &eMarks, &tShift, &sCount, &bsCount}) {
            marks->reserve(lines);
        }
        const auto addLine = [&](int start, int end, int indent, int offset) {
            bMarks.push_back(start);
            eMarks.push_back(end);
            tShift.push_back(indent);
            sCount.push_back(offset);
            bsCount.push_back(0);
        };
        int start = 0;
        while (start < length) {
            // The line's indent, then its end found in one search.
            int pos = start;
            int indent = 0;
            int offset = 0;
            while (pos < length && (text[static_cast<std::size_t>(pos)] == ' ' ||
                                    text[static_cast<std::size_t>(pos)] == '\t')) {
                // A tab reaches to the next multiple of four. Two spaces and a tab give 1 + 1 + 2
                // = 4 columns but three characters, which is why offset and indent are counted
                // apart.
                offset += text[static_cast<std::size_t>(pos)] == '\t' ? 4 - offset % 4 : 1;
                ++indent;
                ++pos;
            }
            if (pos == length) {
                // A last line made only of blanks.
                addLine(start, length, indent, offset);
                break;
            }
            const std::size_t newline = text.find('\n', static_cast<std::size_t>(pos));
            const int end = newline == std::string_view::npos ? length : static_cast<int>(newline);
            addLine(start, end, indent, offset);
            // Text that ends in a line break gets no extra empty line, because the start then
            // equals the length and the loop stops.
            start = end + 1;
        }
        // Taken before the sentinel is added, so the sentinel is not read as a line. It counts as
        // empty, which ruleList relies on when it looks at the line after the last one.
        lineMax = static_cast<int>(bMarks.size());
        // A sentinel line past the end spares the rules bounds checks.
        bMarks.push_back(length);
        eMarks.push_back(length);
        tShift.push_back(0);
        sCount.push_back(0);
        bsCount.push_back(0);
    }

    // Gives a zero character past the end of the text, so a rule may look one place beyond a line
    // without a test of its own. The position must not be negative.
    char at(int pos) const {
        return pos < static_cast<int>(src.size()) ? src[static_cast<std::size_t>(pos)] : '\0';
    }
    bool isEmpty(int l) const { return bMarks[l] + tShift[l] >= eMarks[l]; }
    int skipEmptyLines(int from) const {
        while (from < lineMax && isEmpty(from))
            ++from;
        return from;
    }
    // Not bound to a line, but a line feed is neither space nor tab and stops it. Callers compare
    // the result with the line's end to learn whether anything follows.
    int skipSpaces(int pos) const {
        while (pos < static_cast<int>(src.size()) && isSpaceOrTab(src[static_cast<std::size_t>(pos)]))
            ++pos;
        return pos;
    }
    int skipChars(int pos, char c) const {
        while (pos < static_cast<int>(src.size()) && src[static_cast<std::size_t>(pos)] == c)
            ++pos;
        return pos;
    }
    // Returns the place just after the last character that is not blank, and never goes below min.
    int skipSpacesBack(int pos, int min) const {
        while (pos > min && isSpaceOrTab(at(pos - 1)))
            --pos;
        return pos;
    }
    int skipCharsBack(int pos, char c, int min) const {
        while (pos > min && at(pos - 1) == c)
            --pos;
        return pos;
    }
    std::string_view lineText(int l) const {
        return src.substr(static_cast<std::size_t>(bMarks[l] + tShift[l]),
                          static_cast<std::size_t>(std::max(0, eMarks[l] - bMarks[l] - tShift[l])));
    }

    // The text of lines [begin, end) with `indent` columns of indentation removed from each;
    // a tab only partly inside the removed indentation leaves its remaining columns as spaces.
    std::string getLines(int begin, int end, int indent, bool keepLastLineFeed) const {
        std::string out;
        ScanSteps steps;
        for (int l = begin; l < end; ++l) {
            ++steps.count;
            int lineIndent = 0;
            const int lineStart = bMarks[l];
            int first = lineStart;
            // Takes the line feed along, except on the last line when it is not wanted. The cap
            // matters for a last line that has no line feed in the text.
            int last = (l + 1 < end || keepLastLineFeed) ? eMarks[l] + 1 : eMarks[l];
            last = std::min(last, static_cast<int>(src.size()));
            while (first < last && lineIndent < indent) {
                const char c = at(first);
                if (isSpaceOrTab(c)) {
                    // Tab stops count from the real column, not from the container's edge: where
                    // the content starts at column 2, a leading tab is 4 - 2 = 2 columns wide.
                    lineIndent += c == '\t' ? 4 - (lineIndent + bsCount[l]) % 4 : 1;
                } else if (first - lineStart < tShift[l]) {
                    // Characters a container marker stands on (a quote's '>') count as one column.
                    ++lineIndent;
                } else {
                    break;
                }
                ++first;
            }
            steps.count += static_cast<std::size_t>(std::max(0, last - lineStart));
            // With an indent of 2 and a line that starts with a tab at column 0, the count jumps
            // to 4, and two spaces are put back.
            if (lineIndent > indent)
                out.append(static_cast<std::size_t>(lineIndent - indent), ' ');
            out.append(src.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)));
            // True when the cap above cut off the line feed, at the end of the text. Adding one
            // makes the result end in a line break there too.
            if (keepLastLineFeed && l + 1 == end && last == eMarks[l])
                out.push_back('\n');
        }
        return out;
    }

    // Closing tokens lower the level before they take it and opening ones raise it afterwards, so
    // a pair shares one level and its content stands one deeper: 0, 1, 0 for a plain paragraph.
    // The returned reference holds until the next push.
    Token& push(TokenType type) {
        const int nesting = tokenNesting(type);
        if (nesting < 0)
            --level;
        Token& token = tokens.emplace_back();
        token.type = type;
        token.level = level;
        if (nesting > 0)
            ++level;
        return token;
    }
};

using Rule = bool (*)(BlockState&, int, int, bool);

// The arguments are the state, the first line, the end line and whether to stay silent. A rule
// that returns false has left the tokens and the current line as they were. Rules used as enders
// return true in silent mode before they push anything; ruleCode, ruleLheading and ruleParagraph
// ignore the flag and must not be put in those lists.
bool ruleTable(BlockState&, int, int, bool);
bool ruleCode(BlockState&, int, int, bool);
bool ruleFence(BlockState&, int, int, bool);
bool ruleBlockquote(BlockState&, int, int, bool);
bool ruleHr(BlockState&, int, int, bool);
bool ruleList(BlockState&, int, int, bool);
bool ruleReference(BlockState&, int, int, bool);
bool ruleHeading(BlockState&, int, int, bool);
bool ruleLheading(BlockState&, int, int, bool);
bool ruleParagraph(BlockState&, int, int, bool);

// The order decides between rules that accept the same line. ruleHr stands before ruleList so that
// "* * *" is a divider and not a bullet, and ruleTable and ruleLheading get their chance before
// plain text. ruleParagraph must stay last: it accepts whatever is left, so each turn of tokenize
// moves on.
constexpr Rule kRules[] = {ruleTable, ruleCode,      ruleFence,   ruleBlockquote, ruleHr,
                           ruleList,  ruleReference, ruleHeading, ruleLheading,   ruleParagraph};
// The rules that may end a paragraph (and a reference definition) without a blank line.
constexpr Rule kParagraphEnders[] = {ruleTable, ruleFence, ruleBlockquote, ruleHr, ruleList, ruleHeading};
// Also used to end the body of a table. Without ruleTable here, a line that looks like a table
// header can still continue a quote's paragraph.
constexpr Rule kBlockquoteEnders[] = {ruleFence, ruleBlockquote, ruleHr, ruleList, ruleHeading};
// ruleList must stay out: the next item's line would itself count as the start of a list and end
// this one after a single item.
constexpr Rule kListEnders[] = {ruleFence, ruleBlockquote, ruleHr};

// Probes in silent mode, so asking leaves no tokens behind.
template <std::size_t N>
bool anyRuleStarts(const Rule (&rules)[N], BlockState& state, int line, int endLine) {
    for (Rule rule : rules) {
        countSteps(1);
        if (rule(state, line, endLine, true))
            return true;
    }
    return false;
}

// The line after a paragraph (or a definition, read as one) starting at `startLine`: it runs
// to a blank line or to a line where another block starts.
int paragraphEnd(BlockState& state, int startLine, ParentType parentType) {
    // The start line itself is not tested, so the result is at least one past it even when that
    // line could open another block. The parent type is set during the scan because ruleList
    // judges by it, and is put back before returning.
    const int endLine = state.lineMax;
    const ParentType oldParentType = state.parentType;
    state.parentType = parentType;
    int nextLine = startLine + 1;
    ScanSteps steps;
    for (; nextLine < endLine && !state.isEmpty(nextLine); ++nextLine) {
        ++steps.count;
        // Indented lines and lazy quote lines continue a paragraph whatever they hold.
        if (state.sCount[nextLine] - state.blkIndent > 3)
            continue;
        if (state.sCount[nextLine] < 0)
            continue;
        if (anyRuleStarts(kParagraphEnders, state, nextLine, endLine))
            break;
    }
    state.parentType = oldParentType;
    return nextLine;
}

// Reads blocks from startLine until endLine or until a line left of the container's indent, and
// leaves the first unread line in state.line. In state.tight it reports whether a blank line came
// before the last block it read.
void tokenize(BlockState& state, int startLine, int endLine) {
    int line = startLine;
    bool hasEmptyLines = false;
    while (line < endLine) {
        // Both are moved together, so that leaving the loop just below hands the caller the right
        // line.
        state.line = line = state.skipEmptyLines(line);
        if (line >= endLine)
            break;
        // A line less indented than the container ends the nested call (quotes, list items).
        if (state.sCount[line] < state.blkIndent)
            break;
        for (Rule rule : kRules) {
            countSteps(1);
            if (rule(state, line, endLine, false))
                break;
        }
        // Set before the blank lines after the block are looked at, so a blank line counts against
        // tightness when another block follows it. "a", blank, "b" ends up loose; "a" and a
        // trailing blank line stay tight.
        state.tight = !hasEmptyLines;
        line = state.line;
        // A paragraph may end on a blank line that then separates it from what follows.
        if (line - 1 < endLine && line - 1 >= 0 && state.isEmpty(line - 1))
            hasEmptyLines = true;
        if (line < endLine && state.isEmpty(line)) {
            hasEmptyLines = true;
            // Steps over one blank line; skipEmptyLines takes any others on the next turn.
            ++line;
            state.line = line;
        }
    }
}

// Lines four or more columns past the container's indent. It needs no silent mode: paragraphEnd
// takes such lines as text, so indented code cannot cut into a paragraph.
bool ruleCode(BlockState& state, int startLine, int endLine, bool) {
    if (state.sCount[startLine] - state.blkIndent < 4)
        return false;
    int nextLine = startLine + 1;
    // Moves on with code lines and not with blank ones. Blank lines between code lines are kept
    // that way, while those after the last code line are left for tokenize.
    int last = nextLine;
    ScanSteps steps;
    while (nextLine < endLine) {
        ++steps.count;
        if (state.isEmpty(nextLine)) {
            ++nextLine;
            continue;
        }
        if (state.sCount[nextLine] - state.blkIndent >= 4) {
            ++nextLine;
            last = nextLine;
            continue;
        }
        break;
    }
    state.line = last;
    Token& token = state.push(TokenType::CodeBlock);
    // The last line feed is left out and one added by hand, so the content ends in a break even
    // where the text does not.
    token.content = state.getLines(startLine, last, 4 + state.blkIndent, false) + "\n";
    token.map = {startLine, state.line};
    return true;
}

// The opening line alone decides, so silent mode can answer before a closing line is looked for. A
// fence that is not closed runs to the end of its container.
bool ruleFence(BlockState& state, int startLine, int endLine, bool silent) {
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (pos + 3 > max)
        return false;
    const char marker = state.at(pos);
    if (marker != '~' && marker != '`')
        return false;
    int mem = pos;
    pos = state.skipChars(pos, marker);
    const int length = pos - mem;
    if (length < 3)
        return false;
    const std::string_view markup =
        state.src.substr(static_cast<std::size_t>(mem), static_cast<std::size_t>(length));
    const std::string_view params =
        state.src.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(max - pos));
    // "```a```" on one line is inline code and not a fence. Tilde fences may have backticks after
    // the marker.
    if (marker == '`' && params.find('`') != std::string_view::npos)
        return false;
    if (silent)
        return true;

    int nextLine = startLine;
    bool haveEndMarker = false;
    ScanSteps steps;
    for (;;) {
        ++steps.count;
        ++nextLine;
        if (nextLine >= endLine)
            break;
        pos = mem = state.bMarks[nextLine] + state.tShift[nextLine];
        max = state.eMarks[nextLine];
        // A non-blank line less indented than the container ends the fence with it.
        if (pos < max && state.sCount[nextLine] < state.blkIndent)
            break;
        if (state.at(pos) != marker || pos >= max)
            continue;
        if (state.sCount[nextLine] - state.blkIndent >= 4)
            continue;
        pos = state.skipChars(pos, marker);
        // The closing run must be at least as long as the opening one: three backticks inside a
        // fence opened with four are content.
        if (pos - mem < length)
            continue;
        // Just blanks may follow the closing run, so a line like "``` x" stays content.
        pos = state.skipSpaces(pos);
        if (pos < max)
            continue;
        haveEndMarker = true;
        break;
    }
    // Content loses as much indentation as the opening line has. A line with less keeps its text,
    // because getLines stops at the first character that is not blank.
    const int indent = state.sCount[startLine];
    // The closing line is skipped if there is one. Otherwise nextLine is already the first line
    // outside the fence.
    state.line = nextLine + (haveEndMarker ? 1 : 0);
    Token& token = state.push(TokenType::Fence);
    token.target().info = unescapeAll(trimAscii(params));
    token.content = state.getLines(startLine + 1, nextLine, indent, true);
    token.markup = std::string(markup);
    token.map = {startLine, state.line};
    return true;
}

// Works in three steps: move each line's marks past its '>', read the lines as blocks of their
// own, then put the marks back. A line without '>' may still belong to the quote as a lazy
// continuation of a paragraph.
bool ruleBlockquote(BlockState& state, int startLine, int endLine, bool silent) {
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    const int oldLineMax = state.lineMax;
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos) != '>' || pos >= max)
        return false;
    // Tested before the silent answer, so a probe does not announce a quote that would then be
    // refused.
    if (state.level >= kMaxNesting)
        return false;
    if (silent)
        return true;

    // Entry i belongs to line startLine + i. A branch below that saves one mark must save all
    // four, or the restoring loop would write values to the wrong lines.
    std::vector<int> oldBMarks, oldBSCount, oldSCount, oldTShift;
    const ParentType oldParentType = state.parentType;
    state.parentType = ParentType::Blockquote;
    bool lastLineEmpty = false;
    int nextLine = startLine;
    ScanSteps steps;
    for (; nextLine < endLine; ++nextLine) {
        ++steps.count;
        const bool isOutdented = state.sCount[nextLine] < state.blkIndent;
        pos = state.bMarks[nextLine] + state.tShift[nextLine];
        max = state.eMarks[nextLine];
        // A blank line ends the quote.
        if (pos >= max)
            break;
        if (state.at(pos) == '>' && !isOutdented) {
            ++pos;
            // The column just after the '>'. For '>', a tab and "x" at column 0 this is 1, and one
            // column of the tab is the optional space. The tab then adds 4 - (1 + 0 + 1) % 4 = 2,
            // so "x" gets an indent of 2 inside the quote, whose content starts at column 2.
            int initial = state.sCount[nextLine] + 1;
            bool spaceAfterMarker = false;
            bool adjustTab = false;
            if (state.at(pos) == ' ') {
                ++pos;
                ++initial;
                spaceAfterMarker = true;
            } else if (state.at(pos) == '\t') {
                spaceAfterMarker = true;
                if ((state.bsCount[nextLine] + initial) % 4 == 3) {
                    // The tab is exactly one column wide here: it is the optional space.
                    ++pos;
                    ++initial;
                } else {
                    // Only one column of the tab is the optional space; the rest is indentation.
                    adjustTab = true;
                }
            }
            int offset = initial;
            oldBMarks.push_back(state.bMarks[nextLine]);
            state.bMarks[nextLine] = pos;
            while (pos < max) {
                const char c = state.at(pos);
                if (c == '\t') {
                    offset += 4 - (offset + state.bsCount[nextLine] + (adjustTab ? 1 : 0)) % 4;
                } else if (c == ' ') {
                    ++offset;
                } else {
                    break;
                }
                ++pos;
            }
            steps.count += static_cast<std::size_t>(pos - state.bMarks[nextLine]);
            lastLineEmpty = pos >= max;
            oldBSCount.push_back(state.bsCount[nextLine]);
            state.bsCount[nextLine] = state.sCount[nextLine] + 1 + (spaceAfterMarker ? 1 : 0);
            oldSCount.push_back(state.sCount[nextLine]);
            state.sCount[nextLine] = offset - initial;
            oldTShift.push_back(state.tShift[nextLine]);
            state.tShift[nextLine] = pos - state.bMarks[nextLine];
            continue;
        }
        // A line without '>' after a blank quoted line ends the quote.
        if (lastLineEmpty)
            break;
        if (anyRuleStarts(kBlockquoteEnders, state, nextLine, endLine)) {
            // Needed because paragraphEnd reads up to lineMax and judges lists more strictly. In
            // "> a" followed by "2. b", the second line ends the quote here, yet the paragraph
            // inside would take it as text if it could see it.
            state.lineMax = nextLine;
            if (state.blkIndent != 0) {
                // Keep the line's own indentation relative to the enclosing list item.
                oldBMarks.push_back(state.bMarks[nextLine]);
                oldBSCount.push_back(state.bsCount[nextLine]);
                oldTShift.push_back(state.tShift[nextLine]);
                oldSCount.push_back(state.sCount[nextLine]);
                state.sCount[nextLine] -= state.blkIndent;
            }
            break;
        }
        // The marks that stay unchanged are saved as well, to keep the four lists in step.
        oldBMarks.push_back(state.bMarks[nextLine]);
        oldBSCount.push_back(state.bsCount[nextLine]);
        oldTShift.push_back(state.tShift[nextLine]);
        oldSCount.push_back(state.sCount[nextLine]);
        // A lazy continuation line: negative so that only a paragraph can take it.
        state.sCount[nextLine] = -1;
    }

    // The indents of the quoted lines now count from the quote's own content, so the nested read
    // starts at zero.
    const int oldIndent = state.blkIndent;
    state.blkIndent = 0;
    // An index and not a reference, since reading the content pushes tokens and may move this one.
    // Its end line is filled in afterwards.
    const std::size_t openIndex = state.tokens.size();
    Token& open = state.push(TokenType::BlockquoteOpen);
    open.markup = ">";
    open.map = {startLine, 0};
    tokenize(state, startLine, nextLine);
    Token& close = state.push(TokenType::BlockquoteClose);
    close.markup = ">";
    state.lineMax = oldLineMax;
    state.parentType = oldParentType;
    state.tokens[openIndex].map[1] = state.line;
    countSteps(oldTShift.size());
    // Lines are put back as they were in the text, because an enclosing quote or list goes on
    // working with the same marks.
    for (std::size_t i = 0; i < oldTShift.size(); ++i) {
        const int l = startLine + static_cast<int>(i);
        state.bMarks[l] = oldBMarks[i];
        state.tShift[l] = oldTShift[i];
        state.sCount[l] = oldSCount[i];
        state.bsCount[l] = oldBSCount[i];
    }
    state.blkIndent = oldIndent;
    return true;
}

// Accepts three or more of one marker with nothing but blanks between them: "- - -" does, "--" and
// "-*-" do not.
bool ruleHr(BlockState& state, int startLine, int, bool silent) {
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    const int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    const char marker = state.at(pos++);
    if (marker != '*' && marker != '-' && marker != '_')
        return false;
    int count = 1;
    ScanSteps steps;
    while (pos < max) {
        ++steps.count;
        const char c = state.at(pos++);
        if (c != marker && !isSpaceOrTab(c))
            return false;
        if (c == marker)
            ++count;
    }
    if (count < 3)
        return false;
    if (silent)
        return true;
    state.line = startLine + 1;
    Token& token = state.push(TokenType::Hr);
    token.map = {startLine, state.line};
    token.markup = std::string(static_cast<std::size_t>(std::min(count, 3)), marker);
    return true;
}

// Past a bullet marker and the white space it needs, or -1.
int skipBulletListMarker(const BlockState& state, int line) {
    // The result stands directly after the marker, as the blank is checked but not skipped.
    // Callers depend on this when they read the marker at the result minus one. A marker at the
    // end of its line is accepted as an empty item.
    int pos = state.bMarks[line] + state.tShift[line];
    const int max = state.eMarks[line];
    const char marker = state.at(pos++);
    if (marker != '*' && marker != '-' && marker != '+')
        return -1;
    if (pos < max && !isSpaceOrTab(state.at(pos)))
        return -1;
    return pos;
}

// Past an ordered marker (1-9 digits, then '.' or ')') and the white space it needs, or -1.
int skipOrderedListMarker(const BlockState& state, int line) {
    const int start = state.bMarks[line] + state.tShift[line];
    int pos = start;
    const int max = state.eMarks[line];
    if (pos + 1 >= max)
        return -1;
    char c = state.at(pos++);
    if (c < '0' || c > '9')
        return -1;
    for (;;) {
        if (pos >= max)
            return -1;
        c = state.at(pos++);
        if (c >= '0' && c <= '9') {
            // Nine digits leave the position 9 past the start and a tenth makes it 10, which is
            // refused. The limit also keeps the number within what ruleList can convert to an int.
            if (pos - start >= 10)
                return -1;
            continue;
        }
        if (c == ')' || c == '.')
            break;
        return -1;
    }
    if (pos < max && !isSpaceOrTab(state.at(pos)))
        return -1;
    return pos;
}

// Hides the paragraph tokens that stand directly in this list's items. With the list at level 0,
// its items are at 1 and their paragraphs at 2; paragraphs of nested lists lie deeper and are left
// alone. The search skips the first two tokens, which open the list and its first item.
void markTightParagraphs(BlockState& state, std::size_t from) {
    const int paragraphLevel = state.level + 2;
    countSteps(state.tokens.size() - from);
    for (std::size_t i = from + 2; i < state.tokens.size(); ++i) {
        Token& token = state.tokens[i];
        if (token.level == paragraphLevel &&
            (token.type == TokenType::ParagraphOpen || token.type == TokenType::ParagraphClose)) {
            token.hidden = true;
        }
    }
}

// Reads items for as long as the next line has the same kind of marker. For each one it works out
// the column where the content starts, makes that the container's indent, reads the content
// through tokenize and restores the state. Whether the list is tight is known at the end, so
// paragraphs are hidden afterwards.
bool ruleList(BlockState& state, int startLine, int endLine, bool silent) {
    int nextLine = startLine;
    bool tight = true;
    if (state.sCount[nextLine] - state.blkIndent >= 4)
        return false;
    // A line indented four or more past the enclosing item's content, but still short of this
    // item's own content, is code of the enclosing item, not a new list.
    if (state.listIndent >= 0 && state.sCount[nextLine] - state.listIndent >= 4 &&
        state.sCount[nextLine] < state.blkIndent) {
        return false;
    }
    bool interruptsParagraph = false;
    // A marker left of the current content belongs to a list further out, and the stricter tests
    // are not for it. In "1. a" followed by "2. b", the second line has indent 0 against a content
    // column of 3, so it ends the paragraph "a" although its number is not 1.
    if (silent && state.parentType == ParentType::Paragraph && state.sCount[nextLine] >= state.blkIndent) {
        interruptsParagraph = true;
    }
    bool ordered = false;
    int markerValue = 1;
    int posAfterMarker = skipOrderedListMarker(state, nextLine);
    if (posAfterMarker >= 0) {
        ordered = true;
        const int start = state.bMarks[nextLine] + state.tShift[nextLine];
        // The marker character is left out of the text, and the digit limit in
        // skipOrderedListMarker keeps the conversion from overflowing.
        markerValue = std::stoi(std::string(state.src.substr(
            static_cast<std::size_t>(start), static_cast<std::size_t>(posAfterMarker - start - 1))));
        // Only a list starting at 1 may interrupt a paragraph.
        if (interruptsParagraph && markerValue != 1)
            return false;
    } else {
        posAfterMarker = skipBulletListMarker(state, nextLine);
        if (posAfterMarker < 0)
            return false;
    }
    // An empty item cannot interrupt a paragraph.
    if (interruptsParagraph && state.skipSpaces(posAfterMarker) >= state.eMarks[nextLine])
        return false;
    // As with quotes, the limit comes before the silent answer so that probing and reading agree.
    if (state.level >= kMaxNesting)
        return false;
    if (silent)
        return true;

    const char markerChar = state.at(posAfterMarker - 1);
    const std::size_t listIndex = state.tokens.size();
    {
        Token& open = state.push(ordered ? TokenType::OrderedListOpen : TokenType::BulletListOpen);
        open.number = markerValue;
        open.markup = std::string(1, markerChar);
        open.map = {startLine, 0};
    }
    // Whether the item before ended in a blank line. It counts when another item follows, so blank
    // lines after the last item do not loosen the list.
    bool prevEmptyEnd = false;
    const ParentType oldParentType = state.parentType;
    state.parentType = ParentType::List;
    while (nextLine < endLine) {
        countSteps(1);
        int pos = posAfterMarker;
        const int max = state.eMarks[nextLine];
        // The column just after the marker. In "10.  x" it is 3 and the text stands at 5, so two
        // columns lie between them and the item's content starts at column 5.
        const int initial =
            state.sCount[nextLine] + posAfterMarker - (state.bMarks[nextLine] + state.tShift[nextLine]);
        int offset = initial;
        while (pos < max) {
            const char c = state.at(pos);
            if (c == '\t') {
                offset += 4 - (offset + state.bsCount[nextLine]) % 4;
            } else if (c == ' ') {
                ++offset;
            } else {
                break;
            }
            ++pos;
        }
        const int contentStart = pos;
        // An item with nothing after its marker has no text to measure, so its content is set one
        // column past the marker.
        int indentAfterMarker = contentStart >= max ? 1 : offset - initial;
        // Content indented five or more past the marker is code: the item's content starts one
        // column after the marker.
        if (indentAfterMarker > 4)
            indentAfterMarker = 1;
        // With "-" and six spaces before the text, initial is 1 and offset 7. The difference of 6
        // becomes 1 and the content column 2, which leaves the text 5 columns further in, enough
        // for ruleCode.
        const int indent = initial + indentAfterMarker;

        const std::size_t itemIndex = state.tokens.size();
        {
            Token& item = state.push(TokenType::ListItemOpen);
            item.markup = std::string(1, markerChar);
            item.map = {startLine, 0};
            if (ordered) {
                const int start = state.bMarks[startLine] + state.tShift[startLine];
                // An item keeps its number as written, leading zeros included, while the list
                // token holds the value of the first one.
                item.target().info = std::string(state.src.substr(
                    static_cast<std::size_t>(start), static_cast<std::size_t>(posAfterMarker - start - 1)));
            }
        }
        // The first line is shown to the nested read as if it started at the item's content, so
        // its marks are saved here along with the state of the enclosing item.
        const bool oldTight = state.tight;
        const int oldTShift = state.tShift[nextLine];
        const int oldSCount = state.sCount[nextLine];
        const int oldListIndent = state.listIndent;
        state.listIndent = state.blkIndent;
        state.blkIndent = indent;
        state.tight = true;
        state.tShift[nextLine] = contentStart - state.bMarks[nextLine];
        state.sCount[nextLine] = offset;
        if (contentStart >= max && state.isEmpty(nextLine + 1)) {
            // An item that starts with a blank line can hold at most one: it is empty.
            state.line = std::min(state.line + 2, endLine);
        } else {
            // The outer end line is passed on: the nested call stops by itself at the first block
            // that starts left of the item's content.
            tokenize(state, nextLine, endLine);
        }
        if (!state.tight || prevEmptyEnd)
            tight = false;
        // A blank line ending this item (not its last block's own) loosens the list when
        // another item follows.
        prevEmptyEnd = (state.line - startLine) > 1 && state.isEmpty(state.line - 1);
        // Must come before the next line, as listIndent holds the container's old indent until it
        // is overwritten.
        state.blkIndent = state.listIndent;
        state.listIndent = oldListIndent;
        state.tShift[nextLine] = oldTShift;
        state.sCount[nextLine] = oldSCount;
        state.tight = oldTight;
        Token& close = state.push(TokenType::ListItemClose);
        close.markup = std::string(1, markerChar);
        nextLine = startLine = state.line;
        state.tokens[itemIndex].map[1] = nextLine;

        if (nextLine >= endLine)
            break;
        // A line further left than this list's container belongs to something outside it.
        if (state.sCount[nextLine] < state.blkIndent)
            break;
        if (state.sCount[startLine] - state.blkIndent >= 4)
            break;
        // Asked before the marker is read, so that "* * *" ends a list of '*' bullets instead of
        // becoming an item.
        if (anyRuleStarts(kListEnders, state, nextLine, endLine))
            break;
        // Bullets and numbers do not mix: a marker of the other kind gives -1 and ends the list.
        if (ordered) {
            posAfterMarker = skipOrderedListMarker(state, nextLine);
            if (posAfterMarker < 0)
                break;
        } else {
            posAfterMarker = skipBulletListMarker(state, nextLine);
            if (posAfterMarker < 0)
                break;
        }
        // A different marker character starts a new list.
        if (markerChar != state.at(posAfterMarker - 1))
            break;
    }
    Token& close = state.push(ordered ? TokenType::OrderedListClose : TokenType::BulletListClose);
    close.markup = std::string(1, markerChar);
    state.tokens[listIndex].map[1] = nextLine;
    state.line = nextLine;
    state.parentType = oldParentType;
    // Must follow the push of the closing token, because the level it works from is then the
    // list's own again.
    if (tight)
        markTightParagraphs(state, listIndex);
    return true;
}

// Reads the lines a paragraph would cover as one text and looks for a definition at its start. No
// token is pushed for it; the lines it covers are passed over, and those after it are read on the
// next turn. It is not among the enders, so a definition cannot cut into a paragraph.
bool ruleReference(BlockState& state, int startLine, int, bool silent) {
    const int pos0 = state.bMarks[startLine] + state.tShift[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos0) != '[')
        return false;
    const int nextLine = paragraphEnd(state, startLine, ParentType::Reference);
    const std::string text(trimAscii(state.getLines(startLine, nextLine, state.blkIndent, false)));
    const std::size_t max = text.size();

    const std::size_t labelEnd = scanReferenceLabel(text, 0, max);
    if (labelEnd == std::string::npos || labelEnd + 1 >= max || text[labelEnd + 1] != ':')
        return false;
    // Counts the line breaks inside the definition, to learn where it ends. With the label, the
    // destination and the title on lines of their own it reaches 2, and reading goes on at
    // startLine + 3.
    int lines = 0;
    for (std::size_t i = 0; i < labelEnd; ++i)
        lines += text[i] == '\n';
    std::size_t pos = labelEnd + 2;
    // Adds the breaks it passes to the count, so going back to an earlier place means setting both
    // the position and the count back.
    auto skipWhitespace = [&](std::size_t at) {
        while (at < max && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
            lines += text[at] == '\n';
            ++at;
        }
        return at;
    };
    pos = skipWhitespace(pos);
    const LinkPart destination = parseLinkDestination(text, pos, max);
    if (!destination.ok)
        return false;
    std::string href = normalizeLink(destination.value);
    // A refused link is no definition, and the lines become ordinary text.
    if (!validateLink(href))
        return false;
    pos = destination.end;
    lines += destination.lines;
    const std::size_t destinationEnd = pos;
    const int destinationLines = lines;

    const std::size_t beforeTitle = pos;
    pos = skipWhitespace(pos);
    std::string title;
    const LinkPart titlePart = parseLinkTitle(text, pos, max);
    // The title must be set apart from the destination by white space. If there is none, the
    // position goes back to the end of the destination.
    if (pos < max && beforeTitle != pos && titlePart.ok) {
        title = titlePart.value;
        pos = titlePart.end;
        lines += titlePart.lines;
    } else {
        pos = destinationEnd;
        lines = destinationLines;
    }
    while (pos < max && isSpaceOrTab(text[pos]))
        ++pos;
    if (pos < max && text[pos] != '\n' && !title.empty()) {
        // Something follows the title on its line: the definition may still end at the
        // destination, with the would-be title starting the next paragraph.
        title.clear();
        pos = destinationEnd;
        lines = destinationLines;
        while (pos < max && isSpaceOrTab(text[pos]))
            ++pos;
    }
    // After "[a]: /u", a line with "t" in quotes and more text behind it is left for the next
    // paragraph, and the definition stands. With all of it on one line, this test refuses the
    // definition.
    if (pos < max && text[pos] != '\n')
        return false;
    const std::string label = normalizeReference(std::string_view(text).substr(1, labelEnd - 1));
    if (label.empty())
        return false;
    if (silent)
        return true;
    // The first definition of a label stands. A repeated one changes nothing, but its lines are
    // still passed over.
    state.references.try_emplace(label, Reference{std::move(href), std::move(title)});
    state.line = startLine + lines + 1;
    return true;
}

bool ruleHeading(BlockState& state, int startLine, int, bool silent) {
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos) != '#' || pos >= max)
        return false;
    int level = 1;
    ++pos;
    // Stops at a seventh '#', which the test below refuses. That test also wants a blank or the
    // end of the line next, so "#a" is text while a lone "#" is an empty heading.
    while (pos < max && state.at(pos) == '#' && level <= 6) {
        ++level;
        ++pos;
    }
    if (level > 6 || (pos < max && !isSpaceOrTab(state.at(pos))))
        return false;
    if (silent)
        return true;
    // Drop a closing run of '#' that white space separates from the text.
    max = state.skipSpacesBack(max, pos);
    // In "# a ##" the closing run goes, since a blank stands before it. In "# a#" it belongs to
    // the text and stays.
    const int closing = state.skipCharsBack(max, '#', pos);
    if (closing > pos && isSpaceOrTab(state.at(closing - 1)))
        max = closing;
    state.line = startLine + 1;
    const std::string markup = std::string(static_cast<std::size_t>(level), '#');
    Token& open = state.push(TokenType::HeadingOpen);
    open.number = level;
    open.markup = markup;
    open.map = {startLine, state.line};
    Token& content = state.push(TokenType::Inline);
    content.content = std::string(trimAscii(
        state.src.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(std::max(0, max - pos)))));
    content.map = {startLine, state.line};
    // `open` is not read past this push: a push may move the tokens.
    Token& close = state.push(TokenType::HeadingClose);
    close.number = level;
    close.markup = markup;
    return true;
}

// Text, on one line or several, over a line of '=' or '-'. When no such line turns up before the
// text ends, nothing has been pushed and ruleParagraph reads the same lines.
bool ruleLheading(BlockState& state, int startLine, int endLine, bool) {
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    const ParentType oldParentType = state.parentType;
    // Set for the probes below, so that lists cut into this text as they would into a paragraph.
    state.parentType = ParentType::Paragraph;
    int level = 0;
    char marker = 0;
    int nextLine = startLine + 1;
    ScanSteps steps;
    for (; nextLine < endLine && !state.isEmpty(nextLine); ++nextLine) {
        ++steps.count;
        if (state.sCount[nextLine] - state.blkIndent > 3)
            continue;
        // Lazy quote lines have an indent of -1 and fail here, so an underline outside the quote
        // cannot make a heading inside it.
        if (state.sCount[nextLine] >= state.blkIndent) {
            int pos = state.bMarks[nextLine] + state.tShift[nextLine];
            const int max = state.eMarks[nextLine];
            if (pos < max) {
                marker = state.at(pos);
                // The underline is looked for before the enders are asked. Otherwise "---" under
                // text would be taken by ruleHr as a divider.
                if (marker == '-' || marker == '=') {
                    pos = state.skipChars(pos, marker);
                    pos = state.skipSpaces(pos);
                    if (pos >= max) {
                        level = marker == '=' ? 1 : 2;
                        break;
                    }
                }
            }
        }
        if (state.sCount[nextLine] < 0)
            continue;
        if (anyRuleStarts(kParagraphEnders, state, nextLine, endLine))
            break;
    }
    state.parentType = oldParentType;
    if (level == 0)
        return false;
    const std::string content(trimAscii(state.getLines(startLine, nextLine, state.blkIndent, false)));
    // The underline belongs to the heading but not to its text, hence the end line one lower in
    // the map of the inline token.
    state.line = nextLine + 1;
    Token& open = state.push(TokenType::HeadingOpen);
    open.number = level;
    open.markup = std::string(1, marker);
    open.map = {startLine, state.line};
    Token& inlineToken = state.push(TokenType::Inline);
    inlineToken.content = content;
    inlineToken.map = {startLine, state.line - 1};
    Token& close = state.push(TokenType::HeadingClose);
    close.number = level;
    close.markup = std::string(1, marker);
    return true;
}

// The fallback for lines no other rule takes. Having no condition of its own, it must not be
// probed as an ender.
bool ruleParagraph(BlockState& state, int startLine, int, bool) {
    const ParentType oldParentType = state.parentType;
    const int nextLine = paragraphEnd(state, startLine, ParentType::Paragraph);
    state.parentType = ParentType::Paragraph;
    const std::string content(trimAscii(state.getLines(startLine, nextLine, state.blkIndent, false)));
    state.line = nextLine;
    Token& open = state.push(TokenType::ParagraphOpen);
    open.map = {startLine, state.line};
    Token& inlineToken = state.push(TokenType::Inline);
    inlineToken.content = content;
    inlineToken.map = {startLine, state.line};
    state.push(TokenType::ParagraphClose);
    state.parentType = oldParentType;
    return true;
}

// Table rows split at unescaped pipes; "\|" stands for a pipe inside a cell.
std::vector<std::string> splitTableRow(std::string_view row) {
    // The row a\|b|c gives the cells "a|b" and "c". There is at least one cell, as the last one is
    // added even when empty.
    std::vector<std::string> cells;
    std::string current;
    bool escaped = false;
    countSteps(row.size());
    for (char c : row) {
        if (c == '|') {
            if (escaped) {
                // The last character is the backslash that set the flag, so the cell is not empty
                // and the pipe takes its place.
                current.back() = '|';
            } else {
                cells.push_back(std::move(current));
                current.clear();
            }
            escaped = false;
            continue;
        }
        escaped = c == '\\';
        current.push_back(c);
    }
    cells.push_back(std::move(current));
    return cells;
}

// "| a | b |" splits into four cells, the outer two empty, and both go. One cell at most is
// dropped on each side, so "||a|" keeps an empty first cell.
void dropOuterEmptyCells(std::vector<std::string>& cells, std::string_view row) {
    if (!cells.empty() && !row.empty() && row.front() == '|' && trimAscii(cells.front()).empty()) {
        cells.erase(cells.begin());
    }
    if (!cells.empty() && !row.empty() && row.back() == '|' && trimAscii(cells.back()).empty())
        cells.pop_back();
}

// Takes two lines to recognise: a header and a row of dashes under it. The second line is tested
// first, from its first two characters on, so ordinary text is turned away before any row is
// split.
bool ruleTable(BlockState& state, int startLine, int endLine, bool silent) {
    if (startLine + 2 > endLine)
        return false;
    int nextLine = startLine + 1;
    if (state.sCount[nextLine] < state.blkIndent)
        return false;
    if (state.sCount[nextLine] - state.blkIndent >= 4)
        return false;
    int pos = state.bMarks[nextLine] + state.tShift[nextLine];
    const int max = state.eMarks[nextLine];
    if (pos >= max)
        return false;
    const char first = state.at(pos++);
    if (first != '|' && first != '-' && first != ':')
        return false;
    if (pos >= max)
        return false;
    const char second = state.at(pos++);
    if (second != '|' && second != '-' && second != ':' && !isSpaceOrTab(second))
        return false;
    // "- " starts a list item, never a delimiter row.
    if (first == '-' && isSpaceOrTab(second))
        return false;
    countSteps(static_cast<std::size_t>(max - pos));
    while (pos < max) {
        const char c = state.at(pos);
        if (c != '|' && c != '-' && c != ':' && !isSpaceOrTab(c))
            return false;
        ++pos;
    }

    const std::string_view delimiterRow = trimAscii(state.lineText(nextLine));
    std::vector<Align> aligns;
    {
        std::vector<std::string> columns;
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = delimiterRow.find('|', start);
            columns.emplace_back(
                delimiterRow.substr(start, bar == std::string_view::npos ? bar : bar - start));
            if (bar == std::string_view::npos)
                break;
            start = bar + 1;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string_view cell = trimAscii(columns[i]);
            if (cell.empty()) {
                // A pipe at either end of the row leaves an empty piece there, which is no column.
                // An empty piece between two pipes means this is not a table.
                if (i == 0 || i + 1 == columns.size())
                    continue;
                return false;
            }
            const bool left = cell.front() == ':';
            const bool right = cell.back() == ':';
            // A lone ":" counts as both left and right. The length then wraps round, substr cuts
            // it to what is there, and the empty result is refused below.
            const std::string_view dashes =
                cell.substr(left ? 1 : 0, cell.size() - (left ? 1 : 0) - (right ? 1 : 0));
            if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos)
                return false;
            aligns.push_back(left && right ? Align::Center
                             : left        ? Align::Left
                             : right       ? Align::Right
                                           : Align::None);
        }
    }

    const std::string_view headerRow = trimAscii(state.lineText(startLine));
    // Without a pipe in the header, text over a line of dashes would become a table of one column
    // instead of reaching ruleLheading.
    if (headerRow.find('|') == std::string_view::npos)
        return false;
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    std::vector<std::string> header = splitTableRow(headerRow);
    dropOuterEmptyCells(header, headerRow);
    const std::size_t columnCount = header.size();
    // The header must have exactly as many cells as the row of dashes has columns, so aligns can
    // be read with the same index.
    if (columnCount == 0 || columnCount != aligns.size())
        return false;
    if (silent)
        return true;

    const ParentType oldParentType = state.parentType;
    // Makes ruleList judge the rows as it judges lines of a paragraph: a row that starts with "2.
    // " does not end the table.
    state.parentType = ParentType::Paragraph;
    const std::size_t tableIndex = state.tokens.size();
    state.push(TokenType::TableOpen).map = {startLine, 0};
    state.push(TokenType::TheadOpen).map = {startLine, startLine + 1};
    state.push(TokenType::TrOpen).map = {startLine, startLine + 1};
    for (std::size_t i = 0; i < columnCount; ++i) {
        Token& cell = state.push(TokenType::ThOpen);
        cell.align = aligns[i];
        cell.map = {startLine, startLine + 1};
        Token& content = state.push(TokenType::Inline);
        content.content = std::string(trimAscii(header[i]));
        content.map = {startLine, startLine + 1};
        state.push(TokenType::ThClose);
    }
    state.push(TokenType::TrClose);
    state.push(TokenType::TheadClose);

    // Zero means no body yet. It cannot be a real index, as the header's tokens come first in the
    // stream.
    std::size_t bodyIndex = 0;
    int autocompleted = 0;
    for (nextLine = startLine + 2; nextLine < endLine; ++nextLine) {
        countSteps(columnCount);
        if (state.sCount[nextLine] < state.blkIndent)
            break;
        if (anyRuleStarts(kBlockquoteEnders, state, nextLine, endLine))
            break;
        const std::string_view rowText = trimAscii(state.lineText(nextLine));
        if (rowText.empty())
            break;
        if (state.sCount[nextLine] - state.blkIndent >= 4)
            break;
        std::vector<std::string> cells = splitTableRow(rowText);
        dropOuterEmptyCells(cells, rowText);
        if (cells.size() < columnCount)
            autocompleted += static_cast<int>(columnCount - cells.size());
        // The row that passes the limit is not read into the table. Under a header of 1000
        // columns, rows with one cell add 999 each: 65 rows make 64935, and the 66th goes over
        // 65536 and ends the table.
        if (autocompleted > kMaxAutocompletedCells)
            break;
        // Opened with the first row, so a table with just a header gets no body tokens.
        if (nextLine == startLine + 2) {
            bodyIndex = state.tokens.size();
            state.push(TokenType::TbodyOpen).map = {startLine + 2, 0};
        }
        state.push(TokenType::TrOpen).map = {nextLine, nextLine + 1};
        // Runs over the header's columns, not the row's cells: missing cells come out empty and
        // surplus ones are dropped.
        for (std::size_t i = 0; i < columnCount; ++i) {
            Token& cell = state.push(TokenType::TdOpen);
            cell.align = aligns[i];
            cell.map = {nextLine, nextLine + 1};
            Token& content = state.push(TokenType::Inline);
            content.content = i < cells.size() ? std::string(trimAscii(cells[i])) : std::string();
            content.map = {nextLine, nextLine + 1};
            state.push(TokenType::TdClose);
        }
        state.push(TokenType::TrClose);
    }
    if (bodyIndex != 0) {
        state.push(TokenType::TbodyClose);
        state.tokens[bodyIndex].map[1] = nextLine;
    }
    state.push(TokenType::TableClose);
    state.tokens[tableIndex].map[1] = nextLine;
    state.parentType = oldParentType;
    // The line that ended the table is not part of it and is read as the start of the next block.
    state.line = nextLine;
    return true;
}

} // namespace

// Adds to whatever the stream already holds, and labels already defined in the references keep
// their meaning.
void parseBlocks(std::string_view src, TokenStream& tokens, References& references) {
    BlockState state(src, tokens, references);
    // About three tokens a line (open, inline, close): growing the stream moves every token.
    tokens.reserve(tokens.size() + 3 * static_cast<std::size_t>(state.lineMax) + 8);
    tokenize(state, 0, state.lineMax);
}

} // namespace tamble::format::markdown
