#include "core/base/content_hash.hpp"

#include "core/base/unicode.hpp"

#include <cstdint>
#include <cstdio>

namespace tamble::base {

namespace {

constexpr std::uint32_t kLaneOneSeed = 0x811C9DC5u;
constexpr std::uint32_t kLaneTwoSeed = 0x7F4A7C15u;
constexpr std::uint32_t kPrime = 0x01000193u;

} // namespace

std::string contentHash(std::u16string_view text) {
    std::uint32_t laneOne = kLaneOneSeed;
    std::uint32_t laneTwo = kLaneTwoSeed;
    for (std::size_t unitIdx = 0; unitIdx < text.size(); ++unitIdx) {
        const std::uint32_t unit = text[unitIdx];
        laneOne = (laneOne ^ unit) * kPrime;
        // The index keeps the second lane from cancelling out on reordered text.
        laneTwo = (laneTwo ^ ((unit + static_cast<std::uint32_t>(unitIdx)) & 0xFFFFu)) * kPrime;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", laneOne, laneTwo);
    return std::string(digits, 16);
}

std::string contentHash(std::string_view utf8) {
    return contentHash(toUtf16(utf8));
}

} // namespace tamble::base
