#pragma once

#include "core/sheets/cell_address.hpp"
#include "core/sheets/cell_value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::sheets {

/// How an evaluation reads the cells a formula names. Cells outside the grid read as nothing.
class CellReader {
  public:
    virtual ~CellReader() = default;
    /// The value of one cell, by the cell-value rules (a formula cell reads as its formula's value).
    virtual Value read(CellAddress cell) = 0;
    /// How far a range has to be walked: cells at or past these read as nothing.
    virtual std::int32_t rowCount() const = 0;
    virtual std::int32_t columnCount() const = 0;
};

/// One formula read once, so that each evaluation only walks it. Reading and evaluating follow
/// the formula language as one pass would: every malformed part reads as nothing rather than
/// stopping the reading, and text left over after the expression makes the whole formula nothing.
class Formula {
  public:
    /// The formula in a cell's text; nothing when the text is not a formula.
    static std::optional<Formula> read(std::string_view cellText);

    /// The formula's value; nothing for `=` alone or text left over after the expression.
    Value evaluate(CellReader& reader) const;

    /// Every cell and range the formula names, whether or not an evaluation reaches it, so that
    /// a change to any of them recalculates the formula.
    const std::vector<CellAddress>& cells() const { return cells_; }
    const std::vector<CellRange>& ranges() const { return ranges_; }

    enum class Kind : std::uint8_t { Nothing, Number, Text, Cell, Range, Negate, Binary, Call };
    struct Node {
        Kind kind = Kind::Nothing;
        char op = 0; ///< for Binary: + - * / and G (>=) L (<=) N (<>) > < =
        double number = 0;
        std::string text; ///< a text literal, or a function's upper-cased name
        CellAddress cell;
        CellRange range;
        std::int32_t left = -1;
        std::int32_t right = -1;
        std::vector<std::int32_t> args;
    };

  private:
    friend class FormulaParser;
    Value evaluateNode(std::int32_t index, CellReader& reader) const;
    void argumentValues(std::int32_t index, CellReader& reader, std::vector<Value>& into) const;
    Value call(const Node& node, CellReader& reader) const;

    std::vector<Node> nodes_;
    std::int32_t root_ = -1; ///< -1 when the formula is nothing whatever its cells hold
    std::vector<CellAddress> cells_;
    std::vector<CellRange> ranges_;
};

/// How many cell reads one evaluation may take. Circular references are evaluated as chains,
/// which grow with the number of paths through a loop; past this budget the formula reads as
/// nothing, so a crafted sheet cannot hold up the engine.
inline constexpr std::uint64_t kReadBudget = 2'000'000;

/// A grid's cells read directly, each formula cell evaluated as it is reached. A cell already
/// being evaluated further up the chain reads as nothing, which is what breaks a circular
/// reference; a cell reached again on another branch (`=A1+A1`) reads its value again.
class GridReader final : public CellReader {
  public:
    explicit GridReader(const std::vector<std::vector<std::string>>& grid);
    Value read(CellAddress cell) override;
    std::int32_t rowCount() const override;
    std::int32_t columnCount() const override { return columns_; }
    /// Marks the formula's own cell as being evaluated.
    void enter(CellAddress cell) { chain_.push_back(cell); }
    /// Whether the evaluation ran past its read budget; its result is then nothing.
    bool exhausted() const { return steps_ > kReadBudget; }

  private:
    const std::vector<std::vector<std::string>>& grid_;
    std::int32_t columns_ = 0;
    std::vector<CellAddress> chain_;
    std::uint64_t steps_ = 0;
};

/// The value of the formula in the grid's cell, evaluated alone by the chain rules; nothing when
/// the cell holds no formula or the evaluation runs past its read budget.
std::optional<Value> evaluateCellAlone(const std::vector<std::vector<std::string>>& grid, CellAddress cell);

/// The shown value of a formula cell as text ("#ERR" when it yields nothing), or nothing when
/// the text is not a formula. `cell` names the cell holding the formula, when it is in the grid.
std::optional<std::string> evaluateFormula(std::string_view text,
                                           const std::vector<std::vector<std::string>>& grid,
                                           std::optional<CellAddress> cell = std::nullopt);

/// What a cell shows: its formula's result, or its text.
std::string shownCellText(std::string_view text, const std::vector<std::vector<std::string>>& grid,
                          CellAddress cell);

} // namespace tamble::sheets
