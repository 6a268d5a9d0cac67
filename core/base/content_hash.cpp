#include "core/base/content_hash.hpp"

#include "core/base/unicode.hpp"

#include <cstdint>
#include <cstdio>

namespace tamble::base {

namespace {

constexpr std::uint32_t kPrime = 0x01000193u;

void addUnit(ContentHashState& state, std::uint32_t unit) {
    state.one = (state.one ^ unit) * kPrime;
    // The index keeps the second lane from cancelling out on reordered text.
    state.two = (state.two ^ ((unit + state.units) & 0xFFFFu)) * kPrime;
    ++state.units;
}

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

} // namespace

std::string contentHash(std::u16string_view text) {
    ContentHashState state;
    for (const char16_t unit : text) {
        addUnit(state, unit);
    }
    return contentHashDigits(state);
}

void addToContentHash(ContentHashState& into, std::string_view utf8) {
    // Worked on as a local, which the text's bytes cannot alias.
    ContentHashState state = into;
    // ASCII is its own code unit. A run of other bytes is decoded on its own: an ASCII byte never
    // belongs to a multi-byte sequence, and ends a broken one, so the units are those of decoding
    // the whole text, without making a copy of it.
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (isAscii(utf8[pos])) {
            addUnit(state, static_cast<unsigned char>(utf8[pos++]));
            continue;
        }
        std::size_t end = pos;
        while (end < utf8.size() && !isAscii(utf8[end])) {
            ++end;
        }
        for (const char16_t unit : toUtf16(utf8.substr(pos, end - pos))) {
            addUnit(state, unit);
        }
        pos = end;
    }
    into = state;
}

std::string contentHashDigits(const ContentHashState& state) {
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", state.one, state.two);
    return std::string(text, 16);
}

std::string contentHash(std::string_view utf8) {
    ContentHashState state;
    addToContentHash(state, utf8);
    return contentHashDigits(state);
}

} // namespace tamble::base
