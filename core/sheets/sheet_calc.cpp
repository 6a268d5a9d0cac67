/*
 * Keeps the values of a grid's formulas and refreshes them after an edit. The constructor parses
 * the formulas, registers what each reads through track(), and hands them all to recalculate().
 * setCell() re-registers one cell, gathers its direct and indirect readers with addDependants(),
 * and hands over just those. recalculate() orders the set so that a formula follows those it
 * reads, and evaluates through Reader. The grid, the formulas and the reader lists must change
 * together: a list entry for an erased formula would make the lookup in recalculate() throw.
 */
#include "core/sheets/sheet_calc.hpp"

#include <algorithm>

namespace tamble::sheets {

// Reads cells for one evaluation: a formula off every circle reads its kept value, which is
// already up to date because formulas are evaluated after those they read; a formula on a
// circle is evaluated again as a chain, reading as nothing where the chain comes back to it.
class SheetCalc::Reader final : public CellReader {
  public:
    // The formula being evaluated starts the chain, so a circle leading back to it stops there.
    Reader(const SheetCalc& calc, CellAddress start) : calc_(calc) { chain_.push_back(start); }

    Value read(CellAddress cell) override {
        if (cell.row < 0 || cell.col < 0 || cell.row >= calc_.rowCount())
            return std::monostate{};
        const auto& row = calc_.grid_[static_cast<std::size_t>(cell.row)];
        if (cell.col >= static_cast<std::int32_t>(row.size()))
            return std::monostate{};
        const std::string& text = row[static_cast<std::size_t>(cell.col)];
        const auto found = calc_.formulas_.find(keyOf(cell));
        if (found == calc_.formulas_.end())
            return plainCellValue(text);
        // On a circle the value depends on where the chain began, so a kept one can stand in only
        // for formulas off every circle.
        if (!found->second.onCircle)
            return found->second.value;
        // Only formulas on a circle are counted, as plain and kept values have already returned
        // above and cannot recurse.
        if (++steps_ > kReadBudget || std::find(chain_.begin(), chain_.end(), cell) != chain_.end())
            return std::monostate{};
        chain_.push_back(cell);
        Value value = found->second.formula.evaluate(*this);
        chain_.pop_back();
        return value;
    }
    std::int32_t rowCount() const override { return calc_.rowCount(); }
    std::int32_t columnCount() const override { return calc_.columnCount(); }
    bool exhausted() const { return steps_ > kReadBudget; }

  private:
    const SheetCalc& calc_;
    std::vector<CellAddress> chain_;
    std::uint64_t steps_ = 0;
};

SheetCalc::SheetCalc(std::vector<std::vector<std::string>> grid) : grid_(std::move(grid)) {
    std::vector<Key> dirty;
    for (std::size_t row_idx = 0; row_idx < grid_.size(); ++row_idx) {
        columns_ = std::max(columns_, static_cast<std::int32_t>(grid_[row_idx].size()));
        for (std::size_t col_idx = 0; col_idx < grid_[row_idx].size(); ++col_idx) {
            auto formula = Formula::read(grid_[row_idx][col_idx]);
            if (!formula)
                continue;
            const Key key = keyOf({static_cast<std::int32_t>(col_idx), static_cast<std::int32_t>(row_idx)});
            // Has to come before the move on the next line, which takes the formula's cells and
            // ranges away. Nothing is evaluated in this loop, since a formula may name cells
            // further down the grid.
            track(key, *formula);
            formulas_.emplace(key, FormulaCell{std::move(*formula), {}, false});
            dirty.push_back(key);
        }
    }
    std::unordered_map<Key, std::int32_t> local;
    local.reserve(dirty.size());
    // Maps each key to its position in dirty. recalculate() uses that position as the formula's
    // node number, so the two must agree.
    for (std::size_t idx = 0; idx < dirty.size(); ++idx)
        local.emplace(dirty[idx], static_cast<std::int32_t>(idx));
    recalculate(std::move(dirty), std::move(local));
}

// A lookup only: a formula cell gives the value kept by the last recalculation.
Value SheetCalc::value(CellAddress cell) const {
    if (cell.row < 0 || cell.col < 0 || cell.row >= rowCount())
        return std::monostate{};
    const auto& row = grid_[static_cast<std::size_t>(cell.row)];
    if (cell.col >= static_cast<std::int32_t>(row.size()))
        return std::monostate{};
    const auto found = formulas_.find(keyOf(cell));
    if (found != formulas_.end())
        return found->second.value;
    return plainCellValue(row[static_cast<std::size_t>(cell.col)]);
}

// A plain cell shows its raw text, not the value read from it.
std::string SheetCalc::shownText(CellAddress cell) const {
    const auto found = formulas_.find(keyOf(cell));
    if (found != formulas_.end())
        return shownResult(found->second.value);
    if (cell.row < 0 || cell.col < 0 || cell.row >= rowCount())
        return {};
    const auto& row = grid_[static_cast<std::size_t>(cell.row)];
    return cell.col < static_cast<std::int32_t>(row.size()) ? row[static_cast<std::size_t>(cell.col)]
                                                            : std::string();
}

std::vector<std::vector<std::string>> SheetCalc::shownGrid() const {
    std::vector<std::vector<std::string>> shown(grid_.size());
    for (std::size_t row_idx = 0; row_idx < grid_.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < grid_[row_idx].size(); ++col_idx)
            shown[row_idx].push_back(
                shownText({static_cast<std::int32_t>(col_idx), static_cast<std::int32_t>(row_idx)}));
    return shown;
}

// Returns the formulas recalculated, in evaluation order, whether or not their values changed. The
// edited cell is among them only when its new text is a formula. A negative address changes
// nothing.
std::vector<CellAddress> SheetCalc::setCell(CellAddress cell, std::string text) {
    if (cell.row < 0 || cell.col < 0)
        return {};
    // Growing keeps the grid rectangular, as a CSV's rows are.
    columns_ = std::max(columns_, cell.col + 1);
    if (cell.row >= rowCount())
        grid_.resize(static_cast<std::size_t>(cell.row) + 1);
    for (auto& row : grid_)
        if (static_cast<std::int32_t>(row.size()) < columns_)
            row.resize(static_cast<std::size_t>(columns_));
    const Key key = keyOf(cell);
    // The old formula is untracked while it is still in formulas_, because its own lists say which
    // entries to remove.
    if (const auto found = formulas_.find(key); found != formulas_.end()) {
        untrack(key, found->second.formula);
        formulas_.erase(found);
    }
    auto formula = Formula::read(text);
    grid_[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.col)] = std::move(text);
    std::vector<Key> dirty;
    if (formula) {
        track(key, *formula);
        formulas_.emplace(key, FormulaCell{std::move(*formula), {}, false});
        dirty.push_back(key);
    }
    // Every formula that reads the cell, and every formula reading those, in turn.
    std::unordered_map<Key, std::int32_t> seen;
    seen.reserve(formulas_.size());
    // The cell's own new formula sits at position 0 and counts as seen, so a circle back to it
    // does not add it again.
    for (const Key formulaKey : dirty)
        seen.emplace(formulaKey, 0);
    std::vector<Key> pending{key};
    std::vector<Key> readers;
    while (!pending.empty()) {
        const Key next = pending.back();
        pending.pop_back();
        readers.clear();
        addDependants(next, readers);
        for (const Key reader : readers) {
            // The insert succeeds only the first time, and dirty's size before the push is the new
            // position. This ends the walk on circles and drops repeats: with `=A1` in B1 and
            // `=A1+B1` in C1, a plain edit of A1 gives B1 position 0 and C1 position 1, though C1
            // turns up three times.
            if (seen.emplace(reader, static_cast<std::int32_t>(dirty.size())).second) {
                dirty.push_back(reader);
                pending.push_back(reader);
            }
        }
    }
    return recalculate(std::move(dirty), std::move(seen));
}

void SheetCalc::track(Key key, const Formula& formula) {
    for (const CellAddress& cell : formula.cells())
        cellReaders_[keyOf(cell)].push_back(key);
    for (const CellRange& range : formula.ranges()) {
        // A narrow range gets an entry under each of its columns, so a lookup sees only the lists
        // for its own column. A wide one gets a single shared entry, which saves many copies but
        // is checked for every cell looked up.
        if (range.last.col - range.first.col + 1 >= kWideRange) {
            wideRanges_.push_back({range, key});
            continue;
        }
        for (std::int32_t col = range.first.col; col <= range.last.col; ++col)
            columnRanges_[col].push_back({range, key});
    }
}

// Mirrors track(), with the same split by width. One entry is dropped per mention, which matches a
// cell named twice having been entered twice.
void SheetCalc::untrack(Key key, const Formula& formula) {
    const auto dropOne = [key](auto& list, auto matches) {
        const auto found = std::find_if(list.begin(), list.end(), matches);
        if (found != list.end())
            list.erase(found);
    };
    for (const CellAddress& cell : formula.cells()) {
        auto& list = cellReaders_[keyOf(cell)];
        dropOne(list, [key](Key reader) { return reader == key; });
        if (list.empty())
            cellReaders_.erase(keyOf(cell));
    }
    for (const CellRange& range : formula.ranges()) {
        const auto sameRange = [&](const RangeReader& entry) {
            return entry.formula == key && entry.range == range;
        };
        if (range.last.col - range.first.col + 1 >= kWideRange) {
            dropOne(wideRanges_, sameRange);
            continue;
        }
        for (std::int32_t col = range.first.col; col <= range.last.col; ++col)
            dropOne(columnRanges_[col], sameRange);
    }
}

// Gives direct readers only, and may repeat one, such as a formula naming both the cell and a
// range around it. The caller follows the chain further and removes repeats.
void SheetCalc::addDependants(Key key, std::vector<Key>& into) const {
    if (const auto found = cellReaders_.find(key); found != cellReaders_.end())
        into.insert(into.end(), found->second.begin(), found->second.end());
    const CellAddress cell = addressOf(key);
    if (const auto found = columnRanges_.find(cell.col); found != columnRanges_.end())
        for (const RangeReader& entry : found->second)
            if (entry.range.contains(cell))
                into.push_back(entry.formula);
    for (const RangeReader& entry : wideRanges_)
        if (entry.range.contains(cell))
            into.push_back(entry.formula);
}

// Appends positions in dirtyKeys, not keys. Cells outside the set are left out because they are
// plain or their kept values need no refresh, so they put no constraint on the order.
void SheetCalc::precedentsWithin(const FormulaCell& cell, const std::unordered_map<Key, std::int32_t>& dirty,
                                 const std::vector<Key>& dirtyKeys, std::vector<std::int32_t>& into) const {
    const auto addIfDirty = [&](Key key) {
        if (const auto found = dirty.find(key); found != dirty.end())
            into.push_back(found->second);
    };
    for (const CellAddress& named : cell.formula.cells())
        addIfDirty(keyOf(named));
    for (const CellRange& range : cell.formula.ranges()) {
        // Clamped to the grid first, in 64 bits because the area is a product of two counts. A1:B3
        // on a sheet of two rows and two columns has area 2 * 2 = 4, and a range wholly past the
        // grid has area 0.
        const std::int64_t lastRow = std::min(range.last.row, rowCount() - 1);
        const std::int64_t lastCol = std::min(range.last.col, columnCount() - 1);
        const std::int64_t area = std::max<std::int64_t>(0, lastRow - range.first.row + 1) *
                                  std::max<std::int64_t>(0, lastCol - range.first.col + 1);
        // Whichever is smaller is walked: the range's cells, or the formulas being recalculated.
        if (area <= static_cast<std::int64_t>(dirtyKeys.size())) {
            for (std::int32_t row = std::max(range.first.row, 0); row <= lastRow; ++row)
                for (std::int32_t col = std::max(range.first.col, 0); col <= lastCol; ++col)
                    addIfDirty(keyOf({col, row}));
        } else {
            for (std::size_t key_idx = 0; key_idx < dirtyKeys.size(); ++key_idx)
                if (range.contains(addressOf(dirtyKeys[key_idx])))
                    into.push_back(static_cast<std::int32_t>(key_idx));
        }
    }
}

std::vector<CellAddress> SheetCalc::recalculate(std::vector<Key> dirty,
                                                std::unordered_map<Key, std::int32_t> local) {
    // Tarjan's strongly connected components over the formulas to recalculate, with the edges
    // running from a formula to the formulas it reads; a component comes out after every
    // component it reads, which is the order to evaluate in. Written with an explicit stack, as
    // a column of running totals is a chain as long as the sheet.
    const std::size_t count = dirty.size();
    // The formulas and the edges between them, found once: edges[offsets[n]..offsets[n+1]) are
    // the formulas that formula n reads.
    std::vector<FormulaCell*> cells(count);
    // If formula 0 reads 1 and 2, formula 1 reads none and formula 2 reads 1, edges is {1, 2, 1}
    // and offsets is {0, 2, 2, 3}.
    std::vector<std::size_t> offsets(count + 1, 0);
    std::vector<std::int32_t> edges;
    for (std::size_t node = 0; node < count; ++node) {
        // These pointers stay valid because no formula is added or erased during the
        // recalculation.
        cells[node] = &formulas_.at(dirty[node]);
        precedentsWithin(*cells[node], local, dirty, edges);
        offsets[node + 1] = edges.size();
    }
    // Holds the order in which formulas are opened, with -1 for one not yet opened. lowlink is the
    // smallest such number found reachable among formulas still on the stack.
    std::vector<std::int32_t> index(count, -1);
    std::vector<std::int32_t> lowlink(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<std::int32_t> stack;
    // Takes the place of a recursive call: the formula and the next of its edges to follow.
    struct Frame {
        std::int32_t node;
        std::size_t pos;
    };
    std::vector<Frame> frames;
    std::vector<CellAddress> evaluated;
    evaluated.reserve(count);
    std::int32_t counter = 0;

    const auto open = [&](std::int32_t node) {
        index[static_cast<std::size_t>(node)] = lowlink[static_cast<std::size_t>(node)] = counter++;
        stack.push_back(node);
        onStack[static_cast<std::size_t>(node)] = 1;
        frames.push_back({node, offsets[static_cast<std::size_t>(node)]});
    };
    const auto evaluateComponent = [&](const std::vector<std::int32_t>& members, bool circle) {
        // The whole component is flagged before any member is evaluated, because Reader checks the
        // flags of the others. Writing false matters too: a formula whose circle was broken goes
        // back to being read by its kept value.
        for (const std::int32_t member : members)
            cells[static_cast<std::size_t>(member)]->onCircle = circle;
        for (const std::int32_t member : members) {
            const Key key = dirty[static_cast<std::size_t>(member)];
            FormulaCell& cell = *cells[static_cast<std::size_t>(member)];
            // A new reader for each formula gives it a chain and a budget of its own.
            Reader reader(*this, addressOf(key));
            cell.value = cell.formula.evaluate(reader);
            if (reader.exhausted())
                cell.value = std::monostate{};
            evaluated.push_back(addressOf(key));
        }
    };

    // One walk reaches only what its root reads, directly or not, so each formula still unopened
    // starts another.
    for (std::int32_t root = 0; root < static_cast<std::int32_t>(count); ++root) {
        if (index[static_cast<std::size_t>(root)] >= 0)
            continue;
        open(root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const auto node = static_cast<std::size_t>(frame.node);
            if (frame.pos < offsets[node + 1]) {
                // The position moves on before open(), which may reallocate frames and leave
                // `frame` dangling; nothing uses it after that call.
                const std::int32_t next = edges[frame.pos++];
                if (index[static_cast<std::size_t>(next)] < 0)
                    open(next);
                else if (onStack[static_cast<std::size_t>(next)])
                    lowlink[node] = std::min(lowlink[node], index[static_cast<std::size_t>(next)]);
                continue;
            }
            const auto ownFirst = edges.begin() + static_cast<std::ptrdiff_t>(offsets[node]);
            const auto ownLast = edges.begin() + static_cast<std::ptrdiff_t>(offsets[node + 1]);
            // `=A1` in A1 is a component of one member, which its size alone would not show to be
            // a circle.
            const bool readsItself = std::find(ownFirst, ownLast, frame.node) != ownLast;
            // Equality means nothing reached from here leads back to an earlier formula, so the
            // component is this one and all above it on the stack. If A1 and B1 read each other
            // and open as 0 and 1, B1's lowlink falls to 0, so B1 does not close; A1 does and
            // takes both.
            if (lowlink[node] == index[node]) {
                std::vector<std::int32_t> members;
                std::int32_t member = -1;
                do {
                    member = stack.back();
                    stack.pop_back();
                    onStack[static_cast<std::size_t>(member)] = 0;
                    members.push_back(member);
                } while (member != frame.node);
                evaluateComponent(members, members.size() > 1 || readsItself);
            }
            const std::int32_t finished = lowlink[node];
            frames.pop_back();
            if (!frames.empty()) {
                // Carries an earlier number up to the formula that reads this one. After a closed
                // component it changes nothing, as that number is larger than the parent's own.
                const auto parent = static_cast<std::size_t>(frames.back().node);
                lowlink[parent] = std::min(lowlink[parent], finished);
            }
        }
    }
    return evaluated;
}

} // namespace tamble::sheets
