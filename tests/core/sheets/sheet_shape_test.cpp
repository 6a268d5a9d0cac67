/*
 * Checks how a sheet's size follows its content and how a sheet converts to a document table and
 * back. The shape tests build sheets with sheetWith, pass them through one resizing function and
 * measure the result with shapeOf, which also verifies that grid and colours stay rectangular and
 * equal in size. The table tests go through the node tree of table, row, cell and paragraph.
 */
#include "core/sheets/sheet_shape.hpp"
#include "core/sheets/sheet_table.hpp"

#include <gtest/gtest.h>

namespace tamble::sheets {
namespace {

using vault::SheetData;

// A sheet of `rows` by `columns` empty cells with `text` written at the given cells.
SheetData sheetWith(std::size_t rows, std::size_t columns,
                    const std::vector<std::tuple<std::size_t, std::size_t, std::string>>& cells) {
    // Cells are given as row, then column, and must lie within the given size, as they are written
    // by plain indexing.
    SheetData sheet;
    sheet.grid.assign(rows, std::vector<std::string>(columns));
    sheet.colors.assign(rows, std::vector<std::optional<std::string>>(columns));
    for (const auto& [row, col, text] : cells)
        sheet.grid[row][col] = text;
    return sheet;
}

// Returns rows, then columns. The sheet needs at least one row, because the width is taken from
// the first.
std::pair<std::size_t, std::size_t> shapeOf(const SheetData& sheet) {
    for (const auto& row : sheet.grid)
        EXPECT_EQ(row.size(), sheet.grid.front().size());
    EXPECT_EQ(sheet.colors.size(), sheet.grid.size());
    for (const auto& row : sheet.colors)
        EXPECT_EQ(row.size(), sheet.grid.front().size());
    return {sheet.grid.size(), sheet.grid.front().size()};
}

using Shape = std::pair<std::size_t, std::size_t>;

TEST(SheetShape, new_sheet_and_added_column) {
    EXPECT_EQ(shapeOf(newSheet()), (Shape{10, 10}));
    EXPECT_EQ(shapeOf(addColumn(newSheet())), (Shape{10, 11}));
}

TEST(SheetShape, grows_when_the_edges_hold_text) {
    struct Case {
        const char* name;
        SheetData sheet;
        Shape grown;
    };
    // Text in either of the last two rows adds ten rows, and in either of the last two columns
    // five columns. Text at {8, 0} thus gives 20 by 10, and spaces alone count as empty.
    const std::vector<Case> cases = {
        {"empty_stays", sheetWith(10, 10, {}), {10, 10}},
        {"middle_text_stays", sheetWith(10, 10, {{4, 4, "x"}}), {10, 10}},
        {"blank_text_stays", sheetWith(10, 10, {{9, 9, "  "}}), {10, 10}},
        {"second_last_row", sheetWith(10, 10, {{8, 0, "x"}}), {20, 10}},
        {"last_column", sheetWith(10, 10, {{0, 9, "x"}}), {10, 15}},
        {"second_last_column", sheetWith(10, 10, {{3, 8, "x"}}), {10, 15}},
        {"corner_grows_both", sheetWith(10, 10, {{9, 9, "x"}}), {20, 15}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(shapeOf(growToContent(test.sheet)), test.grown) << test.name;
}

TEST(SheetShape, trims_to_content_but_not_below_ten) {
    struct Case {
        const char* name;
        SheetData sheet;
        Shape trimmed;
    };
    // The last used row and column may come from different cells: row index 14 and column index 11
    // give 15 by 12. Anything smaller is padded to ten each way.
    const std::vector<Case> cases = {
        {"small_sheet_padded", sheetWith(3, 2, {{0, 0, "x"}}), {10, 10}},
        {"large_empty_cut", sheetWith(200, 52, {}), {10, 10}},
        {"content_kept", sheetWith(200, 52, {{14, 2, "x"}, {1, 11, "y"}}), {15, 12}},
        {"blank_cells_are_not_content", sheetWith(30, 30, {{20, 20, " "}}), {10, 10}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(shapeOf(trimToContent(test.sheet)), test.trimmed) << test.name;
}

TEST(SheetShape, padded_for_show_keeps_cells_and_colours) {
    SheetData sheet = sheetWith(2, 2, {{1, 1, "=1+1"}});
    sheet.colors[0][1] = "#ff0000";
    const SheetData shown = paddedForShow(sheet, kCardRows);
    EXPECT_EQ(shapeOf(shown), (Shape{30, 52}));
    EXPECT_EQ(shown.grid[1][1], "=1+1");
    EXPECT_EQ(shown.colors[0][1], std::optional<std::string>("#ff0000"));
    // Padding never cuts: a sheet already larger than the shown size keeps its 300 by 60.
    EXPECT_EQ(shapeOf(paddedForShow(sheetWith(300, 60, {}), kOpenedRows)), (Shape{300, 60}));
}

TEST(SheetTable, table_and_sheet_convert_both_ways) {
    SheetData sheet =
        sheetWith(3, 2, {{0, 0, "Name"}, {0, 1, "Total"}, {1, 0, "a"}, {1, 1, "=SUM(B3:B4)"}, {2, 1, "5"}});
    sheet.colors[1][0] = "rgb(1, 2, 3)";
    const auto table = tableFromSheet(sheet);
    ASSERT_EQ(table.type, "table");
    // Ten rows from a sheet of three, because the table has the trimmed shape with its minimum of
    // ten.
    ASSERT_EQ(table.content.size(), 10u);
    EXPECT_EQ(table.content[0].content[0].type, "tableHeader");
    EXPECT_EQ(table.content[1].content[0].type, "tableCell");
    EXPECT_EQ(table.content[1].content[0].attrs.text("backgroundColor"), "rgb(1, 2, 3)");
    EXPECT_TRUE(table.content[2].content[0].content[0].content.empty())
        << "an empty cell is an empty paragraph";

    const SheetData back = sheetFromTable(table);
    // Compared with the trimmed sheet, since the padding added on the way to the table stays after
    // converting back.
    EXPECT_EQ(back, trimToContent(sheet));
}

TEST(SheetTable, cell_paragraphs_join_with_line_breaks_and_rows_pad) {
    auto table = format::markdown::makeNode("table");
    auto row = format::markdown::makeNode("tableRow");
    auto cell = format::markdown::makeNode("tableHeader");
    for (const char* text : {"one", "two"}) {
        auto paragraph = format::markdown::makeNode("paragraph");
        paragraph.content.push_back(format::markdown::makeTextNode(text));
        cell.content.push_back(paragraph);
    }
    row.content.push_back(cell);
    // A cell without any paragraph, which must read as empty text.
    row.content.push_back(format::markdown::makeNode("tableHeader"));
    table.content.push_back(row);
    // One cell under a row of two, so the missing one has to be filled in.
    auto shortRow = format::markdown::makeNode("tableRow");
    shortRow.content.push_back(format::markdown::makeNode("tableCell"));
    table.content.push_back(shortRow);
    const SheetData sheet = sheetFromTable(table);
    EXPECT_EQ(sheet.grid, (vault::CsvGrid{{"one\ntwo", ""}, {"", ""}}));
    // The result stays 2 by 2, so reading a table does not pad to ten, and the colours are filled
    // to the same width.
    EXPECT_EQ(shapeOf(sheet), (Shape{2, 2}));
}

} // namespace
} // namespace tamble::sheets
