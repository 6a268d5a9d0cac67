/*
 * Converts between the text ids of calendar notes and their numeric parts, and derives a note's
 * title and parent from those parts. Parsing checks the numbers, while the id builders format
 * whatever they are given. Following parents climbs from day to ISO week to month to year to the
 * calendar root, so a day reaches its month only through its week.
 */
#include "core/model/time_note.hpp"

#include "core/base/date_names.hpp"
#include "core/model/reserved_ids.hpp"

#include <cstdio>

namespace tamble::model {

using base::CalendarDate;

namespace {

// Reads exactly `count` decimal digits, so a sign, a space or a short text gives nothing; leading
// zeros are fine ("07" gives 7).
std::optional<int> digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    // Without this check `substr` would clamp a short text, and "202" would pass as a four-digit
    // year.
    if (offset + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text.substr(offset, count)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Patterns with fewer than three numbers leave the rest at 0, which `snprintf` ignores.
std::string formatId(const char* pattern, int first, int second = 0, int third = 0) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, first, second, third);
    return text;
}

} // namespace

std::optional<TimeNoteId> parseTimeNoteId(std::string_view id) {
    if (!id.starts_with(kTimeNotePrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = id.substr(kTimeNotePrefix.size());
    const auto year = digitsAt(rest, 0, 4);
    if (!year) {
        return std::nullopt;
    }
    if (rest.size() == 4) {
        return TimeNoteId{TimeLevel::Year, *year};
    }
    // The length is tested first, so trailing characters are refused and the fixed offsets stay in
    // range.
    if (rest.size() == 8 && rest.substr(4, 2) == "-w") {
        const auto week = digitsAt(rest, 6, 2);
        // Week 53 passes only in long years: 2026-w53 is accepted, 2025-w53 is not.
        if (!week || *week < 1 || *week > base::isoWeeksInYear(*year)) {
            return std::nullopt;
        }
        return TimeNoteId{TimeLevel::Week, *year, 0, *week};
    }
    if (rest.size() == 7 && rest[4] == '-') {
        const auto month = digitsAt(rest, 5, 2);
        if (!month || *month < 1 || *month > 12) {
            return std::nullopt;
        }
        return TimeNoteId{TimeLevel::Month, *year, *month};
    }
    if (const auto date = CalendarDate::parse(rest)) {
        return TimeNoteId{TimeLevel::Day, date->year, date->month, 0, date->day};
    }
    return std::nullopt;
}

std::string yearNoteId(int year) {
    return formatId("time-%04d", year);
}

std::string monthNoteId(int year, int month) {
    return formatId("time-%04d-%02d", year, month);
}

std::string weekNoteId(base::IsoWeek week) {
    return formatId("time-%04d-w%02d", week.weekYear, week.week);
}

std::string dayNoteId(CalendarDate date) {
    return formatId("time-%04d-%02d-%02d", date.year, date.month, date.day);
}

std::string TimeNoteId::toString() const {
    switch (level) {
    case TimeLevel::Year:
        return yearNoteId(year);
    case TimeLevel::Month:
        return monthNoteId(year, month);
    case TimeLevel::Week:
        // For a week, `year` is already the ISO week-year, so it goes in unconverted.
        return weekNoteId({year, week});
    case TimeLevel::Day:
        return dayNoteId({year, month, day});
    }
    return {};
}

std::string timeNoteTitle(const TimeNoteId& id) {
    switch (id.level) {
    case TimeLevel::Year:
        return std::to_string(id.year);
    case TimeLevel::Month:
        return std::string(base::monthName(id.month));
    case TimeLevel::Week:
        return "Week " + std::to_string(id.week);
    case TimeLevel::Day:
        return std::string(base::monthName(id.month)) + " " + std::to_string(id.day) +
               std::string(base::ordinalSuffix(id.day));
    }
    return {};
}

std::string timeNoteParentId(const TimeNoteId& id) {
    switch (id.level) {
    case TimeLevel::Year:
        return std::string(kCalendarRootId);
    case TimeLevel::Month:
        return yearNoteId(id.year);
    case TimeLevel::Week: {
        // A week that straddles two months belongs to the one holding its Thursday, as in ISO.
        const CalendarDate thursday = base::thursdayOfIsoWeek({id.year, id.week});
        return monthNoteId(thursday.year, thursday.month);
    }
    case TimeLevel::Day:
        // The week-year can differ from the day's own year: 2024-12-30 goes under time-2025-w01,
        // whose Thursday, 2025-01-02, puts that week under time-2025-01.
        return weekNoteId(CalendarDate{id.year, id.month, id.day}.isoWeek());
    }
    return {};
}

} // namespace tamble::model
