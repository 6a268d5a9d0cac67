#pragma once

#include <string>
#include <string_view>

namespace tamble::model {

/// A text in the form natural order compares: lower case, without accents.
std::string naturalKey(std::string_view text);

/// Compares two natural keys: runs of digits by their number ("item 9" before "item 10"), the
/// rest by code point. Negative, zero or positive like strcmp.
int compareNaturalKeys(std::string_view left, std::string_view right);

/// Natural order of two texts ignoring case and accents.
inline int compareNatural(std::string_view left, std::string_view right) {
    return compareNaturalKeys(naturalKey(left), naturalKey(right));
}

} // namespace tamble::model
