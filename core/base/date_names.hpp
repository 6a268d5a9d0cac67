#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// The full English name of a month (1-12), "January"; empty for any other number.
std::string_view monthName(int month);

/// The three-letter English name of a month (1-12), "Jan"; empty for any other number.
std::string_view shortMonthName(int month);

/// The English ordinal suffix of a day number: "st", "nd", "rd" or "th" (11-13 take "th").
std::string_view ordinalSuffix(int number);

/// The label an entry gets when created without one: "Jan 5, 2025" for "2025-01-05", and the
/// empty string for an undated entry or a text that is no date.
std::string defaultEntryLabel(std::string_view date);

} // namespace tamble::base
