#pragma once

#include "core/format/markdown/document.hpp"
#include "core/vault/sheet.hpp"

namespace tamble::sheets {

/// The sheet a note's table makes: each cell's text (its paragraphs joined by line breaks) and its
/// background colour, rows padded to the widest row.
vault::SheetData sheetFromTable(const format::markdown::Node& table);

/// The table a sheet makes in a note: the grid trimmed to its content (10 by 10 at least), the
/// first row as header cells, each cell one paragraph of its text with its colour as background.
format::markdown::Node tableFromSheet(vault::SheetData sheet);

} // namespace tamble::sheets
