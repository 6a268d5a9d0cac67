/*
 * Changes the size of a sheet passed by value. Each operation works out a row and column count and
 * hands the sheet to resizedSheet, which gives the text grid and the colour grid the same shape.
 * The counts come from the text grid alone, so a colour outside the new shape is dropped with its
 * cell.
 */
#include "core/sheets/sheet_shape.hpp"

#include "core/base/unicode.hpp"

#include <algorithm>

namespace tamble::sheets {

namespace {

// A cell of nothing but white space counts as empty.
bool holdsText(const std::string& cell) {
    return !base::trimJs(cell).empty();
}

std::size_t widest(const vault::CsvGrid& grid) {
    std::size_t width = 0;
    for (const auto& row : grid)
        width = std::max(width, row.size());
    return width;
}

} // namespace

vault::SheetData resizedSheet(vault::SheetData sheet, std::size_t rows, std::size_t columns) {
    sheet.grid.resize(rows);
    sheet.colors.resize(rows);
    for (auto& row : sheet.grid)
        row.resize(columns);
    for (auto& row : sheet.colors)
        row.resize(columns);
    return sheet;
}

vault::SheetData newSheet() {
    return resizedSheet({}, kMinRows, kMinColumns);
}

vault::SheetData addColumn(vault::SheetData sheet) {
    // Both sizes are read before the sheet is moved from. Uneven rows end up level: rows of 3 and
    // 5 cells both become 6.
    const std::size_t width = widest(sheet.grid) + 1;
    const std::size_t height = sheet.grid.size();
    return resizedSheet(std::move(sheet), height, width);
}

vault::SheetData growToContent(vault::SheetData sheet) {
    std::size_t rows = sheet.grid.size();
    std::size_t columns = widest(sheet.grid);
    const auto rowHoldsText = [](const std::vector<std::string>& row) {
        return std::any_of(row.begin(), row.end(), holdsText);
    };
    // The min keeps the start iterator inside a grid of fewer than two rows.
    if (std::any_of(sheet.grid.begin() + static_cast<std::ptrdiff_t>(rows - std::min<std::size_t>(rows, 2)),
                    sheet.grid.end(), rowHoldsText))
        rows += 10;
    // Looks at each row's own end, so a row shorter than the others can trigger growth too.
    const bool lastColumnsUsed = std::any_of(sheet.grid.begin(), sheet.grid.end(), [](const auto& row) {
        return std::any_of(row.begin() +
                               static_cast<std::ptrdiff_t>(row.size() - std::min<std::size_t>(row.size(), 2)),
                           row.end(), holdsText);
    });
    if (lastColumnsUsed)
        columns += 5;
    return resizedSheet(std::move(sheet), rows, columns);
}

vault::SheetData trimToContent(vault::SheetData sheet) {
    std::size_t rows = 0;
    std::size_t columns = 0;
    for (std::size_t row_idx = 0; row_idx < sheet.grid.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < sheet.grid[row_idx].size(); ++col_idx)
            if (holdsText(sheet.grid[row_idx][col_idx])) {
                // An index becomes a count: text only at row 11, column 2 gives 12 and 3, and the
                // minimum then makes it 12 by 10.
                rows = std::max(rows, row_idx + 1);
                columns = std::max(columns, col_idx + 1);
            }
    return resizedSheet(std::move(sheet), std::max(rows, kMinRows), std::max(columns, kMinColumns));
}

vault::SheetData paddedForShow(vault::SheetData sheet, std::size_t rows, std::size_t columns) {
    const std::size_t width = std::max(widest(sheet.grid), columns);
    const std::size_t height = std::max(sheet.grid.size(), rows);
    return resizedSheet(std::move(sheet), height, width);
}

} // namespace tamble::sheets
