#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::format {

/// What an entry's bold header line carries.
struct EntryHeader {
    /// "YYYY-MM-DD", or the empty string for `undated`.
    std::string date;
    std::optional<std::string> dateEnd;
    /// "HH:MM"; read times are normalised (hour padded, seconds dropped).
    std::optional<std::string> timeStart;
    std::optional<std::string> timeEnd;
    bool isTask = false;
    bool isCompleted = false;
    /// The label; the default label of the date when the line has none.
    std::string label;
    /// Tag names without "#", in line order.
    std::vector<std::string> tags;
    /// The entry's id as the file writes it (`recur-YYYY-MM-DD` for an occurrence).
    std::optional<std::string> id;

    friend bool operator==(const EntryHeader&, const EntryHeader&) = default;
};

/// The header fields of a line, or nothing when the line is not a header line. The line is
/// matched whole, without its line break.
std::optional<EntryHeader> readEntryHeader(std::string_view line);

/// Whether the line is an entry header line.
bool isEntryHeaderLine(std::string_view line);

/// Where the id stands (offset and length) in a line that opens and closes bold, may carry tags,
/// and ends in ` ^id`: ids can be rewritten in such lines without reading the rest of the header.
std::optional<std::pair<std::size_t, std::size_t>> headerIdSpan(std::string_view line);

/// The header line for the fields; the label is written only when it differs from the date's
/// default label, with backslashes and asterisks escaped.
std::string writeEntryHeader(const EntryHeader& header);

/// The label an entry shows when its header has none: "Nov 3, 2026" for 2026-11-03, the empty
/// string for an undated entry, and the text itself for one that is no date.
std::string defaultEntryLabelFor(std::string_view date);

/// A time of day as headers store it: hour padded to two digits, seconds and fractions dropped.
std::string normalizeHeaderTime(std::string_view time);

/// The id a file writes for a model entry id: `recur-YYYY-MM-DD` for an occurrence of this note's
/// recurrence, any other id unchanged.
std::string entryFileId(std::string_view noteId, std::string_view entryId);

/// The model id for an id read from a note's file.
std::string entryModelId(std::string_view noteId, std::string_view fileId);

/// Whether a file id names a recurrence occurrence (`recur-YYYY-MM-DD`).
bool isRecurrenceFileId(std::string_view id);

} // namespace tamble::format
