/*
 * Checks the conversions between zero-based column and row indexes and the written names of cells
 * and ranges, in both directions and at the edges of what parsing accepts.
 */
#include "core/sheets/cell_address.hpp"

#include <gtest/gtest.h>

namespace tamble::sheets {
namespace {

TEST(CellAddress, converts_columns_both_ways) {
    // Letters count in base 26 without a zero: Z is 25 and AA follows as 26, so ZZ is 26 + 676 - 1
    // = 701.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "A"},   {25, "Z"},   {26, "AA"},   {27, "AB"},    {51, "AZ"},
        {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [index, letters] : cases) {
        EXPECT_EQ(columnName(index), letters) << index;
        EXPECT_EQ(columnIndex(letters), index) << letters;
    }
    for (std::int32_t index = 0; index < 20000; ++index)
        ASSERT_EQ(columnIndex(columnName(index)), index);
    EXPECT_EQ(columnIndex("ab"), 27);
    EXPECT_EQ(columnIndex(""), -1);
    EXPECT_EQ(columnIndex("A1"), -1);
}

TEST(CellAddress, reads_addresses_and_ranges) {
    EXPECT_EQ(parseCellAddress("B3"), (CellAddress{1, 2}));
    EXPECT_EQ(parseCellAddress("aa10"), (CellAddress{26, 9}));
    EXPECT_EQ(parseCellAddress("A0"), (CellAddress{0, -1}));
    // A row too large to hold is capped at kMaxIndex - 1 and does not overflow.
    EXPECT_EQ(parseCellAddress("A99999999999999"), (CellAddress{0, kMaxIndex - 1}));
    for (const char* bad : {"", "A", "3", "3B", "B3 ", "B-3"})
        EXPECT_FALSE(parseCellAddress(bad).has_value()) << bad;
    // Corners may come in either order; the result runs from top left to bottom right.
    EXPECT_EQ(parseCellRange("C4:A1"), (CellRange{{0, 0}, {2, 3}}));
    EXPECT_EQ(parseCellRange("A1:C4"), (CellRange{{0, 0}, {2, 3}}));
    EXPECT_FALSE(parseCellRange("A1").has_value());
    EXPECT_EQ(rangeName({{0, 0}, {1, 2}}), "A1:B3");
    // A range of one cell is written as a plain cell name, a form that parseCellRange rejects.
    EXPECT_EQ(rangeName({{1, 2}, {1, 2}}), "B3");
    EXPECT_EQ(cellName({27, 99}), "AB100");
}

} // namespace
} // namespace tamble::sheets
