/*
 * Decides whether a cell passes a filter rule, and which days a named date period covers.
 * passesRule picks a helper by operator, and the helper reads the rule's value either as a single
 * scalar or as a list. The type the cell holds decides how that scalar is read: as a number, a
 * flag, a text or a day. A value of the wrong shape makes a helper answer false instead of raising
 * an error. Nothing is stored between calls, so the current day and week start come in through
 * ViewToday.
 */
#include "core/model/view_filters.hpp"

#include "core/base/unicode.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/natural_order.hpp"
#include "core/model/property_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tamble::model {

namespace {

std::string scalarText(const RuleScalar& scalar) {
    if (const auto* text = std::get_if<std::string>(&scalar)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&scalar)) {
        return *flag ? "true" : "false";
    }
    return numberText(std::get<double>(scalar));
}

// The whole trimmed text must be a finite number: " 12 " gives 12, while "12px" gives nothing
// because the parse stops before the end.
std::optional<double> numberOf(std::string_view text) {
    text = base::trimJs(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Flags count as 1 and 0, so a rule holding true and a rule holding 1 compare alike against number
// and checkbox cells.
std::optional<double> scalarNumber(const RuleScalar& scalar) {
    if (const auto* number = std::get_if<double>(&scalar)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&scalar)) {
        return *flag ? 1 : 0;
    }
    return numberOf(std::get<std::string>(scalar));
}

const RuleScalar* single(const RuleValue& value) {
    return std::get_if<RuleScalar>(&value);
}

// A rule's list; one value stands for a list of one.
std::vector<std::string> itemsOf(const RuleValue& value) {
    std::vector<std::string> items;
    if (const auto* list = std::get_if<std::vector<RuleScalar>>(&value)) {
        for (const RuleScalar& item : *list) {
            items.push_back(scalarText(item));
        }
    } else if (const auto* scalar = single(value)) {
        items.push_back(scalarText(*scalar));
    }
    return items;
}

bool holds(const std::vector<std::string>& items, std::string_view item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The first and last day of a date cell's value: a date, a date-time, or two joined by "/".
std::pair<std::string, std::string> spanOf(std::string_view value) {
    // Without a slash the value is its own last day, so "2024-03-01" gives that day twice.
    // "2024-03-01/2024-03-05" gives the 1st and the 5th. Cutting at ten characters drops times.
    const auto slash = value.find('/');
    const std::string_view first = value.substr(0, slash);
    const std::string_view last = slash == std::string_view::npos ? first : value.substr(slash + 1);
    return {std::string(first.substr(0, 10)), std::string(last.substr(0, 10))};
}

// The cell's own type leads and the rule's scalar is converted to it. A number cell holding 5
// therefore equals a rule written as the text "5", and a scalar that does not convert equals
// nothing.
bool equalsCell(const CellValue& cell, const RuleScalar& wanted, const ViewColumn& column) {
    if (const auto* number = cell.number()) {
        const auto other = scalarNumber(wanted);
        return other && *other == *number;
    }
    if (const auto* flag = cell.flag()) {
        const auto other = scalarNumber(wanted);
        return other && (*other != 0) == *flag;
    }
    if (const auto* text = cell.text()) {
        return *text == scalarText(wanted);
    }
    // An unchecked box holds nothing, and so equals false.
    if (cell.isNone() && column.type == ColumnType::Checkbox && column.source == ColumnSource::Property) {
        const auto other = scalarNumber(wanted);
        return other && *other == 0;
    }
    return false;
}

bool isRule(const CellValue& cell, const RuleValue& value, const ViewColumn& column) {
    const RuleScalar* wanted = single(value);
    // A list is no single value, so it matches no cell here, and the negation in passesRule then
    // lets every cell through.
    if (wanted == nullptr) {
        return false;
    }
    if (const auto* items = cell.list()) {
        return holds(*items, scalarText(*wanted));
    }
    if (column.isDateType()) {
        const auto* text = cell.text();
        if (text == nullptr) {
            return false;
        }
        // Days written as YYYY-MM-DD sort as text in calendar order, so plain string comparison is
        // enough. A cell of "2024-03-01/2024-03-05" is the 3rd as well as the 1st and the 5th,
        // since both ends count.
        const std::string day = scalarText(*wanted).substr(0, 10);
        const auto [first, last] = spanOf(*text);
        return first <= day && day <= last;
    }
    return equalsCell(cell, *wanted, column);
}

// The order of a cell against a rule's value: numbers as numbers, boxes as 0 and 1, else texts
// in natural order. Nothing when they cannot be compared.
std::optional<int> orderAgainst(const CellValue& cell, const RuleScalar& wanted) {
    std::optional<double> mine;
    if (const auto* number = cell.number()) {
        mine = *number;
    } else if (const auto* flag = cell.flag()) {
        mine = *flag ? 1 : 0;
    }
    if (mine) {
        const auto other = scalarNumber(wanted);
        // The cell is a number or a flag here, so a scalar that does not read as a number leaves
        // the two without an order.
        if (!other) {
            return std::nullopt;
        }
        return *mine < *other ? -1 : *mine > *other ? 1 : 0;
    }
    if (const auto* text = cell.text()) {
        return compareNatural(*text, scalarText(wanted));
    }
    return std::nullopt;
}

bool compares(const CellValue& cell, const RuleValue& value, FilterOp op) {
    const RuleScalar* wanted = single(value);
    // Empty cells and lists have no order, so they fail less-than just as they fail greater-than.
    if (wanted == nullptr || cell.isNone() || cell.list() != nullptr) {
        return false;
    }
    const auto order = orderAgainst(cell, *wanted);
    if (!order) {
        return false;
    }
    switch (op) {
    case FilterOp::Gt:
        return *order > 0;
    case FilterOp::Gte:
        return *order >= 0;
    case FilterOp::Lt:
        return *order < 0;
    case FilterOp::Lte:
        return *order <= 0;
    // passesRule sends only the four ordering operators here.
    default:
        return false;
    }
}

bool between(const CellValue& cell, const RuleValue& value) {
    const auto* ends = std::get_if<std::vector<RuleScalar>>(&value);
    // Exactly two ends are needed, low first.
    if (ends == nullptr || ends->size() != 2 || cell.isNone() || cell.list() != nullptr) {
        return false;
    }
    const auto low = orderAgainst(cell, (*ends)[0]);
    const auto high = orderAgainst(cell, (*ends)[1]);
    // Both ends belong to the range. A cell of 5 against 1 and 5 gives orders 1 and 0 and passes;
    // with the ends swapped to 5 and 1 it gives 0 and 1 and fails.
    return low && high && *low >= 0 && *high <= 0;
}

bool within(const CellValue& cell, const RuleValue& value, const ViewToday& today) {
    const RuleScalar* wanted = single(value);
    const auto* text = cell.text();
    if (wanted == nullptr || text == nullptr) {
        return false;
    }
    // The rule stores the period by its name in kDatePeriodNames, not by its label. An unknown
    // name, or a cell whose first ten characters are no date, passes nothing.
    const auto period = enumFromName<DatePeriod>(kDatePeriodNames, scalarText(*wanted));
    const auto day = base::CalendarDate::parse(std::string_view(*text).substr(0, 10));
    if (!period || !day) {
        return false;
    }
    const auto [first, last] = periodDays(*period, today);
    return first <= *day && *day <= last;
}

bool containsText(const CellValue& cell, const RuleValue& value) {
    const RuleScalar* wanted = single(value);
    if (wanted == nullptr || cell.isNone()) {
        return false;
    }
    std::string haystack;
    if (const auto* items = cell.list()) {
        for (const std::string& item : *items) {
            // The items become one text with a space between them, so a search can also match
            // across two neighbours: "red" and "blue" contain "d b".
            haystack += haystack.empty() ? item : " " + item;
        }
    } else if (const auto* text = cell.text()) {
        haystack = *text;
    } else if (const auto* number = cell.number()) {
        haystack = numberText(*number);
    } else {
        // Only checkbox cells get here, and they have no text to search.
        return false;
    }
    // Lowering both sides makes the search ignore case.
    return base::toLower(haystack).find(base::toLower(scalarText(*wanted))) != std::string::npos;
}

} // namespace

// Both days returned belong to the period, and within() relies on that by comparing with <= at
// each end.
std::pair<base::CalendarDate, base::CalendarDate> periodDays(DatePeriod period, const ViewToday& today) {
    const base::CalendarDate day = today.today;
    switch (period) {
    case DatePeriod::Today:
        return {day, day};
    case DatePeriod::Yesterday:
        return {day.addDays(-1), day.addDays(-1)};
    case DatePeriod::Tomorrow:
        return {day.addDays(1), day.addDays(1)};
    case DatePeriod::ThisWeek: {
        // The viewer's week start picks the first day, and six more days complete the week.
        const base::CalendarDate first = startOfWeek(day, today.weekStart);
        return {first, first.addDays(6)};
    }
    case DatePeriod::ThisMonth:
        return {day.firstOfMonth(), day.lastOfMonth()};
    case DatePeriod::Last7:
        // Today is one of the seven days, so only six are subtracted: on 10 March the period runs
        // from the 4th to the 10th. The 30-day periods move by 29 for the same reason.
        return {day.addDays(-6), day};
    case DatePeriod::Next7:
        return {day, day.addDays(6)};
    case DatePeriod::Last30:
        return {day.addDays(-29), day};
    case DatePeriod::Next30:
        // Next30 leaves the switch for the final return, so the function returns a value on every
        // path.
        break;
    }
    return {day, day.addDays(29)};
}

// This is only what is offered, not what is accepted: passesRule checks no operator against this
// list, and it also evaluates Gte and Lte, which no type offers here.
std::vector<FilterOp> filterOperators(ColumnType type) {
    using enum FilterOp;
    switch (type) {
    case ColumnType::Title:
    case ColumnType::Text:
    case ColumnType::Url:
        return {Contains, Is, IsNot, IsEmpty, IsNotEmpty};
    case ColumnType::Number:
    case ColumnType::Time:
        return {Is, Gt, Lt, Between, IsEmpty, IsNotEmpty};
    case ColumnType::Date:
    case ColumnType::Datetime:
        return {Within, Is, Gt, Lt, Between, IsEmpty, IsNotEmpty};
    case ColumnType::Select:
    case ColumnType::Kind:
        return {Is, IsNot, AnyOf, NoneOf, IsEmpty, IsNotEmpty};
    case ColumnType::MultiSelect:
    case ColumnType::Tags:
        return {AnyOf, AllOf, NoneOf, IsEmpty, IsNotEmpty};
    case ColumnType::People:
    case ColumnType::Parent:
        return {AnyOf, NoneOf, IsEmpty, IsNotEmpty};
    case ColumnType::Checkbox:
        return {Is, IsEmpty, IsNotEmpty};
    default:
        return {IsEmpty, IsNotEmpty};
    }
}

// The caller must pass the column the cell was read from, since dates and checkboxes are compared
// by the column's type and not by the cell alone.
bool passesRule(const CellValue& cell, const FilterRule& rule, const ViewColumn& column,
                const ViewToday& today) {
    switch (rule.op) {
    case FilterOp::IsEmpty:
        return cell.isNone();
    case FilterOp::IsNotEmpty:
        return !cell.isNone();
    case FilterOp::Is:
        return isRule(cell, rule.value, column);
    case FilterOp::IsNot:
        // As a plain negation this also passes cells that could not be compared, so an empty text
        // cell passes "is not x".
        return !isRule(cell, rule.value, column);
    case FilterOp::Contains:
        return containsText(cell, rule.value);
    case FilterOp::AnyOf: {
        // A rule with a single value is read as a list of one, so the three list operators work
        // with either form.
        const std::vector<std::string> wanted = itemsOf(rule.value);
        if (const auto* items = cell.list()) {
            // One shared item is enough. An empty list on either side shares nothing and fails.
            return std::any_of(items->begin(), items->end(),
                               [&](const std::string& item) { return holds(wanted, item); });
        }
        const auto* text = cell.text();
        return text != nullptr && holds(wanted, *text);
    }
    case FilterOp::AllOf: {
        const std::vector<std::string> wanted = itemsOf(rule.value);
        // all_of is true for an empty range, so without this check a rule with no items would pass
        // every list cell.
        if (wanted.empty()) {
            return false;
        }
        if (const auto* items = cell.list()) {
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const std::string& item) { return holds(*items, item); });
        }
        const auto* text = cell.text();
        // A text cell holds one value, so it can satisfy only a rule that asks for exactly one.
        return text != nullptr && wanted.size() == 1 && wanted.front() == *text;
    }
    case FilterOp::NoneOf: {
        const std::vector<std::string> wanted = itemsOf(rule.value);
        if (const auto* items = cell.list()) {
            return std::none_of(items->begin(), items->end(),
                                [&](const std::string& item) { return holds(wanted, item); });
        }
        const auto* text = cell.text();
        // A cell without text, such as an empty one, holds none of the unwanted items and passes,
        // as does any cell when the rule's list is empty.
        return text == nullptr || !holds(wanted, *text);
    }
    case FilterOp::Gt:
    case FilterOp::Gte:
    case FilterOp::Lt:
    case FilterOp::Lte:
        return compares(cell, rule.value, rule.op);
    case FilterOp::Between:
        return between(cell, rule.value);
    case FilterOp::Within:
        return within(cell, rule.value, today);
    }
    return false;
}

} // namespace tamble::model
