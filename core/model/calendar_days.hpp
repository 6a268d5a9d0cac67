#pragma once

#include "core/base/calendar_date.hpp"
#include "core/model/date_colors.hpp"
#include "core/model/store.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The day the calendar's weeks start on.
enum class WeekStart { Sunday, Monday, Saturday };

/// The week start a device keeps as a day number: 0 is Sunday, 1 Monday, any other value Saturday.
WeekStart weekStartFromDay(long long day);
/// The day number of a week start (0, 1 or 6), as weekday() counts.
int weekStartDay(WeekStart start);
/// The first day of the week holding `date`.
base::CalendarDate startOfWeek(base::CalendarDate date, WeekStart start);

/// Whether the picked notes are the only ones shown, or the ones left out.
enum class SoloMode { In, Out };

/// Which notes the calendar shows, as this device keeps it: the notes hidden from it, and the notes
/// picked in the filter with its mode.
struct CalendarFilter {
    std::set<std::string> hidden;
    std::set<std::string> picks;
    SoloMode mode = SoloMode::In;
};

/// The test the calendar puts a note's id to. Without picks a note shows unless hidden. With picks,
/// the picks take in every note under them: in mode In a note shows when it is among them and is
/// picked itself or not hidden; in mode Out when it is neither among them nor hidden.
std::function<bool(std::string_view)> calNoteFilter(const Store& store, const CalendarFilter& filter);

/// Hides notes from the calendar, or shows them again, in `hidden` (this device's list): only notes
/// whose state changes count, each announced as notePrefUpdated {showOnCal}. Answers how many changed;
/// ids of no note are left alone.
std::size_t setNotesHidden(Store& store, const std::vector<std::string>& ids, bool hide,
                           std::set<std::string>& hidden);

/// The days an entry covers: from its date through its end date; nothing for an undated entry or
/// a date that is no date.
std::vector<base::CalendarDate> coveredDays(const Entry& entry);

/// One day and the entries covering it, untimed first, then by start time, then by label.
struct CalendarDay {
    base::CalendarDate date;
    std::vector<EntryPtr> entries;
};

/// Every day from `first` through `last` with the entries on it whose notes the filter shows, the
/// notes' repeats among them as the calendar shows them today.
std::vector<CalendarDay> entriesOnDays(const Store& store, base::CalendarDate first, base::CalendarDate last,
                                       const std::function<bool(std::string_view)>& showsNote);

/// The ids of the notes with an entry (a repeat among them) on a day from `first` through `last`,
/// each once, in the order the days first list them; whatever the calendar's filter says, as the
/// filter's own lists are picked from them.
std::vector<std::string> notesInRange(const Store& store, base::CalendarDate first, base::CalendarDate last);

/// The longest range the calendar query answers for, in days.
inline constexpr long long kLongestCalendarRange = 400;

/// The days from `first` through `last` as JSON, as the calendar and `tamble-cli cal --json` give
/// them: {from, to, days: [{date, entries: [{id, noteId, noteTitle, label, title, date, dateEnd?,
/// timeStart?, timeEnd?, isTask?, generated}]}]}, where `title` is what the calendar calls the entry: its
/// label, or its note's title when the label is empty or only says the date.
base::Json calendarJson(const Store& store, const std::vector<CalendarDay>& days);

/// How the month view asks for its month: the day weeks start on, the date colours, and how much
/// of each day it shows.
struct MonthLayoutOptions {
    WeekStart weekStart = WeekStart::Sunday;
    /// With colours, the month has its `color` and each row its `dayColors` (null where a date takes
    /// the theme's colour, or outside the month).
    const DateColors* colors = nullptr;
    /// At most this many entries of each day (the first in the cell's order); the others are
    /// counted in the row's `more`. All of them when not given.
    std::optional<std::size_t> cellLimit;
    /// A day whose cell holds all its entries whatever the limit (the one opened).
    std::optional<base::CalendarDate> fullDay;
};

/// A month as its view lays it out: {month, weeks: [{days: [date or null × 7], cells: [[entry…] × 7],
/// more: [n × 7], bars: [{entry…, firstColumn, lastColumn, lane}], lanes: [n × 7]}]}, where cells
/// hold the single-day entries of each day of the month in the cell's order (timed entries that are
/// no tasks, timed tasks, untimed tasks, the other untimed; then by start time) and bars its
/// multi-day ones, clipped to the month's days in the row; entries are as in calendarJson. Nothing
/// for a month that is none ("YYYY-MM").
std::optional<base::Json> calendarMonthJson(const Store& store, std::string_view month,
                                            const std::function<bool(std::string_view)>& showsNote,
                                            const MonthLayoutOptions& options = {});

/// How many colour dots a day of the year view shows at most.
inline constexpr std::size_t kDotsPerDay = 3;

/// A year of small months, weeks starting on `weekStart`: {year, months: [{month, weeks: [[{date, dots:
/// [colour…]} or null × 7]]}]}, where a day's dots are the distinct colours of the entries covering
/// it, at most kDotsPerDay, in the order the day lists them. Nothing for a year outside 1–9999.
/// With `colors`, the year, each month and each day have their `color`.
std::optional<base::Json> calendarYearJson(const Store& store, int year,
                                           const std::function<bool(std::string_view)>& showsNote,
                                           WeekStart weekStart = WeekStart::Sunday,
                                           const DateColors* colors = nullptr);

/// The time grid of `dayCount` days from `start` at `hourHeight` pixels an hour: {start, days: [{date,
/// untimed: [entry…], tiles: [{entry…, top, height, left, width, z}]}], bars: [{entry…, firstColumn,
/// lastColumn, lane}]}, where untimed holds a day's single-day entries without a time, tiles its timed
/// ones (see layoutDayTiles) and bars the entries of several days across the columns. With `colors`,
/// each day has its `color`.
base::Json calendarWeekJson(const Store& store, base::CalendarDate start, int dayCount, double hourHeight,
                            const std::function<bool(std::string_view)>& showsNote,
                            const DateColors* colors = nullptr);

} // namespace tamble::model
