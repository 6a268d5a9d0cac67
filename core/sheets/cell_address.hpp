#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::sheets {

/// A cell's place in the grid, counted from 0: `B3` is column 1, row 2.
struct CellAddress {
    std::int32_t col = 0;
    std::int32_t row = 0;
    friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

/// A rectangle of cells, corners included; `first` is the top left, `last` the bottom right.
struct CellRange {
    CellAddress first;
    CellAddress last;
    friend bool operator==(const CellRange&, const CellRange&) = default;
    bool contains(CellAddress cell) const {
        return cell.col >= first.col && cell.col <= last.col && cell.row >= first.row && cell.row <= last.row;
    }
};

/// The largest column or row index an address can name. Longer letter runs or digit runs are
/// clamped here: such a cell is far outside any grid and reads as nothing either way.
constexpr std::int32_t kMaxIndex = 0x3fffffff;

/// The characters an address is written with: letters of either case, then digits.
constexpr bool isAddressLetter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
constexpr bool isAddressDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

/// The letters of a column in bijective base 26: 0 is A, 25 is Z, 26 is AA.
std::string columnName(std::int32_t index);

/// The column a run of letters names (either case); -1 for an empty or non-letter text.
std::int32_t columnIndex(std::string_view letters);

/// The address written as letters then digits (`B3`, `aa10`), or nothing for any other text.
/// Row 0 (`A0`) is a valid address of row -1, which lies outside every grid.
std::optional<CellAddress> parseCellAddress(std::string_view text);

/// The address as the page shows it: `B3`.
std::string cellName(CellAddress cell);

/// The range two corners make, whichever comes first.
CellRange rangeBetween(CellAddress one, CellAddress other);

/// A range written `A1:C4` (either corner first), or nothing for any other text.
std::optional<CellRange> parseCellRange(std::string_view text);

/// The range as the page writes it: `A1:B3`, or one address when both corners are the same cell.
std::string rangeName(CellRange range);

} // namespace tamble::sheets
