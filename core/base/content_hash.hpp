#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// The 16-hex-digit hash of a text's UTF-16 code units, used for change detection, sidecar names
/// and every id derived from a place in a folder; it must agree bit for bit with the page's own.
std::string contentHash(std::u16string_view text);

/// contentHash of UTF-8 text, hashed as the UTF-16 code units the text would have in the page.
std::string contentHash(std::string_view utf8);

} // namespace tamble::base
