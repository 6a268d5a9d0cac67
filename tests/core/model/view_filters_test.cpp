/*
 * Checks how views filter, order, group and total cell values, mostly through tables of cases.
 * Columns come from builtinColumn or definitionColumn and filter cells from cellOf, so the cases
 * reach passesRule, groupKeys and calculate directly, with no store behind them. Relative dates
 * are measured from the fixed kToday, which keeps the results the same whatever day the tests run.
 * One test changes the TZ variable of the whole process and puts it back before it ends.
 */
#include "core/model/view_filters.hpp"

#include "core/model/natural_order.hpp"
#include "core/model/view_calculations.hpp"
#include "core/model/view_groups.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tamble::model {
namespace {

using base::Json;

// Looks the column up by id and returns a copy. An unknown id records a failure and yields an
// empty column, so the calling test carries on. ADD_FAILURE is used because the fatal GoogleTest
// macros need a function that returns void.
ViewColumn builtinColumn(std::string_view id) {
    for (const ViewColumn& column : builtinColumns()) {
        if (column.id == id) {
            return column;
        }
    }
    ADD_FAILURE() << "no built-in column " << id;
    return {};
}

// Builds a column for a user-defined property. Its id is fixed as "p", which is why the rules in
// the tables say "by":"p"; two columns made here differ only in their type and options. The
// definition is held by a shared pointer and so outlives this function.
ViewColumn definitionColumn(PropertyType type) {
    auto def = std::make_shared<PropertyDef>();
    def->id = "p";
    def->name = "Prop";
    def->type = type;
    // Only the choice types get options. The select and multi-select cases below refer to them as
    // a and b.
    if (type == PropertyType::Select || type == PropertyType::MultiSelect) {
        def->options = PropertyOptions{std::vector<PropertyChoice>{{"a", "A", ""}, {"b", "B", ""}}, {}, {}};
    }
    ViewColumn column;
    column.id = "p";
    column.name = "Prop";
    column.type = columnTypeOf(type);
    column.def = def;
    column.kinds = rowKindBit(RowKind::Entry) | rowKindBit(RowKind::Note) | rowKindBit(RowKind::Media);
    return column;
}

// Turns the JSON of a case into the cell value that passesRule takes. Numbers become doubles, so
// 10 is stored as 10.0. Null falls through to an empty cell, which is how the cases write
// "nothing"; an object would do the same. An array must hold only strings, or get throws.
CellValue cellOf(const Json& json) {
    if (json.is_string()) {
        return {json.get<std::string>()};
    }
    if (json.is_boolean()) {
        return {json.get<bool>()};
    }
    if (json.is_number()) {
        return {json.get<double>()};
    }
    if (json.is_array()) {
        return {json.get<std::vector<std::string>>()};
    }
    return {};
}

// One row of the filter table. The rule is the JSON text of a single filter, and the cell goes
// through cellOf. Braces matter in the cell: "a" is a single string, while Json{"a"} is a list of
// one. An empty list has to be written Json::array(), since Json{} is null.
struct RuleCase {
    const char* what;
    ViewColumn column;
    const char* rule;
    Json cell;
    bool passes;
};

// Wednesday 2025-01-15; Sunday starts the week.
const ViewToday kToday{{2025, 1, 15}, WeekStart::Sunday};

// Runs each operator against filled and empty cells. On an empty cell contains, gt and between
// fail, while isNot, noneOf and isEmpty pass. A rule that lacks its value differs by operator too:
// gt then fails, but noneOf passes, as there is nothing to exclude.
TEST(ViewFilters, every_operator_by_type) {
    const ViewColumn text = definitionColumn(PropertyType::Text);
    const ViewColumn number = definitionColumn(PropertyType::Number);
    const ViewColumn select = definitionColumn(PropertyType::Select);
    const ViewColumn multi = definitionColumn(PropertyType::MultiSelect);
    const ViewColumn checkbox = definitionColumn(PropertyType::Checkbox);
    // A cell may hold a span written start/end. For 2025-01-10/2025-01-14, "is" passes for a
    // moment on 2025-01-12 and fails for 2025-01-15, the day after the span ends.
    const ViewColumn date = definitionColumn(PropertyType::Date);
    const ViewColumn tags = builtinColumn(kTagsColumn);
    // Unlike a checkbox, this column tells an empty cell from false. An empty checkbox passes "is
    // false", but an empty done cell means the row is not a task and fails it. For the same reason
    // isNotEmpty passes on a done cell that holds false.
    const ViewColumn done = builtinColumn(kDoneColumn);
    const ViewColumn kind = builtinColumn(kKindColumn);
    const ViewColumn created = builtinColumn(kCreatedColumn);
    // The relative ranges include today, 2025-01-15. With weeks from Sunday, thisWeek runs from
    // 2025-01-12 to 2025-01-18. last7 is today and the six days before it, so 2025-01-09 passes
    // and 2025-01-08 does not. next30 is today and the 29 days after it, so it ends on 2025-02-13.
    const std::vector<RuleCase> cases = {
        {"contains ignores case", text, R"({"by":"p","op":"contains","value":"LO"})", "Hello", true},
        {"contains misses", text, R"({"by":"p","op":"contains","value":"xyz"})", "Hello", false},
        {"contains on nothing", text, R"({"by":"p","op":"contains","value":"a"})", nullptr, false},
        {"text is", text, R"({"by":"p","op":"is","value":"Hello"})", "Hello", true},
        {"text is is exact", text, R"({"by":"p","op":"is","value":"hello"})", "Hello", false},
        {"isNot passes nothing", text, R"({"by":"p","op":"isNot","value":"x"})", nullptr, true},
        {"isNot fails the value", text, R"({"by":"p","op":"isNot","value":"x"})", "x", false},
        {"isEmpty on nothing", text, R"({"by":"p","op":"isEmpty"})", nullptr, true},
        {"isEmpty on an empty list", tags, R"({"by":"native:tags","op":"isEmpty"})", Json::array(), true},
        {"isNotEmpty", text, R"({"by":"p","op":"isNotEmpty"})", "x", true},
        {"number is by value", number, R"({"by":"p","op":"is","value":"2.50"})", 2.5, true},
        {"number gt numerically", number, R"({"by":"p","op":"gt","value":9})", 10, true},
        {"number gt fails on nothing", number, R"({"by":"p","op":"gt","value":9})", nullptr, false},
        {"number lt", number, R"({"by":"p","op":"lt","value":9})", 10, false},
        {"gte at the bound", number, R"({"by":"p","op":"gte","value":10})", 10, true},
        {"lte at the bound", number, R"({"by":"p","op":"lte","value":10})", 10, true},
        {"gt without a value", number, R"({"by":"p","op":"gt"})", 10, false},
        {"between inclusive", number, R"({"by":"p","op":"between","value":[1,10]})", 10, true},
        {"between outside", number, R"({"by":"p","op":"between","value":[1,10]})", 11, false},
        {"between on nothing", number, R"({"by":"p","op":"between","value":[1,10]})", nullptr, false},
        {"text gt in natural order", text, R"({"by":"p","op":"gt","value":"item 9"})", "Item 10", true},
        {"text lt ignores accents", text, R"({"by":"p","op":"lt","value":"f"})", "Émile", true},
        {"date is inside a span", date, R"({"by":"p","op":"is","value":"2025-01-12T09:00"})",
         "2025-01-10/2025-01-14", true},
        {"date is outside a span", date, R"({"by":"p","op":"is","value":"2025-01-15"})",
         "2025-01-10/2025-01-14", false},
        {"date gt", date, R"({"by":"p","op":"gt","value":"2025-01-01"})", "2025-02-01", true},
        {"date between", date, R"({"by":"p","op":"between","value":["2025-01-01","2025-01-31"]})",
         "2025-01-31", true},
        {"within today", date, R"({"by":"p","op":"within","value":"today"})", "2025-01-15T10:00", true},
        {"within yesterday", date, R"({"by":"p","op":"within","value":"yesterday"})", "2025-01-14", true},
        {"within tomorrow", date, R"({"by":"p","op":"within","value":"tomorrow"})", "2025-01-15", false},
        {"within this week from Sunday", date, R"({"by":"p","op":"within","value":"thisWeek"})", "2025-01-12",
         true},
        {"within this week to Saturday", date, R"({"by":"p","op":"within","value":"thisWeek"})", "2025-01-18",
         true},
        {"within this week not Monday after", date, R"({"by":"p","op":"within","value":"thisWeek"})",
         "2025-01-20", false},
        {"within this month", date, R"({"by":"p","op":"within","value":"thisMonth"})", "2025-01-31", true},
        {"within last 7 keeps six days back", date, R"({"by":"p","op":"within","value":"last7"})",
         "2025-01-09", true},
        {"within last 7 not seven back", date, R"({"by":"p","op":"within","value":"last7"})", "2025-01-08",
         false},
        {"within next 30", date, R"({"by":"p","op":"within","value":"next30"})", "2025-02-13", true},
        {"within next 30 ends", date, R"({"by":"p","op":"within","value":"next30"})", "2025-02-14", false},
        {"within of a timestamp", created, R"({"by":"native:created","op":"within","value":"last30"})",
         "2025-01-01T08:00:00.000Z", true},
        {"date isEmpty", date, R"({"by":"p","op":"isEmpty"})", nullptr, true},
        {"select is", select, R"({"by":"p","op":"is","value":"a"})", "a", true},
        {"select anyOf", select, R"({"by":"p","op":"anyOf","value":["b","a"]})", "a", true},
        {"select noneOf", select, R"({"by":"p","op":"noneOf","value":["b"]})", "a", true},
        {"noneOf passes nothing", select, R"({"by":"p","op":"noneOf","value":["a"]})", nullptr, true},
        {"noneOf without a value", select, R"({"by":"p","op":"noneOf"})", "a", true},
        {"allOf of one on a select", select, R"({"by":"p","op":"allOf","value":["a"]})", "a", true},
        {"allOf of two on a select", select, R"({"by":"p","op":"allOf","value":["a","b"]})", "a", false},
        {"kind isNot", kind, R"({"by":"native:kind","op":"isNot","value":"note"})", "entry", true},
        {"multi anyOf", multi, R"({"by":"p","op":"anyOf","value":["b"]})", Json{"a", "b"}, true},
        {"multi allOf", multi, R"({"by":"p","op":"allOf","value":["a","b"]})", Json{"b", "a"}, true},
        {"multi allOf missing one", multi, R"({"by":"p","op":"allOf","value":["a","b"]})", Json{"a"}, false},
        {"allOf with an empty value fails", multi, R"({"by":"p","op":"allOf","value":[]})", Json{"a"}, false},
        {"multi noneOf", multi, R"({"by":"p","op":"noneOf","value":["a"]})", Json{"b"}, true},
        {"list is holds the item", tags, R"({"by":"native:tags","op":"is","value":"t1"})", Json{"t0", "t1"},
         true},
        {"lists do not compare", tags, R"({"by":"native:tags","op":"gt","value":"a"})", Json{"b"}, false},
        {"checkbox is true", checkbox, R"({"by":"p","op":"is","value":true})", true, true},
        {"unchecked box is false", checkbox, R"({"by":"p","op":"is","value":false})", nullptr, true},
        {"checked box is not false", checkbox, R"({"by":"p","op":"is","value":false})", true, false},
        {"done false is a task", done, R"({"by":"native:done","op":"is","value":false})", false, true},
        {"not a task is not a false task", done, R"({"by":"native:done","op":"is","value":false})", nullptr,
         false},
        {"is a task", done, R"({"by":"native:done","op":"isNotEmpty"})", false, true},
        {"checkbox gt as 0/1", checkbox, R"({"by":"p","op":"gt","value":0})", true, true},
    };
    for (const RuleCase& rule : cases) {
        // The rule is read through ViewDefinition::fromJson as a filter list of one, so each case
        // covers the reading of a rule as well as its evaluation.
        ViewDefinition view =
            ViewDefinition::fromJson(Json{{"filter", Json::array({Json::parse(rule.rule)})}});
        // Calling front on an empty vector is undefined, so the test stops here if the rule was
        // not kept.
        ASSERT_EQ(view.filter.size(), 1u) << rule.what;
        EXPECT_EQ(passesRule(cellOf(rule.cell), view.filter.front(), rule.column, kToday), rule.passes)
            << rule.what;
    }
}

TEST(ViewFilters, operators_offered_by_column_type) {
    // Vectors are equal only when their order matches too, so these comparisons fix the order in
    // which operators are offered. For Datetime only the first one is checked.
    EXPECT_EQ(filterOperators(ColumnType::Tags),
              (std::vector<FilterOp>{FilterOp::AnyOf, FilterOp::AllOf, FilterOp::NoneOf, FilterOp::IsEmpty,
                                     FilterOp::IsNotEmpty}));
    EXPECT_EQ(filterOperators(ColumnType::Files),
              (std::vector<FilterOp>{FilterOp::IsEmpty, FilterOp::IsNotEmpty}));
    EXPECT_EQ(filterOperators(ColumnType::Datetime).front(), FilterOp::Within);
}

TEST(NaturalOrder, numbers_inside_text_case_and_accents) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Runs of digits compare by value: file2b comes before file10a because 2 is less than 10,
    // though the character 1 sorts before 2. Case and accents make no difference, so Émile and
    // emile give 0. Equal values with different zeros are still told apart: a007 comes after a7.
    const std::vector<Case> cases = {
        {"item 9", "item 10", -1}, {"Item 10", "item 9", 1},  {"file2b", "file10a", -1},
        {"Émile", "emile", 0},     {"éclair", "Eclipse", -1}, {"zoë", "Zoe", 0},
        {"apple", "Banana", -1},   {"a007", "a7", 1},         {"2024-12-31", "2025-01-01", -1},
        {"ab", "abc", -1},         {"Ängel", "angel", 0},     {"", "a", -1},
    };
    for (const Case& test : cases) {
        const int order = compareNatural(test.left, test.right);
        // Only the sign counts. The subtraction reduces any result to -1, 0 or 1, so a return of 5
        // would become 1.
        EXPECT_EQ((order > 0) - (order < 0), test.order) << test.left << " vs " << test.right;
    }
}

// Views sort by the byte keys, so they must agree with natural order on every pair: every text
// of up to four characters from digits, zeros and the bytes on either side of the digits.
TEST(NaturalOrder, byte_keys_order_as_natural_keys) {
    // Runs of 300 digits fit no built-in integer, and their length does not fit in one byte. They
    // cover a difference in the last digit alone, a leading zero before a long run, and a run of
    // nothing but zeros.
    std::vector<std::string> texts = {"", std::string(300, '7'), std::string(299, '7') + "8",
                                      "0" + std::string(300, '7'), std::string(300, '0')};
    const std::string alphabet = "019/:a";
    // Six characters in one to four places give 6 + 36 + 216 + 1296 = 1554 texts. With the five
    // above that makes 1559, or about 2.4 million ordered pairs to compare.
    for (std::size_t size = 1; size <= 4; ++size) {
        std::vector<std::size_t> picks(size, 0);
        while (true) {
            std::string text;
            for (const std::size_t pick : picks) {
                text += alphabet[pick];
            }
            texts.push_back(text);
            std::size_t digit = 0;
            // Counts up like an odometer whose first place moves fastest. A place that reaches 6
            // goes back to 0 and carries into the next, so for two places {5, 0} becomes {0, 1}. A
            // carry past the last place leaves digit equal to size, which means every text of this
            // size has been made.
            while (digit < size && ++picks[digit] == alphabet.size()) {
                picks[digit++] = 0;
            }
            if (digit == size) {
                break;
            }
        }
    }
    // Each key is built once here, since the loops below use it in thousands of pairs.
    std::vector<std::string> bytes;
    for (const std::string& text : texts) {
        bytes.push_back(naturalKeyBytes(text));
    }
    int disagreements = 0;
    for (std::size_t left = 0; left < texts.size(); ++left) {
        // Both orders of a pair are visited, and each text meets itself, so reversed and equal
        // comparisons are covered as well.
        for (std::size_t right = 0; right < texts.size(); ++right) {
            const int natural = compareNaturalKeys(texts[left], texts[right]);
            const int plain = bytes[left].compare(bytes[right]);
            // The count goes up only when the signs differ, because && skips the increment
            // otherwise. The first five disagreements are printed; later ones are just counted,
            // and the check after the loops reports the total.
            if ((natural > 0) - (natural < 0) != (plain > 0) - (plain < 0) && ++disagreements <= 5) {
                ADD_FAILURE() << '"' << texts[left] << "\" vs \"" << texts[right] << '"';
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(ViewGroups, date_buckets_across_year_ends) {
    const ViewColumn date = definitionColumn(PropertyType::Date);
    struct Case {
        const char* value;
        DateBucket bucket;
        WeekStart start;
        std::vector<std::string> keys;
    };
    // A week is keyed by its first day. 2025-01-01 is a Wednesday, so its week starts on
    // 2024-12-29 counted from Sunday and on 2024-12-30 counted from Monday, both in the year
    // before. A span or a bare month such as 2024-12 names no single day and gets no key.
    const std::vector<Case> cases = {
        {"2025-01-01", DateBucket::Week, WeekStart::Sunday, {"2024-12-29"}},
        {"2025-01-01", DateBucket::Week, WeekStart::Monday, {"2024-12-30"}},
        {"2024-12-31", DateBucket::Week, WeekStart::Saturday, {"2024-12-28"}},
        {"2024-12-31T23:30", DateBucket::Month, WeekStart::Sunday, {"2024-12"}},
        {"2025-01-01", DateBucket::Year, WeekStart::Sunday, {"2025"}},
        {"2024-12-31", DateBucket::Day, WeekStart::Sunday, {"2024-12-31"}},
        {"2024-12-30/2025-01-02", DateBucket::Month, WeekStart::Sunday, {}},
        {"2024-12", DateBucket::Month, WeekStart::Sunday, {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(groupKeys(date, CellValue{std::string(test.value)}, test.bucket, test.start), test.keys)
            << test.value;
    }
}

TEST(ViewGroups, a_zoned_moment_falls_on_its_local_day) {
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards the
    // pointer is only compared with null, to tell a variable that was unset from one that was
    // empty.
    const std::string kept = before != nullptr ? before : "";
    setenv("TZ", "America/New_York", 1);
    // Makes the C library read TZ again. The second call, after the restore, matters as much:
    // without it later tests in the same process could keep New York time.
    tzset();
    // New York is five hours behind UTC in January, so 03:00Z is 22:00 on the day before. The next
    // text has no zone and keeps the date it is written with.
    EXPECT_EQ(localDateOf("2025-01-01T03:00:00.000Z"), "2024-12-31");
    EXPECT_EQ(localDateOf("2025-01-01T03:00"), "2025-01-01");
    before != nullptr ? setenv("TZ", kept.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(ViewCalculations, empty_columns_and_no_rows) {
    const ViewColumn number = definitionColumn(PropertyType::Number);
    const ViewColumn checkbox = definitionColumn(PropertyType::Checkbox);
    const ViewColumn date = definitionColumn(PropertyType::Date);
    const std::vector<CellValue> empty(3);
    // Worked through: the sum is 3 - 1 + 3 = 5, the average 5 / 3 because the empty cell is not
    // counted, the range 3 - (-1) = 4. There are two unique values, 3 and -1, and one empty cell.
    const std::vector<CellValue> numbers = {{3.0}, {}, {-1.0}, {3.0}};
    struct Case {
        const char* what;
        CalcKind kind;
        const ViewColumn& column;
        const std::vector<CellValue>& cells;
        std::optional<CalcResult> result;
    };
    using Kind = CalcResult::Kind;
    // No result is kept apart from zero: Sum and Earliest of empty cells give nullopt, while
    // Values and Filled give 0. A calculation that does not suit the column type also gives
    // nullopt, even over cells that hold numbers. Unchecked counts empty boxes, hence 3.
    const std::vector<Case> cases = {
        {"count over no rows", CalcKind::Count, number, {}, std::nullopt},
        {"count of empty cells", CalcKind::Count, number, empty, CalcResult{Kind::Count, 3, ""}},
        {"values of empty cells", CalcKind::Values, number, empty, CalcResult{Kind::Count, 0, ""}},
        {"filled share of empty cells", CalcKind::Filled, number, empty, CalcResult{Kind::Share, 0, ""}},
        {"sum of empty cells", CalcKind::Sum, number, empty, std::nullopt},
        {"earliest of empty cells", CalcKind::Earliest, date, empty, std::nullopt},
        {"sum", CalcKind::Sum, number, numbers, CalcResult{Kind::Number, 5, ""}},
        {"average over numbers only", CalcKind::Average, number, numbers,
         CalcResult{Kind::Number, 5.0 / 3, ""}},
        {"range", CalcKind::Range, number, numbers, CalcResult{Kind::Number, 4, ""}},
        {"unique", CalcKind::Unique, number, numbers, CalcResult{Kind::Count, 2, ""}},
        {"empty", CalcKind::Empty, number, numbers, CalcResult{Kind::Count, 1, ""}},
        {"sum is not for checkboxes", CalcKind::Sum, checkbox, numbers, std::nullopt},
        {"unchecked of empty boxes", CalcKind::Unchecked, checkbox, empty, CalcResult{Kind::Count, 3, ""}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(calculate(test.kind, test.column, test.cells), test.result) << test.what;
    }
    // Latest takes the end of the span, 2025-03-09, not its start. The earliest date sits in the
    // second cell, so the order of the cells does not decide it.
    const std::vector<CellValue> spans = {{std::string("2025-03-01/2025-03-09")},
                                          {std::string("2024-12-31")}};
    EXPECT_EQ(calculate(CalcKind::Earliest, date, spans), (CalcResult{Kind::Date, 0, "2024-12-31"}));
    EXPECT_EQ(calculate(CalcKind::Latest, date, spans), (CalcResult{Kind::Date, 0, "2025-03-09"}));
    const ViewColumn tags = builtinColumn(kTagsColumn);
    const std::vector<CellValue> lists = {{std::vector<std::string>{"a", "b"}},
                                          {std::vector<std::string>{"b"}}};
    EXPECT_EQ(calculate(CalcKind::Unique, tags, lists), (CalcResult{Kind::Count, 2, ""}));
}

} // namespace
} // namespace tamble::model
