#include "core/sheets/sheet_calc.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tamble::sheets {
namespace {

using Grid = std::vector<std::vector<std::string>>;

// Every cell as evaluating it alone against the grid shows it. A cell whose evaluation alone
// runs past the read budget (a dense circle walked chain by chain) shows "?": the engine, which
// walks such circles with its kept values, may finish it where the chains do not.
Grid shownAlone(const Grid& grid) {
    Grid shown = grid;
    for (std::size_t row_idx = 0; row_idx < grid.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < grid[row_idx].size(); ++col_idx) {
            if (!isFormula(grid[row_idx][col_idx]))
                continue;
            const auto value = evaluateCellAlone(
                grid, {static_cast<std::int32_t>(col_idx), static_cast<std::int32_t>(row_idx)});
            shown[row_idx][col_idx] = value ? shownResult(*value) : "?";
        }
    return shown;
}

// The engine's shown grid with "?" wherever evaluating alone gave up.
Grid shownWhereAloneFinished(const SheetCalc& calc, const Grid& alone) {
    Grid shown = calc.shownGrid();
    for (std::size_t row_idx = 0; row_idx < alone.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < alone[row_idx].size(); ++col_idx)
            if (alone[row_idx][col_idx] == "?")
                shown[row_idx][col_idx] = "?";
    return shown;
}

struct EditCase {
    const char* name;
    Grid grid;
    CellAddress cell;
    std::string text;
    std::vector<CellAddress> recalculated; ///< in evaluation order
};

const std::vector<EditCase> kEdits = {
    {"unread_cell_recalculates_nothing", {{"1", "=A1*2", "7"}}, {2, 0}, "8", {}},
    {"direct_reader", {{"1", "=A1*2", "=5+1"}}, {0, 0}, "4", {{1, 0}}},
    {"chain_in_order", {{"1", "=C1+1", "=A1+1"}}, {0, 0}, "2", {{2, 0}, {1, 0}}},
    {"range_reader", {{"1", ""}, {"2", ""}, {"", "=SUM(A1:A2)"}}, {0, 1}, "5", {{1, 2}}},
    {"edited_formula_itself", {{"1", "=A1"}}, {1, 0}, "=A1*3", {{1, 0}}},
    {"formula_becoming_text", {{"=1", "=A1+1"}}, {0, 0}, "x", {{1, 0}}},
    {"cell_beyond_grid", {{"=SUM(C5)"}}, {2, 4}, "9", {{0, 0}}},
};

TEST(SheetCalc, recalculates_only_the_readers_of_an_edit) {
    for (const EditCase& test : kEdits) {
        SheetCalc calc(test.grid);
        EXPECT_EQ(calc.setCell(test.cell, test.text), test.recalculated) << test.name;
        EXPECT_EQ(calc.shownGrid(), shownAlone(calc.grid())) << test.name;
    }
}

TEST(SheetCalc, circles_show_what_each_cell_shows_alone) {
    const std::vector<Grid> grids = {
        {{"=B1+1", "=SUM(A1,5)"}},
        {{"=A1"}},
        {{"1"}, {"2"}, {"=SUM(A1:A4)"}, {"=A3*2"}},
        {{"=B1", "=C1", "=A1", "=SUM(A1:C1,1)"}},
    };
    for (const Grid& grid : grids) {
        SheetCalc calc(grid);
        EXPECT_EQ(calc.shownGrid(), shownAlone(grid));
    }
}

// Two hundred random sheets of numbers, texts and formulas reading each other, edited cell by cell: after
// each edit the kept values equal a full evaluation of the grid from scratch. Circles, ranges
// over formulas and cells beyond the grid all come up.
TEST(SheetCalc, edits_agree_with_evaluating_from_scratch) {
    std::mt19937 random(21);
    const auto pick = [&](std::size_t count) { return static_cast<std::int32_t>(random() % count); };
    const auto address = [&] { return cellName({pick(5), pick(7)}); };
    // Ranges of up to 2 by 3 cells keep the circles sparse enough for the chain-by-chain oracle.
    const auto range = [&] {
        const CellAddress corner{pick(5), pick(7)};
        return cellName({corner.col + pick(2), corner.row + pick(3)}) + ":" + cellName(corner);
    };
    const auto cellText = [&]() -> std::string {
        switch (pick(8)) {
        case 0:
            return "";
        case 1:
            return "x";
        case 2:
            return std::to_string(pick(20) - 5);
        case 3:
            return "=" + address() + "+" + address();
        case 4:
            return "=SUM(" + range() + ")";
        case 5:
            return "=IF(" + address() + ">3," + address() + ",CONCAT(" + address() + ",\"!\"))";
        case 6:
            return "=AVERAGE(" + range() + ", " + address() + ")/2";
        default:
            return "=ROUND(" + address() + "*1.37, 1)";
        }
    };
    for (int sheet_idx = 0; sheet_idx < 200; ++sheet_idx) {
        Grid grid(4, std::vector<std::string>(4));
        for (auto& row : grid)
            for (auto& cell : row)
                cell = cellText();
        SheetCalc calc(grid);
        Grid alone = shownAlone(calc.grid());
        ASSERT_EQ(shownWhereAloneFinished(calc, alone), alone) << "sheet " << sheet_idx;
        for (int edit_idx = 0; edit_idx < 30; ++edit_idx) {
            const CellAddress cell{pick(5), pick(7)};
            const std::string text = cellText();
            calc.setCell(cell, text);
            alone = shownAlone(calc.grid());
            ASSERT_EQ(shownWhereAloneFinished(calc, alone), alone)
                << "sheet " << sheet_idx << " edit " << edit_idx << ": " << cellName(cell) << " = " << text;
        }
    }
}

TEST(SheetCalc, grows_to_hold_an_edit) {
    SheetCalc calc({{"1"}});
    calc.setCell({2, 1}, "=A1+1");
    EXPECT_EQ(calc.grid(), (Grid{{"1", "", ""}, {"", "", "=A1+1"}}));
    EXPECT_EQ(calc.shownText({2, 1}), "2");
    EXPECT_EQ(calc.setCell({-1, 0}, "x"), std::vector<CellAddress>{});
}

// A column of running totals is a chain as long as the sheet; recalculating it must not recurse
// once per row.
TEST(SheetCalc, long_chain_recalculates_without_deep_recursion) {
    const std::int32_t rows = 200000;
    Grid grid(static_cast<std::size_t>(rows), std::vector<std::string>(2));
    for (std::int32_t row = 0; row < rows; ++row) {
        grid[static_cast<std::size_t>(row)][0] = "1";
        grid[static_cast<std::size_t>(row)][1] =
            row == 0 ? "=A1" : "=B" + std::to_string(row) + "+A" + std::to_string(row + 1);
    }
    SheetCalc calc(std::move(grid));
    EXPECT_EQ(calc.shownText({1, rows - 1}), std::to_string(rows));
    EXPECT_EQ(calc.setCell({0, 0}, "2").size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(calc.shownText({1, rows - 1}), std::to_string(rows + 1));
}

} // namespace
} // namespace tamble::sheets
