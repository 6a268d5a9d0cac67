/*
 * Mints version-4 UUIDs from random bytes and checks text for the form it prints. mintUuid fills
 * sixteen bytes through getrandom, or from std::random_device when that call fails, then stamps
 * the version and variant bits and writes hex. isCanonicalUuid tests length, dash places and
 * lower-case hex digits but not the version, so a UUID of another version passes too.
 */
#include "core/base/uuid.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string_view>
#include <sys/random.h>

namespace tamble::base {

namespace {

using UuidBytes = std::array<std::uint8_t, 16>;

bool fillFromKernel(UuidBytes& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked, so the next call goes on from filled.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Only reached on kernels without getrandom; ids then stay unique but are not unguessable.
void fillFromFallback(UuidBytes& bytes) {
    std::random_device device;
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(device() & 0xFFu);
    }
}

} // namespace

std::string mintUuid() {
    UuidBytes bytes{};
    if (!fillFromKernel(bytes)) {
        fillFromFallback(bytes);
    }
    // The high nibble becomes 4 and, in byte 8, the top two bits become 10: 0xC7 turns into 0x47
    // and 0xFF into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0Fu) | 0x40u);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3Fu) | 0x80u);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t byteIdx = 0; byteIdx < bytes.size(); ++byteIdx) {
        if (byteIdx == 4 || byteIdx == 6 || byteIdx == 8 || byteIdx == 10) {
            out.push_back('-');
        }
        out.push_back(kHex[bytes[byteIdx] >> 4]);
        out.push_back(kHex[bytes[byteIdx] & 0x0Fu]);
    }
    return out;
}

bool isCanonicalUuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        const bool dash = pos == 8 || pos == 13 || pos == 18 || pos == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace tamble::base
