#pragma once

#include "core/base/calendar_date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// The level of a note in the calendar tree below its root.
enum class TimeLevel { Year, Month, Week, Day };

/// A parsed time-note id. Only the fields of its level mean anything: a week uses `year` as its
/// ISO week-year and `week`; a day uses year, month and day.
struct TimeNoteId {
    TimeLevel level = TimeLevel::Year;
    int year = 0;
    int month = 0;
    int week = 0;
    int day = 0;

    /// The id text: time-YYYY, time-YYYY-MM, time-YYYY-wWW or time-YYYY-MM-DD.
    std::string toString() const;

    friend bool operator==(const TimeNoteId&, const TimeNoteId&) = default;
};

/// The parts of a time-note id, or nothing unless its numbers name a real year, month (1-12),
/// ISO week that exists in that week-year, or day.
std::optional<TimeNoteId> parseTimeNoteId(std::string_view id);

/// Whether the id is a valid time-note id of any level.
inline bool isValidTimeNoteId(std::string_view id) {
    return parseTimeNoteId(id).has_value();
}

/// The ids of the time notes holding a date, one per level.
std::string yearNoteId(int year);
std::string monthNoteId(int year, int month);
std::string weekNoteId(base::IsoWeek week);
std::string dayNoteId(base::CalendarDate date);

/// The title of a time note: "2025", "January", "Week 1", "January 1st".
std::string timeNoteTitle(const TimeNoteId& id);

/// The parent id in the calendar tree: the calendar root for a year, the year for a month, the
/// month holding the week's Thursday for a week, the ISO week for a day.
std::string timeNoteParentId(const TimeNoteId& id);

} // namespace tamble::model
