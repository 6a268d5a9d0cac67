#pragma once

#include "core/base/calendar_date.hpp"
#include "core/base/json.hpp"
#include "core/model/property_def.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

inline constexpr std::string_view kReservedNameMessage = "The file format already uses that name";
inline constexpr std::string_view kForbiddenCharactersMessage =
    "A name can’t hold =, quotes, angle brackets or --";

/// The form names are compared in: trimmed, white-space runs made one blank, lower case.
std::string normalizePropertyName(std::string_view name);
/// The form a name is stored in: trimmed with white-space runs made one blank, case kept.
std::string cleanPropertyName(std::string_view name);
/// Why a name cannot name a property, or nothing when it can. An empty name gives an empty reason.
std::optional<std::string> propertyNameProblem(std::string_view name);

/// The label the interface shows for a type ("Text", "Multi-select" …).
std::string_view propertyTypeLabel(PropertyType type);
bool isSelectType(PropertyType type);

/// Whether the text is a date value: a date, optionally with "T" and a time, or two such joined by
/// "/" with the end after the start.
bool isValidDateValue(std::string_view text);

/// A number as its decimal text, the way the page writes numbers ("3", "0.25").
std::string numberText(double value);

/// The texts a value reads as under its definition: choice names for choices, the decimal text of
/// a number, "Yes" or "No" for a boolean; trimmed, empty ones dropped.
std::vector<std::string> valueTexts(const PropertyDef& def, const base::Json& value);

/// A value of definition `from` as a value of `to`, or nothing when it cannot be read as one (the
/// value is then cleared).
std::optional<base::Json> convertPropertyValue(const PropertyDef& from, const PropertyDef& to,
                                               const base::Json& value);

/// "1 value", "3 entries": the count, a blank and the noun, plural for any number but 1.
std::string countWords(long long count, std::string_view singular, std::string_view plural);

/// The sentence that previews a type change, from the number of values, how many would be cleared
/// and how many hold several texts and keep only the first.
std::string typeChangePreview(long long values, long long cleared, long long cut, PropertyType to);

/// Number display settings of a definition.
struct NumberOptions {
    /// "plain", "integer", "decimal", "percent" or "duration".
    std::string format = "plain";
    std::string unit;
    std::optional<int> decimals;

    static NumberOptions of(const PropertyDef& def);
};

/// The number a person meant by typing `text`, or nothing when it is not one.
std::optional<double> parseNumberEntry(std::string_view text, const NumberOptions& options);
/// The number as shown: rounded, as a percentage, as hours and minutes, with decimals and unit.
std::string formatNumber(double value, const NumberOptions& options);

/// Reads free text as one date when the fixed forms do not match; the seam for the natural-language
/// reader, which is not part of the model.
using DateTextReader =
    std::function<std::optional<base::CalendarDate>(std::string_view text, base::CalendarDate today)>;

/// The date value a person meant by typing `text` ("tomorrow", "mar 3 - 5", "2025-3-7", "3/5/25"),
/// relative to `today`: a single date or a span "start/end"; nothing when unreadable.
std::optional<std::string> parseDateEntry(std::string_view text, base::CalendarDate today,
                                          const DateTextReader& fallback = {});
/// A date value as shown: "March 3rd, 2025", "March 3rd - 5th, 2025", "March 30th - April 2nd, 2025".
std::string formatDateValue(std::string_view value, base::CalendarDate today);

} // namespace tamble::model
