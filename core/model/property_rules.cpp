/*
 * Decides which property names are allowed, converts values from one definition's type to another,
 * and turns typed numbers and dates into stored values and back into display text. Conversion goes
 * through plain text: valueTexts reads a value under its old definition, and convertPropertyValue
 * reads those texts under the new one. Number entry and display share NumberOptions, so a
 * percentage is held as a fraction and a duration as minutes. Date entry tries one date, then a
 * span, then the caller's fallback reader, and yields the text that formatDateValue takes apart
 * again. No state is kept between calls; results come from the arguments and constant tables.
 */
#include "core/model/property_rules.hpp"

#include "core/base/date_names.hpp"
#include "core/base/unicode.hpp"
#include "core/model/enum_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tamble::model {

using base::CalendarDate;
using base::Json;

namespace {

// Names the note file format uses for itself, normalised; a property cannot take one.
constexpr std::array<std::string_view, 22> kFormatNames = {
    "id",         "title",  "emoji",      "color", "showoncal", "bookmarkedat", "tags",    "tag",
    "recurrence", "source", "calendarid", "view",  "links",     "date",         "dateend", "time",
    "timeend",    "task",   "done",       "label", "location",  "generated"};

// The array holds no keys, so a label's position is its only link to a type. Adding or moving a
// type means changing this list in step.
constexpr std::array<std::string_view, 7> kTypeLabels = {"Text", "Number",   "Select", "Multi-select",
                                                         "Date", "Checkbox", "URL"};

// Ids are compared exactly, unlike names. The pointer leads into the definition's own choices, so
// it must not outlive them; it is null when there are no options, no choices or no match.
const PropertyChoice* choiceById(const PropertyDef& def, std::string_view id) {
    if (def.options && def.options->choices) {
        for (const auto& choice : *def.options->choices) {
            if (choice.id == id) {
                return &choice;
            }
        }
    }
    return nullptr;
}

// Both sides are normalised, so "In  Progress" finds "in progress". If two choices share a
// normalised name, the first in the list wins. The pointer has the same lifetime limits as in
// choiceById.
const PropertyChoice* choiceByName(const PropertyDef& def, std::string_view name) {
    const std::string wanted = normalizePropertyName(name);
    if (def.options && def.options->choices) {
        for (const auto& choice : *def.options->choices) {
            if (normalizePropertyName(choice.name) == wanted) {
                return &choice;
            }
        }
    }
    return nullptr;
}

// Reads the whole text as a finite number; "" and "12px" are none.
std::optional<double> readNumber(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Comparing the end pointer with the full length refuses trailing text, and the finite test
    // refuses "inf", "nan" and numbers too large for a double, which strtod returns as infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// `drop` is a set of single characters, not a substring: with ",%" the text "1,200%" becomes
// "1200".
std::string withoutChars(std::string_view text, std::string_view drop) {
    std::string kept;
    for (char c : text) {
        if (drop.find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    return kept;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// ---- Date entry ----

// The month a word names: three to nine letters, a prefix of the English month name.
std::optional<int> monthOfWord(std::string_view word) {
    if (word.ends_with('.')) {
        word.remove_suffix(1);
    }
    // Three letters are the least that tell all months apart ("mar" and "may", "jun" and "jul"),
    // and nine is the length of "september". The word must already be lower case, since it is
    // compared with lower-case names.
    if (word.size() < 3 || word.size() > 9) {
        return std::nullopt;
    }
    for (int month = 1; month <= 12; ++month) {
        const std::string full = base::toLower(base::monthName(month));
        if (full.starts_with(word)) {
            return month;
        }
    }
    return std::nullopt;
}

// Takes "3", "03" or "3rd" and does not check the range: 45 passes here and is left for makeDate
// to refuse. The M/D form uses it for the month part too. Two digits at most keep atoi from
// overflowing.
std::optional<int> dayOfWord(std::string_view word) {
    for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (word.ends_with(suffix)) {
            word.remove_suffix(2);
            break;
        }
    }
    if (word.empty() || word.size() > 2 || !std::all_of(word.begin(), word.end(), ::isdigit)) {
        return std::nullopt;
    }
    return std::atoi(std::string(word).c_str());
}

// Two digits count from 2000, so "25" is 2025, while four digits stand as typed. Any other length
// is no year, which is how "mar 3 5" fails.
std::optional<int> yearOfWord(std::string_view word) {
    if ((word.size() != 2 && word.size() != 4) || !std::all_of(word.begin(), word.end(), ::isdigit)) {
        return std::nullopt;
    }
    const int year = std::atoi(std::string(word).c_str());
    return word.size() == 2 ? 2000 + year : year;
}

// A run of separators gives no empty words, so "mar 3, 2025" becomes "mar", "3" and "2025", and
// callers can choose a form by the number of words.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!current.empty()) {
                found.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is collected.
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        found.push_back(std::move(current));
    }
    return found;
}

// The single check on year, month and day for the forms built from digits; the readers above only
// look at the shape of the words.
std::optional<CalendarDate> makeDate(int year, int month, int day) {
    const CalendarDate date{year, month, day};
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// A date without a year falls in the reference year, or the next when its month has passed.
std::optional<CalendarDate> dateInYear(std::optional<int> year, int month, int day, CalendarDate reference) {
    // Only months are compared, so an earlier day of the reference month stays in that year. With
    // a reference of 2025-06-15, "jun 3" gives 2025-06-03 and "mar 3" gives 2026-03-03.
    return makeDate(year ? *year : (month < reference.month ? reference.year + 1 : reference.year), month,
                    day);
}

// One date in the fixed forms, relative to `reference` (today, or the first end of a span).
std::optional<CalendarDate> readOneDate(std::string_view text, CalendarDate reference, CalendarDate today) {
    // Expects lower-case, trimmed text, as parseDateEntry supplies. The three day words count from
    // `today` even when the text is the second end of a span, where `reference` is a different
    // date.
    if (text == "today") {
        return today;
    }
    if (text == "tomorrow") {
        return today.addDays(1);
    }
    if (text == "yesterday") {
        return today.addDays(-1);
    }
    const auto parts = words(text);
    if (parts.size() == 1) {
        const std::string& word = parts[0];
        // Year, month and day joined by "-".
        int year = 0, month = 0, day = 0;
        char tail = 0;
        // The extra %c makes the count 4 when anything follows the day, so exactly 3 means the
        // word ended there. A hyphen at index 4 demands a four-digit year. Month and day need no
        // leading zero: "2025-3-7" is read.
        if (std::sscanf(word.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3 &&
            word.find('-') == 4) {
            return makeDate(year, month, day);
        }
        // M/D with "/", "-" or "." and an optional year.
        for (char separator : {'/', '-', '.'}) {
            // The month comes first, so "3-5" is March 5th and "3/5/25" is 2025-03-05. A separator
            // that doesn't fit the word passes on to the next one, but once the shape fits, an
            // impossible date ends the search with nothing.
            const auto first = word.find(separator);
            if (first == std::string::npos || first == 0) {
                continue;
            }
            const auto second = word.find(separator, first + 1);
            const auto monthPart = word.substr(0, first);
            const auto dayPart =
                word.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            const auto m = dayOfWord(monthPart);
            const auto d = dayOfWord(dayPart);
            // dayOfWord also accepts "5th", so the length tests are what limit both parts to one
            // or two bare digits and keep "3/5th" out.
            if (!m || !d || monthPart.size() > 2 || dayPart.size() > 2) {
                continue;
            }
            std::optional<int> y;
            if (second != std::string::npos) {
                y = yearOfWord(word.substr(second + 1));
                if (!y) {
                    continue;
                }
            }
            return dateInYear(y, *m, *d, reference);
        }
        // A day alone, in the reference month.
        if (const auto d = dayOfWord(word); d && std::all_of(word.begin(), word.end(), ::isdigit)) {
            return makeDate(reference.year, reference.month, *d);
        }
        return std::nullopt;
    }
    if (parts.size() == 2 || parts.size() == 3) {
        std::optional<int> year;
        if (parts.size() == 3) {
            year = yearOfWord(parts[2]);
            if (!year) {
                return std::nullopt;
            }
        }
        // Both orders are tried, so "mar 3" and "3 mar" read alike. With three words the last has
        // already been read as the year.
        if (const auto month = monthOfWord(parts[0]); month) {
            if (const auto day = dayOfWord(parts[1])) {
                return dateInYear(year, *month, *day, reference);
            }
        }
        if (const auto month = monthOfWord(parts[1]); month) {
            if (const auto day = dayOfWord(parts[0])) {
                return dateInYear(year, *month, *day, reference);
            }
        }
    }
    return std::nullopt;
}

std::string dateLong(const CalendarDate& date) {
    return std::string(base::monthName(date.month)) + " " + std::to_string(date.day) +
           std::string(base::ordinalSuffix(date.day)) + ", " + std::to_string(date.year);
}

std::string dayWithSuffix(int day) {
    return std::to_string(day) + std::string(base::ordinalSuffix(day));
}

} // namespace

// For comparing only; cleanPropertyName gives the form to store. Both collapse white space the
// same way, so cleaned names that differ just in case count as the same name.
std::string normalizePropertyName(std::string_view name) {
    return base::toLower(base::collapseWhitespace(name));
}

std::string cleanPropertyName(std::string_view name) {
    return base::collapseWhitespace(name);
}

// An empty name gives an engaged optional holding "", so callers must test whether there is a
// reason, not whether its text is empty.
std::optional<std::string> propertyNameProblem(std::string_view name) {
    const std::string normalised = normalizePropertyName(name);
    if (normalised.empty()) {
        return std::string();
    }
    if (std::find(kFormatNames.begin(), kFormatNames.end(), normalised) != kFormatNames.end()) {
        return std::string(kReservedNameMessage);
    }
    // Tests the name as given, because normalising turns a line break into a blank and would hide
    // it from this check.
    if (name.find_first_of("=\"<>\n\r") != std::string_view::npos ||
        name.find("--") != std::string_view::npos || name.find("::") != std::string_view::npos) {
        return std::string(kForbiddenCharactersMessage);
    }
    return std::nullopt;
}

std::string_view propertyTypeLabel(PropertyType type) {
    return enumName(kTypeLabels, type);
}

bool isSelectType(PropertyType type) {
    return type == PropertyType::Select || type == PropertyType::MultiSelect;
}

bool isValidDateValue(std::string_view text) {
    // Checks one end: the part before "T" must parse as a date and, if there is a "T", the rest as
    // a time. Without one, the npos length takes the whole part.
    const auto one = [](std::string_view part) -> std::optional<std::string> {
        const auto t = part.find('T');
        if (!CalendarDate::parse(part.substr(0, t))) {
            return std::nullopt;
        }
        if (t != std::string_view::npos && !base::TimeOfDay::parse(part.substr(t + 1))) {
            return std::nullopt;
        }
        return std::string(part);
    };
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return one(text).has_value();
    }
    const auto start = one(text.substr(0, slash));
    const auto end = one(text.substr(slash + 1));
    // Text order matches time order here because the year comes first, then month, day and time.
    // Equal ends are refused. A bare date sorts before the same date with a time, so
    // "2025-03-03/2025-03-03T10:00" passes.
    return start && end && *end > *start;
}

// Uses the same numberJson form that convertPropertyValue returns for numbers, so the text matches
// the JSON of a converted value.
std::string numberText(double value) {
    return base::numberJson(value).dump();
}

// Null, objects and blank strings give an empty list, which convertPropertyValue takes as nothing
// to convert.
std::vector<std::string> valueTexts(const PropertyDef& def, const Json& value) {
    std::vector<std::string> texts;
    const auto add = [&texts](std::string_view text) {
        const std::string trimmed(base::trimJs(text));
        if (!trimmed.empty()) {
            texts.push_back(trimmed);
        }
    };
    if (value.is_array()) {
        for (const Json& item : value) {
            if (!item.is_string()) {
                continue;
            }
            // An id that matches no choice is kept as its own text, so the entry can still be
            // matched by name or joined into a text value.
            const PropertyChoice* choice = choiceById(def, item.get<std::string>());
            add(choice ? choice->name : item.get<std::string>());
        }
    } else if (value.is_string()) {
        // Only a select definition looks its string up; in other types a string that happens to
        // equal a choice id stays as it is.
        const PropertyChoice* choice =
            def.type == PropertyType::Select ? choiceById(def, value.get<std::string>()) : nullptr;
        add(choice ? choice->name : value.get<std::string>());
    } else if (value.is_number()) {
        add(numberText(value.get<double>()));
    } else if (value.is_boolean()) {
        add(value.get<bool>() ? "Yes" : "No");
    }
    return texts;
}

std::optional<Json> convertPropertyValue(const PropertyDef& from, const PropertyDef& to, const Json& value) {
    // Select types go on even when the types are equal, because ids belong to one definition:
    // "Done" may have a different id in each, and only the name links them. A boolean going to a
    // checkbox is returned unchanged, false included.
    if ((from.type == to.type && !isSelectType(to.type)) ||
        (to.type == PropertyType::Checkbox && value.is_boolean())) {
        return value;
    }
    const auto texts = valueTexts(from, value);
    if (texts.empty()) {
        return std::nullopt;
    }
    switch (to.type) {
    case PropertyType::Text:
    case PropertyType::Url: {
        std::string joined;
        for (const auto& text : texts) {
            joined += (joined.empty() ? "" : ", ") + text;
        }
        return Json(joined);
    }
    case PropertyType::Number:
        // Only the first text counts. Commas, percent signs and blanks are dropped first, so
        // "1,200" becomes 1200.
        if (const auto number = readNumber(withoutChars(texts[0], ",% \t\n"))) {
            return base::numberJson(*number);
        }
        return std::nullopt;
    case PropertyType::Checkbox: {
        // Only the first text is looked at. The number 1 reaches this as "1" and becomes true,
        // while 2 matches no word and gives nothing.
        const std::string lower = base::toLower(texts[0]);
        for (std::string_view yes : {"yes", "true", "1", "done", "x"}) {
            if (lower == yes) {
                return Json(true);
            }
        }
        // "no", "false" and "0" read as an unchecked box, which is stored as no value at all.
        return std::nullopt;
    }
    case PropertyType::Date:
        // The text must already be in the stored form, such as "2025-03-03"; typed forms like "mar
        // 3" are parseDateEntry's work and give nothing here.
        return isValidDateValue(texts[0]) ? std::optional(Json(texts[0])) : std::nullopt;
    case PropertyType::Select:
        // The first text that matches a choice wins, not simply the first text: if "Old" is
        // unknown and "Done" is known, the result is the id of "Done".
        for (const auto& text : texts) {
            if (const PropertyChoice* choice = choiceByName(to, text)) {
                return Json(choice->id);
            }
        }
        return std::nullopt;
    case PropertyType::MultiSelect: {
        Json ids = Json::array();
        for (const auto& text : texts) {
            const PropertyChoice* choice = choiceByName(to, text);
            // Texts that differ only in case or spacing find the same choice, so its id is added
            // once. Order follows the old value, and no match at all gives nothing rather than an
            // empty list.
            if (choice && std::find(ids.begin(), ids.end(), Json(choice->id)) == ids.end()) {
                ids.push_back(choice->id);
            }
        }
        return ids.empty() ? std::nullopt : std::optional(ids);
    }
    }
    return std::nullopt;
}

std::string countWords(long long count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// With 12 values, 3 cleared and 2 cut for Select, this gives "3 of 12 values can’t be read as
// Select and will be deleted; 2 with several options keep only the first."
std::string typeChangePreview(long long values, long long cleared, long long cut, PropertyType to) {
    const std::string label(propertyTypeLabel(to));
    const std::string all = countWords(values, "value", "values");
    if (cleared == 0 && cut == 0) {
        return "All " + all + " can be read as " + label + ".";
    }
    std::string sentence =
        cleared > 0
            ? std::to_string(cleared) + " of " + all + " can’t be read as " + label + " and will be deleted"
            : "All " + countWords(values - cleared, "value", "values") + " can be read as " + label;
    if (cut > 0) {
        sentence += "; " + std::to_string(cut) + " with several options " + (cut == 1 ? "keeps" : "keep") +
                    " only the first";
    }
    return sentence + ".";
}

NumberOptions NumberOptions::of(const PropertyDef& def) {
    NumberOptions options;
    if (!def.options || !def.options->number) {
        return options;
    }
    const Json& number = *def.options->number;
    options.format = base::readString(number, "format").value_or("plain");
    options.unit = base::readString(number, "unit").value_or("");
    // Decimals outside 0 to 6 are ignored and stay unset, in which case formatNumber writes the
    // number's natural text instead of a fixed count of places.
    if (const auto decimals = base::readInteger(number, "decimals");
        decimals && *decimals >= 0 && *decimals <= 6) {
        options.decimals = static_cast<int>(*decimals);
    }
    return options;
}

std::optional<double> parseNumberEntry(std::string_view typed, const NumberOptions& options) {
    std::string text(base::trimJs(typed));
    if (options.format == "duration") {
        double hours = 0, minutes = 0;
        int consumed = 0;
        bool any = false;
        std::string rest = withoutChars(base::toLower(text), " ");
        // sscanf does not count %n, and fills `consumed` only after the "h" has matched. For "90"
        // it returns 1 with `consumed` still 0, so the 90 is not taken as hours and `hours` is
        // reset.
        if (std::sscanf(rest.c_str(), "%lfh%n", &hours, &consumed) == 1 && consumed > 0) {
            rest = rest.substr(static_cast<std::size_t>(consumed));
            any = true;
        } else {
            hours = 0;
        }
        consumed = 0;
        if (!rest.empty() && std::sscanf(rest.c_str(), "%lfm%n", &minutes, &consumed) == 1 &&
            static_cast<std::size_t>(consumed) == rest.size()) {
            rest.clear();
            any = true;
        }
        // The entry must be used up entirely. "1h 30m" loses its blank, reads 1 and 30, and gives
        // 90. A bare "90" sets nothing here and is read below as a plain number, meaning 90
        // minutes.
        if (any && rest.empty()) {
            return hours * 60 + minutes;
        }
    }
    if (!options.unit.empty()) {
        // Removes the first occurrence wherever it stands, with case respected: for the unit "kg",
        // both "12 kg" and "kg 12" leave 12.
        if (const auto at = text.find(options.unit); at != std::string::npos) {
            text.erase(at, options.unit.size());
        }
    }
    const std::string trimmed(base::trimJs(text));
    // Must be settled before the percent sign is stripped below. In the percent format "45" and
    // "45%" both give 0.45; in other formats only the typed sign causes the division.
    const bool percent = options.format == "percent" || trimmed.ends_with('%');
    auto number = readNumber(withoutChars(trimmed, ",% \t\n"));
    if (!number) {
        return std::nullopt;
    }
    if (percent) {
        *number /= 100;
    }
    // Rounds last, after any percent division, with halves going away from zero: 2.5 becomes 3.
    if (options.format == "integer") {
        *number = std::round(*number);
    }
    return number;
}

std::string formatNumber(double value, const NumberOptions& options) {
    if (options.format == "duration") {
        long long hours = static_cast<long long>(std::floor(value / 60));
        long long minutes = std::llround(value - static_cast<double>(hours) * 60);
        // Rounding can fill up the hour: 119.7 is 1 hour and 59.7 minutes, which round to 60, so
        // it is carried over and shown as "2h" instead of "1h 60m".
        if (minutes == 60) {
            ++hours;
            minutes = 0;
        }
        if (hours > 0 && minutes > 0) {
            return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
        }
        return hours > 0 ? std::to_string(hours) + "h" : std::to_string(minutes) + "m";
    }
    std::string shown;
    // Undoes the division in parseNumberEntry: 0.25 is shown as "25%", or "25.0%" with one
    // decimal. Percentages and durations return before the unit would be added.
    if (options.format == "percent") {
        const double percent = value * 100;
        return (options.decimals ? fixed(percent, *options.decimals) : numberText(percent)) + "%";
    }
    if (options.format == "integer") {
        shown = numberText(std::round(value));
    } else {
        shown = options.decimals ? fixed(value, *options.decimals) : numberText(value);
    }
    return options.unit.empty() ? shown : shown + " " + options.unit;
}

std::optional<std::string> parseDateEntry(std::string_view typed, CalendarDate today,
                                          const DateTextReader& fallback) {
    const std::string text = base::toLower(base::collapseWhitespace(typed));
    if (text.empty()) {
        return std::nullopt;
    }
    // A single date goes first because the hyphen also separates spans: "3-5-25" is 2025-03-05
    // here, but would otherwise split into "3" and "5-25".
    if (const auto single = readOneDate(text, today, today)) {
        return single->toString();
    }
    // A span: the first separator whose two sides both read as dates, the second relative to the
    // first's month.
    for (std::string_view separator : {"–", "—", " to ", " through ", "..", "-"}) {
        // Each occurrence is tried, since hyphens also stand inside dates. In "2025-3-7 -
        // 2025-3-9" the first two leave "2025" and "2025-3" on the left, which are no dates; the
        // third splits the span.
        for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1)) {
            const std::string left(base::trimJs(std::string_view(text).substr(0, at)));
            const std::string right(base::trimJs(std::string_view(text).substr(at + separator.size())));
            const auto start = readOneDate(left, today, today);
            if (!start) {
                continue;
            }
            // Reading the end relative to the start's month carries a span over New Year: after a
            // start of 2025-12-30, "jan 2" becomes 2026-01-02. The day words still use `today`.
            const auto end = readOneDate(right, start->firstOfMonth(), today);
            if (!end) {
                continue;
            }
            // isValidDateValue refuses a span with equal ends, so such an entry is stored as a
            // single date.
            if (*start == *end) {
                return start->toString();
            }
            // Ends typed backwards are put in order, as a stored span needs its end after its
            // start: "mar 5 - 3" gives the same span as "mar 3 - 5".
            const auto [first, last] = std::minmax(*start, *end);
            return first.toString() + "/" + last.toString();
        }
    }
    if (fallback) {
        // The reader gets the text as typed, not the lower-case form, and can supply a single date
        // only. The test before it matters because calling an empty std::function throws.
        if (const auto read = fallback(typed, today)) {
            return read->toString();
        }
    }
    return std::nullopt;
}

std::string formatDateValue(std::string_view value, CalendarDate today) {
    const auto slash = value.find('/');
    // npos is the largest value, so the minimum is whichever of "T" and "/" comes first, or the
    // whole text when neither is there. Times are cut off and not shown, and a value with no
    // readable start is returned unchanged.
    const auto start = CalendarDate::parse(value.substr(0, std::min(value.find('T'), slash)));
    if (!start) {
        return std::string(value);
    }
    if (slash == std::string_view::npos) {
        return dateLong(*start);
    }
    const std::string_view endText = value.substr(slash + 1);
    const auto end = CalendarDate::parse(endText.substr(0, endText.find('T')));
    if (!end) {
        return dateLong(*start);
    }
    if (start->year == end->year && start->month == end->month) {
        return std::string(base::monthName(start->month)) + " " + dayWithSuffix(start->day) + " - " +
               dayWithSuffix(end->day) + ", " + std::to_string(end->year);
    }
    if (start->year == end->year) {
        return std::string(base::monthName(start->month)) + " " + dayWithSuffix(start->day) + " - " +
               std::string(base::monthName(end->month)) + " " + dayWithSuffix(end->day) + ", " +
               std::to_string(end->year);
    }
    // Used only for spans that cross a year. An end that falls on today becomes a word, as in
    // "December 30th, 2025 - Today"; the shorter forms above do not do this.
    const auto shown = [&today](const CalendarDate& date) {
        return date == today ? std::string("Today") : dateLong(date);
    };
    return shown(*start) + " - " + shown(*end);
}

} // namespace tamble::model
