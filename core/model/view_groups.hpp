#pragma once

#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_definition.hpp"
#include "core/model/view_filters.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tamble::model {

/// One group of a grouped view: its key (nothing for the group of empty cells), what it is
/// called, and the positions of its rows in the view's order.
struct ViewGroup {
    std::optional<std::string> key;
    std::string label;
    std::vector<std::size_t> rows;

    /// The key as stored in a group order or hidden list.
    std::string storedKey() const { return key.value_or(std::string(kNoneGroupKey)); }
};

/// The group keys of a cell: a date's bucket, "true" or "false" for a checkbox definition, each
/// item of a list, else the value as text; none for an empty cell (or a date that is no single
/// date), which belongs to the group of empty cells.
std::vector<std::string> groupKeys(const ViewColumn& column, const CellValue& cell, DateBucket bucket,
                                   WeekStart weekStart);

/// The local date of a date value: its first ten characters, or for a moment with a zone the
/// local day it falls on; nothing for a span or a text that is no date.
std::optional<std::string> localDateOf(std::string_view value);

/// What a group is called.
std::string groupLabel(const CellReader& reader, const ViewColumn& column,
                       const std::optional<std::string>& key, DateBucket bucket);

/// Groups the rows (positions into `cells`, in view order) by their cells in the grouping column,
/// ordered and thinned out as the grouping says. `filtered` tells that a filter rule reads the same
/// column, which leaves out groups without rows.
std::vector<ViewGroup> groupRows(const CellReader& reader, const ViewColumn& column,
                                 const ViewGrouping& grouping, const std::vector<CellValue>& cells,
                                 const std::vector<std::size_t>& order, bool filtered, WeekStart weekStart);

} // namespace tamble::model
