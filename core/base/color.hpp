#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// The colour a note shows when neither it nor any ancestor has one.
inline constexpr std::string_view kDefaultNoteColor = "#888888";

/// Lightness and chroma shared by every generated colour, so tags, choices and dates sit together.
inline constexpr double kPaletteLightness = 0.54;
inline constexpr double kPaletteChroma = 0.10;

/// Hue steps in degrees between neighbouring palette indices, per kind of generated colour.
inline constexpr double kTagHueStep = 12;
inline constexpr double kChoiceHueStep = 37;
inline constexpr double kDayHueStep = 6;
inline constexpr double kMonthHueStep = 30;

/// An OKLCH colour (hue in degrees) as sRGB "#rrggbb" in lower case, each channel clamped.
std::string oklchToHex(double lightness, double chroma, double hueDegrees);

/// The generated colour for an index: the palette's lightness and chroma at hue (index × step) mod 360.
std::string paletteColor(long long index, double hueStep);

/// Whether the text is a colour: "#" and six hexadecimal digits.
bool isColor(std::string_view text);

} // namespace tamble::base
