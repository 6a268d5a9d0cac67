#pragma once

#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_definition.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tamble::model {

/// What a cell sorts by: nothing (always last), a number, a natural key, or a list of either,
/// compared item by item and then by length. Packed into two words so that most comparisons of
/// many rows read nothing else: a number's bits in an order-keeping form, or the first sixteen
/// bytes of a text's natural key bytes.
struct SortKey {
    enum class Kind : std::uint8_t { None, Number, Text, Numbers, Texts };
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    /// For a text longer than the two words or for a list: where its whole key is kept.
    std::uint32_t more = 0;
    /// For a text: its length in bytes, up to seventeen (which stands for longer).
    std::uint8_t size = 0;
    Kind kind = Kind::None;
};

/// A list cell's key: positions of choices, or natural key bytes, each sorted.
struct SortList {
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

/// One sort rule with its column and the key of each row it orders, by the row's place in the
/// order given to sortPositions.
class SortColumn {
  public:
    SortColumn(const ViewColumn& column, SortDir dir) : column_(&column), dir_(dir) {}

    const ViewColumn& column() const { return *column_; }
    SortDir dir() const { return dir_; }
    /// Whether the row at `slot` sorts by nothing.
    bool emptyAt(std::size_t slot) const { return keys_[slot].kind == SortKey::Kind::None; }

    void reserve(std::size_t rows) { keys_.reserve(rows); }
    /// Adds the key of the next row's cell: numbers as numbers, a list of files by its length,
    /// boxes as 0 or 1, a choice by its position (unknown choices after the known ones), several
    /// choices by their sorted positions, tags, people, notebooks and kinds by their sorted names,
    /// else the text.
    void add(const CellReader& reader, const CellValue& cell);
    /// Compares the keys of two rows that both have one.
    int compare(std::size_t leftSlot, std::size_t rightSlot) const;

  private:
    void addText(std::string_view naturalKey);

    const ViewColumn* column_;
    SortDir dir_;
    std::vector<SortKey> keys_;
    std::vector<std::string> longTexts_;
    std::vector<SortList> lists_;
};

/// Orders row positions by the rules in turn, empty keys last in both directions and rows of
/// equal keys in the order given. Each rule holds one key per position, in the same order.
void sortPositions(std::vector<std::size_t>& positions, const std::vector<SortColumn>& rules);

} // namespace tamble::model
