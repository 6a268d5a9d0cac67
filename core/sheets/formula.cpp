/*
 * Parses a cell's formula text into a flat list of nodes and computes its value against a grid.
 * Formula::read runs a recursive-descent parser that appends nodes and notes the cells and ranges
 * named. Evaluation walks the nodes from the root by index and asks a CellReader for cells;
 * GridReader answers by reading and evaluating formula cells in turn, so the two recurse through
 * each other. Malformed parts travel as the nothing value. A reader's chain and step count belong
 * to one evaluation, so a fresh reader is built for each.
 */
#include "core/sheets/formula.hpp"

#include <algorithm>
#include <cmath>

namespace tamble::sheets {

namespace {

// Only ASCII letters change, whatever the locale, so `sum` and `SUM` reach the evaluator as one
// name; the comparisons there are in upper case alone.
char upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

} // namespace

// Reads the formula language into nodes. Only the space character separates tokens; a tab is
// an ordinary character and so ends the expression, leaving text over.
class FormulaParser {
  public:
    FormulaParser(std::string_view source, Formula& formula) : source_(source), formula_(formula) {}

    // Reads at most one comparison, with sums on both sides: `1+2>=3` becomes G over 1+2 and 3 and
    // yields 1. In `1<2<3` the second `<` is left over, which makes the whole formula nothing.
    std::int32_t expression() {
        const std::int32_t left = additive();
        skipSpaces();
        // Two-character operators first, so `>=` is not read as `>` followed by `=`.
        static constexpr std::pair<std::string_view, char> kComparisons[] = {
            {">=", 'G'}, {"<=", 'L'}, {"<>", 'N'}, {">", '>'}, {"<", '<'}, {"=", '='}};
        for (const auto& [spelling, op] : kComparisons) {
            if (source_.substr(pos_).starts_with(spelling)) {
                pos_ += spelling.size();
                const std::int32_t right = additive();
                return binary(op, left, right);
            }
        }
        return left;
    }

    bool atEnd() {
        skipSpaces();
        return pos_ == source_.size();
    }

  private:
    // Precedence comes from the nesting: a sum's terms are products and a product's terms are
    // unary, so `1+2*3` groups as 1+(2*3).
    std::int32_t additive() { return leftToRight('+', '-', &FormulaParser::multiplicative); }
    std::int32_t multiplicative() { return leftToRight('*', '/', &FormulaParser::unary); }

    // Terms joined by either of two operators, grouped from the left.
    std::int32_t leftToRight(char one, char other, std::int32_t (FormulaParser::*term)()) {
        std::int32_t left = (this->*term)();
        while (true) {
            skipSpaces();
            if (!peekIs(one) && !peekIs(other))
                return left;
            // Each round wraps what was read so far as the left operand, so `8-3-2` is (8-3)-2 = 3
            // and not 8-(3-2) = 7.
            const char op = source_[pos_++];
            left = binary(op, left, (this->*term)());
        }
    }

    std::int32_t unary() {
        skipSpaces();
        if (peekIs('-')) {
            ++pos_;
            Formula::Node node;
            node.kind = Formula::Kind::Negate;
            node.left = unary();
            return add(std::move(node));
        }
        return primary();
    }

    std::int32_t primary() {
        skipSpaces();
        // An operand missing at the end, as in `1+`, becomes a Nothing node, so the operator above
        // it still has a valid child index and evaluates to nothing.
        if (pos_ == source_.size())
            return add({});
        const char first = source_[pos_];
        if (first == '"') {
            // A quote has no escape: the next one ends the literal. An unclosed literal runs to
            // the end of the source.
            const std::size_t close = source_.find('"', pos_ + 1);
            const std::size_t end = close == std::string_view::npos ? source_.size() : close;
            Formula::Node node;
            node.kind = Formula::Kind::Text;
            node.text = std::string(source_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = close == std::string_view::npos ? source_.size() : close + 1;
            return add(std::move(node));
        }
        if (first == '(') {
            ++pos_;
            const std::int32_t inner = expression();
            skipSpaces();
            if (peekIs(')'))
                ++pos_;
            return inner;
        }
        if (isAddressLetter(first))
            return name();
        // Other characters land here too. One that is neither digit nor point is not consumed, so
        // it stays in the source to be noticed by atEnd() or by the progress check in call().
        return number();
    }

    std::int32_t name() {
        std::string letters;
        while (pos_ < source_.size() && isAddressLetter(source_[pos_]))
            letters += upper(source_[pos_++]);
        // Spaces may stand between a function's name and its parenthesis but not inside an
        // address, so without a `(` the position goes back to the end of the letters.
        const std::size_t afterLetters = pos_;
        skipSpaces();
        if (peekIs('(')) {
            ++pos_;
            return call(std::move(letters));
        }
        pos_ = afterLetters;
        const std::size_t digitsStart = pos_;
        while (pos_ < source_.size() && isAddressDigit(source_[pos_]))
            ++pos_;
        if (pos_ == digitsStart)
            return add({});
        const auto cell =
            parseCellAddress(letters + std::string(source_.substr(digitsStart, pos_ - digitsStart)));
        Formula::Node node;
        node.kind = Formula::Kind::Cell;
        node.cell = *cell;
        // Noted while parsing, so a cell in an IF branch that is not chosen is listed as well. A
        // cell named twice is listed twice.
        formula_.cells_.push_back(*cell);
        return add(std::move(node));
    }

    std::int32_t number() {
        const std::size_t start = pos_;
        std::size_t points = 0;
        while (pos_ < source_.size() && (isAddressDigit(source_[pos_]) || source_[pos_] == '.')) {
            points += source_[pos_] == '.' ? 1 : 0;
            ++pos_;
        }
        const std::size_t length = pos_ - start;
        // Rejects an empty run, a second point and a lone point (length 1, points 1); `5.` and
        // `.5` pass. The characters stay consumed, so `1.2.3` is one Nothing node and not
        // left-over text.
        if (length == 0 || points > 1 || length == points)
            return add({});
        Formula::Node node;
        node.kind = Formula::Kind::Number;
        node.number = std::strtod(std::string(source_.substr(start, length)).c_str(), nullptr);
        return add(std::move(node));
    }

    // Commas are skipped but not required, so `SUM(1 2)` has two arguments. In `IF(A1,,5)` the
    // middle argument becomes a Nothing node and keeps its position, while a comma right before
    // `)` adds no argument. A missing `)` at the end of the source is accepted.
    std::int32_t call(std::string name) {
        Formula::Node node;
        node.kind = Formula::Kind::Call;
        node.text = std::move(name);
        while (true) {
            skipSpaces();
            if (pos_ == source_.size() || peekIs(')'))
                break;
            const std::size_t argumentStart = pos_;
            if (const auto range = rangeArgument()) {
                node.args.push_back(*range);
            } else {
                // A failed range attempt may have moved past an address, as with `A1+B2`, so the
                // argument is read again from its start. The attempt leaves no node or range
                // behind, as both are added only once the second address is read.
                pos_ = argumentStart;
                node.args.push_back(expression());
            }
            skipSpaces();
            if (peekIs(','))
                ++pos_;
            // A character no argument can start with (`:` or `;`) would be read as an empty
            // argument forever; the call ends there and the rest is left over.
            if (pos_ == argumentStart)
                break;
        }
        if (peekIs(')'))
            ++pos_;
        return add(std::move(node));
    }

    // Spaces, letters, digits, spaces, a colon, then letters and digits with nothing between.
    std::optional<std::int32_t> rangeArgument() {
        skipSpaces();
        const auto one = addressRun();
        if (!one)
            return std::nullopt;
        skipSpaces();
        if (!peekIs(':'))
            return std::nullopt;
        ++pos_;
        const auto other = addressRun();
        if (!other)
            return std::nullopt;
        Formula::Node node;
        node.kind = Formula::Kind::Range;
        node.range = rangeBetween(*one, *other);
        formula_.ranges_.push_back(node.range);
        return add(std::move(node));
    }

    std::optional<CellAddress> addressRun() {
        const std::size_t start = pos_;
        while (pos_ < source_.size() && isAddressLetter(source_[pos_]))
            ++pos_;
        const std::size_t letterEnd = pos_;
        while (pos_ < source_.size() && isAddressDigit(source_[pos_]))
            ++pos_;
        if (letterEnd == start || pos_ == letterEnd)
            return std::nullopt;
        return parseCellAddress(source_.substr(start, pos_ - start));
    }

    std::int32_t binary(char op, std::int32_t left, std::int32_t right) {
        Formula::Node node;
        node.kind = Formula::Kind::Binary;
        node.op = op;
        node.left = left;
        node.right = right;
        return add(std::move(node));
    }

    // Returns an index and not a pointer because nodes_ may reallocate as it grows. Children are
    // added before the parent that names them, so a walk down the nodes cannot loop.
    std::int32_t add(Formula::Node node) {
        formula_.nodes_.push_back(std::move(node));
        return static_cast<std::int32_t>(formula_.nodes_.size() - 1);
    }

    void skipSpaces() {
        while (peekIs(' '))
            ++pos_;
    }
    bool peekIs(char ch) const { return pos_ < source_.size() && source_[pos_] == ch; }

    std::string_view source_;
    Formula& formula_;
    std::size_t pos_ = 0;
};

std::optional<Formula> Formula::read(std::string_view cellText) {
    const std::string_view trimmed = trimText(cellText);
    if (trimmed.empty() || trimmed.front() != '=')
        return std::nullopt;
    Formula formula;
    const std::string_view body = trimText(trimmed.substr(1));
    if (body.empty())
        return formula;
    FormulaParser parser(body, formula);
    const std::int32_t root = parser.expression();
    if (parser.atEnd()) {
        // Set only when the whole text was read; otherwise root_ stays -1 and evaluate() never
        // looks at a node.
        formula.root_ = root;
    } else {
        // Left-over text makes the formula nothing whatever its cells hold, so it depends on none.
        formula.nodes_.clear();
        formula.cells_.clear();
        formula.ranges_.clear();
    }
    return formula;
}

Value Formula::evaluate(CellReader& reader) const {
    if (root_ < 0)
        return std::monostate{};
    return evaluateNode(root_, reader);
}

Value Formula::evaluateNode(std::int32_t index, CellReader& reader) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
    // The parser makes Range nodes only as call arguments, and argumentValues walks those itself,
    // so a range has no single value here.
    case Kind::Nothing:
    case Kind::Range:
        return std::monostate{};
    case Kind::Number:
        return node.number;
    case Kind::Text:
        return node.text;
    case Kind::Cell:
        return reader.read(node.cell);
    case Kind::Negate: {
        const Value operand = evaluateNode(node.left, reader);
        if (const double* number = asNumber(operand))
            return -*number;
        return std::monostate{};
    }
    case Kind::Binary: {
        // The results are kept in locals because asNumber points into them. Both sides must be
        // numbers: comparing two texts, as in `"a"="a"`, gives nothing and not 1.
        const Value leftValue = evaluateNode(node.left, reader);
        const Value rightValue = evaluateNode(node.right, reader);
        const double* left = asNumber(leftValue);
        const double* right = asNumber(rightValue);
        if (left == nullptr || right == nullptr)
            return std::monostate{};
        switch (node.op) {
        case '+':
            return *left + *right;
        case '-':
            return *left - *right;
        case '*':
            return *left * *right;
        case '/':
            // Gives nothing instead of an infinity, which would pass as a number into sums and
            // comparisons.
            if (*right == 0)
                return std::monostate{};
            return *left / *right;
        case 'G':
            return *left >= *right ? 1.0 : 0.0;
        case 'L':
            return *left <= *right ? 1.0 : 0.0;
        case 'N':
            return *left != *right ? 1.0 : 0.0;
        case '>':
            return *left > *right ? 1.0 : 0.0;
        case '<':
            return *left < *right ? 1.0 : 0.0;
        // `=` is the operator left for this arm. Comparisons are exact on doubles, so
        // `0.1+0.2=0.3` gives 0.
        default:
            return *left == *right ? 1.0 : 0.0;
        }
    }
    case Kind::Call:
        return call(node, reader);
    }
    return std::monostate{};
}

// Leaves out nothing-values, so call() meets only numbers and texts. A range adds its values row
// by row, any other argument at most one.
void Formula::argumentValues(std::int32_t index, CellReader& reader, std::vector<Value>& into) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.kind != Kind::Range) {
        Value value = evaluateNode(index, reader);
        if (!isNothing(value))
            into.push_back(std::move(value));
        return;
    }
    // Cells past the grid read as nothing, so the walk stops at its edges.
    const std::int32_t lastRow = std::min(node.range.last.row, reader.rowCount() - 1);
    const std::int32_t lastCol = std::min(node.range.last.col, reader.columnCount() - 1);
    for (std::int32_t row = std::max(node.range.first.row, 0); row <= lastRow; ++row) {
        for (std::int32_t col = std::max(node.range.first.col, 0); col <= lastCol; ++col) {
            Value value = reader.read({col, row});
            if (!isNothing(value))
                into.push_back(std::move(value));
        }
    }
}

Value Formula::call(const Node& node, CellReader& reader) const {
    // One list per argument lets IF tell arguments apart by position even when one is empty. All
    // of them are evaluated before the function is looked up, so both branches of an IF are read
    // and count towards the read budget.
    std::vector<std::vector<Value>> args(node.args.size());
    for (std::size_t arg_idx = 0; arg_idx < node.args.size(); ++arg_idx)
        argumentValues(node.args[arg_idx], reader, args[arg_idx]);
    std::vector<double> numbers;
    for (const auto& values : args)
        for (const Value& value : values)
            if (const double* number = asNumber(value))
                numbers.push_back(*number);
    const std::string& name = node.text;
    if (name == "SUM") {
        double sum = 0;
        for (double number : numbers)
            sum += number;
        return sum;
    }
    if (name == "COUNT")
        return static_cast<double>(numbers.size());
    // Without a single number these are nothing, while SUM and COUNT above give 0.
    if (name == "AVERAGE" || name == "AVG" || name == "MIN" || name == "MAX" || name == "ABS" ||
        name == "ROUND") {
        if (numbers.empty())
            return std::monostate{};
        if (name == "MIN")
            return *std::min_element(numbers.begin(), numbers.end());
        if (name == "MAX")
            return *std::max_element(numbers.begin(), numbers.end());
        if (name == "ABS")
            return std::fabs(numbers.front());
        if (name == "ROUND") {
            // The second number is the count of decimals: `ROUND(3.14159,2)` is floor(314.159 +
            // 0.5) / 100 = 3.14, and a negative count rounds to tens or hundreds. Halves go
            // upwards, so `ROUND(-2.5)` is -2.
            const double scale = std::pow(10.0, numbers.size() > 1 ? numbers[1] : 0.0);
            return std::floor(numbers.front() * scale + 0.5) / scale;
        }
        double sum = 0;
        for (double number : numbers)
            sum += number;
        return sum / static_cast<double>(numbers.size());
    }
    if (name == "IF") {
        if (args.empty() || args[0].empty())
            return std::monostate{};
        // Only the first value of the condition counts: a number holds unless it is 0, a text
        // unless it is empty.
        const Value& condition = args[0].front();
        bool holds = false;
        if (const double* number = asNumber(condition))
            holds = *number != 0;
        else
            holds = !std::get<std::string>(condition).empty();
        // The index is also the argument's position: `IF(0,5)` chooses 2 but has only arguments 0
        // and 1, so it is nothing.
        const std::size_t chosen = holds ? 1 : 2;
        if (args.size() <= chosen || args[chosen].empty())
            return std::monostate{};
        return args[chosen].front();
    }
    if (name == "CONCAT") {
        std::string joined;
        for (const auto& values : args)
            for (const Value& value : values)
                joined += asNumber(value) ? numberText(*asNumber(value)) : std::get<std::string>(value);
        return joined;
    }
    return std::monostate{};
}

// Rows may differ in length, so the column count is that of the longest one. The grid is held by
// reference and must outlive the reader.
GridReader::GridReader(const std::vector<std::vector<std::string>>& grid) : grid_(grid) {
    for (const auto& row : grid)
        columns_ = std::max(columns_, static_cast<std::int32_t>(row.size()));
}

std::int32_t GridReader::rowCount() const {
    return static_cast<std::int32_t>(grid_.size());
}

Value GridReader::read(CellAddress cell) {
    if (cell.row < 0 || cell.col < 0 || cell.row >= rowCount())
        return std::monostate{};
    const auto& row = grid_[static_cast<std::size_t>(cell.row)];
    if (cell.col >= static_cast<std::int32_t>(row.size()))
        return std::monostate{};
    // The step is counted first, so reads that meet a circle use up budget too. With `=SUM(B1,1)`
    // in A1 and `=SUM(A1,1)` in B1, evaluating A1 reads B1, which finds A1 on the chain and takes
    // it as nothing; B1 is then 1 and A1 is 2.
    if (++steps_ > kReadBudget || std::find(chain_.begin(), chain_.end(), cell) != chain_.end())
        return std::monostate{};
    const std::string& text = row[static_cast<std::size_t>(cell.col)];
    if (!isFormula(text))
        return plainCellValue(text);
    const auto formula = Formula::read(text);
    // On the chain only while its own formula runs. Without the pop, the second half of `=B1+B1`
    // would read B1 as nothing.
    chain_.push_back(cell);
    Value value = formula->evaluate(*this);
    chain_.pop_back();
    return value;
}

std::optional<Value> evaluateCellAlone(const std::vector<std::vector<std::string>>& grid, CellAddress cell) {
    if (cell.row < 0 || cell.col < 0 || cell.row >= static_cast<std::int32_t>(grid.size()) ||
        cell.col >= static_cast<std::int32_t>(grid[static_cast<std::size_t>(cell.row)].size()))
        return std::nullopt;
    const auto formula =
        Formula::read(grid[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.col)]);
    if (!formula)
        return std::nullopt;
    GridReader reader(grid);
    reader.enter(cell);
    Value value = formula->evaluate(reader);
    // A run cut short by the budget may still have produced a number from the cells it did read,
    // so its result is discarded.
    if (reader.exhausted())
        return std::nullopt;
    return value;
}

std::optional<std::string> evaluateFormula(std::string_view text,
                                           const std::vector<std::vector<std::string>>& grid,
                                           std::optional<CellAddress> cell) {
    const auto formula = Formula::read(text);
    if (!formula)
        return std::nullopt;
    GridReader reader(grid);
    if (cell)
        reader.enter(*cell);
    const Value value = formula->evaluate(reader);
    if (reader.exhausted())
        return std::string(kErrorText);
    return shownResult(value);
}

std::string shownCellText(std::string_view text, const std::vector<std::vector<std::string>>& grid,
                          CellAddress cell) {
    // A formula that fails comes back as the error text, so only text that is no formula is shown
    // as it stands.
    if (auto shown = evaluateFormula(text, grid, cell))
        return *std::move(shown);
    return std::string(text);
}

} // namespace tamble::sheets
