#pragma once

#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_definition.hpp"

#include <string>
#include <vector>

namespace tamble::model {

/// What a cell sorts by: nothing (always last), a number, a natural key, or a list of either,
/// compared item by item and then by length.
struct SortKey {
    enum class Kind { None, Number, Text, Numbers, Texts };
    Kind kind = Kind::None;
    double number = 0;
    std::string text;
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

/// The sort key of a cell in its column: numbers as numbers, a list of files by its length, boxes
/// as 0 or 1, a choice by its position (unknown choices after the known ones), several choices by
/// their sorted positions, tags, people, notebooks and kinds by their sorted names, else the text.
SortKey sortKey(const CellReader& reader, const ViewColumn& column, const CellValue& cell);

/// Compares two keys that are both something.
int compareSortKeys(const SortKey& left, const SortKey& right);

/// One sort rule with its column and the key of every row (in gathering order).
struct SortColumn {
    const ViewColumn* column = nullptr;
    SortDir dir = SortDir::Asc;
    std::vector<SortKey> keys;
};

/// Orders row positions by the rules in turn, empty keys last in both directions and rows of
/// equal keys in the order given.
void sortPositions(std::vector<std::size_t>& positions, const std::vector<SortColumn>& rules);

} // namespace tamble::model
