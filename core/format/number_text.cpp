/*
 * Converts between doubles and their text in both directions, keeping no state. Writing splits the
 * magnitude into its digits and a decimal exponent, then places the point or the exponent mark
 * itself. Reading first walks the whole text against a small grammar and only converts it once
 * every character is accounted for.
 */
#include "core/format/number_text.hpp"

#include "core/base/unicode.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tamble::format {

std::string formatNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    // Negative zero compares equal as well, so it is written without its sign.
    if (value == 0) {
        return "0";
    }
    // The shortest digits that read back as the same double, with their decimal exponent.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePos)) {
        if (c != '.') {
            digits += c;
        }
    }
    // The exponent part looks like "+03" or "-07", signs atoi understands; the copy into a string
    // supplies the terminator that the view lacks.
    const int exponent = std::atoi(std::string(scientific.substr(ePos + 1)).c_str());
    const int digitCount = static_cast<int>(digits.size());
    // n: the position of the decimal point relative to the first digit, as ECMAScript defines it.
    const int n = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    // 1200 has the digits 12 and n = 4, so two zeros are appended.
    if (digitCount <= n && n <= 21) {
        out += digits + std::string(static_cast<std::size_t>(n - digitCount), '0');
    } else if (0 < n && n <= 21) {
        // 12.5 has the digits 125 and n = 2, so the point goes after the second digit.
        out +=
            digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.05 has the digits 5 and n = -1, so one zero stands between the point and the digits.
        out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        // 1.5e-7 has the digits 15 and n = -6, which gives "1.5e-7"; 1e21 has n = 22, which gives
        // "1e+21".
        out += digits.substr(0, 1);
        if (digitCount > 1) {
            out += "." + digits.substr(1);
        }
        out += n - 1 < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::optional<double> parseNumberText(std::string_view text) {
    text = base::trimJs(text);
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        ++pos;
    }
    const std::size_t mantissaStart = pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
            ++digits;
        }
    }
    // Digits on either side of the point will do, so "5." and ".5" pass while "." and a lone sign
    // stop here.
    if (digits == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t expPos = pos + 1;
        if (expPos < text.size() && (text[expPos] == '-' || text[expPos] == '+')) {
            ++expPos;
        }
        std::size_t expDigits = 0;
        while (expPos < text.size() && text[expPos] >= '0' && text[expPos] <= '9') {
            ++expPos;
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
        pos = expPos;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    // Conversion starts after the sign because from_chars takes no leading plus. The scan above
    // has already refused words such as "inf" and "nan", which from_chars would accept.
    const auto [end, error] = std::from_chars(text.data() + mantissaStart, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return text[0] == '-' ? -value : value;
}

} // namespace tamble::format
