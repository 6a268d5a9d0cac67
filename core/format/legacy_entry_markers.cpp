/*
 * Turns old entry comments in a note's text into markers, with the range of text that belongs to
 * each. The search goes from one opening to the next; the text up to the closing "-->" is split
 * into names and decoded values, and the known names are written into the marker's header or
 * fields. The range then grows on both sides: back over a divider, forward over blanks and a bold
 * line. Openings in fenced code, in the middle of a line or without a closing are not taken.
 */
#include "core/format/legacy_entry_markers.hpp"

#include "core/base/unicode.hpp"

#include <utility>

namespace tamble::format {

namespace {

constexpr std::string_view kOpening = "<!--tamble-entry";

// Works in one pass over the old text, so a replacement is not searched again. The text to find
// must not be empty: the position would not move on and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found; (found = text.find(from, pos)) != std::string::npos; pos = found + from.size()) {
        out.append(text, pos, found - pos);
        out += to;
    }
    out.append(text, pos);
    text = std::move(out);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Keeps the pairs in order, repeated names included. From date="x" done time="" come date with x
// and time with an empty value; done is skipped, as no =" follows it directly. A value without a
// closing quote ends the reading, and the pairs before it are kept.
std::vector<std::pair<std::string, std::string>> readAttributes(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (isSpace(text[pos]) || text[pos] == '=' || text[pos] == '"') {
            ++pos;
            continue;
        }
        std::size_t nameEnd = pos;
        while (nameEnd < text.size() && !isSpace(text[nameEnd]) && text[nameEnd] != '=' &&
               text[nameEnd] != '"') {
            ++nameEnd;
        }
        if (text.substr(nameEnd, 2) != "=\"") {
            pos = nameEnd;
            continue;
        }
        const std::size_t valueStart = nameEnd + 2;
        const std::size_t valueEnd = text.find('"', valueStart);
        if (valueEnd == std::string_view::npos) {
            break;
        }
        attributes.emplace_back(std::string(text.substr(pos, nameEnd - pos)),
                                decodeLegacyAttribute(text.substr(valueStart, valueEnd - valueStart)));
        pos = valueEnd + 1;
    }
    return attributes;
}

// Unknown names are ignored. When a name is repeated, the last single value stands, while tags and
// properties add up. An empty value clears an optional field.
void applyAttribute(const std::string& name, const std::string& value, LegacyEntryMarker& marker) {
    EntryHeader& header = marker.header;
    EntryFields& fields = marker.fields;
    const auto nonEmpty = [&]() { return value.empty() ? std::nullopt : std::optional(value); };
    if (name == "date") {
        header.date = value;
    } else if (name == "dateEnd") {
        header.dateEnd = nonEmpty();
    } else if (name == "time") {
        header.timeStart = value.empty() ? std::nullopt : std::optional(normalizeHeaderTime(value));
    } else if (name == "timeEnd") {
        header.timeEnd = value.empty() ? std::nullopt : std::optional(normalizeHeaderTime(value));
    } else if (name == "task") {
        header.isTask = value == "true";
    } else if (name == "done") {
        header.isCompleted = value == "true";
    } else if (name == "label") {
        header.label = value;
    } else if (name == "location") {
        fields.location = nonEmpty();
    } else if (name == "color") {
        fields.color = nonEmpty();
    } else if (name == "source") {
        fields.source = nonEmpty();
    } else if (name == "generated") {
        fields.generated = value == "true";
    } else if (name == "tags") {
        // "a,,b " gives the tags a and b: empty pieces are dropped, and the piece with no comma
        // after it is the last.
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view tag = base::trimJs(rest.substr(0, comma));
            if (!tag.empty()) {
                header.tags.emplace_back(tag);
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    } else if (name == "id") {
        header.id = nonEmpty();
    } else if (name.starts_with("p:") && name.size() > 2) {
        fields.properties.emplace_back(name.substr(2), std::string(base::trimJs(value)));
    }
}

// Where a marker whose comment starts at `commentStart` (a line start) begins: a divider line and
// the line breaks after it belong to it, and so does the line break before.
std::size_t markerStart(std::string_view text, std::size_t commentStart) {
    // In "abc", a line break, "---" and two line breaks, the comment starts at 9. The breaks lead
    // back to 7 and the dashes to 4, where a line starts, so the result is 3, the break after
    // "abc". Without a divider just the one break before the comment is taken.
    std::size_t start = commentStart;
    std::size_t breaks = commentStart;
    while (breaks > 0 && text[breaks - 1] == '\n') {
        --breaks;
    }
    if (breaks < commentStart) {
        std::size_t lineStart = breaks;
        while (lineStart > 0 && text[lineStart - 1] == '-') {
            --lineStart;
        }
        if (breaks - lineStart >= 3 && (lineStart == 0 || text[lineStart - 1] == '\n')) {
            start = lineStart;
        }
    }
    return start == 0 ? 0 : start - 1;
}

} // namespace

std::string decodeLegacyAttribute(std::string_view value) {
    std::string text(value);
    // The ampersand must be decoded last: &amp;quot; stands for the text &quot; and would
    // otherwise end up as a quote mark.
    replaceAll(text, "&#45;", "-");
    replaceAll(text, "&#10;", "\n");
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&amp;", "&");
    return text;
}

std::vector<LegacyEntryMarker> findLegacyEntryMarkers(std::string_view text,
                                                      const std::vector<markdown::FencedRange>& fences) {
    std::vector<LegacyEntryMarker> markers;
    std::size_t searchFrom = 0;
    for (std::size_t found; (found = text.find(kOpening, searchFrom)) != std::string_view::npos;) {
        searchFrom = found + kOpening.size();
        const std::size_t attributesStart = found + kOpening.size();
        // The size test has to come before the character is read. Asking for white space keeps a
        // longer name with the same beginning from matching.
        if ((found > 0 && text[found - 1] != '\n') || attributesStart >= text.size() ||
            !base::isJsWhitespace(static_cast<unsigned char>(text[attributesStart])) ||
            markdown::inFence(fences, found)) {
            continue;
        }
        const std::size_t closing = text.find("-->", attributesStart);
        if (closing == std::string_view::npos) {
            // No later marker can close either.
            break;
        }
        LegacyEntryMarker marker;
        marker.start = markerStart(text, found);
        for (const auto& [name, value] :
             readAttributes(text.substr(attributesStart, closing - attributesStart))) {
            applyAttribute(name, value, marker);
        }
        // Set once all attributes are read, because the default depends on the date.
        if (marker.header.label.empty()) {
            marker.header.label = defaultEntryLabelFor(marker.header.date);
        }
        std::size_t end = closing + 3;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n')) {
            ++end;
        }
        // The bold line under the marker is a display copy of its header.
        if (text.substr(end, 2) == "**") {
            std::size_t lineEnd = text.find('\n', end);
            const std::size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            if (lineEnd == std::string_view::npos) {
                lineEnd = text.size();
            }
            std::string_view line = text.substr(end, lineEnd - end);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            // Four characters are the least that hold an opening and a closing pair. "**Title**"
            // joins the range, while "**Title** and more" stays in the entry's text.
            if (line.size() >= 4 && line.ends_with("**")) {
                end = next;
            }
        }
        marker.end = end;
        markers.push_back(std::move(marker));
        // Going on after the whole range keeps an opening inside this comment from being read as
        // another marker.
        searchFrom = end;
    }
    return markers;
}

} // namespace tamble::format
