/*
 * Checks the pure rules behind properties: which names are allowed, how values convert between
 * types, and how numbers and dates are read and shown. No store is involved; each function gets
 * its input and returns a value, with an empty optional for text or values it cannot use. Most
 * tests walk a table of cases, and the number tables come from a fixture file found relative to
 * the working directory. Dates are given an explicit today, so results do not depend on when the
 * tests run.
 */
#include "core/model/property_rules.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tamble::model {
namespace {

using base::CalendarDate;
using base::Json;

TEST(PropertyRules, names_are_refused_with_the_reason) {
    struct Case {
        const char* name;
        // Absent means the name is fine. An empty string means it is refused without a message, as
        // for a blank name.
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"Status", std::nullopt},
        {"  Due   date ", std::nullopt},
        {"  ", std::string()},
        {"DateEnd", std::string(kReservedNameMessage)},
        {"Date End", std::nullopt},
        {"showOnCal", std::string(kReservedNameMessage)},
        {"a=b", std::string(kForbiddenCharactersMessage)},
        {"say \"hi\"", std::string(kForbiddenCharactersMessage)},
        {"a--b", std::string(kForbiddenCharactersMessage)},
        {"key::value", std::string(kForbiddenCharactersMessage)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(propertyNameProblem(c.name), c.problem) << c.name;
    }
    EXPECT_EQ(cleanPropertyName("  Due \t date "), "Due date");
    EXPECT_EQ(normalizePropertyName("  Due \t Date "), "due date");
}

// Options are set only when choices are given, so the plain types have none at all. Both the id
// and the name are fixed, as the conversions tested here depend on type and choices.
PropertyDef defOf(PropertyType type, std::vector<PropertyChoice> choices = {}) {
    PropertyDef def;
    def.id = "p";
    def.name = "P";
    def.type = type;
    if (!choices.empty()) {
        def.options = PropertyOptions{choices, std::nullopt, std::nullopt};
    }
    return def;
}

TEST(PropertyRules, values_convert_between_types) {
    const PropertyDef text = defOf(PropertyType::Text);
    const PropertyDef select =
        defOf(PropertyType::Select, {{"c1", "High", "#000000"}, {"c2", "Low, Mid", "#000000"}});
    const PropertyDef multi =
        defOf(PropertyType::MultiSelect, {{"c1", "High", "#000000"}, {"c3", "Done", "#000000"}});
    const PropertyDef number = defOf(PropertyType::Number);
    const PropertyDef checkbox = defOf(PropertyType::Checkbox);
    const PropertyDef date = defOf(PropertyType::Date);
    struct Case {
        // A reference, so the definitions above must outlive the table.
        const PropertyDef& from;
        const PropertyDef& to;
        Json value;
        // Absent means the value cannot be carried over and would be cleared.
        std::optional<Json> expected;
    };
    // Some results are easy to misread. The percent sign is dropped without dividing, so "1,234 %"
    // gives 1234. "no" gives no value instead of false. From ["c3", "c1"] the Select takes c1, as
    // it has no choice named "Done". Conversion to the same type keeps even blank text, which as a
    // number would be nothing.
    const Case cases[] = {
        {text, select, "high", Json("c1")},
        {text, select, "Low, Mid", Json("c2")},
        {text, select, "Medium", std::nullopt},
        {select, number, "c1", std::nullopt},
        {select, checkbox, "c1", std::nullopt},
        {text, checkbox, "yes", Json(true)},
        {text, checkbox, "no", std::nullopt},
        {text, number, "1,234 %", Json(1234)},
        {number, text, 0.25, Json("0.25")},
        {checkbox, text, true, Json("Yes")},
        {multi, text, Json::array({"c3", "c1"}), Json("Done, High")},
        {multi, select, Json::array({"c3", "c1"}), Json("c1")},
        {select, multi, "c1", Json::array({"c1"})},
        {text, date, "2025-03-03/2025-03-05", Json("2025-03-03/2025-03-05")},
        {text, date, "2025-03-05/2025-03-03", std::nullopt},
        {number, number, 7, Json(7)},
        {text, text, "   ", Json("   ")},
        {text, number, "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertPropertyValue(c.from, c.to, c.value), c.expected)
            << c.value.dump() << " to " << static_cast<int>(c.to.type);
    }
}

TEST(PropertyRules, previews_a_type_change) {
    // The three counts are all values, those that would be cleared and those that would be cut to
    // one option.
    EXPECT_EQ(typeChangePreview(3, 0, 0, PropertyType::Select), "All 3 values can be read as Select.");
    EXPECT_EQ(typeChangePreview(3, 3, 0, PropertyType::Number),
              "3 of 3 values can’t be read as Number and will be deleted.");
    EXPECT_EQ(typeChangePreview(1, 0, 1, PropertyType::Select),
              "All 1 value can be read as Select; 1 with several options keeps only the first.");
}

// The table is shared with the interface's tests, so the engine and the page read and show
// numbers alike.
Json numberTable() {
    std::ifstream in("fixtures/number_entries.json");
    // A missing file gives null, so the tests stop at their contains check with a hint about the
    // folder instead of a parse error.
    return in ? Json::parse(in) : Json();
}

NumberOptions numberOptions(const Json& options) {
    NumberOptions read;
    read.format = options.value("format", "plain");
    read.unit = options.value("unit", "");
    // Left unset when the table does not mention it, because no stated precision is different from
    // zero decimals.
    if (options.contains("decimals")) {
        read.decimals = options["decimals"].get<int>();
    }
    return read;
}

TEST(PropertyRules, numbers_are_shown_by_their_options) {
    const Json table = numberTable();
    ASSERT_TRUE(table.contains("shown")) << "run from the tests folder";
    for (const Json& c : table["shown"]) {
        EXPECT_EQ(formatNumber(c["value"].get<double>(), numberOptions(c["options"])),
                  c["shown"].get<std::string>())
            << c.dump();
    }
}

TEST(PropertyRules, typed_numbers_are_read_by_their_options) {
    const Json table = numberTable();
    ASSERT_TRUE(table.contains("typed")) << "run from the tests folder";
    for (const Json& c : table["typed"]) {
        // A null in the table stands for typed text that must be refused, which the parser reports
        // as an empty optional.
        const std::optional<double> expected =
            c["value"].is_null() ? std::nullopt : std::optional(c["value"].get<double>());
        EXPECT_EQ(parseNumberEntry(c["typed"].get<std::string>(), numberOptions(c["options"])), expected)
            << c.dump();
    }
}

TEST(PropertyRules, typed_dates_are_read_relative_to_today) {
    const CalendarDate march{2025, 3, 1};
    const CalendarDate april{2025, 4, 10};
    struct Case {
        const char* typed;
        CalendarDate today;
        std::optional<std::string> expected;
    };
    // Without a year, the date is placed by today: "mar 3 - 5" stays in 2025 on January 20 and
    // March 1, but moves to 2026 on April 10, when it has passed. A bare "14" takes the current
    // month. Ranges typed backwards are put in order, and a range of one day becomes a single
    // date. "feb 30" is refused and does not roll over into March.
    const Case cases[] = {
        {"mar 3 - 5", march, "2025-03-03/2025-03-05"},
        {"mar 3 - 5", {2025, 1, 20}, "2025-03-03/2025-03-05"},
        {"mar 3 - 5", april, "2026-03-03/2026-03-05"},
        {"March 30th to April 2nd", march, "2025-03-30/2025-04-02"},
        {"mar 5 - mar 3", march, "2025-03-03/2025-03-05"},
        {"mar 3 - mar 3", march, "2025-03-03"},
        {"tomorrow", march, "2025-03-02"},
        {"yesterday", march, "2025-02-28"},
        {"2025-3-7", march, "2025-03-07"},
        {"3/5/25", march, "2025-03-05"},
        {"3rd march 2026", march, "2026-03-03"},
        {"Sept. 9", march, "2025-09-09"},
        {"14", march, "2025-03-14"},
        {"feb 30", march, std::nullopt},
        {"someday", march, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseDateEntry(c.typed, c.today), c.expected) << c.typed;
    }
}

TEST(PropertyRules, free_text_goes_to_the_reader_seam) {
    // Stands in for a reader of free text that knows a single phrase. With today at March 3,
    // adding 4 days gives March 7, which shows that both the text and today reach it.
    const DateTextReader reader = [](std::string_view text,
                                     CalendarDate today) -> std::optional<CalendarDate> {
        return text == "next friday" ? std::optional(today.addDays(4)) : std::nullopt;
    };
    EXPECT_EQ(parseDateEntry("next friday", {2025, 3, 3}, reader), "2025-03-07");
}

TEST(PropertyRules, dates_are_shown_in_words) {
    const CalendarDate today{2025, 3, 3};
    // A single date is written out even when it is today. Ranges name the month and year once
    // where both ends share them. The last case crosses into another year, and there the start is
    // shown as "Today".
    EXPECT_EQ(formatDateValue("2025-03-03", today), "March 3rd, 2025");
    EXPECT_EQ(formatDateValue("2025-03-03/2025-03-05", today), "March 3rd - 5th, 2025");
    EXPECT_EQ(formatDateValue("2025-03-30/2025-04-02", today), "March 30th - April 2nd, 2025");
    EXPECT_EQ(formatDateValue("2025-03-03/2026-01-21", today), "Today - January 21st, 2026");
}

} // namespace
} // namespace tamble::model
