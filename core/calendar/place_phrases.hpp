#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tamble::calendar {

/// Where a place named in a line lies, by byte offsets; the "at" or "@" before it is not part of it.
struct PlacePhrase {
    std::size_t start = 0;
    std::size_t end = 0;
};

/// The places a line names after "at" or "@" ("at Blue Cafe", "@Luigi's"), in order. `taken`
/// marks, byte by byte, the pieces of the line already read as something else: a place never
/// reaches into one. Not places: "at" after looking and judging words ("look at", "good at"),
/// what runs into a time or degree ("at least", "at noon", "at the latest"), a lone article.
std::vector<PlacePhrase> findPlacePhrases(std::string_view line, const std::vector<bool>& taken);

} // namespace tamble::calendar
