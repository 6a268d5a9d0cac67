/*
 * Converts between zero-based grid positions and the text of addresses and ranges, with no state
 * outside the arguments. Parsing takes a letter run and a digit run, turns each into a number
 * counted from 1 and subtracts one; printing goes the other way. The range functions build on the
 * single-address ones and sort the corners, so a parsed range starts at its top left.
 */
#include "core/sheets/cell_address.hpp"

#include <algorithm>

namespace tamble::sheets {

namespace {} // namespace

std::string columnName(std::int32_t index) {
    std::string letters;
    std::int64_t remaining = static_cast<std::int64_t>(index) + 1;
    while (remaining > 0) {
        // Taking one off first makes the digits run from A to Z with no zero. Index 27 starts as
        // 28: 27 % 26 gives B, 27 / 26 leaves 1, which drops to 0 and gives A, so AB.
        --remaining;
        letters.insert(letters.begin(), static_cast<char>('A' + remaining % 26));
        remaining /= 26;
    }
    return letters;
}

std::int32_t columnIndex(std::string_view letters) {
    if (letters.empty())
        return -1;
    std::int64_t index = 0;
    for (char ch : letters) {
        if (!isAddressLetter(ch))
            return -1;
        const int position = (ch >= 'a' ? ch - 'a' : ch - 'A') + 1;
        // Clamping at each step keeps a long letter run from overflowing. The limit is one above
        // kMaxIndex because the return subtracts one.
        index = std::min<std::int64_t>(index * 26 + position, std::int64_t{kMaxIndex} + 1);
    }
    return static_cast<std::int32_t>(index - 1);
}

std::optional<CellAddress> parseCellAddress(std::string_view text) {
    std::size_t split = 0;
    while (split < text.size() && isAddressLetter(text[split]))
        ++split;
    if (split == 0 || split == text.size())
        return std::nullopt;
    std::int64_t row = 0;
    for (std::size_t pos = split; pos < text.size(); ++pos) {
        if (!isAddressDigit(text[pos]))
            return std::nullopt;
        row = std::min<std::int64_t>(row * 10 + (text[pos] - '0'), kMaxIndex);
    }
    return CellAddress{columnIndex(text.substr(0, split)), static_cast<std::int32_t>(row - 1)};
}

std::string cellName(CellAddress cell) {
    return columnName(cell.col) + std::to_string(cell.row + 1);
}

CellRange rangeBetween(CellAddress one, CellAddress other) {
    return {{std::min(one.col, other.col), std::min(one.row, other.row)},
            {std::max(one.col, other.col), std::max(one.row, other.row)}};
}

std::optional<CellRange> parseCellRange(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto one = parseCellAddress(text.substr(0, colon));
    const auto other = parseCellAddress(text.substr(colon + 1));
    if (!one || !other)
        return std::nullopt;
    return rangeBetween(*one, *other);
}

std::string rangeName(CellRange range) {
    if (range.first == range.last)
        return cellName(range.first);
    return cellName(range.first) + ":" + cellName(range.last);
}

} // namespace tamble::sheets
