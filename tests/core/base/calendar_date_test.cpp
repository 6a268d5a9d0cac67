/*
 * Checks dates, ISO weeks, times of day and date labels against fixed values, and the day count
 * against a calendar stepped by hand. Most tests loop over a table and print the failing input.
 */
#include "core/base/calendar_date.hpp"
#include "core/base/date_names.hpp"

#include <gtest/gtest.h>

namespace tamble::base {
namespace {

TEST(CalendarDate, parses_only_real_dates_in_strict_form) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The February cases cover the leap year rule: 1900 is divisible by 100 but not by 400 and has
    // no 29th, while 2000 has one. Other rows fail on form alone, such as a one-digit month or a
    // trailing space.
    const Case cases[] = {
        {"2024-02-29", true},  {"2023-02-29", false}, {"1900-02-29", false},  {"2000-02-29", true},
        {"2024-02-30", false}, {"2024-13-01", false}, {"2024-00-10", false},  {"2024-04-31", false},
        {"2024-4-01", false},  {"24-04-01", false},   {"2024-04-01 ", false}, {"2024/04/01", false},
        {"", false},           {"0099-01-01", true},
    };
    for (const Case& c : cases) {
        const auto date = CalendarDate::parse(c.text);
        EXPECT_EQ(date.has_value(), c.valid) << c.text;
        if (date) {
            // An accepted text must come back unchanged, so year 99 has to keep its leading zeros
            // as "0099".
            EXPECT_EQ(date->toString(), c.text);
        }
    }
}

TEST(CalendarDate, day_count_walks_the_calendar_one_day_at_a_time) {
    // Stepping by hand across four centuries catches any slip in the era arithmetic.
    CalendarDate expected{1899, 12, 25};
    long long days = expected.toDays();
    // This makes 146,400 steps. The Gregorian calendar repeats after 146,097 days, so the walk
    // covers a full cycle and runs into the year 2300.
    for (int step = 0; step < 400 * 366; ++step) {
        // ASSERT stops at the first mismatch; one slip would otherwise fail on every later day as
        // well.
        ASSERT_EQ(CalendarDate::fromDays(days), expected) << expected.toString();
        ++days;
        expected.day += 1;
        // The day carries into the month before the month carries into the year, so December 31
        // passes through both steps in one turn.
        if (expected.day > daysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            expected.month += 1;
        }
        if (expected.month > 12) {
            expected.month = 1;
            expected.year += 1;
        }
    }
    // The walk starts from toDays itself, so an offset shared by both conversions would go
    // unnoticed there. This fixes day zero.
    EXPECT_EQ(CalendarDate({1970, 1, 1}).toDays(), 0);
}

// ISO weeks and weekdays as printed by GNU date +%G-%V-%w.
TEST(CalendarDate, iso_week_and_weekday) {
    struct Case {
        CalendarDate date;
        IsoWeek week;
        int weekday;
    };
    // A week belongs to the year of its Thursday: Monday 2024-12-30 has its Thursday on 2025-01-02
    // and so falls in week 1 of 2025. Weekdays count from Sunday as 0.
    const Case cases[] = {
        {{2024, 12, 30}, {2025, 1}, 1}, {{2021, 1, 3}, {2020, 53}, 0},  {{2026, 12, 31}, {2026, 53}, 4},
        {{2027, 1, 1}, {2026, 53}, 5},  {{2008, 12, 29}, {2009, 1}, 1}, {{2010, 1, 3}, {2009, 53}, 0},
        {{2000, 2, 29}, {2000, 9}, 2},  {{1969, 12, 31}, {1970, 1}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.date.isoWeek(), c.week) << c.date.toString();
        EXPECT_EQ(c.date.weekday(), c.weekday) << c.date.toString();
    }
}

TEST(CalendarDate, week_bounds_and_lengths) {
    EXPECT_EQ(mondayOfIsoWeek({2025, 1}), (CalendarDate{2024, 12, 30}));
    EXPECT_EQ(thursdayOfIsoWeek({2025, 1}), (CalendarDate{2025, 1, 2}));
    EXPECT_EQ(mondayOfIsoWeek({2020, 53}), (CalendarDate{2020, 12, 28}));
    // A year has 53 weeks when it starts on a Thursday, like 2015, or is a leap year starting on a
    // Wednesday, like 2020.
    EXPECT_EQ(isoWeeksInYear(2020), 53);
    EXPECT_EQ(isoWeeksInYear(2015), 53);
    EXPECT_EQ(isoWeeksInYear(2021), 52);
    EXPECT_EQ(isoWeeksInYear(2024), 52);
}

TEST(CalendarDate, month_arithmetic_clamps_the_day) {
    EXPECT_EQ(CalendarDate({2024, 1, 31}).addMonths(1), (CalendarDate{2024, 2, 29}));
    EXPECT_EQ(CalendarDate({2024, 3, 15}).addMonths(-6), (CalendarDate{2023, 9, 15}));
    // Month 11 plus 14 is 25, which is January two years later.
    EXPECT_EQ(CalendarDate({2024, 11, 30}).addMonths(14), (CalendarDate{2026, 1, 30}));
    EXPECT_EQ(CalendarDate({2023, 2, 10}).lastOfMonth(), (CalendarDate{2023, 2, 28}));
    EXPECT_EQ(CalendarDate({2024, 3, 1}).addDays(-1), (CalendarDate{2024, 2, 29}));
}

TEST(TimeOfDay, parses_24_hour_times) {
    EXPECT_EQ(TimeOfDay::parse("00:00"), (TimeOfDay{0, 0}));
    EXPECT_EQ(TimeOfDay::parse("23:59")->minutes(), 23 * 60 + 59);
    EXPECT_EQ(TimeOfDay::parse("07:05")->toString(), "07:05");
    for (const char* text : {"24:00", "12:60", "7:05", "07-05", "07:5", ""}) {
        EXPECT_FALSE(TimeOfDay::parse(text)) << text;
    }
}

TEST(DateNames, names_and_labels) {
    EXPECT_EQ(monthName(1), "January");
    EXPECT_EQ(monthName(12), "December");
    // A month out of range gives an empty name, not an error.
    EXPECT_EQ(monthName(13), "");
    EXPECT_EQ(shortMonthName(9), "Sep");
    EXPECT_EQ(defaultEntryLabel("2025-01-05"), "Jan 5, 2025");
    EXPECT_EQ(defaultEntryLabel("2025-11-22"), "Nov 22, 2025");
    EXPECT_EQ(defaultEntryLabel(""), "");
    EXPECT_EQ(defaultEntryLabel("2025-02-30"), "");
}

TEST(DateNames, ordinal_suffixes) {
    struct Case {
        int number;
        const char* suffix;
    };
    // 11, 12, 13 and 111 take "th" despite their last digit, while 101 goes back to "st".
    const Case cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},   {4, "th"},  {11, "th"},
                          {12, "th"}, {13, "th"}, {21, "st"},  {22, "nd"}, {23, "rd"},
                          {30, "th"}, {31, "st"}, {111, "th"}, {101, "st"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ordinalSuffix(c.number), c.suffix) << c.number;
    }
}

} // namespace
} // namespace tamble::base
