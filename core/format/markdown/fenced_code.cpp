/*
 * Finds fenced code blocks by walking a text line by line with at most one block open at a time. A
 * helper measures each line's run of fence characters, and the walk compares that run with the
 * opening one to tell a closing line from code that only looks like a fence. The ranges come out
 * sorted and without overlap, which the offset lookup needs for its binary search.
 */
#include "core/format/markdown/fenced_code.hpp"

#include <algorithm>

namespace tamble::format::markdown {

namespace {

struct FenceLine {
    char marker = 0;
    std::size_t length = 0;
    // Nothing but the fence characters and trailing blanks after them.
    bool bare = false;
};

// A line of up to three spaces, then three or more backticks or tildes.
bool readFenceLine(std::string_view line, FenceLine& fence) {
    std::size_t pos = 0;
    while (pos < 3 && pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    if (pos >= line.size() || (line[pos] != '`' && line[pos] != '~')) {
        return false;
    }
    fence.marker = line[pos];
    const std::size_t runStart = pos;
    while (pos < line.size() && line[pos] == fence.marker) {
        ++pos;
    }
    fence.length = pos - runStart;
    if (fence.length < 3) {
        return false;
    }
    // An opening line may carry text after the run, so this is only recorded; the caller demands
    // it of a closing line.
    fence.bare = line.find_first_not_of(" \t", pos) == std::string_view::npos;
    return true;
}

} // namespace

std::vector<FencedRange> fencedRanges(std::string_view text) {
    std::vector<FencedRange> ranges;
    bool open = false;
    FenceLine opening;
    std::size_t openStart = 0;
    for (std::size_t lineStart = 0; lineStart <= text.size();) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        FenceLine fence;
        if (readFenceLine(text.substr(lineStart, lineEnd - lineStart), fence)) {
            if (!open) {
                open = true;
                opening = fence;
                openStart = lineStart;
            } else if (fence.marker == opening.marker && fence.length >= opening.length && fence.bare) {
                // After an opening run of four, a run of three is content and the block stays
                // open.
                open = false;
                ranges.push_back({openStart, lineEnd});
            }
        }
        if (lineEnd == text.size()) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    if (open) {
        ranges.push_back({openStart, text.size()});
    }
    return ranges;
}

bool inFence(const std::vector<FencedRange>& ranges, std::size_t offset) {
    // Finds the first range starting after the offset, so the one before it is the only candidate.
    // With ranges 0-10 and 20-30, offset 15 lands on the first and fails the end check.
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), offset,
                         [](std::size_t value, const FencedRange& range) { return value < range.start; });
    if (after == ranges.begin()) {
        return false;
    }
    const FencedRange& range = *std::prev(after);
    return offset >= range.start && offset < range.end;
}

} // namespace tamble::format::markdown
