#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// UTF-16 code units of UTF-8 text; malformed bytes become U+FFFD as the page's decoder does.
std::u16string toUtf16(std::string_view utf8);

/// UTF-8 text of UTF-16 code units; unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

/// Unicode canonical composition (NFC), the form paths and names are compared in.
std::string nfc(std::string_view utf8);

/// Unicode compatibility composition (NFKC), for comparing names people typed.
std::string nfkc(std::string_view utf8);

/// Lower-cases with the full, locale-independent case mapping, matching the page's toLowerCase.
std::string toLower(std::string_view utf8);

/// The text lower-cased with its accents and other combining marks taken off ("Émile" → "emile"), the
/// form in which lists compare names so that case and accents do not decide their order.
std::string foldCaseAndAccents(std::string_view utf8);

/// Whether a code point is white space as the page's trim() understands it.
bool isJsWhitespace(char32_t codePoint);

/// The text without leading and trailing white space in the sense of isJsWhitespace.
std::string_view trimJs(std::string_view utf8);

/// Whether the text holds nothing but white space.
inline bool isBlank(std::string_view utf8) {
    return trimJs(utf8).empty();
}

/// Runs of white space collapsed to one blank and the ends trimmed.
std::string collapseWhitespace(std::string_view utf8);

/// Number of UTF-16 code units the text occupies, the length the page measures.
std::size_t utf16Length(std::string_view utf8);

} // namespace tamble::base
