/*
 * Turns raw Markdown text into forms that can be compared, linked or shown: escapes and entities
 * resolved, reference labels reduced to lookup keys, URLs percent-encoded or decoded for reading.
 * These conversions rest on a small UTF-8 decoder that answers a malformed sequence with U+FFFD
 * and a length of one byte, so a loop adding that length keeps moving and picks up again at the
 * next byte. ASCII is classified by plain range checks, and ICU supplies the categories and case
 * folding beyond it. No state is kept between calls.
 */
#include "core/format/markdown/markdown_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

namespace tamble::format::markdown {

namespace {

// The name is stored without "&" and ";", and the value is the UTF-8 text that replaces the whole
// entity.
struct EntityRow {
    const char* name;
    const char* value;
};

// Rows must stay sorted by the bytes of their names, because decodeEntityAt finds them by binary
// search; a row out of order could hide others.
constexpr EntityRow kEntities[] = {
#include "core/format/markdown/entity_table.inc"
};

// Gives -1 for anything that is not a hex digit, which callers use as the validity test.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// Requires pos < text.size(), as the lead byte is read unchecked. "length" may be null; otherwise
// it receives the number of bytes consumed.
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t* length) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(pos);
    std::size_t need = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        if (length)
            *length = 1;
        // The range starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII
        // characters.
        return lead;
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
        need = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
    } else {
        if (length)
            *length = 1;
        return 0xFFFD;
    }
    // The sequence is cut off by the end of the text, so only its lead byte is consumed.
    if (pos + need >= text.size()) {
        if (length)
            *length = 1;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            if (length)
                *length = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (length)
        *length = need + 1;
    return cp;
}

char32_t codePointBefore(std::string_view text, std::size_t pos) {
    // The start of the text counts as a space, so callers need no special case for it.
    if (pos == 0)
        return U' ';
    std::size_t start = pos - 1;
    // Steps back over continuation bytes to a possible lead byte, looking at no more than four
    // bytes, the longest UTF-8 sequence.
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t length = 0;
    const char32_t cp = codePointAt(text, start, &length);
    // The decoded character must end exactly at pos. A stray continuation byte after "a" leads
    // back to "a", which ends one byte short, so the answer is U+FFFD.
    return start + length == pos ? cp : 0xFFFD;
}

// Writes one to four bytes by the size of cp, without checking that it is a valid code point.
// U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isAsciiPunct(char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isUnicodeWhitespace(char32_t cp) {
    if (cp < 0x80)
        return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r';
    // Beyond ASCII only space separators count, so U+00A0 is whitespace but the control character
    // U+0085 is not.
    return u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR;
}

bool isUnicodePunct(char32_t cp) {
    if (cp < 0x80)
        return isAsciiPunct(static_cast<char>(cp));
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    // Symbols count as well as punctuation, so a currency sign such as U+20AC gives true.
    return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

// The result is a view into the caller's storage and lives no longer than it; text made only of
// blanks gives an empty view.
std::string_view trimAscii(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// Appends to "out" and sets "end" only on success, so after a false return the caller can still
// copy the "&" literally.
bool decodeEntityAt(std::string_view text, std::size_t pos, std::string& out, std::size_t& end) {
    if (pos + 2 >= text.size() || text[pos] != '&')
        return false;
    std::size_t at = pos + 1;
    if (text[at] == '#') {
        ++at;
        const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
        if (hex)
            ++at;
        const std::size_t digitsStart = at;
        std::uint32_t value = 0;
        // Six hex or seven decimal digits at most keep the value far within 32 bits. A further
        // digit is left unread and then fails the ";" test.
        while (at < text.size() && at - digitsStart < (hex ? 6u : 7u)) {
            const int digit =
                hex ? hexValue(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            ++at;
        }
        if (at == digitsStart || at >= text.size() || text[at] != ';')
            return false;
        // Zero, surrogates and values past the Unicode range become U+FFFD instead of failing, so
        // "&#0;" is still consumed as an entity.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        appendUtf8(out, value);
        end = at + 1;
        return true;
    }
    const std::size_t nameStart = at;
    while (at < text.size() && at - nameStart <= 32 && isAsciiAlnum(text[at]))
        ++at;
    if (at == nameStart || at >= text.size() || text[at] != ';')
        return false;
    const std::string_view name = text.substr(nameStart, at - nameStart);
    const auto* found =
        std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                         [](const EntityRow& row, std::string_view key) { return row.name < key; });
    // lower_bound gives the first name not less than the key, which may be a different one, so
    // equality is checked too. The match is case-sensitive.
    if (found == std::end(kEntities) || found->name != name)
        return false;
    out += found->value;
    end = at + 1;
    return true;
}

// Works in a single pass and never rescans its output: an escaped ampersand in "\&amp;" yields the
// literal "&amp;", not "&". A backslash before anything but ASCII punctuation is kept.
std::string unescapeAll(std::string_view text) {
    if (text.find_first_of("\\&") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '\\' && pos + 1 < text.size() && isAsciiPunct(text[pos + 1])) {
            out.push_back(text[pos + 1]);
            pos += 2;
            continue;
        }
        std::size_t end = 0;
        if (c == '&' && decodeEntityAt(text, pos, out, end)) {
            pos = end;
            continue;
        }
        out.push_back(c);
        ++pos;
    }
    return out;
}

std::string normalizeReference(std::string_view label) {
    std::string collapsed;
    collapsed.reserve(label.size());
    bool pendingSpace = false;
    bool ascii = true;
    for (char c : trimAscii(label)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // A run of blanks is only remembered here and written as one space before the next
            // character, so " Foo  Bar " becomes "foo bar".
            pendingSpace = true;
            continue;
        }
        if (pendingSpace)
            collapsed.push_back(' ');
        pendingSpace = false;
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        collapsed.push_back(c);
    }
    // For pure ASCII, lowercasing gives the same key as full folding, so both paths agree and ICU
    // can be skipped.
    if (ascii) {
        for (char& c : collapsed) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return collapsed;
    }
    // Full case folding, so that "ẞ" and "SS" name the same reference.
    std::u16string wide;
    for (std::size_t pos = 0; pos < collapsed.size();) {
        std::size_t length = 0;
        const char32_t cp = codePointAt(collapsed, pos, &length);
        pos += length;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair, with 0xD7C0 being 0xD800 less 0x10000 >> 10. U+1F600
            // gives 0xD7C0 + 0x7D = 0xD83D and then 0xDE00.
            wide.push_back(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(cp));
        }
    }
    // Full folding can lengthen text, with one unit growing to three at most, so the buffer is
    // sized for that worst case.
    std::u16string folded(wide.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), wide.data(),
                                       static_cast<int32_t>(wide.size()), U_FOLD_CASE_DEFAULT, &status);
    // If folding fails, the label still serves as a key, but with its case unchanged.
    if (U_FAILURE(status))
        return collapsed;
    // Cuts off the unused zero filling, which would otherwise become part of the key.
    folded.resize(static_cast<std::size_t>(size));
    std::string out;
    out.reserve(folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
        char32_t cp = folded[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < folded.size()) {
            // Joins the pair again: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (folded[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string normalizeLink(std::string_view url) {
    static constexpr std::string_view kKept = ";/?:@&=+$,-_.!~*'()#";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (std::size_t pos = 0; pos < url.size(); ++pos) {
        const char c = url[pos];
        // An existing escape is copied whole, so normalising twice changes nothing more: "%20"
        // stays, while the bare sign in "100%" becomes "%25".
        if (c == '%' && pos + 2 < url.size() && hexValue(url[pos + 1]) >= 0 && hexValue(url[pos + 2]) >= 0) {
            out.append(url.substr(pos, 3));
            pos += 2;
            continue;
        }
        if (isAsciiAlnum(c) || kKept.find(c) != std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        // Encoding goes byte by byte, so a multi-byte character gives one escape per byte: U+00E9
        // becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

std::string normalizeLinkText(std::string_view url) {
    static constexpr std::string_view kReserved = ";/?:@&=+$,#";
    std::string out;
    out.reserve(url.size());
    for (std::size_t pos = 0; pos < url.size();) {
        if (url[pos] != '%') {
            out.push_back(url[pos++]);
            continue;
        }
        // Gather a run of escapes and decode it only when it spells valid UTF-8.
        std::string bytes;
        std::size_t at = pos;
        while (at + 2 < url.size() && url[at] == '%' && hexValue(url[at + 1]) >= 0 &&
               hexValue(url[at + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(url[at + 1]) * 16 + hexValue(url[at + 2])));
            at += 3;
        }
        // A "%" without two hex digits after it is ordinary text.
        if (bytes.empty()) {
            out.push_back(url[pos++]);
            continue;
        }
        // The two positions move together, one decoded byte for each three source characters, so
        // an escape can be copied back exactly as written.
        std::size_t decodedAt = 0;
        std::size_t sourceAt = pos;
        while (decodedAt < bytes.size()) {
            std::size_t length = 0;
            const char32_t cp = codePointAt(bytes, decodedAt, &length);
            // U+FFFD can also be spelled out properly in the source, and its three bytes tell that
            // apart from a decoding error.
            const bool malformed =
                cp == 0xFFFD && !(length == 3 && bytes.compare(decodedAt, 3, "\xEF\xBF\xBD") == 0);
            // Reserved characters stay escaped because decoding them would change how the URL
            // reads: "%C3%A9%2F" shows the accented letter but keeps "%2F".
            if (malformed || (cp < 0x80 && kReserved.find(static_cast<char>(cp)) != std::string_view::npos)) {
                out.append(url.substr(sourceAt, 3 * length));
            } else {
                out.append(bytes.substr(decodedAt, length));
            }
            decodedAt += length;
            sourceAt += 3 * length;
        }
        pos = at;
    }
    return out;
}

// Compares prefixes on a trimmed, lowercased copy, so " JavaScript:" is refused too. Anything not
// listed passes, including relative and empty URLs.
bool validateLink(std::string_view url) {
    std::string lower(trimAscii(url));
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    auto starts = [&](std::string_view prefix) { return lower.compare(0, prefix.size(), prefix) == 0; };
    if (starts("vbscript:") || starts("javascript:") || starts("file:"))
        return false;
    // Data URLs are refused except for four image types, and the ";" in each prefix makes the type
    // match in full.
    if (starts("data:")) {
        return starts("data:image/gif;") || starts("data:image/png;") || starts("data:image/jpeg;") ||
               starts("data:image/webp;");
    }
    return true;
}

} // namespace tamble::format::markdown
