/*
 * Decides which calculations a column type offers and works one out over the column's cells. The
 * calculate function first checks the request against calculationsFor, then gathers counts,
 * numbers and date texts from the cells, and last picks the result for the kind. Counts and shares
 * look at every cell, whereas number and date results use just the cells that hold such a value.
 */
#include "core/model/view_calculations.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tamble::model {

namespace {

CalcResult count(std::size_t value) {
    return {CalcResult::Kind::Count, static_cast<double>(value), {}};
}

// The whole must not be zero; calculate ensures this by returning early when there are no cells.
// Three of four gives 0.75.
CalcResult share(std::size_t part, std::size_t whole) {
    return {CalcResult::Kind::Share, static_cast<double>(part) / static_cast<double>(whole), {}};
}

bool checked(const CellValue& cell) {
    const auto* flag = cell.flag();
    return flag != nullptr && *flag;
}

} // namespace

std::vector<CalcKind> calculationsFor(ColumnType type) {
    using enum CalcKind;
    switch (type) {
    case ColumnType::Checkbox:
        return {Count, Checked, Unchecked, CheckedShare};
    case ColumnType::Number:
        return {Count, Values, Empty, Filled, Unique, Sum, Average, Min, Max, Range};
    case ColumnType::Date:
    case ColumnType::Datetime:
        return {Count, Values, Empty, Filled, Unique, Earliest, Latest};
    default:
        return {Count, Values, Empty, Filled, Unique};
    }
}

std::optional<CalcResult> calculate(CalcKind kind, const ViewColumn& column,
                                    const std::vector<CellValue>& cells) {
    const std::vector<CalcKind> offered = calculationsFor(column.type);
    // This check also means that just the number kinds of a Number column get past the switch to
    // the arithmetic at the end.
    if (cells.empty() || std::find(offered.begin(), offered.end(), kind) == offered.end()) {
        return std::nullopt;
    }
    const std::size_t filled = static_cast<std::size_t>(
        std::count_if(cells.begin(), cells.end(), [](const CellValue& cell) { return !cell.isNone(); }));
    const std::size_t ticked = static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), checked));
    std::vector<double> numbers;
    std::vector<std::string> starts;
    std::vector<std::string> ends;
    for (const CellValue& cell : cells) {
        if (const auto* number = cell.number(); number != nullptr && std::isfinite(*number)) {
            numbers.push_back(*number);
        }
        if (const auto* text = cell.text(); text != nullptr && column.isDateType()) {
            // A date cell may hold a range: "2025-03-01/2025-03-04" adds its first half to starts
            // and its second to ends. Without a slash the whole text goes into both.
            const auto slash = text->find('/');
            starts.push_back(text->substr(0, slash));
            ends.push_back(slash == std::string::npos ? *text : text->substr(slash + 1));
        }
    }
    switch (kind) {
    case CalcKind::Count:
        return count(cells.size());
    case CalcKind::Values:
        return count(filled);
    case CalcKind::Empty:
        return count(cells.size() - filled);
    case CalcKind::Filled:
        return share(filled, cells.size());
    case CalcKind::Unique: {
        // List cells count by item, so [a, b] and [b] give 2. Other cells compare by their JSON
        // text.
        std::set<std::string> distinct;
        for (const CellValue& cell : cells) {
            if (const auto* items = cell.list()) {
                distinct.insert(items->begin(), items->end());
            } else if (!cell.isNone()) {
                distinct.insert(cellJson(cell).dump());
            }
        }
        return count(distinct.size());
    }
    case CalcKind::Checked:
        return count(ticked);
    case CalcKind::Unchecked:
        // A cell without a flag counts as unchecked too.
        return count(cells.size() - ticked);
    case CalcKind::CheckedShare:
        return share(ticked, cells.size());
    case CalcKind::Earliest:
        if (starts.empty()) {
            return std::nullopt;
        }
        // Texts are compared as strings, which matches date order while they share one year-first,
        // zero-padded form.
        return CalcResult{CalcResult::Kind::Date, 0, *std::min_element(starts.begin(), starts.end())};
    case CalcKind::Latest:
        if (ends.empty()) {
            return std::nullopt;
        }
        return CalcResult{CalcResult::Kind::Date, 0, *std::max_element(ends.begin(), ends.end())};
    default:
        break;
    }
    if (numbers.empty()) {
        return std::nullopt;
    }
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    double sum = 0;
    for (const double number : numbers) {
        sum += number;
    }
    // The last case is Range. For 2, 5 and 11 the sum is 18, the average 6 and the range 9.
    const double value = kind == CalcKind::Sum       ? sum
                         : kind == CalcKind::Average ? sum / static_cast<double>(numbers.size())
                         : kind == CalcKind::Min     ? *low
                         : kind == CalcKind::Max     ? *high
                                                     : *high - *low;
    return CalcResult{CalcResult::Kind::Number, value, {}};
}

} // namespace tamble::model
