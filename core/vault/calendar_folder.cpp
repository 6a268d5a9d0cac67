/*
 * Maps period ids to vault paths and back. One direction parses an id through the model and builds
 * the path from its zero-padded numbers; the other walks a path's segments or takes a file's stem,
 * and the date parser or the model confirms what it names. A file is classified through its parent
 * folder first, so inside a day folder its own name no longer counts. No state is kept between
 * calls.
 */
#include "core/vault/calendar_folder.hpp"

#include "core/base/calendar_date.hpp"
#include "core/base/vault_path.hpp"
#include "core/model/time_note.hpp"
#include "core/vault/vault_names.hpp"

#include <cstdio>

namespace tamble::vault {

namespace {

bool isDigits(std::string_view text, std::size_t count) {
    if (text.size() != count) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A value wider than `width` keeps all its digits, and 16 bytes hold any 32-bit int at the widths
// 2 and 4 used here: padded(3, 2) gives `03`.
std::string padded(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// The views point into the caller's text, which must outlive them. Empty segments are dropped, so
// `Calendar//2026/` gives `Calendar` and `2026`, and an empty path gives none.
std::vector<std::string_view> segmentsOf(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            segments.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return segments;
}

/// The day id a folder name stands for, when it names a real day.
std::optional<std::string> dayIdOfName(std::string_view name) {
    const auto date = base::CalendarDate::parse(name);
    return date ? std::optional(model::dayNoteId(*date)) : std::nullopt;
}

bool hasMarkdownExtension(std::string_view name) {
    if (name.size() < 3) {
        return false;
    }
    const std::string_view extension = name.substr(name.size() - 3);
    return extension[0] == '.' && (extension[1] == 'm' || extension[1] == 'M') &&
           (extension[2] == 'd' || extension[2] == 'D');
}

} // namespace

std::optional<std::string> periodIdOfStem(std::string_view stem) {
    if (stem.size() < 4 || !isDigits(stem.substr(0, 4), 4)) {
        return std::nullopt;
    }
    const std::string year(stem.substr(0, 4));
    const std::string_view rest = stem.substr(4);
    std::string id;
    // The length of what follows the year picks the form, so the branches can't overlap: nothing
    // for a year, three characters for `-11`, four for `-W46`, six for `-11-03`. The week letter
    // goes into the id in lower case, so both spellings give one id.
    if (rest.empty()) {
        id = "time-" + year;
    } else if (rest.size() == 4 && rest[0] == '-' && (rest[1] == 'W' || rest[1] == 'w') &&
               isDigits(rest.substr(2), 2)) {
        id = "time-" + year + "-w" + std::string(rest.substr(2));
    } else if (rest.size() == 3 && rest[0] == '-' && isDigits(rest.substr(1), 2)) {
        id = "time-" + year + "-" + std::string(rest.substr(1));
    } else if (rest.size() == 6 && rest[0] == '-' && isDigits(rest.substr(1, 2), 2) && rest[3] == '-' &&
               isDigits(rest.substr(4), 2)) {
        id = "time-" + year + std::string(rest);
    } else {
        return std::nullopt;
    }
    // The model decides what is real: a month 1-12, a day that exists, a week its year has.
    return model::isValidTimeNoteId(id) ? std::optional(id) : std::nullopt;
}

std::optional<std::string> periodPath(std::string_view periodId) {
    const auto parsed = model::parseTimeNoteId(periodId);
    if (!parsed) {
        return std::nullopt;
    }
    const std::string calendar(kCalendarFolder);
    const std::string year = padded(parsed->year, 4);
    switch (parsed->level) {
    case model::TimeLevel::Year:
        return calendar + "/" + year + ".md";
    case model::TimeLevel::Month:
        return calendar + "/" + year + "/" + year + "-" + padded(parsed->month, 2) + ".md";
    case model::TimeLevel::Week:
        return calendar + "/" + year + "/" + year + "-W" + padded(parsed->week, 2) + ".md";
    case model::TimeLevel::Day:
        // The dereference relies on dayFolder refusing an id just when it doesn't parse or isn't a
        // day, both ruled out by this point.
        return *dayFolder(periodId) + ".md";
    }
    return std::nullopt;
}

std::optional<std::string> dayFolder(std::string_view dayId) {
    const auto parsed = model::parseTimeNoteId(dayId);
    if (!parsed || parsed->level != model::TimeLevel::Day) {
        return std::nullopt;
    }
    const std::string year = padded(parsed->year, 4);
    const std::string month = padded(parsed->month, 2);
    return std::string(kCalendarFolder) + "/" + year + "/" + month + "/" + year + "-" + month + "-" +
           padded(parsed->day, 2);
}

CalendarFolderClass classifyCalendarFolder(std::string_view folderPath) {
    // Kept in a local because the segments are views into it.
    const std::string canonical = base::vaultPath(folderPath);
    const auto segments = segmentsOf(canonical);
    // Starts at 1 to pass over the calendar folder itself. The outermost day name wins:
    // `Calendar/2026/11/2026-11-03/2026-11-04` is inside the day 2026-11-03. The year and month
    // folders around it are not compared with the day.
    for (std::size_t segment_idx = 1; segment_idx < segments.size(); ++segment_idx) {
        if (auto day = dayIdOfName(segments[segment_idx])) {
            const bool last = segment_idx + 1 == segments.size();
            return {last ? CalendarFolderKind::DayFolder : CalendarFolderKind::InsideDayFolder,
                    std::move(day)};
        }
    }
    return {CalendarFolderKind::Scaffold, std::nullopt};
}

CalendarFileClass classifyCalendarFile(std::string_view filePath) {
    const std::string canonical = base::vaultPath(filePath);
    const std::string folder(base::parentOfVaultPath(canonical));
    const CalendarFolderClass folderClass = classifyCalendarFolder(folder);
    if (folderClass.kind != CalendarFolderKind::Scaffold) {
        return {CalendarFileKind::FiledUnderDay, folderClass.dayId};
    }
    const std::string_view name = base::lastSegment(canonical);
    // The stem alone decides, so `Calendar/2027/2026-11.md` is the body of `time-2026-11`. Cutting
    // three characters is right because isNoteFileName has just confirmed the extension.
    if (isNoteFileName(name)) {
        if (auto period = periodIdOfStem(name.substr(0, name.size() - 3))) {
            return {CalendarFileKind::PeriodBody, std::move(period)};
        }
    }
    return {CalendarFileKind::Stray, std::nullopt};
}

// `.md` by itself passes the extension test but fails here through its leading dot, so an accepted
// name has a stem.
bool isNoteFileName(std::string_view name) {
    return !name.empty() && name.front() != '.' && hasMarkdownExtension(name);
}

std::vector<std::string> reservedTopLevelFolders(bool keepsCalendar) {
    if (!keepsCalendar) {
        return {};
    }
    return {std::string(kCalendarFolder)};
}

bool isCalendarFolder(std::string_view topLevelName, bool keepsCalendar) {
    return keepsCalendar && topLevelName == kCalendarFolder;
}

} // namespace tamble::vault
