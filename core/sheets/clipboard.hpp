#pragma once

#include "core/sheets/cell_address.hpp"
#include "core/vault/sheet.hpp"

#include <string>
#include <string_view>

namespace tamble::sheets {

/// The selection as other programs take a copied range: cells joined by tabs, rows by line
/// breaks. Cells outside the grid copy as empty.
std::string copiedText(const vault::CsvGrid& grid, CellRange selection);

/// The sheet with clipboard text written from `anchor` right and down: rows split at line breaks
/// (any style), cells at tabs, rows and columns added as needed with uncoloured cells. One final
/// line break, which spreadsheet programs put after a copied range, is not a row of its own.
vault::SheetData pastedText(vault::SheetData sheet, CellAddress anchor, std::string_view text);

} // namespace tamble::sheets
