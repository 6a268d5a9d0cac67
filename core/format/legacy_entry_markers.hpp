#pragma once

#include "core/format/entry_fields.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/markdown/fenced_code.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format {

/// An entry opened by an older file's `<!--tamble-entry …-->` comment. The dialect is read only:
/// the next rewrite of the note turns it into a header line.
struct LegacyEntryMarker {
    /// Where the marker starts, including a divider above it and the line break before it.
    std::size_t start = 0;
    /// Just past the marker, its trailing blank lines and the bold display line under it.
    std::size_t end = 0;
    EntryHeader header;
    EntryFields fields;
};

/// The legacy entry markers of a text that lie outside fenced code, in text order.
std::vector<LegacyEntryMarker> findLegacyEntryMarkers(std::string_view text,
                                                      const std::vector<markdown::FencedRange>& fences);

/// An attribute value with its entities decoded: `&#45;`, `&#10;`, `&quot;`, then `&amp;`.
std::string decodeLegacyAttribute(std::string_view value);

} // namespace tamble::format
