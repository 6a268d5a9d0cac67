#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamble::format {

/// A number written the way the page writes it (JavaScript's String(n)): no ".0" on whole
/// numbers, exponents only below 1e-6 or from 1e21, so values round-trip between the two sides.
std::string formatNumber(double value);

/// The number a text holds: optional blanks, an optional sign, decimal digits with an optional
/// fraction and exponent, optional blanks. Nothing for any other text or a result that is not
/// finite, so "12px", "" and "1e999" hold no number.
std::optional<double> parseNumberText(std::string_view text);

} // namespace tamble::format
