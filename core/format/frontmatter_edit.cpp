/*
 * Edits the frontmatter of an existing note text while keeping hand-written keys, comments and
 * formatting where it can. The common tool is cutYamlChunks, which slices the YAML into verbatim
 * pieces, one per key; merging, dropping keys and replacing an id then reassemble those pieces
 * instead of writing the values anew. YAML that cannot be cut reliably makes these edits give
 * nothing or, for a merge, the new text as it stands. reidentifyCopy also goes on into the body
 * and gives entries new ids. Raw note text is brought to LF first, because the block offsets
 * depend on it.
 */
#include "core/format/frontmatter_edit.hpp"

#include "core/base/unicode.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/legacy_entry_markers.hpp"
#include "core/format/markdown/fenced_code.hpp"
#include "core/format/property_values.hpp"
#include "core/format/yaml_reader.hpp"
#include "core/format/yaml_writer.hpp"

#include <algorithm>
#include <unordered_map>

namespace tamble::format {

using base::Json;

namespace {

std::size_t lineStartOf(std::string_view text, std::size_t pos) {
    while (pos > 0 && text[pos - 1] != '\n') {
        --pos;
    }
    return pos;
}

// A position already at a line start is returned as is, so a value whose end lies just past its
// line break does not swallow the following line.
std::size_t lineEndAfter(std::string_view text, std::size_t pos) {
    if (pos == 0 || text[pos - 1] == '\n') {
        return pos;
    }
    const std::size_t lineEnd = text.find('\n', pos);
    return lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
}

// Lines are passed without their break, and the visitor stops the walk by returning false. A final
// line break opens no extra empty line: "a\n" is visited once.
template <class Visit> void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        if (!visit(text.substr(0, lineEnd))) {
            return;
        }
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    }
}

bool isCommentOrBlankLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

bool onlyCommentsAndBlanks(std::string_view text) {
    bool ok = true;
    // The assignment doubles as the return value, so the walk ends at the first other line. Empty
    // text passes.
    forEachLine(text, [&](std::string_view line) { return ok = isCommentOrBlankLine(line); });
    return ok;
}

// A foreign chunk is kept only where moving it below other keys cannot change what it means:
// no document marker inside, and it does not start indented (it would join the key above).
bool safeToMove(std::string_view chunk) {
    // The result is decided by the first line with content, since later indented lines belong to
    // that key's value; a marker line refuses the chunk wherever it stands, even inside a
    // multi-line text.
    bool safe = true;
    bool seenContent = false;
    forEachLine(chunk, [&](std::string_view line) {
        if (line == "---" || line == "...") {
            safe = false;
        } else if (!seenContent && !isCommentOrBlankLine(line)) {
            seenContent = true;
            // Reading the first character needs no length check, because a line that reaches this
            // branch is not blank.
            safe = line[0] != ' ' && line[0] != '\t';
        }
        return safe;
    });
    return safe;
}

// The pointer refers into the mapping and is valid only as long as the mapping lives.
const Json* findValue(const Json& mapping, const std::string& key) {
    const auto found = mapping.find(key);
    return found == mapping.end() ? nullptr : &*found;
}

} // namespace

// Empty text stays empty, so joining pieces adds no stray blank line.
std::string withFinalBreak(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') {
        out += '\n';
    }
    return out;
}

// Joined in order, header, chunks and footer give back the input byte for byte, so a caller that
// changes one piece leaves the others exactly as written. Offsets are taken in the given text,
// which has to use LF.
std::optional<YamlChunks> cutYamlChunks(std::string_view yaml) {
    auto parsed = parseYaml(yaml);
    if (!parsed) {
        return std::nullopt;
    }
    const YamlDocument& document = parsed.value();
    // Cutting by lines needs keys that stand on lines of their own. A flow mapping such as `{a: 1,
    // b: 2}`, a key that is itself a list or mapping, or an explicit document start is refused.
    if (document.explicitStart || !document.value.is_object() || !document.blockMapping ||
        !document.scalarKeys) {
        return std::nullopt;
    }
    YamlChunks cut;
    const auto& keys = document.keys;
    std::size_t previousStart = 0;
    for (std::size_t keyIdx = 0; keyIdx < keys.size(); ++keyIdx) {
        const std::size_t start = lineStartOf(yaml, keys[keyIdx].keyStart);
        // Each key must open its own line, strictly below the previous one. Otherwise two chunks
        // would share a line or the lengths computed below would go negative.
        if (!keys[keyIdx].startsLine || (keyIdx > 0 && start <= previousStart)) {
            return std::nullopt;
        }
        if (keyIdx == 0) {
            cut.header = std::string(yaml.substr(0, start));
        }
        previousStart = start;
    }
    for (std::size_t keyIdx = 0; keyIdx < keys.size(); ++keyIdx) {
        const std::size_t start = lineStartOf(yaml, keys[keyIdx].keyStart);
        // A chunk reaches to the next key's line, so comments between two keys belong to the upper
        // one; after the last value they go to the footer. With "# top\na: 1\n# x\nb: 2\n# end\n"
        // the header is "# top\n", the chunks are "a: 1\n# x\n" and "b: 2\n", and the footer is "#
        // end\n".
        const std::size_t end = keyIdx + 1 < keys.size()
                                    ? lineStartOf(yaml, keys[keyIdx + 1].keyStart)
                                    : std::max(start, lineEndAfter(yaml, keys[keyIdx].valueEnd));
        cut.chunks.push_back({keys[keyIdx].key, std::string(yaml.substr(start, end - start))});
        if (keyIdx + 1 == keys.size()) {
            cut.footer = std::string(yaml.substr(end));
        }
    }
    // Anything but comments and blank lines outside the keys, such as a document marker, means the
    // cut has not accounted for all of the YAML, so it is given up.
    if (keys.empty() || !onlyCommentsAndBlanks(cut.header) || !onlyCommentsAndBlanks(cut.footer)) {
        return std::nullopt;
    }
    return cut;
}

// Entries are in the normalised spelling, because lookups normalise the key first. `tag` is listed
// so that an old `tag` is not carried over beside new `tags`. `source` and `calendarId` are not,
// so a merge treats them as foreign unless a property has that name.
std::unordered_set<std::string> knownFrontmatterKeys(const std::vector<std::string>& propertyNames) {
    std::unordered_set<std::string> known = {"id",        "title",        "emoji", "color",
                                             "showoncal", "bookmarkedat", "tags",  "recurrence",
                                             "view",      "links",        "tag"};
    for (const auto& name : propertyNames) {
        known.insert(normalizePropertyName(name));
    }
    return known;
}

// Gives the new text with the old text's unknown keys placed below its own: old "x: 1, title: A"
// and new "title: B", one key per line, give title B followed by x. Whenever the outcome is in
// doubt the new text is returned unchanged, without the foreign keys, and the observer hears the
// reason. Old text without frontmatter is not such a case and is not reported.
std::string mergeForeignKeys(std::string_view oldRaw, std::string_view newText,
                             const std::unordered_set<std::string>& knownKeys,
                             const MergeFallbackObserver& onFallback) {
    const auto fallBack = [&](std::string_view reason) {
        if (onFallback) {
            onFallback(reason);
        }
        return std::string(newText);
    };
    const std::string oldText = toLf(oldRaw);
    const auto oldBlock = findFrontmatter(oldText);
    if (!oldBlock) {
        return std::string(newText);
    }
    // The block's YAML excludes its last line break; putting it back makes the last chunk a
    // complete line that others can follow.
    const std::string oldYaml = std::string(oldBlock->yaml(oldText)) + "\n";
    auto oldCut = cutYamlChunks(oldYaml);
    if (!oldCut) {
        return fallBack("the old frontmatter cannot be cut into keys");
    }
    std::vector<YamlChunks::Chunk> foreign;
    for (auto& chunk : oldCut->chunks) {
        if (!knownKeys.contains(normalizePropertyName(chunk.key))) {
            foreign.push_back(std::move(chunk));
        }
    }
    // A blank header or footer is not worth keeping: it neither forces a merge nor adds empty
    // lines to the result.
    const std::string header = base::isBlank(oldCut->header) ? std::string() : oldCut->header;
    const std::string footer = base::isBlank(oldCut->footer) ? std::string() : oldCut->footer;
    if (foreign.empty() && header.empty() && footer.empty()) {
        return std::string(newText);
    }
    for (const auto& chunk : foreign) {
        if (!safeToMove(chunk.text)) {
            return fallBack("a foreign key cannot be moved safely");
        }
    }

    const auto newBlock = findFrontmatter(newText);
    // New text without frontmatter leaves this empty, and the merged block then consists only of
    // what is kept from the old one.
    const std::string newYaml = newBlock ? std::string(newBlock->yaml(newText)) + "\n" : std::string();
    Json newValues = Json::object();
    std::unordered_set<std::string> newKeys;
    if (newBlock) {
        auto newCut = cutYamlChunks(newYaml);
        if (!newCut) {
            return fallBack("the new frontmatter cannot be cut into keys");
        }
        for (const auto& chunk : newCut->chunks) {
            newKeys.insert(chunk.key);
        }
        // The unchecked value is sound because cutYamlChunks has just parsed the same text
        // successfully.
        newValues = parseYaml(newYaml).value().value;
    }
    // A foreign key that the new text also writes takes the new value; keeping both would put the
    // same key in the mapping twice. Spelling is compared exactly here, unlike in the known-key
    // test.
    std::erase_if(foreign, [&](const auto& chunk) { return newKeys.contains(chunk.key); });
    if (foreign.empty() && header.empty() && footer.empty()) {
        return std::string(newText);
    }

    std::string merged = header + newYaml;
    for (const auto& chunk : foreign) {
        merged += withFinalBreak(chunk.text);
    }
    merged += footer;
    // The blank lines after the new fence belong to the block and are left off, so the single
    // blank line added below replaces them.
    const std::string_view newBody = newBlock ? newText.substr(newBlock->blockEnd) : newText;
    std::string result = "---\n" + merged + "---\n\n" + std::string(newBody);

    // The merged text must read back as exactly the new keys plus the kept ones, unchanged.
    const auto resultBlock = findFrontmatter(result);
    // A `---` line inside the merged YAML would close the block early, and the block found would
    // then be shorter than what was put in.
    if (!resultBlock || std::string(resultBlock->yaml(result)) + "\n" != merged) {
        return fallBack("the merged frontmatter does not read back");
    }
    // Pieces that were valid apart may fail together. A kept value can use an alias whose anchor
    // stood in a key that was not carried over, which leaves it undefined or pointing at something
    // else.
    const auto mergedParsed = parseYaml(merged);
    if (!mergedParsed || !mergedParsed.value().value.is_object()) {
        return fallBack("the merged frontmatter is not a mapping");
    }
    const Json& mergedValues = mergedParsed.value().value;
    const Json oldValues = parseYaml(oldYaml).value().value;
    for (const auto& [key, value] : newValues.items()) {
        const Json* mergedValue = findValue(mergedValues, key);
        if (mergedValue == nullptr || *mergedValue != value) {
            return fallBack("a new key changed in the merge");
        }
    }
    for (const auto& chunk : foreign) {
        const Json* mergedValue = findValue(mergedValues, chunk.key);
        const Json* oldValue = findValue(oldValues, chunk.key);
        if (mergedValue == nullptr || oldValue == nullptr || *mergedValue != *oldValue) {
            return fallBack("a kept key changed in the merge");
        }
    }
    // New and foreign keys do not overlap after the removal above, so equal counts, with the two
    // loops, prove that no extra key appeared.
    if (mergedValues.size() != newValues.size() + foreign.size()) {
        return fallBack("the merged frontmatter has other keys");
    }
    return result;
}

// The given keys must be in normalised form, since each chunk's key is normalised before the
// lookup. Nothing is returned when the YAML cannot be cut; a count of 0 means no key matched, and
// the text then differs from the input at most in its line ends.
std::optional<DroppedKeys> dropFrontmatterKeys(std::string_view raw,
                                               const std::unordered_set<std::string>& keys) {
    std::string text = toLf(raw);
    const auto block = findFrontmatter(text);
    if (!block) {
        return DroppedKeys{std::move(text), 0};
    }
    auto cut = cutYamlChunks(std::string(block->yaml(text)) + "\n");
    if (!cut) {
        return std::nullopt;
    }
    const std::size_t before = cut->chunks.size();
    std::erase_if(cut->chunks,
                  [&](const auto& chunk) { return keys.contains(normalizePropertyName(chunk.key)); });
    const int dropped = static_cast<int>(before - cut->chunks.size());
    if (dropped == 0) {
        return DroppedKeys{std::move(text), 0};
    }
    const bool blankHeader = base::isBlank(cut->header);
    const bool blankFooter = base::isBlank(cut->footer);
    // With no key and no comment left the whole block goes, including the blank lines after it. A
    // remaining comment is enough to keep the fences.
    if (cut->chunks.empty() && blankHeader && blankFooter) {
        return DroppedKeys{text.substr(block->blockEnd), dropped};
    }
    std::string yaml = blankHeader ? std::string() : cut->header;
    for (const auto& chunk : cut->chunks) {
        yaml += withFinalBreak(chunk.text);
    }
    if (!blankFooter) {
        yaml += cut->footer;
    }
    // yamlEnd is the line break before the closing fence, so the fence starts one byte later. In
    // "---\nx: 1\n---\nHi" that is 8 and 9, and the copy resumes at 12, keeping the spacing before
    // the body.
    const std::size_t fenceStart = block->yamlEnd + 1;
    return DroppedKeys{"---\n" + yaml + "---" + text.substr(fenceStart + 3), dropped};
}

std::optional<std::string> insertNoteId(std::string_view raw, std::string_view id) {
    const std::string text = toLf(raw);
    // The id goes through the scalar writer because raw text such as `12` or `a: b` would read
    // back as a number or a mapping.
    const std::string idLine = "id: " + writeYamlScalar(Json(std::string(id))) + "\n";
    const auto block = findFrontmatter(text);
    if (!block) {
        return "---\n" + idLine + "---\n\n" + text;
    }
    const std::string yaml = std::string(block->yaml(text)) + "\n";
    const auto parsed = parseYaml(yaml);
    if (!parsed) {
        return std::nullopt;
    }
    const Json& value = parsed.value().value;
    // Null is let through because a block of only comments or blank lines has no value yet and can
    // take a key; a list or a plain text cannot.
    if (!value.is_null() && !value.is_object()) {
        return std::nullopt;
    }
    // An `id` key that is already there, even an empty one, must be replaced, as a second line
    // would repeat the key. Its whole chunk gives way to the new line, so this path needs YAML
    // that can be cut.
    if (value.is_object() && value.contains("id")) {
        auto cut = cutYamlChunks(yaml);
        if (!cut) {
            return std::nullopt;
        }
        std::string rebuilt = cut->header;
        for (const auto& chunk : cut->chunks) {
            rebuilt += chunk.key == "id" ? idLine : withFinalBreak(chunk.text);
        }
        rebuilt += cut->footer;
        return "---\n" + rebuilt + text.substr(block->yamlEnd + 1);
    }
    // Offset 4 is just past the opening fence, so the id becomes the first key and the rest stays
    // untouched.
    return "---\n" + idLine + text.substr(4);
}

// Gives a copied note its own identity: first the note id, then one minted id for each entry id
// found in the body. It fails only when the note id can neither be swapped in place nor inserted.
std::optional<std::string> reidentifyCopy(std::string_view raw, std::string_view newId,
                                          const std::function<std::string()>& mintId) {
    std::string text = toLf(raw);
    std::optional<std::string> withId;
    if (const auto block = findFrontmatter(text)) {
        // The first `id:` line with a value, replaced in place.
        for (std::size_t lineStart = block->yamlStart; lineStart < block->yamlEnd;) {
            const std::size_t lineEnd = std::min(text.find('\n', lineStart), block->yamlEnd);
            const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
            // Matching plain lines needs no parse, so it works on YAML that cannot be cut. A bare
            // `id:` is left to insertNoteId, as its value might stand on the lines below.
            if (line.starts_with("id:") && line.find_first_not_of(" \t", 3) != std::string_view::npos) {
                withId = text.substr(0, lineStart) + "id: " + writeYamlScalar(Json(std::string(newId))) +
                         text.substr(lineEnd);
                break;
            }
            lineStart = lineEnd + 1;
        }
    }
    if (!withId) {
        withId = insertNoteId(text, newId);
        if (!withId) {
            return std::nullopt;
        }
    }
    text = std::move(*withId);
    // The block is looked up again because the new id may have moved every offset after it.
    const auto block = findFrontmatter(text);
    const std::size_t bodyStart = block ? block->blockEnd : 0;
    const std::string_view body = std::string_view(text).substr(bodyStart);
    const std::vector<markdown::FencedRange> fences = markdown::fencedRanges(body);

    // Replacements as (offset in body, length, new text), applied from the end.
    struct Replacement {
        std::size_t at;
        std::size_t length;
        std::string with;
    };
    std::vector<Replacement> replacements;
    for (const auto& marker : findLegacyEntryMarkers(body, fences)) {
        const std::string_view markerText = body.substr(marker.start, marker.end - marker.start);
        const std::size_t comment = markerText.find("<!--tamble-entry");
        const std::size_t closing = markerText.find("-->", comment);
        // The attribute name must follow white space, so names that merely end in the same
        // letters, such as `uid="`, are passed over. The first real match settles the marker, and
        // its value is replaced only if it closes before the comment does.
        for (std::size_t found = markerText.find("id=\"", comment);
             found != std::string_view::npos && found < closing;
             found = markerText.find("id=\"", found + 1)) {
            const char before = markerText[found - 1];
            if (before != ' ' && before != '\t' && before != '\n') {
                continue;
            }
            const std::size_t valueStart = found + 4;
            const std::size_t valueEnd = markerText.find('"', valueStart);
            if (valueEnd != std::string_view::npos && valueEnd < closing) {
                replacements.push_back({marker.start + valueStart, valueEnd - valueStart, {}});
            }
            break;
        }
    }
    for (std::size_t lineStart = 0; lineStart < body.size();) {
        const std::size_t lineEnd = std::min(body.find('\n', lineStart), body.size());
        const std::string_view line = body.substr(lineStart, lineEnd - lineStart);
        // Header-like lines inside fenced code are sample text and keep their ids. So do
        // occurrences such as recur-2026-11-03, whose id is made from a date and not minted.
        if (line.starts_with("**") && !markdown::inFence(fences, lineStart)) {
            if (const auto idSpan = headerIdSpan(line);
                idSpan && !isRecurrenceFileId(line.substr(idSpan->first, idSpan->second))) {
                replacements.push_back({lineStart + idSpan->first, idSpan->second, {}});
            }
        }
        lineStart = lineEnd + 1;
    }
    // Ids are minted in text order, then put in from the end so earlier offsets stay valid.
    std::sort(replacements.begin(), replacements.end(),
              [](const auto& left, const auto& right) { return left.at < right.at; });
    // mintId runs once per replacement and not for ids that stay, so a caller handing out ids from
    // a sequence uses exactly as many as are written.
    for (auto& replacement : replacements) {
        replacement.with = mintId();
    }
    std::string rewritten(body);
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend(); ++replacement) {
        rewritten.replace(replacement->at, replacement->length, replacement->with);
    }
    return text.substr(0, bodyStart) + rewritten;
}

} // namespace tamble::format
