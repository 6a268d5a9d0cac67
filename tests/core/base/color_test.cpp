#include "core/base/color.hpp"

#include <gtest/gtest.h>

namespace tamble::base {
namespace {

// Expected colours come from a separate JavaScript conversion written from the published OKLab
// matrices, so a wrong coefficient or a missing clamp here shows up as a mismatch.
TEST(Color, palette_matches_reference_conversion) {
    struct Case {
        long long index;
        double step;
        const char* hex;
    };
    const Case cases[] = {
        {0, kTagHueStep, "#9d546c"},     {1, kTagHueStep, "#a0545f"},    {7, kTagHueStep, "#8a691b"},
        {30, kTagHueStep, "#9d546c"},    {1, kChoiceHueStep, "#a05843"}, {5, kChoiceHueStep, "#008176"},
        {10, kChoiceHueStep, "#9f5461"}, {59, kDayHueStep, "#9b5573"},   {11, kMonthHueStep, "#8f588a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paletteColor(c.index, c.step), c.hex) << c.index << " x " << c.step;
    }
}

TEST(Color, conversion_clamps_out_of_gamut_channels) {
    EXPECT_EQ(oklchToHex(1, 0, 0), "#ffffff");
    EXPECT_EQ(oklchToHex(0, 0, 0), "#000000");
    EXPECT_EQ(oklchToHex(0.7, 0.4, 140), "#00cd00");
}

TEST(Color, validates_colour_strings) {
    EXPECT_TRUE(isColor("#888888"));
    EXPECT_TRUE(isColor("#7800F0"));
    for (const char* text : {"888888", "#88888", "#8888888", "#ggg000", "", "#"}) {
        EXPECT_FALSE(isColor(text)) << text;
    }
}

} // namespace
} // namespace tamble::base
