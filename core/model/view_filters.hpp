#pragma once

#include "core/base/calendar_date.hpp"
#include "core/model/calendar_days.hpp"
#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_definition.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What the date rules of a view are measured from.
struct ViewToday {
    base::CalendarDate today;
    WeekStart weekStart = WeekStart::Sunday;
};

/// The periods `within` takes, with the words the interface shows for them.
enum class DatePeriod { Today, Yesterday, Tomorrow, ThisWeek, ThisMonth, Last7, Next7, Last30, Next30 };
inline constexpr std::array<std::string_view, 9> kDatePeriodNames = {
    "today", "yesterday", "tomorrow", "thisWeek", "thisMonth", "last7", "next7", "last30", "next30"};
inline constexpr std::array<std::string_view, 9> kDatePeriodLabels = {
    "today",           "yesterday",       "tomorrow",         "this week",       "this month",
    "the last 7 days", "the next 7 days", "the last 30 days", "the next 30 days"};

/// The first and last day of a period, counted from today.
std::pair<base::CalendarDate, base::CalendarDate> periodDays(DatePeriod period, const ViewToday& today);

/// The operators the interface offers for a column type.
std::vector<FilterOp> filterOperators(ColumnType type);

/// Whether a cell passes a rule of its column.
bool passesRule(const CellValue& cell, const FilterRule& rule, const ViewColumn& column,
                const ViewToday& today);

} // namespace tamble::model
