#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// The cells of a sheet, row by row; every row of a parsed grid has the same width.
using CsvGrid = std::vector<std::vector<std::string>>;

/// Reads a sheet's CSV text leniently: any line break style, quoted fields with doubled quotes,
/// rows padded to the widest row, a trailing all-empty row dropped; never fewer than one cell.
CsvGrid parseCsv(std::string_view text);

/// Writes a grid as CSV with empty trailing rows and columns cut, quoting only cells that need it
/// and no final line break; an all-empty grid is the empty string.
std::string writeCsv(const CsvGrid& grid);

} // namespace tamble::vault
