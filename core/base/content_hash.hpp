#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamble::base {

/// The 16-hex-digit hash of a text's UTF-16 code units, used for change detection, sidecar names
/// and every id derived from a place in a folder; it must agree bit for bit with the page's own.
std::string contentHash(std::u16string_view text);

/// contentHash of UTF-8 text, hashed as the UTF-16 code units the text would have in the page.
std::string contentHash(std::string_view utf8);

/// contentHash of UTF-8 text taken a piece at a time: the state after a text's beginning, from
/// which the hash of any text that begins the same way goes on. A piece may end anywhere its last
/// byte is ASCII.
struct ContentHashState {
    std::uint32_t one = 0x811C9DC5u;
    std::uint32_t two = 0x7F4A7C15u;
    std::uint32_t units = 0;
};
void addToContentHash(ContentHashState& state, std::string_view utf8);
std::string contentHashDigits(const ContentHashState& state);

} // namespace tamble::base
