#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// A new random version-4 UUID in canonical lower-case form, the id of every record made here.
std::string mintUuid();

/// Whether the text is a UUID in canonical lower-case 36-character form.
bool isCanonicalUuid(std::string_view text);

} // namespace tamble::base
