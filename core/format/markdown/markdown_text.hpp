#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamble::format::markdown {

/// The code point at `pos` of UTF-8 text and its byte length; malformed bytes read as U+FFFD
/// of length one, so scanning always moves on.
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t* length = nullptr);
/// The code point that ends just before `pos`, or a space at the start of the text (the start
/// of a text counts as white space for delimiter runs).
char32_t codePointBefore(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t codePoint);

inline bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool isAsciiPunct(char c);
/// White space in the sense of delimiter runs: Unicode Zs, tab, line feed, form feed, return.
bool isUnicodeWhitespace(char32_t codePoint);
/// Punctuation in the sense of delimiter runs: Unicode categories P and S.
bool isUnicodePunct(char32_t codePoint);

/// The text without leading and trailing ASCII white space (space, tab, line breaks, form feed).
std::string_view trimAscii(std::string_view text);

/// The replacement of the character reference starting at `pos` (`&name;`, `&#N;`, `&#xH;`), with
/// `end` set past its semicolon; false when there is none there.
bool decodeEntityAt(std::string_view text, std::size_t pos, std::string& out, std::size_t& end);
/// Backslash escapes and character references resolved, as in destinations and info strings.
std::string unescapeAll(std::string_view text);

/// The key two reference labels match by: trimmed, inner white space folded to one space,
/// Unicode case-folded. Empty when the label holds nothing but white space.
std::string normalizeReference(std::string_view label);

/// A destination as it goes into `href`: characters outside URLs percent-encoded, existing
/// escapes kept.
std::string normalizeLink(std::string_view url);
/// An autolink's visible text: percent escapes of non-reserved characters decoded.
std::string normalizeLinkText(std::string_view url);
/// False for script and file schemes (and data URLs other than common pictures), which never
/// become links: such text stays text.
bool validateLink(std::string_view url);

} // namespace tamble::format::markdown
