/*
 * Rebuilds a note's new text out of its old one, so that blocks which still read the same keep
 * their old spelling. Both texts are cut into frontmatter and top-level blocks, each block keyed
 * by the JSON of its normalised tree, and the two key lists are aligned by a longest common
 * subsequence. A walk over the old blocks then copies old text for matched blocks and takes new
 * text for the rest, with the frontmatter coming from the new text. The result is parsed again and
 * compared with the new text; a failed cut, alignment or comparison gives nothing.
 */
#include "core/vault/splice.hpp"

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <algorithm>
#include <vector>

namespace tamble::vault {

namespace {

using format::markdown::Node;

using Range = std::pair<std::size_t, std::size_t>;

// A text's frontmatter, and its body cut into top-level blocks.
struct Blocks : TopLevelBlocks {
    std::string frontmatter;
    std::string body;
};

std::string crlfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t idx = 0; idx < text.size(); ++idx) {
        if (text[idx] == '\r' && idx + 1 < text.size() && text[idx + 1] == '\n') {
            continue;
        }
        out += text[idx];
    }
    return out;
}

std::optional<Blocks> blocksOf(std::string_view text) {
    const auto [frontmatter, body] = format::markdown::splitFrontmatter(text);
    auto found = topLevelBlocks(body);
    if (!found) {
        return std::nullopt;
    }
    // The ranges are offsets into the body, not into the whole text, so they must be used with
    // this body. A missing frontmatter becomes an empty string.
    Blocks blocks{std::move(*found), frontmatter.value_or(""), std::string(body)};
    return blocks;
}

// For each old block, the new block it matches, by longest common subsequence; nothing when the
// blocks between the common beginning and end are too many to match. The common beginning and
// end always belong to a longest common subsequence, so only the middle needs the table, and an
// edit of one paragraph in a long note costs a one-cell table.
std::optional<std::vector<long>> matchBlocks(const std::vector<std::string>& old,
                                             const std::vector<std::string>& now) {
    std::vector<long> match(old.size(), -1);
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) {
        match[head] = static_cast<long>(head);
        ++head;
    }
    std::size_t tail = 0;
    // The tail may only use what the head left, so no block is matched twice: with old A, A and
    // new A, the head takes the pair and the second old A stays at -1.
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        match[old.size() - 1 - tail] = static_cast<long>(now.size() - 1 - tail);
        ++tail;
    }
    const std::size_t n = old.size() - head - tail;
    const std::size_t m = now.size() - head - tail;
    // The extra row and column are the zero base cases. 1,999 blocks against 1,999 make exactly
    // 4,000,000 cells and are still matched; one more on either side is refused.
    if ((n + 1) * (m + 1) > kMaxSpliceCells) {
        return std::nullopt;
    }
    std::vector<unsigned> table((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> unsigned& { return table[i * (m + 1) + j]; };
    // Filled from the end, so each cell holds the longest common length of the two suffixes
    // starting there, and the walk below can go forward.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) =
                old[head + i] == now[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (old[head + i] == now[head + j]) {
            match[head + i++] = static_cast<long>(head + j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

std::size_t trailingLineBreaks(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == '\n') {
        ++count;
    }
    return count;
}

void endWithBlankLine(std::string& out) {
    if (out.empty()) {
        return;
    }
    while (trailingLineBreaks(out) < 2) {
        out += '\n';
    }
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

} // namespace

std::optional<TopLevelBlocks> topLevelBlocks(std::string_view body) {
    TopLevelBlocks blocks;
    // One reading serves both the block ranges and the tree.
    format::markdown::TokenStream tokens =
        format::markdown::tokenize(body, format::markdown::Dialect::Notebook, &blocks.definesReferences);

    std::vector<std::size_t> lineStarts{0};
    for (std::size_t idx = 0; idx < body.size(); ++idx) {
        if (body[idx] == '\n') {
            lineStarts.push_back(idx + 1);
        }
    }
    const auto lineOffset = [&](int line) {
        return static_cast<std::size_t>(line) < lineStarts.size() ? lineStarts[static_cast<std::size_t>(line)]
                                                                  : body.size();
    };
    for (const auto& token : tokens) {
        if (token.level != 0 || token.isClose() || token.map[0] < 0) {
            continue;
        }
        const Range range{lineOffset(token.map[0]), std::min(lineOffset(token.map[1]), body.size())};
        // The splice copies text front to back, so a block may not start inside the one before it;
        // an equal range is let through for pictures split out of one paragraph.
        if (!blocks.ranges.empty() && range != blocks.ranges.back() &&
            range.first < blocks.ranges.back().second) {
            return std::nullopt;
        }
        blocks.ranges.push_back(range);
    }
    Node doc = format::markdown::normalizedDocument(format::markdown::tokensToDocument(std::move(tokens)));
    // Ranges come from the tokens and keys from the tree, and they are paired by index, so the
    // counts must agree.
    if (blocks.ranges.size() != doc.content.size()) {
        return std::nullopt;
    }
    blocks.keys.reserve(doc.content.size());
    for (Node& block : doc.content) {
        // Spellings that parse to the same tree give the same key, which is what lets the old
        // spelling stay.
        blocks.keys.push_back(format::markdown::toJson(std::move(block)).dump());
    }
    return blocks;
}

std::optional<Splice> preserveUnchanged(std::string_view oldText, std::string_view newText) {
    const std::string oldLf = crlfToLf(oldText);
    const auto old = blocksOf(oldLf);
    const auto now = blocksOf(newText);
    if (!old || !now) {
        return std::nullopt;
    }
    const std::size_t n = old->keys.size();
    const std::size_t m = now->keys.size();
    std::optional<std::vector<long>> lcs = matchBlocks(old->keys, now->keys);
    if (!lcs) {
        return std::nullopt;
    }
    std::vector<long> match = std::move(*lcs);

    // Old blocks sharing one stretch of text (pictures split out of one paragraph) stay matched
    // only when they match consecutive new blocks.
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first;
        while (last + 1 < n && old->ranges[last + 1] == old->ranges[first]) {
            ++last;
        }
        bool together = true;
        for (std::size_t idx = first; idx <= last; ++idx) {
            together = together && match[idx] >= 0 && (idx == first || match[idx] == match[idx - 1] + 1);
        }
        // The shared text can only be copied whole. Three pictures matched to new blocks 4, 5 and
        // 7 break the sequence, so all three count as unmatched.
        if (!together) {
            std::fill(match.begin() + static_cast<long>(first), match.begin() + static_cast<long>(last) + 1,
                      -1);
        }
        first = last + 1;
    }

    const std::string_view oldBody = old->body;
    const std::string_view newBody = now->body;
    // The end is exclusive and must be above the start. Line breaks at the end are cut so that the
    // caller sets the spacing.
    const auto newBlocksText = [&](std::size_t from, std::size_t to) {
        std::string_view text =
            newBody.substr(now->ranges[from].first, now->ranges[to - 1].second - now->ranges[from].first);
        while (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        return text;
    };

    std::string out;
    std::size_t copiedTo = 0;
    std::size_t nextNew = 0;
    bool removed = false;
    // After a run of removed blocks the gap that followed them goes too, so a deletion does not
    // leave the blank lines of both sides behind.
    bool skipBlankGap = false;
    std::size_t matched = 0;
    for (std::size_t idx = 0; idx < n;) {
        const Range range = old->ranges[idx];
        // The min keeps the length at 0 instead of wrapping when the block starts before copiedTo.
        const std::string_view gap = oldBody.substr(copiedTo, range.first - std::min(range.first, copiedTo));
        std::size_t last = idx;
        while (last + 1 < n && old->ranges[last + 1] == range) {
            ++last;
        }
        const bool dropGap = isBlank(gap) && ((copiedTo == 0 && removed) || skipBlankGap);
        skipBlankGap = false;
        if (match[idx] >= 0) {
            if (!dropGap) {
                out += gap;
            }
            const auto target = static_cast<std::size_t>(match[idx]);
            // New blocks with no old block in their place. Old A, C against new A, B, C reaches C
            // with nextNew 1 and target 2, so B goes in between, set off by blank lines.
            if (nextNew < target) {
                endWithBlankLine(out);
                out += newBlocksText(nextNew, target);
                out += "\n\n";
            }
            out += oldBody.substr(range.first, range.second - range.first);
            copiedTo = std::max(copiedTo, range.second);
            nextNew = static_cast<std::size_t>(match[last]) + 1;
            matched += last - idx + 1;
            idx = last + 1;
            continue;
        }
        // A run of unmatched old blocks, replaced by the new blocks up to the next match.
        std::size_t runEnd = idx;
        // Blocks sharing a range are matched or unmatched together by now, so a run cannot end
        // within such a group.
        while (runEnd < n && match[runEnd] < 0) {
            ++runEnd;
        }
        if (!dropGap) {
            out += gap;
        }
        const std::size_t upTo = runEnd < n ? static_cast<std::size_t>(match[runEnd]) : m;
        const std::size_t runStop = old->ranges[runEnd - 1].second;
        if (nextNew < upTo) {
            out += newBlocksText(nextNew, upTo);
            // newBlocksText cut the line breaks, so the old run's own count is put back, at least
            // one, to keep the next gap in place.
            out.append(std::max<std::size_t>(
                           1, trailingLineBreaks(oldBody.substr(range.first, runStop - range.first))),
                       '\n');
        } else {
            removed = true;
            skipBlankGap = copiedTo > 0 || !out.empty();
        }
        copiedTo = std::max(copiedTo, runStop);
        nextNew = std::max(nextNew, upTo);
        idx = runEnd;
    }
    std::string_view tail = oldBody.substr(std::min(copiedTo, oldBody.size()));
    if (skipBlankGap && nextNew >= m && isBlank(tail)) {
        // The last blocks went: the text ends with the block before them.
        while (out.ends_with("\n\n")) {
            // When A\n\nB\n loses B, out is A\n\n here and is cut back to A\n.
            out.pop_back();
        }
        tail = {};
    }
    if (nextNew < m) {
        endWithBlankLine(out);
        out += newBlocksText(nextNew, m);
        if (oldBody.ends_with('\n') || !tail.empty()) {
            out += '\n';
        }
    }
    out += tail;

    Splice splice;
    splice.text = now->frontmatter + out;
    splice.totalBlocks = m;
    // Counts blocks of the new text, so an edit that only deletes blocks reports 0 changed.
    splice.changedBlocks = m - std::min(m, matched);
    // The spliced text must read back exactly as the new text does.
    const auto check = blocksOf(splice.text);
    if (!check || check->frontmatter != now->frontmatter || check->keys != now->keys) {
        return std::nullopt;
    }
    return splice;
}

} // namespace tamble::vault
