#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tamble::sheets {

/// What a cell or an expression yields: nothing, a number or a text.
using Value = std::variant<std::monostate, double, std::string>;

inline bool isNothing(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}
inline const double* asNumber(const Value& value) {
    return std::get_if<double>(&value);
}

/// True when the text, trimmed, starts with `=`.
bool isFormula(std::string_view text);

/// The text without white space at either end.
std::string_view trimText(std::string_view text);

/// What a cell that is not a formula reads as: nothing when blank, a number when its trimmed
/// text is one (signs, fractions, exponents and `Infinity` are taken, as the page's own number
/// conversion takes them), else the trimmed text.
Value plainCellValue(std::string_view text);

/// A number in its plain text form, as the page writes numbers (`0.1`, `1e+21`).
std::string numberText(double number);

/// How a formula's result is shown: a text as it is; a whole number in plain decimals; any other
/// number rounded to two decimals without trailing zeros ("2.5", "0.33", "100"); nothing as "#ERR".
std::string shownResult(const Value& value);

/// The text a cell with nothing to show displays.
inline constexpr std::string_view kErrorText = "#ERR";

} // namespace tamble::sheets
