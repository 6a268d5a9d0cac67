#pragma once

#include "core/base/calendar_date.hpp"
#include "core/model/user_prefs.hpp"

#include <optional>
#include <string>

namespace tamble::model {

/// The colours the calendar gives its dates by the user's "Date colors" choice: one colour for all
/// (custom), none so the theme's text colour shows (neutral), or a hue that turns with time
/// (spectrum), counted from `origin` (the account's creation, or the device's first run).
class DateColors {
  public:
    DateColors(const UserPrefs& prefs, base::CalendarDate origin);

    /// A day: 6 degrees of hue a day, round in 60 days.
    std::optional<std::string> day(base::CalendarDate date) const;
    /// A week shows the colour of its Monday.
    std::optional<std::string> week(base::CalendarDate anyDay) const;
    /// A month: 30 degrees a month, round in a year.
    std::optional<std::string> month(int year, int month) const;
    /// A year: 6 degrees a year, round in 60 years.
    std::optional<std::string> year(int year) const;

  private:
    std::optional<std::string> colorAt(long long steps, double hueStep, long long period) const;

    enum class Mode { Spectrum, Custom, Neutral };
    Mode mode_;
    std::string custom_;
    base::CalendarDate origin_;
};

} // namespace tamble::model
