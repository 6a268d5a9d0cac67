#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tamble::format::markdown {

/// A fenced code block: from the start of its opening line to the end of its closing line (or of
/// the text, when it is never closed).
struct FencedRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const FencedRange&, const FencedRange&) = default;
};

/// The fenced code blocks of a text, in order: a line of three or more backticks or tildes
/// (indented up to three spaces) opens one, a line of the same character at least as long with
/// nothing after it but blanks closes it, and one never closed runs to the end of the text. The
/// note format and the entry dialect skip what lies inside; indented code is not excluded.
std::vector<FencedRange> fencedRanges(std::string_view text);

/// Whether a byte offset lies inside one of the ranges (sorted, as fencedRanges gives them).
bool inFence(const std::vector<FencedRange>& ranges, std::size_t offset);

} // namespace tamble::format::markdown
