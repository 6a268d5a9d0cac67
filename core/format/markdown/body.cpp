/*
 * Turns the Markdown body of a note into a document tree and writes a tree back as Markdown. On
 * reading, the text is normalised, legacy media comments and lone links to media are swapped for
 * numbered placeholder words, pictures with blanks in their destination are mended, and only then
 * is the text parsed. A walk over the tree then replaces each placeholder by number from the list
 * of pending cards and looks up notes, tags and pictures in the vault. Writing runs the same trick
 * backwards: media nodes become placeholder paragraphs, the tree is serialised, and the
 * placeholders are replaced in the text. Paths inside the tree run from the vault root, those in
 * the text from the note's folder.
 */
#include "core/format/markdown/body.hpp"

#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/format/markdown/fenced_code.hpp"
#include "core/format/markdown/markdown_text.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <regex>
#include <utility>

namespace tamble::format::markdown {

namespace {

// Placeholders are made of letters and digits alone, as in `TAMBLEIMPORTMEDIA0END`, so they pass
// through the Markdown code as one plain word. This opening is used while reading, the next one
// while writing.
constexpr std::string_view kImportOpen = "TAMBLEIMPORTMEDIA";
constexpr std::string_view kMediaOpen = "TAMBLEMEDIATOKEN";
// The closing word ends the number, so a search for placeholder 1 does not hit the front of
// placeholder 10.
constexpr std::string_view kTokenClose = "END";
// The line patterns run on std::regex, whose matcher recurses per character; lines longer than
// any card or picture line are left alone instead.
constexpr std::size_t kMaxPatternLine = 4096;

// A scheme is a letter followed by letters, digits, `+`, `.` or `-` up to a colon. `mailto:x` has
// one; `a/b:c` does not, because the slash ends the scan before the colon is reached.
bool hasScheme(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '.' && c != '-')
            return false;
    }
    return false;
}

// An empty destination does not count as relative. A bare `#heading` does, so a caller that wants
// files has to rule it out itself.
bool isRelative(std::string_view url) {
    return !url.empty() && !hasScheme(url) && url[0] != '/';
}

// Quote marks count as blank, so a link inside a blockquote can stand alone between lines holding
// just `>`. An empty line passes too, since nothing is found in it.
bool isQuoteOrBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t>") == std::string_view::npos;
}

std::string lower(std::string_view text) {
    return base::toLower(text);
}

// Matches the end of the name in any letter case, for example `a.png.tamble-3f9.tmp`.
bool isTempFileName(std::string_view name) {
    static const std::regex pattern(R"(\.(tamble|tovak)-[a-z0-9]+\.tmp$)", std::regex::icase);
    return std::regex_search(name.begin(), name.end(), pattern);
}

std::string placeholder(std::string_view open, std::size_t n) {
    return std::string(open) + std::to_string(n) + std::string(kTokenClose);
}

// The placeholder number a paragraph's only text spells, if it does.
std::optional<std::size_t> placeholderNumber(const Node& paragraph, std::string_view open) {
    // The paragraph must hold a single unmarked text node. A placeholder word with other words, a
    // link or emphasis beside it is left as ordinary text.
    if (paragraph.type != "paragraph" || paragraph.content.size() != 1 || !paragraph.content[0].isText() ||
        !paragraph.content[0].marks.empty()) {
        return std::nullopt;
    }
    const std::string_view text = trimAscii(paragraph.content[0].text);
    if (!text.starts_with(open) || !text.ends_with(kTokenClose))
        return std::nullopt;
    // What lies between the opening and closing words must be digits and at least one of them:
    // `TAMBLEIMPORTMEDIA12END` gives 12, `TAMBLEIMPORTMEDIAEND` gives nothing.
    const std::string_view digits = text.substr(open.size(), text.size() - open.size() - kTokenClose.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoul(std::string(digits));
}

// A card lifted out of the text before parsing. Its index in `pending_` is the number in its
// placeholder, so entries must not be removed or reordered until the tree has been resolved.
struct PendingCard {
    std::string kind;
    std::string src; ///< the destination as written
    std::string label;
    bool embed = false;
};

// Legacy marker attributes: name="value" pairs with a few references decoded.
std::string attributeValue(std::string_view attributes, std::string_view name) {
    static const std::regex pair(R"re(([^\s="]+)="([^"]*)")re");
    for (std::cregex_iterator it(attributes.begin(), attributes.end(), pair), end; it != end; ++it) {
        if ((*it)[1].str() != name)
            continue;
        std::string value = (*it)[2].str();
        // `&amp;` is decoded last. Done earlier, it would turn `&amp;quot;` into `&quot;` and then
        // into a quotation mark, where the value really spells `&quot;`.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"&#45;", "-"},
                                       {"&#10;", "\n"},
                                       {"&quot;", "\""},
                                       {"&amp;", "&"}}) {
            // The search goes on behind the inserted text, so one pass cannot decode its own
            // result: `&amp;amp;` becomes `&amp;` and stays so.
            for (std::size_t at = value.find(from); at != std::string::npos;
                 at = value.find(from, at + to.size())) {
                value.replace(at, from.size(), to);
            }
        }
        return value;
    }
    // A missing attribute and an empty one look the same to the caller, which falls back to its
    // default for both.
    return {};
}

// Holds the state of a single read: the steps before parsing fill `pending_`, and the walk after
// parsing uses it up and fills `result_`. Because `read` moves the result out, a reader serves one
// text.
class BodyReader {
  public:
    // The folder is copied but the vault is held by reference, so the vault must outlive the
    // reader.
    BodyReader(std::string_view noteDir, const VaultLookup& vault) : noteDir_(noteDir), vault_(vault) {}

    ReadBody read(std::string_view input) {
        // Each step answers nothing when it has nothing to do, and the text is read where it lies
        // until one of them changes it.
        std::string changed;
        std::string_view text = input;
        const auto take = [&](std::optional<std::string> step) {
            if (step) {
                // The step has finished reading `text` and owns its own string by now, so
                // overwriting `changed` is fine even when `text` pointed into it. The view has to
                // be set again straight after, as the old buffer is gone.
                changed = std::move(*step);
                text = changed;
            }
        };
        if (needsNormalizing(text))
            take(normalizeMarkdownText(text));
        // Legacy markers go before card lines. A marker may have a blank line between it and its
        // link, and the card step would then take that link first and lose the kind and source the
        // marker states.
        take(replaceLegacyMarkers(text));
        take(replaceCardLines(text));
        take(bracketSpacedPictures(text));
        result_.doc = parseMarkdown(text).doc;
        // Needs the parsed tree as well as the finished `pending_` list, so it comes last.
        resolveBlocks(result_.doc, nullptr);
        return std::move(result_);
    }

  private:
    std::string noteDir_;
    const VaultLookup& vault_;
    std::vector<PendingCard> pending_;
    ReadBody result_;

    // Resolves a destination to a vault path and mends two kinds of wrong depth, each just when
    // the file is there. From `notes`, `../../assets/a.png` climbs past the root and still lands
    // on `assets/a.png`. From `notes`, `assets/a.png` resolves to `notes/assets/a.png` and is cut
    // back to `assets/a.png`. Both set `repaired`; if the file is not found, the path stays as
    // resolved.
    std::string resolveAndMend(std::string_view destination) {
        bool climbed = false;
        std::string path = resolveVaultPath(noteDir_, decodeUrl(destination), &climbed);
        if (!path.starts_with("assets/")) {
            const std::size_t at = path.find("/assets/");
            if (at != std::string::npos && vault_.fileExists(path.substr(at + 1))) {
                path = path.substr(at + 1);
                result_.repaired = true;
            }
        } else if (climbed && vault_.fileExists(path)) {
            result_.repaired = true;
        }
        return path;
    }

    std::optional<std::string> replaceLegacyMarkers(std::string_view text) {
        constexpr std::string_view kOpen = "<!--tamble-media";
        if (text.find(kOpen) == std::string_view::npos)
            return std::nullopt;
        // The link must have no blank in its destination. It is tried at one exact position, not
        // searched for further on.
        static const std::regex link(R"(^(!?)\[([^\]\n]*)\]\(([^)\s]+)\))");
        const std::vector<FencedRange> fences = fencedRanges(text);
        std::string out;
        std::size_t copied = 0;
        for (std::size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at + 1)) {
            // Skips a marker inside text that an earlier match has already consumed, and one shown
            // as an example in fenced code.
            if (at < copied || inFence(fences, at))
                continue;
            // With no closing `-->` after this marker there is none for later ones either, so the
            // search ends and the remaining text is copied as it is.
            const std::size_t close = text.find("-->", at);
            if (close == std::string_view::npos)
                break;
            std::size_t pos = close + 3;
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
                ++pos;
            // The link has to be on a later line than the marker. Blank lines between them are
            // skipped, and so are the indent and quote marks that open each line.
            bool sawBreak = false;
            while (pos < text.size() && text[pos] == '\n') {
                sawBreak = true;
                ++pos;
                while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '>'))
                    ++pos;
            }
            std::cmatch match;
            const char* const source = text.data();
            // The window handed to the pattern is capped for the same recursion limit as whole
            // lines. When no link follows, nothing is copied yet, so the comment later goes out
            // unchanged with the text around it.
            if (!sawBreak ||
                !std::regex_search(source + pos, source + std::min(text.size(), pos + kMaxPatternLine), match,
                                   link, std::regex_constants::match_continuous))
                continue;
            const std::string attributes(text.substr(at + kOpen.size(), close - at - kOpen.size()));
            std::string kind = attributeValue(attributes, "kind");
            if (kind.empty())
                kind = "file";
            const std::size_t linkEnd = pos + static_cast<std::size_t>(match.length(0));
            const std::size_t lineStart =
                text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
            out.append(text.substr(copied, at - copied));
            if (!isCardType(kind)) {
                // Not a card kind: the comment goes, the link stays.
                out.append(text.substr(pos, linkEnd - pos));
            } else {
                // The source named in the marker wins over the destination of the link below it,
                // which serves as the fallback.
                std::string src = attributeValue(attributes, "src");
                if (src.empty())
                    src = match[3].str();
                // The number is taken before the card is added, so it equals the index the card is
                // about to get.
                const std::string token = placeholder(kImportOpen, pending_.size());
                pending_.push_back({kind, src, match[2].str(), match[1].length() > 0});
                // Text before the marker on its line, such as `> `, means the marker sits inside a
                // quote or list. The token then stays on that line, since blank lines would end
                // the block. At the start of a line the blank lines are needed to make the token a
                // paragraph of its own.
                const bool afterQuote = at > lineStart;
                out += afterQuote ? token : "\n\n" + token + "\n\n";
            }
            copied = linkEnd;
        }
        out.append(text.substr(copied));
        return out;
    }

    // Whether some "![…](…)" has a blank in its destination, which bracketSpacedPictures mends:
    // most texts have none and are handed on without being rebuilt line by line.
    static bool hasSpacedPicture(std::string_view text) {
        // A cheap test that is looser than the pattern it guards. `![a](b.png "t")` passes here
        // because of the blank before the title, and the pattern then turns it down since the
        // destination does not end in a file extension.
        for (std::size_t at = text.find("!["); at != std::string_view::npos; at = text.find("![", at + 2)) {
            const std::size_t label = text.find("](", at + 2);
            if (label == std::string_view::npos)
                return false;
            const std::size_t close = text.find_first_of(")\n", label + 2);
            const std::string_view destination = text.substr(
                label + 2, close == std::string_view::npos ? std::string_view::npos : close - label - 2);
            if (destination.find_first_of(" \t\f\v\r") != std::string_view::npos)
                return true;
        }
        return false;
    }

    // Whether the line could be a link standing alone: after any indent or quote marks it opens
    // with "[" or "![", and before any trailing blanks it closes with ")".
    static bool mayBeLinkLine(std::string_view line) {
        const std::size_t first = line.find_first_not_of(" \t>");
        // Read only after `first` is known to exist. A line with a character other than blanks and
        // quote marks surely has a last non-blank one, so the index is valid.
        const std::size_t last = line.find_last_not_of(" \t");
        if (first == std::string_view::npos || line[last] != ')')
            return false;
        const std::string_view rest = line.substr(first);
        return rest.starts_with('[') || rest.starts_with("![");
    }

    std::optional<std::string> replaceCardLines(std::string_view text) {
        static const std::regex cardLine(R"(^([ \t>]*)(!?)\[([^\]\n]*)\]\(([^)\s]+)\)[ \t]*$)");
        std::vector<std::string_view> lines;
        std::vector<std::size_t> starts;
        // A text that ends in a line break gives one more, empty line at the end. Joining the
        // lines with breaks therefore restores the text exactly.
        for (std::size_t start = 0;;) {
            std::size_t end = text.find('\n', start);
            starts.push_back(start);
            lines.push_back(
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        // What the pattern needs of a line is checked before the pattern itself, which is slow;
        // a text with no line that could be a card is handed on as it is.
        const auto mayBeCard = [&](std::size_t i) {
            const std::string_view line = lines[i];
            return line.size() <= kMaxPatternLine && mayBeLinkLine(line) &&
                   (i == 0 || isQuoteOrBlankLine(lines[i - 1])) &&
                   (i + 1 == lines.size() || isQuoteOrBlankLine(lines[i + 1]));
        };
        std::size_t first = 0;
        while (first < lines.size() && !mayBeCard(first))
            ++first;
        if (first == lines.size())
            return std::nullopt;
        // Fences are worked out once a candidate line is found, which spares most texts the scan.
        const std::vector<FencedRange> fences = fencedRanges(text);
        std::string out;
        out.reserve(text.size());
        // This prefix already ends with the line break before the first candidate, which is why
        // the loop adds no break for that line.
        out.append(text.substr(0, starts[first]));
        bool replaced = false;
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (i > first)
                out += '\n';
            const std::string_view line = lines[i];
            std::cmatch match;
            const bool candidate = mayBeCard(i) && !inFence(fences, starts[i]) &&
                                   std::regex_match(line.begin(), line.end(), match, cardLine);
            if (candidate) {
                const std::string destination = match[4].str();
                // A link to a heading in the same note passes `isRelative` but names no file, so
                // it is ruled out here.
                if (isRelative(destination) && destination[0] != '#' && !destination.starts_with("//")) {
                    const std::string path = resolveVaultPath(noteDir_, decodeUrl(destination));
                    const std::string kind = cardKindOf(path, vault_);
                    // A link to a file the vault does not have stays a link: as a card it would
                    // name media nobody can resolve, and the note could not be written again.
                    if (isCardType(kind) && vault_.fileExists(path)) {
                        // The indent and quote marks are put back in front of the token, so the
                        // card stays in the quote or list it was written in.
                        out += match[1].str() + placeholder(kImportOpen, pending_.size());
                        // The destination is stored as written, still escaped. `cardNode` decodes
                        // it and mends its depth later.
                        pending_.push_back({kind, destination, match[3].str(), match[2].length() > 0});
                        replaced = true;
                        continue;
                    }
                }
            }
            out += line;
        }
        // Answering nothing keeps the caller on the text it has, although a copy was built for
        // candidates that all turned out to be plain links.
        if (!replaced)
            return std::nullopt;
        return out;
    }

    // "![a](my photo.png)" does not parse as a picture; in angle brackets it does.
    std::optional<std::string> bracketSpacedPictures(std::string_view text) {
        // The destination must contain a blank, end in an extension of one to eight letters or
        // digits, and hold no angle brackets, so a picture already in brackets is not wrapped
        // twice.
        static const std::regex picture(R"(!\[([^\]\n]*)\]\(([^)<>\n]*\s[^)<>\n]*\.[A-Za-z0-9]{1,8})\))");
        if (!hasSpacedPicture(text))
            return std::nullopt;
        const std::vector<FencedRange> fences = fencedRanges(text);
        std::string out;
        // The bound includes the end of the text so that an empty last line is visited too; the
        // check after each line ends the loop there.
        for (std::size_t lineStart = 0; lineStart <= text.size();) {
            std::size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string_view::npos)
                lineEnd = text.size();
            const std::string line(text.substr(lineStart, lineEnd - lineStart));
            if (line.size() > kMaxPatternLine || line.find("![") == std::string::npos) {
                out += line;
            } else {
                std::size_t copied = 0;
                for (std::sregex_iterator it(line.begin(), line.end(), picture), end; it != end; ++it) {
                    const std::size_t at = static_cast<std::size_t>(it->position(0));
                    const std::string destination = (*it)[2].str();
                    const std::string_view trimmed = trimAscii(destination);
                    // An odd number of backticks before the picture on its line means a code span
                    // is open, and what it shows must not be altered.
                    const bool oddBackticks =
                        std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at), '`') % 2 ==
                        1;
                    if (inFence(fences, lineStart + at) || !isRelative(trimmed) ||
                        trimmed.starts_with("//") || oddBackticks) {
                        // `copied` stays where it was, so the skipped picture goes out unchanged
                        // with the next piece of the line.
                        continue;
                    }
                    out.append(line, copied, at - copied);
                    out += "![" + (*it)[1].str() + "](<" + std::string(trimmed) + ">)";
                    copied = at + static_cast<std::size_t>(it->length(0));
                }
                out.append(line, copied, std::string::npos);
            }
            if (lineEnd == text.size())
                break;
            out += '\n';
            lineStart = lineEnd + 1;
        }
        return out;
    }

    Node cardNode(const PendingCard& card) {
        const std::string path = resolveAndMend(card.src);
        std::string kind = card.kind;
        // A drawing without its sidecar is shown as the picture it is.
        if (kind == "drawing" && !vault_.hasSidecar(path))
            kind = "image";
        // Kinds that are not cards become an image node that carries the resolved path itself in
        // place of a media id.
        if (!isCardType(kind)) {
            Node image = makeNode("image");
            image.attrs.set("src", path);
            if (!card.label.empty())
                image.attrs.set("alt", card.label);
            return image;
        }
        Node node = makeNode(kind);
        // The id is derived from the vault and the composed form of the path, so a name with `é`
        // gets the same id whether the letter is stored as one code point or two.
        const std::string mediaId = base::localMediaId(vault_.vaultId(), base::nfc(path));
        node.attrs.set("mediaId", mediaId);
        result_.cards.push_back({kind, path, mediaId, card.label});
        return node;
    }

    // A placeholder that cannot become a card (the first line of a list item) reads as the link
    // it stood for, so nothing the file said goes missing.
    static Node placeholderAsLink(const PendingCard& card) {
        Node paragraph = makeNode("paragraph");
        Mark link = makeMark("link");
        link.attrs.set("href", card.src);
        // Without a label the source is shown, so that the link has some text.
        paragraph.content.push_back(makeTextNode(card.label.empty() ? card.src : card.label, {link}));
        return paragraph;
    }

    void resolveBlocks(Node& node, const Node* parent) {
        // The scan over the children decides between two ways: walking them in place, or building
        // a new list because a placeholder may turn into another node or drop out.
        const bool placeholders =
            !pending_.empty() && std::any_of(node.content.begin(), node.content.end(), [](const Node& child) {
                return placeholderNumber(child, kImportOpen).has_value();
            });
        if (!placeholders) {
            // The common case: nodes are resolved where they are.
            for (Node& child : node.content) {
                resolveInline(child);
                if (!child.isText())
                    resolveBlocks(child, &node);
            }
            return;
        }
        const bool item = node.type == "listItem" || node.type == "taskItem";
        std::vector<Node> content;
        content.reserve(node.content.size());
        for (std::size_t i = 0; i < node.content.size(); ++i) {
            Node& child = node.content[i];
            // The number is checked against the list because a note may itself contain a word
            // shaped like a placeholder. Such a paragraph is kept as text.
            if (const auto n = placeholderNumber(child, kImportOpen); n && *n < pending_.size()) {
                const PendingCard& card = pending_[*n];
                if (item && i == 0) {
                    content.push_back(placeholderAsLink(card));
                } else if (isRelative(card.src) && !card.src.starts_with("//")) {
                    content.push_back(cardNode(card));
                }
                // The new node must not go through `resolveInline`. Its path already runs from the
                // vault root, and resolving it again would put the note's folder in front of it.
                continue;
            }
            resolveInline(child);
            if (!child.isText())
                resolveBlocks(child, &node);
            // The child is moved after it has been resolved, and the list it came from is replaced
            // once the loop is done.
            content.push_back(std::move(child));
        }
        node.content = std::move(content);
        (void)parent;
    }

    void resolveInline(Node& node) {
        if (node.type == "noteLink") {
            std::string title = node.attrs.text("title");
            std::string shown;
            std::string target = title;
            // `Plan#Goals|the goals` splits into the target `Plan`, the anchor `Goals` and the
            // shown text `the goals`. The first bar and then the first hash count, so a hash in
            // the shown text is not an anchor.
            if (const std::size_t bar = title.find('|'); bar != std::string::npos) {
                target = title.substr(0, bar);
                shown = title.substr(bar + 1);
            }
            std::string anchor;
            if (const std::size_t hash = target.find('#'); hash != std::string::npos) {
                // The anchor is copied out before the target is cut at the hash.
                anchor = target.substr(hash + 1);
                target.resize(hash);
            }
            target = std::string(base::trimJs(target));
            const auto noteId = vault_.noteIdForTarget(lower(target));
            // A link naming no note keeps its whole text, so the target it names is not lost
            // when the note is written back.
            node.attrs.set("title", !noteId ? title : shown.empty() ? target : shown);
            node.attrs.set("noteId", noteId.value_or(""));
            // The heading or block the link points into, written back with its note's name.
            if (noteId)
                node.attrs.set("anchor", anchor);
        } else if (node.type == "hashtag") {
            // An unknown tag keeps its name and gets neither id nor color.
            if (const auto tag = vault_.tag(node.attrs.text("tagName"))) {
                node.attrs.set("tagId", tag->id);
                node.attrs.set("color", tag->color);
            }
        } else if (node.type == "image") {
            const std::string src = node.attrs.text("src");
            if (isRelative(src) && !src.starts_with("//")) {
                const std::string path = resolveAndMend(src);
                node.attrs.set("src", path);
                // Lists the pictures that lie in the vault's asset folder and exist there, under
                // the path after mending.
                if (path.starts_with("assets/") && vault_.fileExists(path))
                    result_.placedAssets.push_back(path);
            }
        }
    }
};

// The plain text of a document, for when it cannot be written as Markdown.
void gatherText(const Node& node, std::string& out) {
    if (node.isText()) {
        out += node.text;
        return;
    }
    const bool linesBetween = node.type == "doc" || node.type == "bulletList" || node.type == "orderedList" ||
                              node.type == "taskList" || node.type == "paragraph" || node.type == "heading" ||
                              node.type == "blockquote";
    // The break goes between children and not after the last one, so a block with one child adds
    // none of its own.
    for (std::size_t i = 0; i < node.content.size(); ++i) {
        if (linesBetween && i > 0)
            out += '\n';
        gatherText(node.content[i], out);
    }
}

// Leads from a note `depth` folders deep up to the vault root and down to the file: `assets/a
// b.png` at depth 2 becomes `../../assets/a%20b.png`. Blanks and parentheses would break a plain
// link destination, and `decodeUrl` turns their escapes back on reading.
std::string relativeToNote(std::string_view vaultPath, int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "../";
    for (char c : vaultPath) {
        if (c == ' ') {
            out += "%20";
        } else if (c == '(') {
            out += "%28";
        } else if (c == ')') {
            out += "%29";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// What is needed to write a media node after it has left the tree. Its index in the list is the
// number in its placeholder.
struct MediaSlot {
    std::string mediaId;
    std::string storageKey;
    std::string type;
    std::string src;
    std::string alt;
};

std::string attrText(const Node& node, const char* key) {
    return node.attrs.text(key);
}

// Note links show a title; where the title does not name the linked note, the link is written
// as `[[target|title]]` so that it still leads to that note when read again.
void restoreLinkTargets(Node& node, const NoteTargetResolver& resolveNote) {
    for (Node& child : node.content) {
        if (child.type == "noteLink") {
            const std::string noteId = attrText(child, "noteId");
            const std::string title = attrText(child, "title");
            const std::string anchor = attrText(child, "anchor");
            // The title is left alone when it names the note by itself and there is no anchor to
            // add, or when it holds a bar and so is in the written form already.
            if (const auto target = noteId.empty() ? std::nullopt : resolveNote(noteId);
                target && (lower(*target) != lower(title) || !anchor.empty()) &&
                title.find('|') == std::string::npos) {
                // With the target `Plan`, the anchor `Goals` and the title `the goals`, the link
                // is written `Plan#Goals|the goals`. If the title is `plan`, it is `Plan#Goals`,
                // as the title would only repeat the target.
                const std::string linked = anchor.empty() ? *target : *target + "#" + anchor;
                child.attrs.set("title", lower(*target) == lower(title) ? linked : linked + "|" + title);
            }
            continue;
        }
        restoreLinkTargets(child, resolveNote);
    }
}

void substituteMedia(Node& node, int depth, std::vector<MediaSlot>& slots) {
    for (Node& child : node.content) {
        if (child.type == "image") {
            const std::string src = attrText(child, "src");
            // A picture without media id or storage key is known by its path alone, so the path is
            // rewritten here and the node stays in the tree.
            if (isRelative(src) && !src.starts_with("//") && attrText(child, "storageKey").empty() &&
                attrText(child, "mediaId").empty()) {
                child.attrs.set("src", relativeToNote(src, depth));
            }
        }
        if (child.type == "image" || isCardType(child.type)) {
            const std::string mediaId = attrText(child, "mediaId");
            const std::string storageKey = attrText(child, "storageKey");
            if (!mediaId.empty() || !storageKey.empty()) {
                // The slot takes its copies before the node is overwritten below, and is added
                // first so that its index is the size less one.
                slots.push_back(
                    {mediaId, storageKey, child.type, attrText(child, "src"), attrText(child, "alt")});
                Node paragraph = makeNode("paragraph");
                paragraph.content.push_back(makeTextNode(placeholder(kMediaOpen, slots.size() - 1)));
                child = std::move(paragraph);
                continue;
            }
        }
        substituteMedia(child, depth, slots);
    }
}

} // namespace

// Decodes percent escapes byte by byte. The result is taken whole or not at all: if the bytes are
// not valid UTF-8, as in `%FF.png`, the input comes back untouched. A percent sign without two hex
// digits after it is copied as it stands.
std::string decodeUrl(std::string_view url) {
    std::string out;
    std::string bytes;
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (std::size_t i = 0; i < url.size();) {
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2])));
            i += 3;
            continue;
        }
        out.push_back(url[i++]);
    }
    // Escapes that do not spell UTF-8 stay as written.
    for (std::size_t i = 0; i < out.size();) {
        std::size_t length = 0;
        const char32_t cp = codePointAt(out, i, &length);
        // The replacement character stands for bytes that could not be decoded, but a name may
        // really contain it. Comparing with its own three bytes tells the two apart.
        if (cp == 0xFFFD && out.compare(i, 3, "\xEF\xBF\xBD") != 0)
            return std::string(url);
        i += length;
    }
    return out;
}

// Joins the folder and the target into one clean path: `notes/work` and `../assets/a.png` give
// `notes/assets/a.png`. Empty and `.` segments drop out, so a leading slash does not restart at
// the root. A `..` with nothing left to remove is ignored and reported through `climbed`, which is
// set but not cleared here, so the caller starts it at false.
std::string resolveVaultPath(std::string_view dir, std::string_view target, bool* climbed) {
    std::vector<std::string> segments;
    auto walk = [&](std::string_view path) {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            const std::string_view segment = path.substr(start, end - start);
            if (segment == "..") {
                if (segments.empty()) {
                    if (climbed)
                        *climbed = true;
                } else {
                    segments.pop_back();
                }
            } else if (!segment.empty() && segment != ".") {
                segments.emplace_back(segment);
            }
            start = end + 1;
        }
    };
    walk(dir);
    walk(target);
    std::string out;
    for (const std::string& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

// Decides from the vault's entry first and from the extension if there is none. An empty result
// means the file is not to be shown as a card. Whether the file exists is not looked at, so
// callers check that themselves.
std::string cardKindOf(std::string_view vaultPath, const VaultLookup& vault) {
    const std::size_t slash = vaultPath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? vaultPath : vaultPath.substr(slash + 1);
    if (name.empty() || name[0] == '.' || isTempFileName(name))
        return "";
    if (const auto entry = vault.mediaEntry(vaultPath)) {
        if (entry->kind == "drawing") {
            // A drawing that annotates something else gets no card of its own.
            if (entry->annotates)
                return "";
            return vault.hasSidecar(vaultPath) ? "drawing" : "image";
        }
        return entry->kind;
    }
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string_view::npos ? "" : lower(name.substr(dot + 1));
    if (extension == "pdf")
        return "pdf";
    if (extension == "csv")
        return "sheet";
    static constexpr std::string_view kPictures[] = {"png",  "jpg", "jpeg", "gif",
                                                     "webp", "svg", "avif", "bmp"};
    if (std::find(std::begin(kPictures), std::end(kPictures), extension) != std::end(kPictures))
        return "image";
    // A note is linked to, not shown as a card.
    if (extension == "md")
        return "";
    // Also reached by names without an extension.
    return "file";
}

ReadBody readBody(std::string_view text, std::string_view noteDir, const VaultLookup& vault) {
    return BodyReader(noteDir, vault).read(text);
}

base::Result<std::string> writeBody(const model::Body& body, int depth, const MediaResolver& resolveMedia,
                                    const std::function<void()>& onPlainText,
                                    const NoteTargetResolver& resolveNote) {
    // The tree is built anew from the body, so the changes below do not touch the body itself.
    Node doc = body.isText() ? nodeFromJson(model::textToDocument(body.text()))
                             : body.withTree([](const Json& tree) { return nodeFromJson(tree); });
    if (resolveNote) {
        restoreLinkTargets(doc, resolveNote);
    }
    std::vector<MediaSlot> slots;
    substituteMedia(doc, depth, slots);
    // Tested after media were swapped out: a body with just a card now holds a placeholder
    // paragraph and does not count as empty.
    if (doc.content.empty() ||
        (doc.content.size() == 1 && doc.content[0].type == "paragraph" && doc.content[0].content.empty())) {
        return std::string();
    }
    std::string text;
    try {
        text = serializeMarkdown(doc);
    } catch (const std::exception&) {
        // The caller is told that formatting is lost. The placeholders are ordinary text in the
        // tree, so they survive in the plain text and the loop below still fills in the media
        // links.
        if (onPlainText)
            onPlainText();
        text.clear();
        gatherText(doc, text);
    }
    for (std::size_t n = 0; n < slots.size(); ++n) {
        const MediaSlot& slot = slots[n];
        std::string replacement;
        // With no resolver given, each slot is treated as unknown media.
        if (const auto media = resolveMedia ? resolveMedia(slot.mediaId, slot.storageKey) : std::nullopt) {
            std::string label = media->name;
            if (label.empty()) {
                const std::size_t slash = slot.storageKey.rfind('/');
                label = slash == std::string::npos ? slot.storageKey : slot.storageKey.substr(slash + 1);
            }
            // Square brackets would end the label early and the line would not be read back as a
            // link.
            std::erase_if(label, [](char c) { return c == '[' || c == ']'; });
            const bool embed = slot.type == "image" || slot.type == "drawing";
            replacement =
                (embed ? "!" : "") + ("[" + label + "](" + relativeToNote(media->vaultPath, depth) + ")");
        } else if (isCardType(slot.type)) {
            // An unknown card fails the whole write, since leaving it out would silently drop it
            // from the note. A picture has its own source to fall back on.
            return base::Error{"unknown media " + (slot.mediaId.empty() ? slot.storageKey : slot.mediaId)};
        } else if (!slot.src.empty()) {
            // Without a source as well, the replacement stays empty and the placeholder just
            // disappears from the text.
            replacement = "![" + slot.alt + "](" + slot.src + ")";
        }
        const std::string token = placeholder(kMediaOpen, n);
        if (const std::size_t at = text.find(token); at != std::string::npos)
            text.replace(at, token.size(), replacement);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace tamble::format::markdown
