/*
 * Reads and writes the bold line that opens an entry, and maps entry ids between their file and
 * model forms. readEntryHeader moves a byte position from the left over task box, date and time,
 * while tailStarts works from the right to find where tags and id may begin; the line is a header
 * when a closing ** joins the two. writeEntryHeader follows the same grammar and leaves out what
 * the reader could not match. headerIdSpan locates the id with a looser scan of its own.
 */
#include "core/format/entry_header.hpp"

#include "core/base/date_names.hpp"
#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"

#include <unicode/utf8.h>

#include <cstdlib>

namespace tamble::format {

namespace {

constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kLabelSeparator = " \u00B7 ";
// Returned by the match functions in place of an end position.
constexpr std::size_t kNoMatch = std::string_view::npos;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Needs pos below line.size(). Ill-formed bytes answer U+FFFD, which is not white space, and next
// still moves on, so the callers' loops come to an end.
char32_t codePointAt(std::string_view line, std::size_t pos, std::size_t& next) {
    UChar32 c = 0;
    auto index = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), index, static_cast<int32_t>(line.size()), c);
    next = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Past a run of white space (as regular expressions' \s knows it) starting at `pos`.
std::size_t skipSpaces(std::string_view line, std::size_t pos) {
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!base::isJsWhitespace(codePointAt(line, pos, next))) {
            break;
        }
        pos = next;
    }
    return pos;
}

bool hasWhitespace(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        if (base::isJsWhitespace(codePointAt(text, pos, next))) {
            return true;
        }
        pos = next;
    }
    return false;
}

// \d{4}-\d{2}-\d{2} at `pos`; answers the position after it.
std::size_t matchDate(std::string_view line, std::size_t pos) {
    if (line.size() < pos + 10) {
        return kNoMatch;
    }
    // Checks the shape alone: 2026-02-31 matches although there is no such day.
    for (std::size_t idx = 0; idx < 10; ++idx) {
        const char c = line[pos + idx];
        if ((idx == 4 || idx == 7) ? c != '-' : !isDigit(c)) {
            return kNoMatch;
        }
    }
    return pos + 10;
}

// \d{1,2}:\d{2}(?::\d{2})? at `pos`.
std::size_t matchTime(std::string_view line, std::size_t pos) {
    std::size_t hourDigits = 0;
    while (hourDigits < 2 && pos + hourDigits < line.size() && isDigit(line[pos + hourDigits])) {
        ++hourDigits;
    }
    std::size_t at = pos + hourDigits;
    // The length test comes first, so a line that ends in the middle of a time is not read past
    // its end.
    const auto twoDigitsAfterColon = [&](std::size_t from) {
        return from + 3 <= line.size() && line[from] == ':' && isDigit(line[from + 1]) &&
               isDigit(line[from + 2]);
    };
    if (hourDigits == 0 || !twoDigitsAfterColon(at)) {
        return kNoMatch;
    }
    at += 3;
    // Seconds are taken only when complete: in 9:05:3 the match ends after 9:05, and the caller
    // has to deal with the rest.
    if (twoDigitsAfterColon(at)) {
        at += 3;
    }
    return at;
}

// pos may equal the line's size, which gives an empty piece, but must not exceed it, as substr
// would throw.
bool startsWithAt(std::string_view line, std::size_t pos, std::string_view what) {
    return line.substr(pos, what.size()) == what;
}

// A range separator followed by what `matchItem` accepts. Between dates a hyphen needs white space
// on both sides (so 2026-11-01-2026-11-02 is no range); between times it does not.
std::size_t matchRangeEnd(std::string_view line, std::size_t pos, bool hyphenNeedsSpace,
                          std::size_t (*matchItem)(std::string_view, std::size_t), std::string_view& item) {
    const std::size_t spaced = skipSpaces(line, pos);
    std::size_t afterSeparator = kNoMatch;
    if (startsWithAt(line, spaced, kEnDash) || startsWithAt(line, spaced, kEmDash)) {
        // Both dashes take three bytes in UTF-8, so the size of one serves for either. White space
        // around them is optional.
        afterSeparator = skipSpaces(line, spaced + kEnDash.size());
    } else if (spaced < line.size() && line[spaced] == '-' && (!hyphenNeedsSpace || spaced > pos)) {
        afterSeparator = skipSpaces(line, spaced + 1);
        if (hyphenNeedsSpace && afterSeparator == spaced + 1) {
            return kNoMatch;
        }
    } else if (spaced > pos && startsWithAt(line, spaced, "to")) {
        // The word needs white space on both sides, or it would match inside other text.
        afterSeparator = skipSpaces(line, spaced + 2);
        if (afterSeparator == spaced + 2) {
            return kNoMatch;
        }
    }
    if (afterSeparator == kNoMatch) {
        return kNoMatch;
    }
    const std::size_t end = matchItem(line, afterSeparator);
    // item is set on success only. On failure the caller keeps its position, and the unread text
    // must fit the next part of the header.
    if (end != kNoMatch) {
        item = line.substr(afterSeparator, end - afterSeparator);
    }
    return end;
}

// Where the text after a closing `**` may begin: the ends of the line from which the rest is
// only tags, then optionally an id, then blanks. Listed right to left.
std::vector<std::size_t> tailStarts(std::string_view line) {
    std::vector<std::size_t> starts;
    std::size_t end = line.size();
    while (end > 0 && isBlank(line[end - 1])) {
        --end;
    }
    // The end without trailing blanks is a candidate too, for a header with neither tags nor id.
    // For **2026-11-01** #a ^b the list becomes 20, 17, 14, and only 14 has ** right before it.
    starts.push_back(end);
    bool rightmost = true;
    while (end > 0) {
        std::size_t tokenStart = end;
        while (tokenStart > 0 && !isBlank(line[tokenStart - 1])) {
            --tokenStart;
        }
        const std::string_view token = line.substr(tokenStart, end - tokenStart);
        const bool tag = token.size() > 1 && token[0] == '#' && token.find('#', 1) == std::string_view::npos;
        // The id counts only as the last token, so in ^b #a the scan takes the tag and stops at
        // ^b.
        const bool id = rightmost && token.size() > 1 && token[0] == '^';
        // Tokens are split at spaces and tabs, so one that holds other white space is neither tag
        // nor id. A token at the very start has no bold text before it.
        if (tokenStart == 0 || !(tag || id) || hasWhitespace(token)) {
            break;
        }
        std::size_t blankStart = tokenStart;
        while (blankStart > 0 && isBlank(line[blankStart - 1])) {
            --blankStart;
        }
        starts.push_back(blankStart);
        end = blankStart;
        rightmost = false;
    }
    return starts;
}

// Tags and id from a valid tail.
void readTail(std::string_view tail, EntryHeader& header) {
    std::size_t pos = 0;
    while (pos < tail.size()) {
        while (pos < tail.size() && isBlank(tail[pos])) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < tail.size() && !isBlank(tail[end])) {
            ++end;
        }
        if (end > pos) {
            const std::string_view token = tail.substr(pos, end - pos);
            // The tail has passed tailStarts, so a token that is not a tag can only be the id.
            if (token[0] == '#') {
                header.tags.emplace_back(token.substr(1));
            } else {
                header.id = std::string(token.substr(1));
            }
        }
        pos = end;
    }
}

std::string unescapeLabel(std::string_view label) {
    std::string out;
    for (std::size_t idx = 0; idx < label.size(); ++idx) {
        // Undoes escapeLabel. A backslash before any other character, or at the end, stays as it
        // is.
        if (label[idx] == '\\' && idx + 1 < label.size() &&
            (label[idx + 1] == '\\' || label[idx + 1] == '*')) {
            ++idx;
        }
        out += label[idx];
    }
    return out;
}

std::string escapeLabel(std::string_view label) {
    std::string out;
    for (std::size_t idx = 0; idx < label.size(); ++idx) {
        const char c = label[idx];
        if (c == '\\' || c == '*') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // A whole run of line breaks becomes a single space, as the label must stay on the
            // header's line.
            while (idx + 1 < label.size() && (label[idx + 1] == '\r' || label[idx + 1] == '\n')) {
                ++idx;
            }
            out += ' ';
        } else if (startsWithAt(label, idx, "\u2028") || startsWithAt(label, idx, "\u2029")) {
            // Line and paragraph separators end a line for the header pattern, so a label holding
            // one would turn the whole header into body text.
            out += ' ';
            // The separator is three bytes long; the loop's own increment skips the third.
            idx += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Characters that end a line for the header pattern; a line holding one is no header.
bool hasLineTerminator(std::string_view line) {
    return line.find('\r') != std::string_view::npos || line.find("\u2028") != std::string_view::npos ||
           line.find("\u2029") != std::string_view::npos;
}

} // namespace

std::string normalizeHeaderTime(std::string_view time) {
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos) {
        return std::string(time);
    }
    std::string hour(time.substr(0, colon));
    // Pads the hour and drops seconds, so 9:05:30 becomes 09:05 and times compare correctly as
    // text.
    if (hour.size() < 2) {
        hour.insert(0, 2 - hour.size(), '0');
    }
    return hour + ":" + std::string(time.substr(colon + 1, 2));
}

std::optional<EntryHeader> readEntryHeader(std::string_view line) {
    if (!line.starts_with("**") || hasLineTerminator(line)) {
        return std::nullopt;
    }
    EntryHeader header;
    std::size_t pos = 2;
    // The box needs its closing space. Without it the bracket is left standing where a date is
    // expected, and the line is no header.
    if (line.size() >= pos + 4 && line[pos] == '[' &&
        (line[pos + 1] == ' ' || line[pos + 1] == 'x' || line[pos + 1] == 'X') && line[pos + 2] == ']' &&
        line[pos + 3] == ' ') {
        header.isTask = true;
        header.isCompleted = line[pos + 1] != ' ';
        pos += 4;
    }
    if (const std::size_t end = matchDate(line, pos); end != kNoMatch) {
        header.date = std::string(line.substr(pos, 10));
        // Leaves the date empty, which is how the rest of the code recognizes an undated entry.
        pos = end;
    } else if (startsWithAt(line, pos, "undated")) {
        pos += 7;
    } else {
        return std::nullopt;
    }
    std::string_view item;
    if (const std::size_t end = matchRangeEnd(line, pos, true, matchDate, item); end != kNoMatch) {
        header.dateEnd = std::string(item);
        pos = end;
    }
    // Exactly one space may stand before a time. If no time follows, pos stays put, so that the
    // label separator, which also starts with a space, can still match there.
    if (pos < line.size() && line[pos] == ' ') {
        if (const std::size_t end = matchTime(line, pos + 1); end != kNoMatch) {
            header.timeStart = normalizeHeaderTime(line.substr(pos + 1, end - pos - 1));
            pos = end;
            if (const std::size_t rangeEnd = matchRangeEnd(line, pos, false, matchTime, item);
                rangeEnd != kNoMatch) {
                header.timeEnd = normalizeHeaderTime(item);
                pos = rangeEnd;
            }
        }
    }
    const bool labelled = startsWithAt(line, pos, kLabelSeparator);
    const std::size_t labelStart = pos + kLabelSeparator.size();
    // Candidates come from right to left, so the longest possible label wins: **undated · a** #b**
    // has the label a** #b and no tags.
    for (const std::size_t tailStart : tailStarts(line)) {
        const bool closes = tailStart >= 2 && line.substr(tailStart - 2, 2) == "**";
        if (!closes) {
            continue;
        }
        const std::size_t closing = tailStart - 2;
        // Without a label the closing ** must follow the date or time directly. With one it may
        // not lie before the label's start, which would make the length below wrap around; an
        // empty label is allowed.
        if (labelled ? closing < labelStart : closing != pos) {
            continue;
        }
        header.label = labelled ? unescapeLabel(line.substr(labelStart, closing - labelStart))
                                : defaultEntryLabelFor(header.date);
        readTail(line.substr(tailStart), header);
        return header;
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> headerIdSpan(std::string_view line) {
    // The same first test as in readEntryHeader, but after it only the bold shape, tags and id are
    // checked, not date or label. A line can have a span here without being an entry header.
    if (!line.starts_with("**") || hasLineTerminator(line)) {
        return std::nullopt;
    }
    const auto tokenBefore = [&](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && !isBlank(line[start - 1])) {
            --start;
        }
        return start;
    };
    const auto skipBlanksBack = [&](std::size_t pos) {
        while (pos > 0 && isBlank(line[pos - 1])) {
            --pos;
        }
        return pos;
    };
    const std::size_t end = skipBlanksBack(line.size());
    const std::size_t idStart = tokenBefore(end);
    const std::string_view id = line.substr(idStart, end - idStart);
    if (idStart == 0 || id.size() < 2 || id[0] != '^' || hasWhitespace(id)) {
        return std::nullopt;
    }
    // The text before the id must be bold text followed by any number of tags.
    for (std::size_t prefixEnd = skipBlanksBack(idStart);;) {
        // At least four characters, so that the opening ** is not taken for the closing one.
        if (prefixEnd >= 4 && line.substr(prefixEnd - 2, 2) == "**") {
            // Position and length leave out the caret: **undated** #a ^b1 gives 16 and 2.
            return std::pair(idStart + 1, id.size() - 1);
        }
        const std::size_t tagStart = tokenBefore(prefixEnd);
        const std::string_view tag = line.substr(tagStart, prefixEnd - tagStart);
        if (tagStart == 0 || tag.size() < 2 || tag[0] != '#' || tag.find('#', 1) != std::string_view::npos ||
            hasWhitespace(tag)) {
            return std::nullopt;
        }
        prefixEnd = skipBlanksBack(tagStart);
    }
}

bool isEntryHeaderLine(std::string_view line) {
    return line.starts_with("**") && readEntryHeader(line).has_value();
}

std::string writeEntryHeader(const EntryHeader& header) {
    // Values that the header pattern cannot hold (older markers carry free text) are left out
    // rather than written, as one of them would turn the whole entry into body text.
    const auto isDate = [](std::string_view text) { return matchDate(text, 0) == text.size(); };
    // The match must cover the whole text, so a time with anything after it is left out.
    const auto isTime = [](const std::optional<std::string>& text) {
        return text && matchTime(*text, 0) == text->size();
    };
    std::string line = "**";
    if (header.isTask) {
        line += header.isCompleted ? "[x] " : "[ ] ";
    }
    const bool dated = isDate(header.date);
    line += dated ? header.date : "undated";
    // Checked apart from the start date, as the reader accepts a range after undated too.
    if (header.dateEnd && isDate(*header.dateEnd)) {
        line += " ";
        line += kEnDash;
        line += " " + *header.dateEnd;
    }
    if (isTime(header.timeStart)) {
        line += " " + *header.timeStart;
        // Nested under the start time because the reader looks for a time range only after one.
        if (isTime(header.timeEnd)) {
            line += std::string(kEnDash) + *header.timeEnd;
        }
    }
    // The label is compared with the default for the date as written, since the reader rebuilds
    // that default when no label is there. An emptied label on a dated entry differs from it, so
    // the bare separator is written and reads back as empty.
    if (header.label != defaultEntryLabelFor(dated ? header.date : std::string())) {
        line += std::string(kLabelSeparator) + escapeLabel(header.label);
    }
    line += "**";
    for (const auto& tag : header.tags) {
        // tailStarts would stop at such a tag and miss the closing **, losing the header for the
        // sake of one tag.
        if (!tag.empty() && tag.find('#') == std::string::npos && !hasWhitespace(tag)) {
            line += " #" + tag;
        }
    }
    // Comes after the tags, as the reader takes an id only as the last token.
    if (header.id && !header.id->empty() && !hasWhitespace(*header.id)) {
        line += " ^" + *header.id;
    }
    return line;
}

std::string defaultEntryLabelFor(std::string_view date) {
    if (date.empty()) {
        return {};
    }
    if (std::string label = base::defaultEntryLabel(date); !label.empty()) {
        return label;
    }
    // Dates that name no real day still split into year, month and day; only a month out of
    // range (or a text of another shape) makes the date its own label.
    const std::size_t first = date.find('-');
    const std::size_t second = first == std::string_view::npos ? first : date.find('-', first + 1);
    // Anything but exactly two hyphens is not a date of three parts.
    if (second == std::string_view::npos || date.find('-', second + 1) != std::string_view::npos) {
        return std::string(date);
    }
    // atoi gives 0 for a part without digits, and it drops leading zeros, so a day of 05 is shown
    // as 5.
    const int month = std::atoi(std::string(date.substr(first + 1, second - first - 1)).c_str());
    const std::string_view name = base::shortMonthName(month);
    if (name.empty()) {
        return std::string(date);
    }
    const int day = std::atoi(std::string(date.substr(second + 1)).c_str());
    const int year = std::atoi(std::string(date.substr(0, first)).c_str());
    return std::string(name) + " " + std::to_string(day) + ", " + std::to_string(year);
}

std::string entryFileId(std::string_view noteId, std::string_view entryId) {
    const auto occurrence = base::parseRecurrenceOccurrenceId(entryId);
    // The short file form holds the date but not the note, so it is used only for this note's own
    // occurrences. One that belongs to another note keeps its full id; entryModelId would
    // otherwise attach it to the wrong note.
    if (occurrence && occurrence->noteId == noteId) {
        return base::recurrenceFileId(occurrence->date);
    }
    return std::string(entryId);
}

std::string entryModelId(std::string_view noteId, std::string_view fileId) {
    // The reverse of entryFileId: the note id left out of the file is put back from the note being
    // read. Other ids pass through unchanged.
    if (const auto date = base::parseRecurrenceFileId(fileId)) {
        return base::recurrenceOccurrenceId(noteId, *date);
    }
    return std::string(fileId);
}

bool isRecurrenceFileId(std::string_view id) {
    return base::parseRecurrenceFileId(id).has_value();
}

} // namespace tamble::format
