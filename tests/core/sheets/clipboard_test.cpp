/*
 * Checks that a selection turns into tab-separated text and that such text is written back into a
 * sheet from an anchor cell. The last test joins both directions, and the paste cases also require
 * the colours to keep the grid's shape.
 */
#include "core/sheets/clipboard.hpp"

#include <gtest/gtest.h>

namespace tamble::sheets {
namespace {

using vault::CsvGrid;

vault::SheetData sheetOf(CsvGrid grid) {
    vault::SheetData sheet;
    // Row widths are read here, before the grid is moved from below.
    for (const auto& row : grid)
        sheet.colors.emplace_back(row.size());
    sheet.grid = std::move(grid);
    return sheet;
}

TEST(Clipboard, copies_a_selection_as_tab_separated_text) {
    const CsvGrid grid = {{"a", "b", "c"}, {"1", "=A2*2", ""}};
    EXPECT_EQ(copiedText(grid, {{0, 0}, {1, 1}}), "a\tb\n1\t=A2*2");
    // C2 is empty and the other three cells lie outside the grid, yet all four keep their place
    // between separators.
    EXPECT_EQ(copiedText(grid, {{2, 1}, {3, 2}}), "\t\n\t");
    EXPECT_EQ(copiedText(grid, {{1, 0}, {1, 0}}), "b");
}

TEST(Clipboard, pastes_from_the_anchor_growing_the_sheet) {
    struct Case {
        const char* name;
        CellAddress anchor;
        std::string text;
        CsvGrid pasted;
    };
    // Pasting at B2 with two columns and two rows needs C3, so the 2 by 2 sheet becomes 3 by 3.
    const std::vector<Case> cases = {
        {"inside", {0, 0}, "x\ty", {{"x", "y"}, {"1", "2"}}},
        {"grows_right_and_down", {1, 1}, "p\tq\r\nr", {{"a", "b", ""}, {"1", "p", "q"}, {"", "r", ""}}},
        {"final_line_break_is_no_row", {0, 1}, "9\t8\n", {{"a", "b"}, {"9", "8"}}},
        {"old_mac_line_breaks", {0, 0}, "u\rv", {{"u", "b"}, {"v", "2"}}},
        {"empty_cells_overwrite", {0, 0}, "\t", {{"", ""}, {"1", "2"}}},
    };
    for (const Case& test : cases) {
        const auto pasted = pastedText(sheetOf({{"a", "b"}, {"1", "2"}}), test.anchor, test.text);
        EXPECT_EQ(pasted.grid, test.pasted) << test.name;
        // Stops here on a mismatch, because the loop below indexes the colours by grid row.
        ASSERT_EQ(pasted.colors.size(), pasted.grid.size()) << test.name;
        for (std::size_t row_idx = 0; row_idx < pasted.grid.size(); ++row_idx)
            EXPECT_EQ(pasted.colors[row_idx].size(), pasted.grid[row_idx].size()) << test.name;
    }
}

TEST(Clipboard, copy_then_paste_gives_the_same_cells) {
    const CsvGrid grid = {{"a", "", "=SUM(A1:A2)"}, {"", "x y", "3"}};
    const auto pasted = pastedText(sheetOf({{""}}), {0, 0}, copiedText(grid, {{0, 0}, {2, 1}}));
    EXPECT_EQ(pasted.grid, grid);
}

} // namespace
} // namespace tamble::sheets
