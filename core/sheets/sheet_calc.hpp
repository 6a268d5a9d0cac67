#pragma once

#include "core/sheets/formula.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamble::sheets {

/// Ranges at least this many columns wide are looked through on every change rather than filed
/// under each of their columns.
inline constexpr std::int32_t kWideRange = 64;

/// A sheet's cells with every formula's value kept, so that changing one cell recalculates only
/// the formulas that read it, directly or through others. Values are never stored with the
/// sheet: they are computed again whenever a sheet is opened.
///
/// A formula's value does not depend on where it is read from unless it lies on a circular
/// reference, so every other formula is evaluated once per change, after the formulas it reads.
/// The cells of a circle are evaluated as chains each time they are read, so each shows what it
/// would show alone.
class SheetCalc {
  public:
    explicit SheetCalc(std::vector<std::vector<std::string>> grid);

    const std::vector<std::vector<std::string>>& grid() const { return grid_; }
    std::int32_t rowCount() const { return static_cast<std::int32_t>(grid_.size()); }
    std::int32_t columnCount() const { return columns_; }

    /// What the cell reads as in a formula; nothing outside the grid.
    Value value(CellAddress cell) const;
    /// What the cell shows: a formula's result ("#ERR" for nothing), else the cell's text.
    std::string shownText(CellAddress cell) const;
    /// Every cell's shown text, in the grid's shape.
    std::vector<std::vector<std::string>> shownGrid() const;

    /// Replaces one cell's text, growing the grid to hold it, and recalculates what reads it.
    /// Returns the formula cells evaluated again, in the order they were evaluated.
    std::vector<CellAddress> setCell(CellAddress cell, std::string text);

  private:
    using Key = std::uint64_t;
    struct FormulaCell {
        Formula formula;
        Value value;
        bool onCircle = false;
    };
    class Reader;

    static Key keyOf(CellAddress cell) {
        return (static_cast<Key>(static_cast<std::uint32_t>(cell.row)) << 32) |
               static_cast<std::uint32_t>(cell.col);
    }
    static CellAddress addressOf(Key key) {
        return {static_cast<std::int32_t>(key & 0xffffffffu), static_cast<std::int32_t>(key >> 32)};
    }

    void track(Key key, const Formula& formula);
    void untrack(Key key, const Formula& formula);
    void addDependants(Key key, std::vector<Key>& into) const;
    /// Appends the place in `dirtyKeys` of every formula there that `cell` reads.
    void precedentsWithin(const FormulaCell& cell, const std::unordered_map<Key, std::int32_t>& dirty,
                          const std::vector<Key>& dirtyKeys, std::vector<std::int32_t>& into) const;
    /// Evaluates the formulas at `dirty` again, each after those it reads; `local` gives each
    /// one's place in `dirty`.
    std::vector<CellAddress> recalculate(std::vector<Key> dirty, std::unordered_map<Key, std::int32_t> local);

    std::vector<std::vector<std::string>> grid_;
    std::int32_t columns_ = 0;
    std::unordered_map<Key, FormulaCell> formulas_;
    /// For each cell some formula names, the formulas naming it.
    std::unordered_map<Key, std::vector<Key>> cellReaders_;
    struct RangeReader {
        CellRange range;
        Key formula;
    };
    /// The ranges formulas name, by column; a range as wide as `kWideRange` or wider is kept once
    /// in `wideRanges_` instead of once per column.
    std::unordered_map<std::int32_t, std::vector<RangeReader>> columnRanges_;
    std::vector<RangeReader> wideRanges_;
};

} // namespace tamble::sheets
