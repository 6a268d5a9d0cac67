#include "core/base/content_hash.hpp"

#include "core/base/unicode.hpp"

#include <cstdint>
#include <cstdio>

namespace tamble::base {

namespace {

constexpr std::uint32_t kLaneOneSeed = 0x811C9DC5u;
constexpr std::uint32_t kLaneTwoSeed = 0x7F4A7C15u;
constexpr std::uint32_t kPrime = 0x01000193u;

struct Lanes {
    std::uint32_t one = kLaneOneSeed;
    std::uint32_t two = kLaneTwoSeed;
    std::uint32_t unitIdx = 0;

    void add(std::uint32_t unit) {
        one = (one ^ unit) * kPrime;
        // The index keeps the second lane from cancelling out on reordered text.
        two = (two ^ ((unit + unitIdx) & 0xFFFFu)) * kPrime;
        ++unitIdx;
    }

    std::string digits() const {
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", one, two);
        return std::string(text, 16);
    }
};

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

} // namespace

std::string contentHash(std::u16string_view text) {
    Lanes lanes;
    for (const char16_t unit : text) {
        lanes.add(unit);
    }
    return lanes.digits();
}

std::string contentHash(std::string_view utf8) {
    // ASCII is its own code unit. A run of other bytes is decoded on its own: an ASCII byte never
    // belongs to a multi-byte sequence, and ends a broken one, so the units are those of decoding
    // the whole text, without making a copy of it.
    Lanes lanes;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (isAscii(utf8[pos])) {
            lanes.add(static_cast<unsigned char>(utf8[pos++]));
            continue;
        }
        std::size_t end = pos;
        while (end < utf8.size() && !isAscii(utf8[end])) {
            ++end;
        }
        for (const char16_t unit : toUtf16(utf8.substr(pos, end - pos))) {
            lanes.add(unit);
        }
        pos = end;
    }
    return lanes.digits();
}

} // namespace tamble::base
