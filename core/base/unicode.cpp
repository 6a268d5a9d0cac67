/*
 * Normalises, lower-cases and folds UTF-8 text through ICU, and finds white space and UTF-16
 * lengths by walking the bytes itself. Work done by ICU goes through fromUtf8 and back through
 * utf8Of, so malformed bytes come out as U+FFFD. The walking functions share nextCodePoint, which
 * moves an offset along the text; they count or compare what it decodes but hand on the original
 * bytes. Nothing is kept between calls.
 */
#include "core/base/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tamble::base {

namespace {

icu::UnicodeString fromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Text already in the wanted form still makes the round trip through ICU, so malformed bytes end
// up the same whichever branch returns. When ICU fails, the text comes back without normalisation
// instead of an error.
std::string normalize(std::string_view utf8, const icu::Normalizer2* normalizer) {
    // The normaliser instances are owned by ICU and live for the whole process.
    if (normalizer == nullptr) {
        return std::string(utf8);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = fromUtf8(utf8);
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) {
        return utf8Of(source);
    }
    // ICU calls do nothing when handed a failed status, so an error from the check must be cleared
    // before the real attempt.
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = normalizer->normalize(source, status);
    return U_SUCCESS(status) ? utf8Of(result) : utf8Of(source);
}

// Decodes the code point at offset and advances it; malformed bytes read as U+FFFD.
char32_t nextCodePoint(std::string_view utf8, std::size_t& offset) {
    UChar32 codePoint = 0;
    int32_t position = static_cast<int32_t>(offset);
    // The macro needs an offset below the size and moves it by at least one byte, which is what
    // ends the callers' loops.
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(utf8.data()), position,
                    static_cast<int32_t>(utf8.size()), codePoint);
    offset = static_cast<std::size_t>(position);
    return static_cast<char32_t>(codePoint);
}

} // namespace

std::u16string toUtf16(std::string_view utf8) {
    const icu::UnicodeString text = fromUtf8(utf8);
    // The length is passed because ICU's buffer need not end in a zero; the copy is made while
    // `text` still owns it.
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUtf8(std::u16string_view utf16) {
    return utf8Of(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())));
}

std::string nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // A failure to load shows as a null instance, which normalize answers with the unchanged text,
    // so the status needs no check here.
    return normalize(utf8, icu::Normalizer2::getNFCInstance(status));
}

std::string nfkc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    return normalize(utf8, icu::Normalizer2::getNFKCInstance(status));
}

std::string toLower(std::string_view utf8) {
    icu::UnicodeString text = fromUtf8(utf8);
    // The root locale gives the language-neutral mapping (final sigma included) that JavaScript uses.
    text.toLower(icu::Locale::getRoot());
    return utf8Of(text);
}

std::string foldCaseAndAccents(std::string_view utf8) {
    // Most names are plain ASCII, and lists fold every name they sort; ICU is kept for the rest.
    bool ascii = true;
    for (const char byte : utf8) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(utf8);
        for (char& byte : out) {
            if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<char>(byte - 'A' + 'a');
            }
        }
        return out;
    }
    // Decomposition splits "é" into "e" and U+0301, so the accent becomes a code point of its own
    // that can be left out.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || decompose == nullptr) {
        return toLower(utf8);
    }
    icu::UnicodeString text = decompose->normalize(fromUtf8(utf8), status);
    if (U_FAILURE(status)) {
        return toLower(utf8);
    }
    icu::UnicodeString kept;
    for (int32_t offset = 0; offset < text.length();) {
        const UChar32 codePoint = text.char32At(offset);
        if (u_charType(codePoint) != U_NON_SPACING_MARK) {
            kept.append(codePoint);
        }
        // A code point past U+FFFF fills two units; stepping by its length keeps the offset off
        // the middle of a pair.
        offset += U16_LENGTH(codePoint);
    }
    // Folding goes further than lower-casing: "ß" becomes "ss", and final and ordinary sigma
    // become the same letter.
    kept.foldCase();
    return utf8Of(kept);
}

bool isJsWhitespace(char32_t codePoint) {
    switch (codePoint) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return codePoint >= 0x2000 && codePoint <= 0x200A;
    }
}

// The result is a view into the caller's text and lives no longer than that text does.
std::string_view trimJs(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!isJsWhitespace(nextCodePoint(utf8, next))) {
            break;
        }
        begin = next;
    }
    // From the end while the text ends in ASCII: an ASCII byte is always a code point of its own,
    // so this finds what the walk from the start would, without decoding the whole text.
    std::size_t tail = utf8.size();
    while (tail > begin) {
        const auto last = static_cast<unsigned char>(utf8[tail - 1]);
        if (last >= 0x80) {
            break;
        }
        if (!isJsWhitespace(last)) {
            return utf8.substr(begin, tail - begin);
        }
        --tail;
    }
    // Here nothing is left or the text before `tail` ends in a byte of a longer code point, which
    // may itself be white space. In "a", U+3000, blank, the blank is dropped above, then this walk
    // leaves `end` after "a".
    std::size_t end = begin;
    std::size_t offset = begin;
    while (offset < tail) {
        if (!isJsWhitespace(nextCodePoint(utf8, offset))) {
            end = offset;
        }
    }
    return utf8.substr(begin, end - begin);
}

std::string collapseWhitespace(std::string_view utf8) {
    const std::string_view trimmed = trimJs(utf8);
    std::string out;
    out.reserve(trimmed.size());
    bool inRun = false;
    std::size_t offset = 0;
    while (offset < trimmed.size()) {
        const std::size_t start = offset;
        if (isJsWhitespace(nextCodePoint(trimmed, offset))) {
            // A run is only noted here and written before the next visible character, so "a \t b"
            // gives "a b".
            inRun = true;
            continue;
        }
        if (inRun) {
            out.push_back(' ');
            inRun = false;
        }
        out.append(trimmed.substr(start, offset - start));
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        // Code points past U+FFFF take a surrogate pair: "a😀" counts 3.
        units += nextCodePoint(utf8, offset) > 0xFFFF ? 2 : 1;
    }
    return units;
}

} // namespace tamble::base
