/*
 * Rewrites only the top-level blocks of a note's file that changed, keeping the bytes around them.
 * First layoutOf matches a text with the note's body and records where each block stands, a digest
 * of its key and which file blocks each body block wrote. Then patchNoteFile compares a new body
 * with the layout's note, splices in the new text, reads the neighbourhood back and derives the
 * next layout. Either gives nothing as soon as a check fails, so a caller needs another way to
 * write the note. For its part, hashWritten takes up the hashing of a text where an earlier
 * layout's text still agrees.
 */
#include "core/vault/note_patch.hpp"

#include "core/base/vault_path.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/note_file.hpp"
#include "core/format/source_patch.hpp"
#include "core/vault/body_writer.hpp"
#include "core/vault/splice.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tamble::vault {

namespace {

using Range = std::pair<std::size_t, std::size_t>;

// std::hash promises equal results only within one run of the program, so these digests must not
// be stored and compared in a later run.
std::uint64_t keyDigest(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// Folds texts into one 64-bit digest; each text ends with a separator so that ("ab", "c") and
// ("a", "bc") differ.
class Digest {
  public:
    void add(std::string_view text) {
        value_ = (value_ ^ std::hash<std::string_view>{}(text)) * 0x100000001B3ull;
        value_ = (value_ ^ 0x1Fu) * 0x100000001B3ull;
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// The top-level blocks of a document tree; nothing for a tree without them.
const base::Json* topBlocks(const base::Json& tree) {
    // The result points into the tree, so it must not outlive it.
    const auto content = tree.find("content");
    return tree.is_object() && content != tree.end() && content->is_array() ? &*content : nullptr;
}

model::Body documentOf(base::Json blocks) {
    return model::Body::fromTree(base::Json{{"type", "doc"}, {"content", std::move(blocks)}});
}

// The text without the line breaks and blank lines it ends with.
std::string_view withoutTrailingBreaks(std::string_view text) {
    // Each round drops the final line breaks, then a last line of only spaces or tabs, which may
    // uncover more breaks. Spaces that end a line with text stay: "a  " followed by two breaks
    // gives "a  ".
    for (;;) {
        while (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        // With no break left, rfind gives npos and adding 1 wraps to 0, the start of the only
        // line.
        const std::size_t lineStart = text.rfind('\n') + 1;
        if (lineStart == text.size() || text.find_first_not_of(" \t", lineStart) != std::string_view::npos) {
            return text;
        }
        text.remove_suffix(text.size() - lineStart);
    }
}

// What each block reads as when written on its own, one run of keys after the other; counts[i]
// is how many file blocks block i writes. Nothing when a block defines link references.
std::optional<std::vector<std::uint64_t>>
keysWrittenAlone(const base::Json& blocks, const BodyWriter& writeOut, std::vector<std::size_t>& counts) {
    std::vector<std::uint64_t> keys;
    for (const base::Json& block : blocks) {
        const std::string written = writeOut(documentOf(base::Json::array({block})));
        const auto read = topLevelBlocks(written);
        // A link reference definition can change how other blocks read, so a block read on its own
        // would prove nothing about the whole file.
        if (!read || read->definesReferences) {
            return std::nullopt;
        }
        for (const std::string& key : read->keys) {
            keys.push_back(keyDigest(key));
        }
        // A block may write several file blocks or none, so the keys alone would not tell which
        // block they came from.
        counts.push_back(read->keys.size());
    }
    return keys;
}

// How many bytes two texts begin with alike; compared a page at a time, which is many times
// faster than byte by byte.
std::size_t commonPrefix(std::string_view left, std::string_view right) {
    constexpr std::size_t kPage = 4096;
    const std::size_t length = std::min(left.size(), right.size());
    std::size_t at = 0;
    while (at + kPage <= length && std::memcmp(left.data() + at, right.data() + at, kPage) == 0) {
        at += kPage;
    }
    // Finds the exact byte within the page that differed, or in a last part shorter than a page.
    // For long texts that first differ at byte 5000, one page matches and this loop runs from 4096
    // to 5000.
    while (at < length && left[at] == right[at]) {
        ++at;
    }
    return at;
}

} // namespace

// The order of the lists counts, not just what they hold. The labels between them keep their texts
// apart: three tags give six texts, as do two media, and could otherwise digest alike.
std::uint64_t contextDigest(const RenderContext& context) {
    Digest digest;
    for (const auto& [id, path] : context.index) {
        digest.add(id);
        digest.add(path);
    }
    digest.add("tags");
    for (const model::Tag& tag : context.tags) {
        digest.add(tag.id);
        digest.add(tag.name);
    }
    digest.add("media");
    for (const model::Media& media : context.media) {
        digest.add(media.id);
        digest.add(media.name);
        digest.add(media.storageKey);
    }
    digest.add("properties");
    for (const model::PropertyDef& def : context.properties) {
        digest.add(def.toJson().dump());
    }
    return digest.value();
}

// The hash state after a step depends only on the bytes before it, so a step of the old layout
// holds for the new text if it lies within their common beginning. The steps kept and added here
// go into `layout` for the next call.
std::string hashWritten(BodyLayout& layout, const BodyLayout* before, std::string_view text) {
    const auto isAscii = [](char byte) { return static_cast<unsigned char>(byte) < 0x80; };
    layout.hashSteps.clear();
    std::size_t at = 0;
    base::ContentHashState state;
    if (before != nullptr && before->text != nullptr) {
        const std::string& old = *before->text;
        const std::size_t common = commonPrefix(old, text);
        for (const auto& step : before->hashSteps) {
            // Steps are in rising order, so the first one past the common part ends the search.
            // With steps at 100, 400 and 900 and 500 bytes alike, hashing resumes at 400.
            if (step.first > common) {
                break;
            }
            layout.hashSteps.push_back(step);
            at = step.first;
            state = step.second;
        }
    }
    const std::string_view view = text;
    for (const auto& range : layout.ranges) {
        const std::size_t start = range.first;
        // A step may only end after an ASCII byte (see addToContentHash).
        if (start <= at || start > view.size() || !isAscii(view[start - 1])) {
            // No bytes are lost by skipping a step: they go in with the next one, or with the rest
            // after the loop. The test on `at` comes first, so a start of 0 never reads the byte
            // before the text.
            continue;
        }
        base::addToContentHash(state, view.substr(at, start - at));
        at = start;
        layout.hashSteps.emplace_back(at, state);
    }
    base::addToContentHash(state, view.substr(at));
    return base::contentHashDigits(state);
}

std::optional<BodyLayout> layoutOf(std::string_view text, const model::Note& note,
                                   const std::vector<model::Link>& links, const std::string& relPath,
                                   bool isPeriodBody, const RenderContext& context) {
    // Splicing and the trimming of blank lines know only '\n', so a text with carriage returns
    // gets no layout.
    if (!note.content || note.content->isText() || text.find('\r') != std::string_view::npos) {
        return std::nullopt;
    }
    BodyLayout layout;
    // This is the frontmatter the note would write, not the text's own. It lets patchNoteFile tell
    // whether the note's fields changed, even if the file spells them otherwise.
    layout.frontmatter = format::writeFrontmatter(
        format::noteFrontmatter(note, noteWriteOptions(links, relPath, isPeriodBody, context)));
    const std::string_view body = format::markdown::splitFrontmatter(text).second;
    // The body is a view into `text`, so the pointers' difference is its offset. Ranges found in
    // the body are shifted by it: with 40 bytes of frontmatter, [0, 12) becomes [40, 52).
    layout.bodyStart = static_cast<std::size_t>(body.data() - text.data());
    const auto blocks = topLevelBlocks(body);
    if (!blocks || blocks->definesReferences) {
        return std::nullopt;
    }
    for (const auto& [start, end] : blocks->ranges) {
        layout.ranges.emplace_back(start + layout.bodyStart, end + layout.bodyStart);
    }
    for (const std::string& key : blocks->keys) {
        layout.keys.push_back(keyDigest(key));
    }
    const BodyWriter writeOut(relPath, context);
    const bool matches = note.content->withTree([&](const base::Json& tree) {
        const base::Json* content = topBlocks(tree);
        if (content == nullptr) {
            return false;
        }
        std::vector<std::size_t> counts;
        const auto alone = keysWrittenAlone(*content, writeOut, counts);
        // The file may hold more blocks than the body writes, as long as the body's come first.
        // The size test must precede std::equal, which would otherwise read past the end of the
        // layout's keys.
        if (!alone || alone->size() > layout.keys.size() ||
            !std::equal(alone->begin(), alone->end(), layout.keys.begin())) {
            return false;
        }
        std::size_t next = 0;
        for (const std::size_t count : counts) {
            layout.firstBlock.push_back(next);
            next += count;
        }
        // The extra last entry closes the final block, so body block i wrote the file blocks from
        // firstBlock[i] up to firstBlock[i + 1]. Counts of 1, 2 and 1 give 0, 1, 3, 4.
        layout.firstBlock.push_back(next);
        return true;
    });
    if (!matches) {
        return std::nullopt;
    }
    // The layout's `note` is not set here; patchNoteFile gives nothing until the caller has set
    // it.
    return layout;
}

std::optional<PatchedNote> patchNoteFile(const BodyLayout& layout, const model::Note& note,
                                         const std::vector<model::Link>& links, const std::string& relPath,
                                         bool isPeriodBody, std::string_view oldText,
                                         const RenderContext& context) {
    // `oldText` must be the very text the layout describes: its ranges are used as offsets into it
    // without a further check.
    if (!note.content || note.content->isText() || !layout.note || !layout.note->content ||
        layout.note->content->isText()) {
        return std::nullopt;
    }
    const format::NoteWriteOptions options = noteWriteOptions(links, relPath, isPeriodBody, context);
    // Only the body is patched, so a change to the frontmatter leaves the whole note to the
    // caller.
    if (format::writeFrontmatter(format::noteFrontmatter(note, options)) != layout.frontmatter) {
        return std::nullopt;
    }

    // The body's blocks that changed: [head, oldCount - tail) of the old, [head, newCount - tail)
    // of the new.
    std::size_t head = 0;
    std::size_t tail = 0;
    std::size_t oldCount = 0;
    std::size_t newCount = 0;
    PatchedNote patched;
    const bool diffed = layout.note->content->withTree([&](const base::Json& oldTree) {
        return note.content->withTree([&](const base::Json& newTree) {
            const base::Json* oldBlocks = topBlocks(oldTree);
            const base::Json* newBlocks = topBlocks(newTree);
            if (oldBlocks == nullptr || newBlocks == nullptr) {
                return false;
            }
            oldCount = oldBlocks->size();
            newCount = newBlocks->size();
            while (head < oldCount && head < newCount && (*oldBlocks)[head] == (*newBlocks)[head]) {
                ++head;
            }
            // Counting only what the head left keeps the two from overlapping. Going from two
            // equal blocks to three gives head 2 and tail 0, so one block is inserted at index 2.
            while (tail < oldCount - head && tail < newCount - head &&
                   (*oldBlocks)[oldCount - 1 - tail] == (*newBlocks)[newCount - 1 - tail]) {
                ++tail;
            }
            for (std::size_t idx = head; idx < newCount - tail; ++idx) {
                patched.blocks.push_back((*newBlocks)[idx]);
            }
            return true;
        });
    });
    // A layout has one entry per body block plus the closing one; any other size means it does not
    // belong to this note.
    if (!diffed || layout.firstBlock.size() != oldCount + 1) {
        return std::nullopt;
    }
    if (head == oldCount && head == newCount) {
        patched.text = std::string(oldText);
        patched.layout = layout;
        return patched;
    }

    // The file blocks the changed body blocks wrote: [from, to).
    const std::vector<Range>& ranges = layout.ranges;
    const std::size_t fileCount = ranges.size();
    const std::size_t from = layout.firstBlock[head];
    // With firstBlock 0, 1, 3, 4 and only the middle one of three body blocks changed, the file
    // blocks are [1, 3).
    const std::size_t to = layout.firstBlock[oldCount - tail];
    // A paragraph a picture was split out of is one stretch of text for several blocks: it is
    // replaced whole or not at all.
    if ((from > 0 && from < fileCount && ranges[from] == ranges[from - 1]) ||
        (to > 0 && to < fileCount && ranges[to] == ranges[to - 1])) {
        return std::nullopt;
    }
    // Without frontmatter, new text at the very top could be read as frontmatter.
    if (from == 0 && layout.bodyStart == 0) {
        return std::nullopt;
    }
    const auto endOfText = [&](std::size_t block) {
        // A block's range can include blank lines after it. Stopping at its last text leaves them
        // in the file as separators.
        return ranges[block].first +
               withoutTrailingBreaks(
                   oldText.substr(ranges[block].first, ranges[block].second - ranges[block].first))
                   .size();
    };

    const BodyWriter writeOut(relPath, context);
    std::vector<std::size_t> counts;
    // These keys are what the new blocks must still read as once they stand in the file.
    const auto expected = keysWrittenAlone(patched.blocks, writeOut, counts);
    if (!expected) {
        return std::nullopt;
    }
    std::string fresh = patched.blocks.empty() ? std::string() : writeOut(documentOf(patched.blocks));
    // The old text's own breaks follow the splice, so the writer's final ones would double them.
    fresh.resize(withoutTrailingBreaks(fresh).size());

    // If the changed blocks neither had nor write any text, these stay 0 and the text comes out
    // unchanged, but it is still checked and given a new layout.
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
    if (from < to) {
        start = ranges[from].first;
        end = endOfText(to - 1);
        const std::string_view old = oldText.substr(start, end - start);
        replacement = fresh;
        if (!fresh.empty() && context.lookup != nullptr) {
            // Within the changed blocks, what did not change keeps the old text's spelling.
            const NotesLookup lookup(*context.lookup, context.index);
            const std::string noteDir(base::parentOfVaultPath(relPath));
            bool repaired = false;
            const format::Rewrite rewrite = [&](std::string_view source) {
                format::markdown::ReadBody read = format::markdown::readBody(source, noteDir, lookup);
                repaired = repaired || read.repaired;
                return writeOut(model::Body::fromTree(format::markdown::toJson(std::move(read.doc))));
            };
            // The callback sets `repaired` while keepSource runs, so it is tested afterwards. If
            // any piece needed repair, the freshly written text is used instead.
            if (auto kept = format::keepSource(old, fresh, rewrite); kept && !repaired) {
                replacement = std::move(kept->text);
            }
        }
        patched.replaced = std::string(old);
        if (replacement.empty()) {
            // The blocks went: with the blank lines after them, or before them at the end.
            if (to < fileCount) {
                // Taking the following blank lines along leaves the ones before the gap to
                // separate its neighbours. At the end of the file the cut instead starts right
                // after the previous block's text, and what ended the file stays.
                end = ranges[to].first;
            } else if (from > 0) {
                start = endOfText(from - 1);
            } else {
                return std::nullopt;
            }
        }
    } else if (!fresh.empty()) {
        // Nothing is replaced here, so start and end are equal. New text goes before the next
        // block with a blank line after it, or after the last block's text with a blank line
        // before it.
        if (from < fileCount) {
            start = end = ranges[from].first;
            replacement = fresh + "\n\n";
        } else if (from > 0) {
            start = end = endOfText(from - 1);
            replacement = "\n\n" + fresh;
        } else {
            return std::nullopt;
        }
    }
    patched.text.reserve(oldText.size() - (end - start) + replacement.size());
    patched.text.append(oldText.substr(0, start));
    patched.text.append(replacement);
    patched.text.append(oldText.substr(end));

    // The new blocks must read back among their unchanged neighbours as they read on their own,
    // and the neighbours as before.
    const auto delta =
        static_cast<std::ptrdiff_t>(patched.text.size()) - static_cast<std::ptrdiff_t>(oldText.size());
    // The window takes in one neighbour on either side, and more while they share that neighbour's
    // range, since one stretch of text can only be read whole.
    std::size_t low = from;
    if (from > 0) {
        low = from - 1;
        while (low > 0 && ranges[low - 1] == ranges[low]) {
            --low;
        }
    }
    std::size_t high = to;
    if (to < fileCount) {
        high = to + 1;
        while (high < fileCount && ranges[high] == ranges[to]) {
            ++high;
        }
    }
    // With no block before the change, the window starts where the body does; with none after it,
    // it runs to the end of the text. An old end of 80 becomes 84 when the text grew by 4 bytes.
    const std::size_t windowStart = low < from ? ranges[low].first : layout.bodyStart;
    const std::size_t windowEnd =
        high > to ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ranges[high - 1].second) + delta)
                  : patched.text.size();
    const auto window =
        topLevelBlocks(std::string_view(patched.text).substr(windowStart, windowEnd - windowStart));
    if (!window || window->definesReferences ||
        window->keys.size() != (from - low) + expected->size() + (high - to)) {
        return std::nullopt;
    }
    for (std::size_t idx = 0; idx < window->keys.size(); ++idx) {
        // For the blocks before the change this wraps around, but the first case below is chosen
        // then and the value goes unused. With low 4, from 5, to 7 and two new blocks, the window
        // must hold old key 4, both new keys, then old key 7.
        const std::size_t middle = idx - (from - low);
        const std::uint64_t want = idx < from - low ? layout.keys[low + idx]
                                   : middle < expected->size()
                                       ? (*expected)[middle]
                                       : layout.keys[to + (middle - expected->size())];
        if (keyDigest(window->keys[idx]) != want) {
            return std::nullopt;
        }
    }

    // The layout of the new text.
    BodyLayout& next = patched.layout;
    next.frontmatter = layout.frontmatter;
    next.bodyStart = layout.bodyStart;
    // The window's blocks stand where its reading found them: a list's range, for one, takes in
    // the blank line after it only while a block follows.
    next.ranges.assign(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(low));
    // Keys are copied up to `from` but ranges only up to `low`: the neighbours' keys were just
    // confirmed, while their ranges come from the window. Both lists must end up equally long.
    next.keys.assign(layout.keys.begin(), layout.keys.begin() + static_cast<std::ptrdiff_t>(from));
    next.keys.insert(next.keys.end(), expected->begin(), expected->end());
    for (const Range& range : window->ranges) {
        next.ranges.emplace_back(range.first + windowStart, range.second + windowStart);
    }
    for (std::size_t idx = to; idx < high; ++idx) {
        next.keys.push_back(layout.keys[idx]);
    }
    // Blocks past the window were not read again; their bytes are the same and only moved by
    // `delta`.
    for (std::size_t idx = high; idx < fileCount; ++idx) {
        next.ranges.emplace_back(
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ranges[idx].first) + delta),
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ranges[idx].second) + delta));
        next.keys.push_back(layout.keys[idx]);
    }
    next.firstBlock.assign(layout.firstBlock.begin(),
                           layout.firstBlock.begin() + static_cast<std::ptrdiff_t>(head));
    std::size_t block = from;
    for (const std::size_t count : counts) {
        next.firstBlock.push_back(block);
        block += count;
    }
    // The closing entry is carried over too. Subtracting `to` first cannot go below zero, as these
    // entries start at it. If the middle of 0, 1, 3, 4 now writes one file block instead of two,
    // the result is 0, 1, 2, 3.
    for (std::size_t idx = oldCount - tail; idx <= oldCount; ++idx) {
        next.firstBlock.push_back(layout.firstBlock[idx] - to + block);
    }
    // Unlike the unchanged case above, this layout's `note`, `text` and hash steps were not
    // carried over, and the caller must set `note` before patching from it again.
    return patched;
}

} // namespace tamble::vault
