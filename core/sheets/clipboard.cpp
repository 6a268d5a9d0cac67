/*
 * Turns a block of cells into tab-separated text and back. Copying writes the separators even
 * where the grid has no cell, so the block keeps its shape. Pasting splits the text into rows of
 * cells, enlarges the sheet once to hold them, then overwrites the cells they cover.
 */
#include "core/sheets/clipboard.hpp"

#include "core/sheets/sheet_shape.hpp"

#include <algorithm>

namespace tamble::sheets {

std::string copiedText(const vault::CsvGrid& grid, CellRange selection) {
    std::string text;
    for (std::int32_t row = selection.first.row; row <= selection.last.row; ++row) {
        if (row > selection.first.row)
            text += '\n';
        for (std::int32_t col = selection.first.col; col <= selection.last.col; ++col) {
            if (col > selection.first.col)
                text += '\t';
            // Rows may differ in length, so the column is checked against its own row, after the
            // row index is known to be valid.
            if (row >= 0 && col >= 0 && row < static_cast<std::int32_t>(grid.size()) &&
                col < static_cast<std::int32_t>(grid[static_cast<std::size_t>(row)].size()))
                text += grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        }
    }
    return text;
}

vault::SheetData pastedText(vault::SheetData sheet, CellAddress anchor, std::string_view text) {
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    // Starting with one empty cell means back() is valid from the first character, and empty text
    // pastes as one empty cell.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
                ++pos;
            rows.emplace_back(1);
        } else if (ch == '\t') {
            rows.back().emplace_back();
        } else {
            rows.back().back() += ch;
        }
    }
    std::size_t width = 0;
    for (const auto& row : sheet.grid)
        width = std::max(width, row.size());
    for (const auto& row : rows)
        width = std::max(width, static_cast<std::size_t>(anchor.col) + row.size());
    // Taking the larger value means a paste never shrinks the sheet: three rows pasted at row 2
    // need a height of 5. The anchor must not be negative, as these casts are unsigned.
    const std::size_t height =
        std::max(sheet.grid.size(), static_cast<std::size_t>(anchor.row) + rows.size());
    // This must come before the writes below, which index the grid without checking bounds.
    sheet = resizedSheet(std::move(sheet), height, width);
    for (std::size_t row_idx = 0; row_idx < rows.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < rows[row_idx].size(); ++col_idx)
            sheet.grid[static_cast<std::size_t>(anchor.row) + row_idx]
                      [static_cast<std::size_t>(anchor.col) + col_idx] = std::move(rows[row_idx][col_idx]);
    return sheet;
}

} // namespace tamble::sheets
