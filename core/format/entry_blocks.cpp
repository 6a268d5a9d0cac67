/*
 * Cuts the text of a note into its leading text and its entries. splitNoteBody finds the fenced
 * ranges and legacy markers first, scans the lines for headers outside both, merges the two kinds
 * of marker by position and then cuts, so that an entry ends where the next one starts. A header
 * entry's fields are read from the paragraph below it, while a legacy marker brings its own.
 * entryOrder runs last, to tell whether the file order has to be stored.
 */
#include "core/format/entry_blocks.hpp"

#include "core/base/unicode.hpp"
#include "core/format/legacy_entry_markers.hpp"
#include "core/format/markdown/fenced_code.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace tamble::format {

namespace {

// A body without the blank lines around it. The spaces that indent its first line stay: four of
// them make that line code, and taking them away would make it a paragraph.
std::string_view trimBody(std::string_view text) {
    const std::string_view trimmed = base::trimJs(text);
    if (trimmed.empty()) {
        return trimmed;
    }
    auto begin = static_cast<std::size_t>(trimmed.data() - text.data());
    std::size_t lineStart = begin;
    // trimJs also removed the indent of the first line, so step back over it. It is kept only if
    // it reaches the start of a line.
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) {
        --lineStart;
    }
    if (lineStart == 0 || text[lineStart - 1] == '\n') {
        begin = lineStart;
    }
    return text.substr(begin,
                       static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size() - begin);
}

// An entry found in the text, before its body is cut.
struct Marker {
    // The divider's line when the entry has one, so that the divider is not left at the end of the
    // text before it.
    std::size_t start = 0;
    // Where the header line ends (header entries) or the marker ends (legacy ones).
    std::size_t headerEnd = 0;
    EntryHeader header;
    EntryFields fields;
    bool legacy = false;
};

struct Line {
    // Byte offsets into the text; end is the position of the line break, or the text's size on the
    // last line.
    std::size_t start;
    std::size_t end;
};

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// \s\^\S+[ \t]*$: the line ends in an id, whether or not the header took it as one.
bool endsInId(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) {
        --end;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    // Steps back by whole code points, as white space may be several bytes long. An ill-formed
    // sequence counts as part of the id.
    auto tokenStart = static_cast<int32_t>(end);
    while (tokenStart > 0) {
        int32_t previous = tokenStart;
        UChar32 c = 0;
        U8_PREV(bytes, 0, previous, c);
        if (c >= 0 && base::isJsWhitespace(static_cast<char32_t>(c))) {
            break;
        }
        tokenStart = previous;
    }
    const auto start = static_cast<std::size_t>(tokenStart);
    return start > 0 && end - start >= 2 && line[start] == '^';
}

// The fields paragraph under a header: the first run of non-empty lines after any empty lines.
// Answers where the body starts when it holds fields.
std::size_t readFieldsAfter(std::string_view text, std::size_t from, std::size_t limit,
                            const PropertyNames& propertyNames, EntryFields& fields) {
    std::size_t start = from;
    while (start < text.size() && text[start] == '\n') {
        ++start;
    }
    // Without text before the next entry there is no fields paragraph, and the body starts where
    // the search began.
    if (start >= text.size() || start >= limit) {
        return from;
    }
    // The paragraph runs to the first empty line. One that runs into the next entry would hand
    // that entry's header to this one, so the scan stops there too (which also keeps a run of
    // entries without blank lines linear).
    std::size_t end = start;
    while (true) {
        const std::size_t lineEnd = text.find('\n', end);
        if (lineEnd == std::string_view::npos) {
            end = text.size();
            break;
        }
        // Only a truly empty line ends the paragraph. A line of blanks is taken in, fails as a
        // field line and so leaves the whole paragraph in the body.
        if (lineEnd + 1 < text.size() && text[lineEnd + 1] != '\n' && lineEnd + 1 < limit) {
            end = lineEnd + 1;
            continue;
        }
        end = lineEnd;
        break;
    }
    // True when the scan stopped at the limit with the next entry's text directly below. The lines
    // then count as body, even if they look like fields.
    const bool runsOn = end + 1 < text.size() && text[end + 1] != '\n';
    if (end > limit || runsOn) {
        return from;
    }
    auto read = readFields(text.substr(start, end - start), propertyNames);
    if (!read) {
        return from;
    }
    fields = std::move(*read);
    // For location:: Oslo followed by an empty line, end is 15 and the body starts at 16; the line
    // breaks left there are trimmed later.
    return std::min(text.size(), end + 1);
}

} // namespace

bool isDividerLine(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] == '-') {
        ++pos;
    }
    return pos >= 3 && line.find_first_not_of(" \t", pos) == std::string_view::npos;
}

std::vector<std::size_t> entryOrder(const std::vector<EntryOrderKey>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const bool manual =
        std::any_of(keys.begin(), keys.end(), [](const auto& key) { return key.sortOrder.has_value(); });
    if (manual) {
        // The largest whole number up to which a double holds all integers exactly. Entries
        // without a sort order take it and so sink behind those with ordinary positions.
        constexpr double kMaxSafeInteger = 9007199254740991.0;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            return keys[left].sortOrder.value_or(kMaxSafeInteger) <
                   keys[right].sortOrder.value_or(kMaxSafeInteger);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            // Dates compare as text, which for YYYY-MM-DD is also their order in time. An empty
            // date is less than any other and lands at the end.
            return keys[left].date > keys[right].date;
        });
    }
    return order;
}

NoteBodyParts splitNoteBody(std::string_view text, const PropertyNames& propertyNames) {
    const std::vector<markdown::FencedRange> fences = markdown::fencedRanges(text);
    std::vector<Marker> markers;
    std::vector<LegacyEntryMarker> legacy = findLegacyEntryMarkers(text, fences);
    std::size_t legacyIdx = 0;

    std::vector<Line> lines;
    // The <= lets a text that ends in a line break, or is empty, yield a final empty line. There
    // lineStart becomes size + 1, which ends the loop.
    for (std::size_t lineStart = 0; lineStart <= text.size();) {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        lines.push_back({lineStart, lineEnd});
        lineStart = lineEnd + 1;
    }
    for (std::size_t lineIdx = 0; lineIdx < lines.size(); ++lineIdx) {
        const Line& line = lines[lineIdx];
        const std::string_view content = text.substr(line.start, line.end - line.start);
        if (!content.starts_with("**") || markdown::inFence(fences, line.start)) {
            continue;
        }
        // A display copy of a legacy marker's header is part of that marker.
        while (legacyIdx < legacy.size() && legacy[legacyIdx].end <= line.start) {
            // Both lists are walked forward together, so this relies on the legacy markers being
            // in text order.
            ++legacyIdx;
        }
        if (legacyIdx < legacy.size() && legacy[legacyIdx].start <= line.start) {
            continue;
        }
        auto header = readEntryHeader(content);
        if (!header) {
            continue;
        }
        // Moves up over blank lines, so that a divider still counts with blank lines between it
        // and the header. At 0 nothing but blanks stands above.
        std::size_t above = lineIdx;
        while (above > 0 && isBlankLine(text.substr(lines[above - 1].start,
                                                    lines[above - 1].end - lines[above - 1].start))) {
            --above;
        }
        const bool divider = above > 0 &&
                             isDividerLine(text.substr(lines[above - 1].start,
                                                       lines[above - 1].end - lines[above - 1].start)) &&
                             !markdown::inFence(fences, lines[above - 1].start);
        // A line with a header's shape but neither divider nor id stays ordinary text, so a bold
        // date inside a paragraph does not split the note.
        if (!divider && !endsInId(content)) {
            continue;
        }
        Marker marker;
        marker.start = divider ? lines[above - 1].start : line.start;
        // Past the line break; the last line has none, hence the clamp.
        marker.headerEnd = std::min(line.end + 1, text.size());
        marker.header = std::move(*header);
        markers.push_back(std::move(marker));
    }
    for (auto& found : legacy) {
        Marker marker;
        marker.start = found.start;
        marker.headerEnd = found.end;
        marker.header = std::move(found.header);
        marker.fields = std::move(found.fields);
        marker.legacy = true;
        markers.push_back(std::move(marker));
    }
    // The cuts below take the start of the following marker as the end of the current one, so both
    // kinds must be in one order by position.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& left, const Marker& right) { return left.start < right.start; });

    NoteBodyParts parts;
    parts.body = std::string(trimBody(text.substr(0, markers.empty() ? text.size() : markers.front().start)));
    for (std::size_t markerIdx = 0; markerIdx < markers.size(); ++markerIdx) {
        Marker& marker = markers[markerIdx];
        const std::size_t next = markerIdx + 1 < markers.size() ? markers[markerIdx + 1].start : text.size();
        // Keeps the body from starting beyond the next entry when a header's end reaches past that
        // entry's start.
        std::size_t bodyStart = std::min(marker.headerEnd, next);
        if (!marker.legacy) {
            bodyStart = readFieldsAfter(text, bodyStart, next, propertyNames, marker.fields);
        }
        ParsedEntry entry;
        entry.header = std::move(marker.header);
        entry.fields = std::move(marker.fields);
        entry.legacy = marker.legacy;
        entry.body = bodyStart < next ? std::string(trimBody(text.substr(bodyStart, next - bodyStart)))
                                      : std::string();
        parts.entries.push_back(std::move(entry));
    }

    std::vector<EntryOrderKey> keys;
    for (const auto& entry : parts.entries) {
        // The key's date is a view into the entry's own string, so the entries must not be moved
        // or have their dates changed until entryOrder has returned.
        keys.push_back({entry.header.date, std::nullopt});
    }
    const std::vector<std::size_t> order = entryOrder(keys);
    // Positions that are not ascending mean that sorting by date would rearrange the file. Entries
    // dated 2026-01-01 and then 2026-01-02 give the order 1, 0, so they get sort orders 0 and 1.
    if (!std::is_sorted(order.begin(), order.end())) {
        for (std::size_t position = 0; position < parts.entries.size(); ++position) {
            parts.entries[position].sortOrder = static_cast<double>(position);
        }
    }
    return parts;
}

} // namespace tamble::format
