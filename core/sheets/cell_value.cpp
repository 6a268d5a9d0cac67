#include "core/sheets/cell_value.hpp"

#include "core/base/unicode.hpp"
#include "core/format/number_text.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace tamble::sheets {

namespace {

// The page's conversion reads "Infinity" with an optional sign; the shared number reader leaves
// infinities out on purpose, since a property value never holds one.
std::optional<double> infinityText(std::string_view text) {
    double sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text == "Infinity")
        return sign * std::numeric_limits<double>::infinity();
    return std::nullopt;
}

} // namespace

std::string_view trimText(std::string_view text) {
    return base::trimJs(text);
}

bool isFormula(std::string_view text) {
    const std::string_view trimmed = trimText(text);
    return !trimmed.empty() && trimmed.front() == '=';
}

Value plainCellValue(std::string_view text) {
    const std::string_view trimmed = trimText(text);
    if (trimmed.empty())
        return std::monostate{};
    if (const auto number = format::parseNumberText(trimmed))
        return *number;
    if (const auto infinity = infinityText(trimmed))
        return *infinity;
    return std::string(trimmed);
}

std::string numberText(double number) {
    return format::formatNumber(number);
}

std::string shownResult(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    const double* number = asNumber(value);
    if (number == nullptr)
        return std::string(kErrorText);
    if (!std::isfinite(*number))
        return numberText(*number);
    if (*number == std::floor(*number)) {
        if (std::fabs(*number) < 1e21)
            return format::formatNumber(*number);
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.0f", *number);
        return digits;
    }
    // Halves go up, as ROUND does; the result then loses trailing zeros and a trailing point.
    const double rounded = std::floor(*number * 100 + 0.5) / 100;
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", rounded == 0 ? 0.0 : rounded);
    std::string shown = digits;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

} // namespace tamble::sheets
