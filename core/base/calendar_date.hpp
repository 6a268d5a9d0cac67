#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::base {

/// An ISO-8601 week: the week-year it belongs to and its number (1-53).
struct IsoWeek {
    int weekYear = 0;
    int week = 0;

    friend auto operator<=>(const IsoWeek&, const IsoWeek&) = default;
};

/// A local calendar date in the proleptic Gregorian calendar. Arithmetic counts whole days, which
/// is what the page gets by working at local noon, so daylight-saving changes never shift a date.
struct CalendarDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    /// Reads "YYYY-MM-DD" (exactly four, two and two digits); nothing unless the date exists.
    static std::optional<CalendarDate> parse(std::string_view text);

    /// The date a number of days after 1970-01-01 (negative before it).
    static CalendarDate fromDays(long long days);

    /// Days since 1970-01-01.
    long long toDays() const;

    /// "YYYY-MM-DD" with the year padded to four digits.
    std::string toString() const;

    /// Whether the month and day exist in the year.
    bool isValid() const;

    /// The date the given number of days later (earlier when negative).
    CalendarDate addDays(long long days) const { return fromDays(toDays() + days); }

    /// The same day some months later, clamped to the last day of a shorter month.
    CalendarDate addMonths(int months) const;

    /// Day of the week, 0 for Sunday to 6 for Saturday.
    int weekday() const;

    /// The ISO week holding this date.
    IsoWeek isoWeek() const;

    CalendarDate firstOfMonth() const { return {year, month, 1}; }
    CalendarDate lastOfMonth() const;

    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

/// Whether the year has a 29 February.
bool isLeapYear(int year);

/// Days in a month (1-12) of a year.
int daysInMonth(int year, int month);

/// How many ISO weeks (52 or 53) the ISO week-year has.
int isoWeeksInYear(int weekYear);

/// The Monday that starts an ISO week.
CalendarDate mondayOfIsoWeek(IsoWeek week);

/// The Thursday of an ISO week, whose month is the month the week belongs to.
inline CalendarDate thursdayOfIsoWeek(IsoWeek week) {
    return mondayOfIsoWeek(week).addDays(3);
}

/// A time of day in 24-hour form.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;

    /// Reads "HH:MM" with two digits each; nothing unless the time exists.
    static std::optional<TimeOfDay> parse(std::string_view text);

    /// "HH:MM".
    std::string toString() const;

    /// Minutes since midnight.
    int minutes() const { return hour * 60 + minute; }

    friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

} // namespace tamble::base
