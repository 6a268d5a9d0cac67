#pragma once

#include "core/sheets/cell_address.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tamble::sheets {

/// The text a cell edit commits: a formula gets as many `)` appended as it has more `(` than `)`,
/// so `=SUM(A1:A2` is stored as `=SUM(A1:A2)`; any other text is kept as typed.
std::string committedCellText(std::string text);

/// A function offered while a formula is typed, with what it does.
struct FunctionSuggestion {
    std::string_view name;
    std::string_view description;
};

/// The functions offered for an edit in progress: while the text starts with `=` and holds no
/// `(`, those whose names start with the rest of the text, upper-cased; otherwise none.
std::vector<FunctionSuggestion> functionSuggestions(std::string_view editText);

/// The edit text once the suggestion is taken: `=` + name + `(`.
std::string takeSuggestion(const FunctionSuggestion& suggestion);

/// Whether clicking a cell while editing should put its address into the edit: a formula with `(`.
bool picksReferences(std::string_view editText);

/// The edit text with a picked cell or range at its end, replacing an address or range already
/// there (`=SUM(A1` and B3:C4 give `=SUM(B3:C4`); one cell is written once.
std::string withPickedRange(std::string_view editText, CellRange range);

} // namespace tamble::sheets
