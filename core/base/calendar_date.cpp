/*
 * Does date arithmetic on plain year, month and day values by turning them into a count of days
 * from 1970-01-01 and back. toDays and fromDays are the pair the rest builds on: weekday takes the
 * count modulo 7, and the ISO week functions step from a weekday to the Thursday or Monday they
 * need. Parsing takes only fixed-width text and checks the ranges.
 */
#include "core/base/calendar_date.hpp"

#include <cstdio>

namespace tamble::base {

namespace {

// An empty text gives 0 and nothing guards against overflow, so callers fix the length first; four
// digits reach 9999 at most.
std::optional<int> parseDigits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Rounds down where plain division rounds towards zero: -1 by 400 gives -1, not 0, so years and
// days before the starting point fall into the right era.
long long floorDiv(long long value, long long divisor) {
    return value / divisor - ((value % divisor != 0) && ((value < 0) != (divisor < 0)) ? 1 : 0);
}

} // namespace

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range has 0 days, so isValid rejects it without a test of its own.
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<CalendarDate> CalendarDate::parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto year = parseDigits(text.substr(0, 4));
    const auto month = parseDigits(text.substr(5, 2));
    const auto day = parseDigits(text.substr(8, 2));
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const CalendarDate date{*year, *month, *day};
    return date.isValid() ? std::optional(date) : std::nullopt;
}

bool CalendarDate::isValid() const {
    return day >= 1 && day <= daysInMonth(year, month);
}

// Days-from-civil: shifting the year to start in March puts the leap day last, so each 400-year
// era has a fixed length and the count needs no tables.
long long CalendarDate::toDays() const {
    const long long shiftedYear = month <= 2 ? year - 1LL : year;
    const long long era = floorDiv(shiftedYear, 400);
    const long long yearOfEra = shiftedYear - era * 400;
    // With March as month 0 the formula gives the days before each month: 0 for March, 31 for
    // April, 61 for May. For 1970-01-01 it gives 306, the era is 4 and the sum comes to 719468, so
    // the result is 0.
    const long long dayOfYear = (153LL * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate CalendarDate::fromDays(long long days) {
    const long long shifted = days + 719468;
    const long long era = floorDiv(shifted, 146097);
    const long long dayOfEra = shifted - era * 146097;
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096, they leave 145999, which gives year 399 and not 400.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

std::string CalendarDate::toString() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

CalendarDate CalendarDate::addMonths(int months) const {
    // Months are counted from year 0, so carrying works in both directions. 2024-01-31 plus 1 is
    // month 24289, which is February 2024, and the day is cut to 29; going back a month then gives
    // the 29th, not the 31st.
    const long long monthIndex = year * 12LL + (month - 1) + months;
    const int newYear = static_cast<int>(floorDiv(monthIndex, 12));
    const int newMonth = static_cast<int>(monthIndex - newYear * 12LL) + 1;
    const int lastDay = daysInMonth(newYear, newMonth);
    return {newYear, newMonth, day > lastDay ? lastDay : day};
}

CalendarDate CalendarDate::lastOfMonth() const {
    return {year, month, daysInMonth(year, month)};
}

// Sunday is 0: day 0 gives 11 % 7 = 4, a Thursday. The remainder can be as low as -6, and adding
// 11 keeps it positive for earlier dates.
int CalendarDate::weekday() const {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((toDays() % 7) + 11) % 7);
}

IsoWeek CalendarDate::isoWeek() const {
    // The ISO week belongs to the year of its Thursday, and is numbered by that Thursday's
    // position among the year's Thursdays.
    const int isoWeekday = weekday() == 0 ? 7 : weekday();
    // Friday 2021-01-01 steps back to Thursday 2020-12-31, day 365 counted from 0, and 365 / 7 + 1
    // gives week 53 of 2020.
    const CalendarDate thursday = addDays(4 - isoWeekday);
    const long long dayOfYear = thursday.toDays() - CalendarDate{thursday.year, 1, 1}.toDays();
    return {thursday.year, static_cast<int>(dayOfYear / 7 + 1)};
}

int isoWeeksInYear(int weekYear) {
    // 28 December always lies in the last ISO week of its year.
    return CalendarDate{weekYear, 12, 28}.isoWeek().week;
}

CalendarDate mondayOfIsoWeek(IsoWeek week) {
    // 4 January always lies in week 1.
    const CalendarDate fourth{week.weekYear, 1, 4};
    const int isoWeekday = fourth.weekday() == 0 ? 7 : fourth.weekday();
    // For week 53 of 2020, 4 January is a Saturday, so 1 - 6 + 364 = 359 days lead to 2020-12-28.
    return fourth.addDays(1 - isoWeekday + 7LL * (week.week - 1));
}

std::optional<TimeOfDay> TimeOfDay::parse(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') {
        return std::nullopt;
    }
    const auto hour = parseDigits(text.substr(0, 2));
    const auto minute = parseDigits(text.substr(3, 2));
    // The hour stops at 23, so "24:00" is refused.
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    return TimeOfDay{*hour, *minute};
}

std::string TimeOfDay::toString() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

} // namespace tamble::base
