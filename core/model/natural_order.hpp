#pragma once

#include <string>
#include <string_view>

namespace tamble::model {

/// A text in the form natural order compares: lower case, without accents.
std::string naturalKey(std::string_view text);

/// Compares two natural keys: runs of digits by their number ("item 9" before "item 10"), the
/// rest by code point. Negative, zero or positive like strcmp.
int compareNaturalKeys(std::string_view left, std::string_view right);

/// A natural key as bytes whose plain byte order (memcmp) is natural order, for sorting many
/// rows: each run of digits becomes '0', its count of significant digits, those digits two to a
/// byte and its count of leading zeros; every other byte stays. Only equal keys give equal bytes.
std::string naturalKeyBytes(std::string_view key);

/// Natural order of two texts ignoring case and accents.
inline int compareNatural(std::string_view left, std::string_view right) {
    return compareNaturalKeys(naturalKey(left), naturalKey(right));
}

} // namespace tamble::model
