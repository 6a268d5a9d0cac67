/*
 * Gives days, weeks, months and years a colour according to the user's preference. Each method
 * counts the steps from the origin date to its own period and passes them to colorAt, which
 * returns nothing, the custom colour or a hue on a repeating wheel.
 */
#include "core/model/date_colors.hpp"

#include "core/base/color.hpp"

namespace tamble::model {

namespace {

// Degrees of hue between neighbouring years.
constexpr double kYearHueStep = 6;

} // namespace

// Any mode name other than "custom" and "neutral" falls back to the spectrum.
DateColors::DateColors(const UserPrefs& prefs, base::CalendarDate origin)
    : mode_(prefs.dateColorMode == "custom"    ? Mode::Custom
            : prefs.dateColorMode == "neutral" ? Mode::Neutral
                                               : Mode::Spectrum),
      custom_(prefs.dateColorCustom), origin_(origin) {}

// The double remainder keeps the turn in 0 to period - 1: -1 step with period 60 gives 59.
std::optional<std::string> DateColors::colorAt(long long steps, double hueStep, long long period) const {
    switch (mode_) {
    case Mode::Neutral:
        return std::nullopt;
    case Mode::Custom:
        return custom_;
    case Mode::Spectrum:
        break;
    }
    // Dates before the origin go round backwards.
    const long long turn = ((steps % period) + period) % period;
    return base::oklchToHex(base::kPaletteLightness, base::kPaletteChroma,
                            static_cast<double>(turn) * hueStep);
}

std::optional<std::string> DateColors::day(base::CalendarDate date) const {
    return colorAt(date.toDays() - origin_.toDays(), base::kDayHueStep, 60);
}

std::optional<std::string> DateColors::week(base::CalendarDate anyDay) const {
    // weekday() counts from Sunday (0): the Monday is up to six days back.
    return day(anyDay.addDays(-((anyDay.weekday() + 6) % 7)));
}

// From an origin in March 2025, December 2024 is -3 months, so turn 9.
std::optional<std::string> DateColors::month(int year, int month) const {
    const long long months = (year * 12LL + month) - (origin_.year * 12LL + origin_.month);
    return colorAt(months, base::kMonthHueStep, 12);
}

std::optional<std::string> DateColors::year(int year) const {
    return colorAt(year - origin_.year, kYearHueStep, 60);
}

} // namespace tamble::model
