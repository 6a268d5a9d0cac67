#pragma once

#include "core/format/entry_fields.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/property_values.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format {

/// One entry cut out of a note file.
struct ParsedEntry {
    EntryHeader header;
    EntryFields fields;
    /// The entry's position in the file, set on every entry when the file order is not the order
    /// the system would give them by date, so the note keeps the file's order.
    std::optional<double> sortOrder;
    /// The entry's Markdown body, trimmed.
    std::string body;
    /// Read from a legacy `<!--tamble-entry …-->` marker.
    bool legacy = false;

    friend bool operator==(const ParsedEntry&, const ParsedEntry&) = default;
};

/// A note body cut into the note's own text and its entries.
struct NoteBodyParts {
    /// The text before the first entry, trimmed.
    std::string body;
    std::vector<ParsedEntry> entries;
};

/// Cuts the text after a note's frontmatter into the note's own text and its entries: header lines
/// outside fenced code that stand under a `---` divider or end in ` ^id`, and legacy markers.
NoteBodyParts splitNoteBody(std::string_view text, const PropertyNames& propertyNames);

/// What ordering entries looks at.
struct EntryOrderKey {
    std::string_view date;
    std::optional<double> sortOrder;
};

/// The positions of entries in display order: by sort order when any entry has one (those without
/// one last), else newest date first with undated entries last; ties keep their given order.
std::vector<std::size_t> entryOrder(const std::vector<EntryOrderKey>& keys);

/// Whether a line is a divider: three or more hyphens, then blanks.
bool isDividerLine(std::string_view line);

} // namespace tamble::format
