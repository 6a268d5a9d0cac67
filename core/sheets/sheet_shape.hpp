#pragma once

#include "core/vault/sheet.hpp"

#include <cstddef>

namespace tamble::sheets {

/// The size of a new sheet, and the least a trimmed sheet keeps.
inline constexpr std::size_t kMinRows = 10;
inline constexpr std::size_t kMinColumns = 10;
/// The least a sheet is padded to when shown: 30 rows in a note's card, 200 on its own, and
/// columns A to AZ.
inline constexpr std::size_t kCardRows = 30;
inline constexpr std::size_t kOpenedRows = 200;
inline constexpr std::size_t kShownColumns = 52;

/// Both grids made `rows` by `columns`, every row cut or padded with empty, uncoloured cells.
vault::SheetData resizedSheet(vault::SheetData sheet, std::size_t rows, std::size_t columns);

/// A sheet of 10 by 10 empty, uncoloured cells.
vault::SheetData newSheet();

/// One empty, uncoloured cell appended to every row.
vault::SheetData addColumn(vault::SheetData sheet);

/// Run after every change of the grid: 10 rows more when the last two rows hold text, then 5
/// columns more when any row's last two cells do; the colours follow the cells' shape.
vault::SheetData growToContent(vault::SheetData sheet);

/// The grid cut to the rows and columns that hold text, never below 10 by 10; the colours
/// follow the cells' shape.
vault::SheetData trimToContent(vault::SheetData sheet);

/// The sheet padded with empty, uncoloured cells to at least `rows` by `columns`.
vault::SheetData paddedForShow(vault::SheetData sheet, std::size_t rows, std::size_t columns = kShownColumns);

} // namespace tamble::sheets
