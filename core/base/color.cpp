/*
 * Computes display colours from numbers and recognises colour strings. A palette index becomes a
 * hue, the hue with a fixed lightness and chroma becomes OKLab coordinates, and those pass through
 * cone responses and linear sRGB to three bytes in hex. The functions keep no state, so the same
 * index and step give the same colour.
 */
#include "core/base/color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tamble::base {

namespace {

// Clamping comes first because an OKLCH colour may lie outside sRGB; it also keeps the byte within
// 0-255, two hex digits. An input of 1.2 gives 255, and -0.1 gives 0.
int encodeChannel(double linear) {
    const double clamped = std::clamp(linear, 0.0, 1.0);
    const double encoded =
        clamped <= 0.0031308 ? 12.92 * clamped : 1.055 * std::pow(clamped, 1 / 2.4) - 0.055;
    return static_cast<int>(std::round(encoded * 255));
}

} // namespace

std::string oklchToHex(double lightness, double chroma, double hueDegrees) {
    const double hue = hueDegrees * std::numbers::pi / 180;
    const double a = chroma * std::cos(hue);
    const double b = chroma * std::sin(hue);

    const double lRoot = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double mRoot = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double sRoot = lightness - 0.0894841775 * a - 1.2914855480 * b;
    const double l = lRoot * lRoot * lRoot;
    const double m = mRoot * mRoot * mRoot;
    const double s = sRoot * sRoot * sRoot;

    const double red = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double green = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double blue = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;

    // Seven characters and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", encodeChannel(red), encodeChannel(green),
                  encodeChannel(blue));
    return text;
}

std::string paletteColor(long long index, double hueStep) {
    // fmod keeps the sign of the index, hence the correction below: index -1 at step 12 gives -12,
    // then 348.
    const double hue = std::fmod(static_cast<double>(index) * hueStep, 360.0);
    return oklchToHex(kPaletteLightness, kPaletteChroma, hue < 0 ? hue + 360 : hue);
}

bool isColor(std::string_view text) {
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace tamble::base
