#pragma once

#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The calculations a column can show under it.
enum class CalcKind {
    Count,
    Values,
    Empty,
    Filled,
    Unique,
    Checked,
    Unchecked,
    CheckedShare,
    Sum,
    Average,
    Min,
    Max,
    Range,
    Earliest,
    Latest,
};
inline constexpr std::array<std::string_view, 15> kCalcKindNames = {
    "count", "values",  "empty", "filled", "unique", "checked",  "unchecked", "checkedShare",
    "sum",   "average", "min",   "max",    "range",  "earliest", "latest"};

/// What a calculation gives: a count, a share (0 to 1), a number or a date.
struct CalcResult {
    enum class Kind { Count, Share, Number, Date };
    Kind kind = Kind::Count;
    double number = 0;
    std::string date;

    friend bool operator==(const CalcResult&, const CalcResult&) = default;
};

/// The calculations a column type offers.
std::vector<CalcKind> calculationsFor(ColumnType type);

/// The calculation over a column's cells; nothing over no rows, for a calculation the column's type
/// does not offer, or for a number or date calculation without any number or date.
std::optional<CalcResult> calculate(CalcKind kind, const ViewColumn& column,
                                    const std::vector<CellValue>& cells);

} // namespace tamble::model
