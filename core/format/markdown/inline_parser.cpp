/*
 * Turns one stretch of inline Markdown into a flat token stream. A left-to-right scan hands each
 * special character to a rule, which emits tokens or leaves the character as text; runs of
 * emphasis, strikethrough and highlight markers are first stored as text and paired only when
 * their range is done. A last step puts the resulting tags in place and joins neighbouring text.
 * Lookups that could run far ahead, such as bracket matching and code span closers, are worked out
 * once per source and shared with the nested parses of picture descriptions.
 */
#include "core/format/markdown/inline_parser.hpp"

#include "core/format/markdown/markdown_text.hpp"
#include "core/format/markdown/reading_steps.hpp"
#include "core/model/tag_name.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamble::format::markdown {

namespace {

// Pictures inside picture descriptions nest by recursion; deeper ones stay text.
constexpr int kMaxNesting = 32;
constexpr std::size_t kMaxReferenceLabel = 999;
constexpr std::size_t kMentionIdLength = 36;
constexpr std::string_view kMentionPrefix = "](tamble://user/";

// Characters that stop the plain-text scan in tokenizeRange. A new inline rule needs its first
// character here, or the scan runs past it; a listed character with no rule, such as ']', is added
// to the text on its own.
constexpr std::array<bool, 256> makeTerminators() {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\n!#&*<=[\\]_`~"))
        table[c] = true;
    return table;
}
constexpr std::array<bool, 256> kTerminators = makeTerminators();

// Where a link or picture that opens at a '[' ends, worked out for the whole inline source in
// one pass before parsing. Deciding it when the parser reaches the bracket would rescan the rest
// of the text for every '[', which is quadratic on text full of brackets.
struct BracketMatch {
    std::size_t labelEnd = 0;  ///< position of the closing ']'
    bool resolved = false;     ///< a destination or a known reference follows the label
    bool containsLink = false; ///< a link stands inside the label (links never nest)
    std::size_t end = 0;       ///< past the destination or reference, when resolved
    // Filled together with title from the inline destination or the reference definition; both are
    // left empty when neither fits.
    std::string href;
    std::string title;
};

// Facts about the inline source shared by every nested parse over it.
struct Shared {
    std::string_view src;
    // Borrowed, as is src: both must outlive the parse.
    const References& references;
    std::unordered_map<std::size_t, std::vector<std::size_t>> backtickRuns; // by run length
    bool backticksScanned = false;
    std::unordered_map<std::size_t, BracketMatch> brackets;
    bool bracketsScanned = false;
    std::size_t lastUnderlineClose = std::string_view::npos;
    bool underlineScanned = false;
    // The last answer of nextLabelEnd and the position it was asked from: every position in
    // between has the same answer.
    std::size_t labelEndFrom = 1;
    // Starting below labelEndFrom makes the remembered stretch empty, so the first question is
    // always scanned.
    std::size_t labelEnd = 0;

    // Turns on wikilinks, mentions, hashtags, underline tags and highlight. Otherwise their
    // characters stay text or go to the plain Markdown rules.
    bool notebook;

    Shared(std::string_view text, const References& refs, Dialect dialect)
        : src(text), references(refs), notebook(dialect == Dialect::Notebook) {}

    // The start of the first backtick run of exactly `length` at or after `from`, ending by `max`.
    std::size_t codeSpanCloser(std::size_t from, std::size_t length, std::size_t max) {
        countSteps(1);
        // The table is filled on the first question and covers the whole source, whatever range
        // the caller is parsing, so nested parses reuse it. Runs are recorded at full length,
        // which is why a run of three never closes a span opened by two.
        if (!backticksScanned) {
            backticksScanned = true;
            countSteps(src.size());
            for (std::size_t pos = 0; pos < src.size();) {
                if (src[pos] != '`') {
                    ++pos;
                    continue;
                }
                const std::size_t start = pos;
                while (pos < src.size() && src[pos] == '`')
                    ++pos;
                backtickRuns[pos - start].push_back(start);
            }
        }
        const auto runs = backtickRuns.find(length);
        if (runs == backtickRuns.end())
            return std::string_view::npos;
        // Starts were appended in source order, so the list is sorted. The nearest later run
        // decides alone: when it ends past max, every further one does too.
        const auto found = std::lower_bound(runs->second.begin(), runs->second.end(), from);
        if (found == runs->second.end() || *found + length > max)
            return std::string_view::npos;
        return *found;
    }

    std::size_t backtickRunLength(std::size_t pos, std::size_t max) const {
        std::size_t end = pos;
        while (end < max && src[end] == '`')
            ++end;
        countSteps(end - pos);
        return end - pos;
    }

    bool underlineClosesAfter(std::size_t pos) {
        // One search for the last closing tag answers every question: if it lies at or after pos,
        // some closing tag follows. The answer says only that one exists, not which opening tag it
        // belongs to.
        if (!underlineScanned) {
            underlineScanned = true;
            lastUnderlineClose = src.rfind("</u>");
            countSteps(src.size());
        }
        return lastUnderlineClose != std::string_view::npos && lastUnderlineClose >= pos;
    }

    // An autolink at `pos` ('<'): its end, href and visible text.
    bool autolinkAt(std::size_t pos, std::size_t max, std::size_t& end, std::string& url, bool& email) const {
        // The shortest candidate is '<', one character and '>', so three positions must fit before
        // max. The outputs are written only on success.
        if (pos + 2 >= max || src[pos] != '<')
            return false;
        ScanSteps steps;
        // Absolute URI: scheme of 2-32 characters, ':', then no blanks, controls or angle brackets.
        auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        std::size_t at = pos + 1;
        if (isAlpha(src[at])) {
            std::size_t scheme = at + 1;
            while (scheme < max && (isAlpha(src[scheme]) || isDigit(src[scheme]) || src[scheme] == '+' ||
                                    src[scheme] == '.' || src[scheme] == '-')) {
                ++steps.count;
                ++scheme;
            }
            // The limit applies to the whole run before the colon. A single letter before ':'
            // fails here, and the text is then tried as an e-mail address from its first
            // character.
            const std::size_t schemeLength = scheme - at;
            if (scheme < max && src[scheme] == ':' && schemeLength >= 2 && schemeLength <= 32) {
                std::size_t tail = scheme + 1;
                while (tail < max) {
                    const auto c = static_cast<unsigned char>(src[tail]);
                    if (c == '>' || c == '<' || c <= 0x20 || c == 0x7F)
                        break;
                    ++steps.count;
                    ++tail;
                }
                if (tail < max && src[tail] == '>') {
                    end = tail + 1;
                    url = std::string(src.substr(at, tail - at));
                    email = false;
                    return true;
                }
            }
        }
        // E-mail address.
        static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
        std::size_t local = at;
        while (local < max && (isAlpha(src[local]) || isDigit(src[local]) ||
                               kLocalExtra.find(src[local]) != std::string_view::npos)) {
            ++steps.count;
            ++local;
        }
        if (local == at || local >= max || src[local] != '@')
            return false;
        std::size_t domain = local + 1;
        // Each round reads one domain label of 1 to 63 letters, digits or hyphens, with no hyphen
        // at either edge. A dot asks for another label, so a trailing dot fails with length 0 on
        // the next round; a single label without a dot is accepted.
        for (;;) {
            const std::size_t labelStart = domain;
            while (domain < max && (isAlpha(src[domain]) || isDigit(src[domain]) || src[domain] == '-')) {
                ++steps.count;
                ++domain;
            }
            const std::size_t labelLength = domain - labelStart;
            if (labelLength == 0 || labelLength > 63 || src[labelStart] == '-' || src[domain - 1] == '-')
                return false;
            if (domain < max && src[domain] == '.') {
                ++domain;
                continue;
            }
            break;
        }
        if (domain >= max || src[domain] != '>')
            return false;
        end = domain + 1;
        url = std::string(src.substr(at, domain - at));
        email = true;
        return true;
    }

    // A wikilink at `pos` ("[[title]]"): the title ends at the first "]]" and holds no bracket
    // or line break.
    bool wikilinkAt(std::size_t pos, std::size_t max, std::size_t& end) const {
        if (pos + 4 > max)
            return false;
        if (src[pos] != '[' || src[pos + 1] != '[')
            return false;
        ScanSteps steps;
        for (std::size_t at = pos + 2; at < max; ++at) {
            ++steps.count;
            const char c = src[at];
            if (c == ']') {
                // An empty title is refused, and so is a lone ']': in "[[a]b]]" the first ']' is
                // followed by 'b', so the whole form fails instead of looking for a later "]]".
                if (at == pos + 2 || at + 1 >= max || src[at + 1] != ']')
                    return false;
                end = at + 2;
                return true;
            }
            if (c == '[' || c == '\n')
                return false;
        }
        return false;
    }

    // The first ']' or line feed at or after `from`, or the end of the source. Remembered, so
    // that text full of "[@" is not scanned to its end once for each of them.
    std::size_t nextLabelEnd(std::size_t from) {
        // Asking from 10 with the next ']' at 50 stores the stretch 10 to 50; a question from 30
        // is then answered at once, while one from 51 scans again.
        if (from < labelEndFrom || from > labelEnd) {
            labelEndFrom = from;
            labelEnd = std::min(src.find_first_of("]\n", from), src.size());
            countSteps(labelEnd - from);
        }
        return labelEnd;
    }

    // A mention at `pos`: "[@name](tamble://user/<36 of [0-9a-f-]>)".
    bool mentionAt(std::size_t pos, std::size_t max, std::size_t& end, std::string& name, std::string& id) {
        if (pos + 2 >= max || src[pos] != '[' || src[pos + 1] != '@')
            return false;
        // The name cannot cross a line feed: the search stops at either character and the check
        // below accepts only ']'. A label that ends at or beyond max, outside the range being
        // parsed, fails as well.
        const std::size_t at = nextLabelEnd(pos + 2);
        if (at >= max || src[at] != ']')
            return false;
        if (src.substr(at, kMentionPrefix.size()) != kMentionPrefix)
            return false;
        const std::size_t idStart = at + kMentionPrefix.size();
        // The identifier and its closing parenthesis take 37 bytes, and all of them must lie
        // before max. This also keeps the reads below inside the source.
        if (idStart + kMentionIdLength + 1 > max)
            return false;
        for (std::size_t i = 0; i < kMentionIdLength; ++i) {
            const char c = src[idStart + i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
                return false;
        }
        if (src[idStart + kMentionIdLength] != ')')
            return false;
        name = std::string(src.substr(pos + 2, at - pos - 2));
        id = std::string(src.substr(idStart, kMentionIdLength));
        end = idStart + kMentionIdLength + 1;
        return true;
    }

    // What follows a link label closed at `labelEnd`: an inline destination, a full, collapsed
    // or shortcut reference.
    bool resolveLink(std::size_t labelStart, std::size_t labelEnd, std::size_t max,
                     BracketMatch& match) const {
        // An inline destination is tried first when '(' follows the label. In [a](b "t") the label
        // closes at 2, the destination ends at 5, the title at 9, and match.end becomes 10.
        std::size_t pos = labelEnd + 1;
        bool tryReference = true;
        if (pos < max && src[pos] == '(') {
            tryReference = false;
            ++pos;
            auto skipWhitespace = [&](std::size_t at) {
                const std::size_t from = at;
                while (at < max && (src[at] == ' ' || src[at] == '\t' || src[at] == '\n'))
                    ++at;
                countSteps(at - from);
                return at;
            };
            pos = skipWhitespace(pos);
            if (pos >= max)
                return false;
            std::size_t start = pos;
            const LinkPart destination = parseLinkDestination(src, pos, max);
            if (destination.ok) {
                std::string href = normalizeLink(destination.value);
                // A refused destination leaves pos at its start, so the check for ')' below meets
                // the destination itself and turns the inline form down.
                if (validateLink(href)) {
                    match.href = std::move(href);
                    pos = destination.end;
                } else {
                    match.href.clear();
                }
            }
            start = pos;
            pos = skipWhitespace(pos);
            const LinkPart title = parseLinkTitle(src, pos, max);
            // A title counts only when white space separates it from the destination; start holds
            // the position before that white space was skipped.
            if (pos < max && start != pos && title.ok) {
                match.title = title.value;
                pos = skipWhitespace(title.end);
            } else {
                match.title.clear();
            }
            if (pos >= max || src[pos] != ')') {
                // Not an inline link after all; "[text](…" may still be a shortcut reference.
                tryReference = true;
                match.href.clear();
                match.title.clear();
                pos = labelEnd + 1;
            } else {
                match.end = pos + 1;
                return true;
            }
        }
        if (!tryReference || references.empty())
            return false;
        std::string_view label;
        pos = labelEnd + 1;
        // A second label, when there is one, is the key to look up. If it is empty or does not
        // close, the first label is looked up instead; pos decides whether the second pair of
        // brackets counts as part of the link.
        if (pos < max && src[pos] == '[') {
            const std::size_t close = scanReferenceLabel(src, pos, max);
            if (close != std::string_view::npos) {
                label = src.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                pos = labelEnd + 1;
            }
        }
        if (label.empty())
            label = src.substr(labelStart, labelEnd - labelStart);
        if (label.size() > kMaxReferenceLabel)
            return false;
        countSteps(label.size());
        const auto found = references.find(normalizeReference(label));
        if (found == references.end())
            return false;
        match.href = found->second.href;
        match.title = found->second.title;
        match.end = pos;
        return true;
    }

    // One pass over the source pairing brackets the way the parser will meet them: escapes,
    // code spans, autolinks, wikilinks and mentions are stepped over whole, and so is the
    // destination of every link or picture that forms.
    void scanBrackets() {
        bracketsScanned = true;
        // Without a ']' nothing can pair, so the table stays empty and every lookup answers null.
        if (src.find(']') == std::string_view::npos)
            return;
        // An unclosed '[' waiting on the stack. For a picture, pos is that of the '[' and not of
        // the '!', which is why image() asks for the position after its own.
        struct Opener {
            std::size_t pos;
            bool image;
            bool containsLink;
        };
        std::vector<Opener> stack;
        const std::size_t max = src.size();
        ScanSteps steps;
        for (std::size_t pos = 0; pos < max;) {
            ++steps.count;
            const char c = src[pos];
            switch (c) {
            case '\\':
                // Escaped brackets have to be skipped here just as escape() skips them, or the
                // pairs found would differ from those the parser meets.
                pos += (pos + 1 < max && (isAsciiPunct(src[pos + 1]) || src[pos + 1] == '\n')) ? 2 : 1;
                continue;
            case '`': {
                const std::size_t length = backtickRunLength(pos, max);
                const std::size_t closer = codeSpanCloser(pos + length, length, max);
                // Brackets inside a code span are never seen. With no closer the run is text and
                // the scan goes on right after it, as in backticks().
                pos = closer == std::string_view::npos ? pos + length : closer + length;
                continue;
            }
            case '<': {
                std::size_t end = 0;
                std::string url;
                bool email = false;
                pos = autolinkAt(pos, max, end, url, email) ? end : pos + 1;
                continue;
            }
            case '!':
                if (pos + 1 < max && src[pos + 1] == '[') {
                    stack.push_back({pos + 1, true, false});
                    pos += 2;
                } else {
                    ++pos;
                }
                continue;
            case '[': {
                std::size_t end = 0;
                std::string name, id;
                // Tried before the bracket is stacked and in the same order as in applyRule, so
                // the brackets of these two forms never pair with others.
                if (notebook && (wikilinkAt(pos, max, end) || mentionAt(pos, max, end, name, id))) {
                    pos = end;
                    continue;
                }
                stack.push_back({pos, false, false});
                ++pos;
                continue;
            }
            case ']': {
                if (stack.empty()) {
                    ++pos;
                    continue;
                }
                // The nearest open bracket takes this ']' whether or not a destination follows, so
                // an unresolved inner pair is used up and does not wait for a later ']'.
                const Opener opener = stack.back();
                stack.pop_back();
                BracketMatch match;
                match.labelEnd = pos;
                match.containsLink = opener.containsLink;
                match.resolved = resolveLink(opener.pos + 1, pos, max, match);
                // A link around another link stays text, while a picture may contain one.
                const bool isLink = !opener.image && match.resolved && !opener.containsLink;
                const bool isImage = opener.image && match.resolved;
                // Passed outwards even when this pair forms nothing, so a link several brackets
                // deep still bars every enclosing one: in [a [b [c](x)]](y) the outer pair does
                // not become a link.
                if (!stack.empty())
                    stack.back().containsLink |= opener.containsLink || isLink;
                // Only a formed link or picture swallows its destination. Otherwise the scan
                // resumes right after ']', and brackets in the text that follows are paired on
                // their own.
                const std::size_t next = (isLink || isImage) ? match.end : pos + 1;
                brackets.emplace(opener.pos, std::move(match));
                pos = next;
                continue;
            }
            default:
                ++pos;
            }
        }
    }

    // Scans on the first request, so text without a '[' never pays for it. The returned pointer
    // stays good for the whole parse, because the table is not changed after that scan.
    const BracketMatch* bracketAt(std::size_t pos) {
        if (!bracketsScanned)
            scanBrackets();
        const auto found = brackets.find(pos);
        return found == brackets.end() ? nullptr : &found->second;
    }
};

// One run of markers that may open or close something. Its token holds the markers as text, and
// pairing shortens both until what is left is literal.
struct Delimiter {
    char marker;
    // Kept unchanged while length shrinks, since the multiple-of-three rule judges runs as they
    // were written.
    int originalLength;
    int length;
    // An index, because growth of the token list would leave a pointer dangling.
    std::size_t token;
    bool canOpen;
    bool canClose;
    std::vector<Token> before;        ///< closing tags placed before the run's text
    std::vector<Token> afterReversed; ///< opening tags placed after it, innermost first
};

// Parses the range from start to end of the shared source. Positions are those of the whole
// source, so the shared tables can be asked directly. Each picture description gets a parser of
// its own, one level deeper and with its own token lists.
class InlineParser {
  public:
    InlineParser(Shared& shared, std::size_t start, std::size_t end, int depth)
        : shared_(shared), src_(shared.src), pos_(start), posMax_(end), depth_(depth) {}

    TokenStream run() {
        // The working lists of the outermost parse are kept on the thread from one paragraph to
        // the next: taking a fresh block the size of the text for each one was a large part of
        // reading a note. What comes back is a list of just the tokens' size.
        Scratch* scratch = depth_ == 0 ? &scratch_ : nullptr;
        // The outermost parser takes the kept lists only while nobody else on the thread holds
        // them. Nested parsers, and a parse begun while the lists are out, work with their own.
        if (scratch != nullptr && !scratch->busy) {
            scratch->busy = true;
            tokens_.swap(scratch->tokens);
            tokenDelimiter_.swap(scratch->tokenDelimiter);
            pending_.swap(scratch->pending);
        } else {
            scratch = nullptr;
        }
        const std::size_t expected = (posMax_ - pos_) / 16 + 4;
        tokens_.reserve(expected);
        tokenDelimiter_.reserve(expected);
        // The order is fixed: pairing needs all runs of the range, and flatten needs the tags that
        // pairing attached to them. By now scope_ names only the runs outside link labels, as each
        // label paired its own while it was read.
        tokenizeRange();
        processDelimiters(scope_);
        TokenStream result = flatten();
        if (scratch != nullptr) {
            // The tokens' contents have been moved out by flatten, so this clears what is left and
            // keeps the capacity.
            tokens_.clear();
            tokenDelimiter_.clear();
            pending_.clear();
            // A giant paragraph's lists are let go rather than kept for the thread's life.
            if (tokens_.capacity() <= kKeptTokens) {
                tokens_.swap(scratch->tokens);
                tokenDelimiter_.swap(scratch->tokenDelimiter);
                pending_.swap(scratch->pending);
            }
            scratch->busy = false;
        }
        return result;
    }

  private:
    static constexpr std::size_t kKeptTokens = 4096;
    struct Scratch {
        TokenStream tokens;
        std::vector<int> tokenDelimiter;
        std::string pending;
        bool busy = false;
    };
    static thread_local Scratch scratch_;

    Shared& shared_;
    std::string_view src_;
    std::size_t pos_;
    std::size_t posMax_;
    int depth_;
    // Literal text gathered since the last token. It becomes a Text token when push adds something
    // else or the range ends.
    std::string pending_;
    TokenStream tokens_;
    std::vector<Delimiter> delimiters_;
    // Grows in step with tokens_, since flatten reads both by the same index.
    std::vector<int> tokenDelimiter_; // per token: its delimiter, or -1
    std::vector<int> scope_;          // delimiters of the innermost open link label
    // Underline tags are matched by count alone, not through delimiters or scopes.
    int underlinesOpen_ = 0;
    bool paired_ = false; // some delimiter runs turned into tags

    void flushPending() {
        if (pending_.empty())
            return;
        Token& token = tokens_.emplace_back();
        token.type = TokenType::Text;
        // Copied rather than moved: the text gets a block of its own size, and the buffer,
        // grown once, serves the next run of text.
        token.content.assign(pending_);
        pending_.clear();
        tokenDelimiter_.push_back(-1);
    }

    Token& push(TokenType type) {
        // Pending text goes first so that it stays ahead of the new token. The returned reference
        // is valid only until the next push, which may move the list.
        flushPending();
        Token& token = tokens_.emplace_back();
        token.type = type;
        tokenDelimiter_.push_back(-1);
        return token;
    }

    void tokenizeRange() {
        ScanSteps steps;
        while (pos_ < posMax_) {
            const auto c = static_cast<unsigned char>(src_[pos_]);
            ++steps.count;
            if (!kTerminators[c]) {
                const std::size_t start = pos_;
                while (pos_ < posMax_ && !kTerminators[static_cast<unsigned char>(src_[pos_])])
                    ++pos_;
                steps.count += pos_ - start;
                pending_.append(src_.substr(start, pos_ - start));
                continue;
            }
            // A rule that returns true has moved pos_ past what it used. One that returns false
            // must leave pos_ alone, because the character is then added as text and the scan
            // moves on by exactly one.
            if (!applyRule(static_cast<char>(c))) {
                pending_.push_back(static_cast<char>(c));
                ++pos_;
            }
        }
        flushPending();
    }

    bool applyRule(char c) {
        switch (c) {
        case '\n':
            return newline();
        case '\\':
            return escape();
        case '`':
            return backticks();
        case '~':
            return pairedDelimiter(c);
        case '=':
            return shared_.notebook && pairedDelimiter(c);
        case '<':
            return (shared_.notebook && underline()) || autolink();
        case '*':
        case '_':
            return emphasis(c);
        case '[':
            // The notebook forms come first because they start with '[' too, and a mention has the
            // shape of an ordinary link that link() could otherwise claim.
            return (shared_.notebook && (wikilink() || mention())) || link();
        case '!':
            return image();
        case '&':
            return entity();
        case '#':
            return shared_.notebook && hashtag();
        default:
            return false;
        }
    }

    bool newline() {
        // Two or more spaces before a line break make it a hard break; fewer are dropped.
        std::size_t trailing = 0;
        while (trailing < pending_.size() && pending_[pending_.size() - 1 - trailing] == ' ')
            ++trailing;
        countSteps(trailing);
        // Trimming has to come before push, which would otherwise flush the spaces into a Text
        // token. An "a" with two spaces before the line feed leaves "a" and a hard break; with one
        // space the break is soft.
        pending_.resize(pending_.size() - trailing);
        push(trailing >= 2 ? TokenType::Hardbreak : TokenType::Softbreak);
        ++pos_;
        while (pos_ < posMax_ && isSpaceOrTab(src_[pos_]))
            ++pos_;
        return true;
    }

    bool escape() {
        // A backslash at the very end of the range, or before a character that is neither
        // punctuation nor a line feed, stays literal: the rule declines and the caller adds it.
        if (pos_ + 1 >= posMax_)
            return false;
        const char next = src_[pos_ + 1];
        if (next == '\n') {
            push(TokenType::Hardbreak);
            pos_ += 2;
            while (pos_ < posMax_ && isSpaceOrTab(src_[pos_]))
                ++pos_;
            return true;
        }
        if (!isAsciiPunct(next))
            return false;
        // Going straight to pending_ keeps the character from being read as markup.
        pending_.push_back(next);
        pos_ += 2;
        return true;
    }

    bool backticks() {
        const std::size_t start = pos_;
        const std::size_t length = shared_.backtickRunLength(start, posMax_);
        const std::size_t closer = shared_.codeSpanCloser(start + length, length, posMax_);
        // The whole run becomes text at once. Trying its later backticks separately would let a
        // shorter run open a span from inside it.
        if (closer == std::string_view::npos) {
            pending_.append(src_.substr(start, length));
            pos_ += length;
            return true;
        }
        std::string content(src_.substr(start + length, closer - start - length));
        // Line feeds turn into spaces first, so one at an edge counts for the trimming below. A
        // single space is taken from each side when both have one, and content made of spaces only
        // is left alone.
        std::replace(content.begin(), content.end(), '\n', ' ');
        if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
            content.find_first_not_of(' ') != std::string::npos) {
            content = content.substr(1, content.size() - 2);
        }
        Token& token = push(TokenType::CodeInline);
        token.content = std::move(content);
        token.markup = std::string(src_.substr(start, length));
        pos_ = closer + length;
        return true;
    }

    // Whether a run of `marker` at the current position may open and close emphasis.
    void scanDelimiterRun(char marker, std::size_t& length, bool& canOpen, bool& canClose) const {
        const std::size_t start = pos_;
        std::size_t end = start;
        while (end < posMax_ && src_[end] == marker)
            ++end;
        length = end - start;
        // The character before is read from the whole source, even ahead of this range, while the
        // end of the range counts as a space. A closing run at the end of a link label is thus
        // followed by a space, not by ']'.
        const char32_t lastChar = codePointBefore(src_, start);
        const char32_t nextChar = end < posMax_ ? codePointAt(src_, end) : U' ';
        const bool lastPunct = isUnicodePunct(lastChar);
        const bool nextPunct = isUnicodePunct(nextChar);
        const bool lastSpace = isUnicodeWhitespace(lastChar);
        const bool nextSpace = isUnicodeWhitespace(nextChar);
        // A run can open when no space follows it and close when none precedes it; punctuation on
        // that inner side also needs a space or punctuation on the outer side.
        const bool leftFlanking = !nextSpace && (!nextPunct || lastSpace || lastPunct);
        const bool rightFlanking = !lastSpace && (!lastPunct || nextSpace || nextPunct);
        if (marker == '_') {
            // Underscores inside a word do nothing: in "a_b" the run is flanking on both sides
            // with a letter on each, so both answers are false, whereas '*' in the same place
            // could open and close.
            canOpen = leftFlanking && (!rightFlanking || lastPunct);
            canClose = rightFlanking && (!leftFlanking || nextPunct);
        } else {
            canOpen = leftFlanking;
            canClose = rightFlanking;
        }
    }

    void addDelimiter(char marker, std::size_t length, bool canOpen, bool canClose) {
        if (!canOpen && !canClose) {
            // A run that can neither open nor close never pairs: it is text from the start,
            // which keeps text like "_a_a_a…" from costing a token per underscore.
            pending_.append(length, marker);
            return;
        }
        Token& token = push(TokenType::Text);
        token.content = std::string(length, marker);
        if (delimiters_.empty()) {
            // Runs come several to a paragraph when they come at all.
            delimiters_.reserve(8);
            scope_.reserve(8);
        }
        delimiters_.push_back(Delimiter{marker,
                                        static_cast<int>(length),
                                        static_cast<int>(length),
                                        tokens_.size() - 1,
                                        canOpen,
                                        canClose,
                                        {},
                                        {}});
        // push stored -1 for this token; the run's index replaces it so that flatten can find the
        // tags.
        tokenDelimiter_.back() = static_cast<int>(delimiters_.size() - 1);
        // The list of all runs only grows, while scope_ names those that may pair with each other
        // at present.
        scope_.push_back(static_cast<int>(delimiters_.size() - 1));
    }

    bool emphasis(char marker) {
        std::size_t length = 0;
        bool canOpen = false;
        bool canClose = false;
        scanDelimiterRun(marker, length, canOpen, canClose);
        addDelimiter(marker, length, canOpen, canClose);
        pos_ += length;
        return true;
    }

    // "~~" and "==": only pairs of markers count; a single one is text.
    bool pairedDelimiter(char marker) {
        // A lone marker is text: known before the characters around it are looked up.
        if (pos_ + 1 >= posMax_ || src_[pos_ + 1] != marker)
            return false;
        std::size_t length = 0;
        bool canOpen = false;
        bool canClose = false;
        scanDelimiterRun(marker, length, canOpen, canClose);
        // Odd lengths are kept whole: "~~~" enters as one run of three, of which a pair uses two
        // and leaves one '~' as text.
        addDelimiter(marker, length, canOpen, canClose);
        pos_ += length;
        return true;
    }

    bool underline() {
        // An opening tag counts only if a closing tag still follows, and a closing one only while
        // an underline is open; otherwise the '<' is left to the autolink rule or stays text.
        if (src_.substr(pos_, 3) == "<u>" && pos_ + 3 <= posMax_ && shared_.underlineClosesAfter(pos_ + 3)) {
            push(TokenType::UnderlineOpen).markup = "<u>";
            ++underlinesOpen_;
            pos_ += 3;
            return true;
        }
        if (src_.substr(pos_, 4) == "</u>" && pos_ + 4 <= posMax_ && underlinesOpen_ > 0) {
            push(TokenType::UnderlineClose).markup = "</u>";
            --underlinesOpen_;
            pos_ += 4;
            return true;
        }
        return false;
    }

    bool autolink() {
        std::size_t end = 0;
        std::string url;
        bool email = false;
        if (!shared_.autolinkAt(pos_, posMax_, end, url, email))
            return false;
        // An e-mail address gets its mailto: scheme only in the href; the visible text is made
        // from what was written.
        std::string href = normalizeLink(email ? "mailto:" + url : url);
        if (!validateLink(href))
            return false;
        Token& open = push(TokenType::LinkOpen);
        open.target().href = std::move(href);
        open.markup = "autolink";
        open.target().info = "auto";
        Token& text = push(TokenType::Text);
        text.content = normalizeLinkText(url);
        Token& close = push(TokenType::LinkClose);
        close.markup = "autolink";
        close.target().info = "auto";
        pos_ = end;
        return true;
    }

    bool wikilink() {
        std::size_t end = 0;
        if (!shared_.wikilinkAt(pos_, posMax_, end))
            return false;
        Token& token = push(TokenType::Wikilink);
        // Both bracket pairs are cut off: "[[Home]]" at 0 has end 8, giving 4 bytes from position
        // 2.
        token.content = std::string(src_.substr(pos_ + 2, end - pos_ - 4));
        token.markup = "[[";
        pos_ = end;
        return true;
    }

    bool mention() {
        std::size_t end = 0;
        std::string name, id;
        if (!shared_.mentionAt(pos_, posMax_, end, name, id))
            return false;
        Token& token = push(TokenType::UserMention);
        // The name travels in title and the identifier in href, which for this token is not a link
        // target.
        token.target().title = std::move(name);
        token.target().href = std::move(id);
        pos_ = end;
        return true;
    }

    bool link() {
        const BracketMatch* match = shared_.bracketAt(pos_);
        // The table covers the whole source, so a match found there may end beyond the range of a
        // nested parse; such a link is refused.
        if (!match || !match->resolved || match->containsLink || match->end > posMax_)
            return false;
        Token& open = push(TokenType::LinkOpen);
        open.target().href = match->href;
        open.target().title = match->title;
        // The label is parsed in place, with delimiters of its own: emphasis never pairs across
        // the edge of a link.
        const std::size_t oldMax = posMax_;
        const std::size_t end = match->end;
        // The outer runs are set aside and come back only after the label's own have been paired.
        // Lowering posMax_ keeps the rules inside the label, and its old value is restored before
        // the outer scan goes on after the destination.
        std::vector<int> outerScope = std::move(scope_);
        scope_.clear();
        posMax_ = match->labelEnd;
        ++pos_;
        tokenizeRange();
        processDelimiters(scope_);
        scope_ = std::move(outerScope);
        posMax_ = oldMax;
        push(TokenType::LinkClose);
        pos_ = end;
        return true;
    }

    bool image() {
        if (pos_ + 1 >= posMax_ || src_[pos_ + 1] != '[' || depth_ >= kMaxNesting)
            return false;
        const BracketMatch* match = shared_.bracketAt(pos_ + 1);
        if (!match || !match->resolved || match->end > posMax_)
            return false;
        Token& token = push(TokenType::Image);
        token.target().href = match->href;
        token.target().title = match->title;
        // Keeps the raw description beside the parsed children. For "![cat](x)" at 0 the '[' is at
        // 1 and the label closes at 5, so the 3 bytes from 2 are taken.
        token.content = std::string(src_.substr(pos_ + 2, match->labelEnd - pos_ - 2));
        countSteps(token.content.size());
        const std::size_t end = match->end;
        // The child parser shares the tables but has its own token list, so the reference to token
        // stays valid while it runs.
        token.children = InlineParser(shared_, pos_ + 2, match->labelEnd, depth_ + 1).run();
        pos_ = end;
        return true;
    }

    bool entity() {
        std::size_t end = 0;
        // Decoded characters go straight into pending_, so an entity for '*' is plain text and
        // never a marker. The view is cut only at its end, which keeps positions equal to those in
        // the source.
        if (!decodeEntityAt(src_.substr(0, posMax_), pos_, pending_, end))
            return false;
        pos_ = end;
        return true;
    }

    bool hashtag() {
        // As with entities, the view is cut only at the end; the characters before '#' stay
        // visible to the match.
        const auto match = model::hashtagAt(src_.substr(0, posMax_), pos_);
        if (!match)
            return false;
        countSteps(match->end - pos_);
        Token& token = push(TokenType::Hashtag);
        token.content = match->name;
        token.markup = "#";
        pos_ = match->end;
        return true;
    }

    // Pairs the delimiter runs of one scope, nearest opener first, as emphasis, strong
    // emphasis, strikethrough and highlight.
    void processDelimiters(const std::vector<int>& scope) {
        const int count = static_cast<int>(scope.size());
        if (count < 2)
            return;
        // prev and next form a linked list over positions in scope, with -1 and count as its ends.
        // Dropping a run takes it out in constant time and leaves its text in the stream.
        std::vector<int> prev(static_cast<std::size_t>(count));
        std::vector<int> next(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            prev[static_cast<std::size_t>(i)] = i - 1;
            next[static_cast<std::size_t>(i)] = i + 1;
        }
        auto unlink = [&](int i) {
            const int before = prev[static_cast<std::size_t>(i)];
            const int after = next[static_cast<std::size_t>(i)];
            if (before >= 0)
                next[static_cast<std::size_t>(before)] = after;
            if (after < count)
                prev[static_cast<std::size_t>(after)] = before;
        };
        // Lowest index an opener may have for a closer of a given kind: no opener at or below
        // it matched such a closer before, so the search never walks the same stretch twice.
        std::unordered_map<int, int> openersBottom;
        auto isEmphasis = [](char marker) { return marker == '*' || marker == '_'; };
        int current = 0;
        ScanSteps steps;
        while (current < count) {
            ++steps.count;
            Delimiter& closer =
                delimiters_[static_cast<std::size_t>(scope[static_cast<std::size_t>(current)])];
            if (!closer.canClose) {
                current = next[static_cast<std::size_t>(current)];
                continue;
            }
            const bool emphasisRun = isEmphasis(closer.marker);
            // The key separates closers that can accept different openers. For '*' (42), a run of
            // two that can also open gives 42 * 8 + 3 + 2 = 341; the added part is at most 5, so
            // different markers never share a key.
            const int key =
                closer.marker * 8 + (emphasisRun ? (closer.canOpen ? 3 : 0) + closer.originalLength % 3 : 0);
            const auto bottomIt = openersBottom.find(key);
            const int bottom = bottomIt == openersBottom.end() ? -1 : bottomIt->second;
            int opener = prev[static_cast<std::size_t>(current)];
            bool found = false;
            while (opener > bottom) {
                ++steps.count;
                const Delimiter& candidate =
                    delimiters_[static_cast<std::size_t>(scope[static_cast<std::size_t>(opener)])];
                if (candidate.marker == closer.marker && candidate.canOpen) {
                    // The "multiple of three" rule: a run that can both open and close pairs only
                    // when the lengths do not add up to a multiple of three, unless both are.
                    const bool oddMatch =
                        emphasisRun && (candidate.canClose || closer.canOpen) &&
                        (candidate.originalLength + closer.originalLength) % 3 == 0 &&
                        !(candidate.originalLength % 3 == 0 && closer.originalLength % 3 == 0);
                    // In "*a**b*" the first two runs have lengths 1 and 2, the sum is 3 and the
                    // middle run can both open and close, so they do not pair. Two runs of three
                    // may, as both are multiples themselves.
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = prev[static_cast<std::size_t>(opener)];
            }
            if (!found) {
                // Later closers of the same kind look no further back than this run. A run that
                // cannot open is of no further use and leaves the list; one that can stays as a
                // possible opener.
                openersBottom[key] = prev[static_cast<std::size_t>(current)];
                const int after = next[static_cast<std::size_t>(current)];
                if (!closer.canOpen)
                    unlink(current);
                current = after;
                continue;
            }
            Delimiter& open = delimiters_[static_cast<std::size_t>(scope[static_cast<std::size_t>(opener)])];
            // Emphasis takes two markers from each side when both have them, else one. "***a***"
            // pairs first as strong with 2, then the remaining 1 and 1 pair as emphasis around it.
            const int use = emphasisRun ? (closer.length >= 2 && open.length >= 2 ? 2 : 1) : 2;
            // Runs between the pair can no longer pair with anything.
            next[static_cast<std::size_t>(opener)] = current;
            prev[static_cast<std::size_t>(current)] = opener;
            open.length -= use;
            closer.length -= use;
            // What remains in the two tokens is literal text, possibly empty; empty tokens are
            // dropped in the final join.
            tokens_[open.token].content.resize(static_cast<std::size_t>(open.length));
            tokens_[closer.token].content.resize(static_cast<std::size_t>(closer.length));
            TokenType openType = TokenType::EmOpen;
            TokenType closeType = TokenType::EmClose;
            if (closer.marker == '~') {
                openType = TokenType::StrikeOpen;
                closeType = TokenType::StrikeClose;
            } else if (closer.marker == '=') {
                openType = TokenType::HighlightOpen;
                closeType = TokenType::HighlightClose;
            } else if (use == 2) {
                openType = TokenType::StrongOpen;
                closeType = TokenType::StrongClose;
            }
            Token openTag;
            openTag.type = openType;
            openTag.markup = std::string(static_cast<std::size_t>(use), closer.marker);
            Token closeTag;
            closeTag.type = closeType;
            closeTag.markup = openTag.markup;
            // The pairs of one run form from the inside out. The closer's tags are therefore
            // already in output order, while the opener's have to be read backwards.
            open.afterReversed.push_back(std::move(openTag));
            closer.before.push_back(std::move(closeTag));
            paired_ = true;
            const int minimum = emphasisRun ? 1 : 2;
            // A run too short for another pair leaves the list. A closer with enough markers left
            // stays current, and the next round looks for a further opener for it.
            if (open.length < minimum)
                unlink(opener);
            if (closer.length < minimum) {
                const int after = next[static_cast<std::size_t>(current)];
                unlink(current);
                current = after;
            }
        }
    }

    // The tokens as they are, neighbouring text joined and empty text dropped: what flatten
    // gives when no runs paired, without moving every token into a new stream.
    TokenStream joinTextInPlace() {
        ScanSteps steps;
        std::size_t kept = 0;
        for (std::size_t token_idx = 0; token_idx < tokens_.size(); ++token_idx) {
            ++steps.count;
            Token& token = tokens_[token_idx];
            if (token.type == TokenType::Text) {
                if (token.content.empty())
                    continue;
                if (kept > 0 && tokens_[kept - 1].type == TokenType::Text) {
                    steps.count += token.content.size();
                    tokens_[kept - 1].content += token.content;
                    continue;
                }
            }
            // kept never runs ahead of token_idx, so the move overwrites only slots already dealt
            // with; the test avoids moving a token onto itself.
            if (kept != token_idx)
                tokens_[kept] = std::move(token);
            ++kept;
        }
        // Builds a list of just the kept tokens and leaves tokens_ its memory for run() to keep.
        return TokenStream(std::make_move_iterator(tokens_.begin()),
                           std::make_move_iterator(tokens_.begin() + static_cast<std::ptrdiff_t>(kept)));
    }

    // Places the tags the delimiter runs turned into and joins neighbouring text.
    TokenStream flatten() {
        if (!paired_)
            return joinTextInPlace();
        std::size_t tags = 0;
        for (const Delimiter& run : delimiters_) {
            tags += run.before.size() + run.afterReversed.size();
        }
        TokenStream out;
        out.reserve(tokens_.size() + tags);
        ScanSteps steps;
        auto append = [&out, &steps](Token&& token) {
            ++steps.count;
            if (token.type == TokenType::Text) {
                if (token.content.empty())
                    return;
                if (!out.empty() && out.back().type == TokenType::Text) {
                    steps.count += token.content.size();
                    out.back().content += token.content;
                    return;
                }
            }
            out.push_back(std::move(token));
        };
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const int delimiter = tokenDelimiter_[i];
            if (delimiter < 0) {
                append(std::move(tokens_[i]));
                continue;
            }
            Delimiter& run = delimiters_[static_cast<std::size_t>(delimiter)];
            // Closing tags stand before what is left of the run and opening tags after it, so
            // unused markers fall outside the pair: "**a*" gives a literal "*", then emphasis
            // around "a".
            for (Token& tag : run.before)
                append(std::move(tag));
            append(std::move(tokens_[i]));
            for (auto tag = run.afterReversed.rbegin(); tag != run.afterReversed.rend(); ++tag)
                append(std::move(*tag));
        }
        return out;
    }
};

thread_local InlineParser::Scratch InlineParser::scratch_;

} // namespace

TokenStream parseInline(std::string_view src, const References& references, Dialect dialect) {
    // The shared tables live for this one call and describe src alone. The outermost parse starts
    // at depth 0, which is what lets it use the thread's kept lists.
    Shared shared(src, references, dialect);
    return InlineParser(shared, 0, src.size(), 0).run();
}

} // namespace tamble::format::markdown
