/*
 * Computes the colours of days, weeks, months and years as steps round the hue circle counted from
 * a first day, and compares them as hex strings. The other two modes give one fixed colour or
 * none.
 */
#include "core/model/date_colors.hpp"

#include "core/base/color.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamble::model {
namespace {

// Only the hue varies, and the expected value goes through the same conversion to hex, so a
// mismatch points to the angle and not to rounding.
std::string hue(double degrees) {
    return base::oklchToHex(base::kPaletteLightness, base::kPaletteChroma, degrees);
}

TEST(DateColors, the_spectrum_turns_with_days_weeks_months_and_years_from_the_first_day) {
    UserPrefs prefs;
    prefs.dateColorMode = "spectrum";
    const DateColors colors(prefs, {2026, 1, 1});
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> color;
        double degrees;
    };
    // Days and years turn by 6 degrees, months by 30, wrapping at 360: one day back is -6, hence
    // 354. Weeks take the colour of their Monday. 7 and 11 January 2026 both belong to Monday the
    // 5th, four days on, hence 24.
    const Case cases[] = {
        {"the first day",
         [&] {
             return colors.day({2026, 1, 1});
         },
         0},
        {"ten days on",
         [&] {
             return colors.day({2026, 1, 11});
         },
         60},
        {"round in sixty days",
         [&] {
             return colors.day({2026, 3, 2});
         },
         0},
        {"the day before goes round backwards",
         [&] {
             return colors.day({2025, 12, 31});
         },
         354},
        {"a week is its Monday",
         [&] {
             return colors.week({2026, 1, 7});
         },
         24},
        {"a Sunday belongs to the Monday before",
         [&] {
             return colors.week({2026, 1, 11});
         },
         24},
        {"two months on", [&] { return colors.month(2026, 3); }, 60},
        {"the month before", [&] { return colors.month(2025, 12); }, 330},
        {"a year on", [&] { return colors.year(2027); }, 6},
        {"sixty years on is round", [&] { return colors.year(2086); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color(), hue(c.degrees)) << c.name;
    }
}

TEST(DateColors, custom_gives_one_colour_and_neutral_leaves_the_themes) {
    UserPrefs prefs;
    prefs.dateColorMode = "custom";
    prefs.dateColorCustom = "#112233";
    const DateColors custom(prefs, {2026, 1, 1});
    EXPECT_EQ(custom.day({2026, 5, 5}), "#112233");
    EXPECT_EQ(custom.year(1999), "#112233");
    // The custom colour is still set here, so the mode alone decides that no colour is given.
    prefs.dateColorMode = "neutral";
    const DateColors neutral(prefs, {2026, 1, 1});
    EXPECT_EQ(neutral.day({2026, 5, 5}), std::nullopt);
    EXPECT_EQ(neutral.month(2026, 5), std::nullopt);
}

} // namespace
} // namespace tamble::model
