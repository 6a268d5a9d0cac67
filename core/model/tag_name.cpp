/*
 * Applies one test of which code points a tag may hold to three jobs: checking a name, turning
 * typed text into one, and finding a hashtag in running text. Text is walked as UTF-8, one code
 * point at a time, with offsets counted in bytes.
 */
#include "core/model/tag_name.hpp"

#include "core/base/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tamble::model {

namespace {

// Decodes the code point at `offset`, advancing it; malformed bytes read as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    UChar32 c = 0;
    int32_t index = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The code point that ends just before `offset`, or 0 at the start of the text.
char32_t previousCodePoint(std::string_view text, std::size_t offset) {
    // This zero is not white space, so hashtagAt tests for offset 0 separately to accept a "#"
    // that starts the text.
    if (offset == 0) {
        return 0;
    }
    UChar32 c = 0;
    int32_t index = static_cast<int32_t>(offset);
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool isNumber(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_N_MASK) != 0;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    char buffer[4];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(codePoint), failed);
    if (!failed) {
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

} // namespace

bool isTagChar(char32_t codePoint) {
    if (codePoint == U'_' || codePoint == U'/' || codePoint == U'-' || codePoint == 0x200D ||
        codePoint == 0xFE0F) {
        return true;
    }
    // The categories leave gaps that the property tests below fill: "‼" is punctuation and the
    // skin-tone modifiers are modifier symbols, yet both belong to emoji. U+FFFD is itself in
    // category So, so malformed bytes pass as tag characters.
    const UChar32 c = static_cast<UChar32>(codePoint);
    const uint32_t mask = U_GET_GC_MASK(c);
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_SO_MASK)) != 0) {
        return true;
    }
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER);
}

bool isValidTagName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    bool hasNonNumber = false;
    for (std::size_t offset = 0; offset < name.size();) {
        char32_t c = nextCodePoint(name, offset);
        if (!isTagChar(c)) {
            return false;
        }
        hasNonNumber = hasNonNumber || !isNumber(c);
    }
    return hasNonNumber;
}

std::string normalizeTagName(std::string_view typed) {
    std::string_view trimmed = base::trimJs(typed);
    while (!trimmed.empty() && trimmed.front() == '#') {
        trimmed.remove_prefix(1);
    }
    const std::string lowered = base::toLower(base::nfc(trimmed));
    // For "#Road  Trip!" the two spaces become one "-", and the dash left pending by "!" is never
    // written, giving "road-trip". Dashes that were typed are tag characters and stay, so "a - b"
    // gives "a---b".
    std::string out;
    bool pendingDash = false;
    for (std::size_t offset = 0; offset < lowered.size();) {
        char32_t c = nextCodePoint(lowered, offset);
        if (!isTagChar(c)) {
            // A run of other characters becomes one dash, but only between tag characters.
            pendingDash = !out.empty();
            continue;
        }
        if (pendingDash) {
            out += '-';
            pendingDash = false;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::optional<HashtagMatch> hashtagAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size() || text[offset] != '#') {
        return std::nullopt;
    }
    const char32_t before = previousCodePoint(text, offset);
    if (offset > 0 && !base::isJsWhitespace(before) && before != U'(' && before != U'[' && before != U'{') {
        return std::nullopt;
    }
    // `end` moves only after a character is accepted, while `cursor` has already passed the one
    // that stops the run. In "see #q3/plan, ok" at offset 4 the comma stops it, leaving `end` at
    // 12 and the name "q3/plan", returned as written rather than normalised.
    std::size_t end = offset + 1;
    bool hasNonNumber = false;
    for (std::size_t cursor = end; cursor < text.size();) {
        char32_t c = nextCodePoint(text, cursor);
        if (!isTagChar(c)) {
            break;
        }
        hasNonNumber = hasNonNumber || !isNumber(c);
        end = cursor;
    }
    if (!hasNonNumber) {
        return std::nullopt;
    }
    return HashtagMatch{offset, end, std::string(text.substr(offset + 1, end - offset - 1))};
}

} // namespace tamble::model
