/*
 * Supplies English month names, ordinal endings and the default label of an entry. The short name
 * is cut from the full one, and the label joins it to the parsed day and year.
 */
#include "core/base/date_names.hpp"

#include "core/base/calendar_date.hpp"

#include <array>

namespace tamble::base {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

} // namespace

std::string_view monthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[static_cast<std::size_t>(month - 1)] : std::string_view();
}

// An unknown month stays empty here, since taking a prefix of an empty view is allowed.
std::string_view shortMonthName(int month) {
    return monthName(month).substr(0, 3);
}

std::string_view ordinalSuffix(int number) {
    // The last two digits are checked before the last one: 12 takes "th", while 22 goes on to
    // "nd".
    const int lastTwo = number % 100;
    if (lastTwo >= 11 && lastTwo <= 13) {
        return "th";
    }
    switch (number % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

std::string defaultEntryLabel(std::string_view date) {
    const auto parsed = CalendarDate::parse(date);
    if (!parsed) {
        return {};
    }
    return std::string(shortMonthName(parsed->month)) + " " + std::to_string(parsed->day) + ", " +
           std::to_string(parsed->year);
}

} // namespace tamble::base
