// The formula language checked against a spreadsheet program nobody here wrote: gnumeric's
// ssconvert evaluates a few hundred generated formulas over the same cells, and both programs
// must show the same values. The generator keeps to what the two languages mean alike; where
// they differ on purpose, fixtures/sheets/gnumeric_differences.json lists the formula, what each
// program shows and why, and this test checks that each listed difference is still real.
#include "core/program_output.hpp"
#include "core/sheets/sheet_calc.hpp"
#include "core/vault/csv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace tamble::sheets {
namespace {

using Grid = std::vector<std::vector<std::string>>;

// The cells the formulas read: numbers in A to C (halves and quarters, which binary fractions
// hold exactly), texts and blanks in D, a mixture in E.
const Grid kInputs = {
    {"3", "2", "100", "x", "1"},      {"-2", "5", "0", "apple", ""},      {"7.5", "-1.5", "2.25", "", "y"},
    {"0.25", "8", "-3", "pear", "4"}, {"12", "0.5", "4", "3 apples", ""}, {"-4.75", "3", "6.5", "", "2.5"},
    {"1", "-6", "1.75", "Tea", "z"},  {"9", "10", "-8", "b", "0"},
};
constexpr std::int32_t kFormulaColumn = 7; // H: far from the inputs, so no formula reads another

// Formulas both languages read alike. Inside a call no argument may be nothing (ours leaves it
// out of the list, gnumeric's error spreads), so divisions there are by non-zero constants;
// comparisons are never `=` or `<>` of computed values, which gnumeric's longer floats may split.
class FormulaGenerator {
  public:
    explicit FormulaGenerator(std::uint32_t seed) : random_(seed) {}

    std::string formula() {
        switch (pick(10)) {
        case 0:
            return "=CONCAT(" + textArgument() + "," + std::to_string(pick(30)) + "," + textArgument() + ")";
        case 1:
            return "=IF(" + numeric(2, true) + comparison() + numeric(1, true) + ",\"yes\",\"no\")";
        default:
            return "=" + numeric(3, false);
        }
    }

  private:
    std::int32_t pick(std::uint32_t count) { return static_cast<std::int32_t>(random_() % count); }

    std::string numberCell() { return cellName({pick(3), pick(8)}); }
    std::string range() {
        const CellAddress first{pick(3), pick(8)};
        return rangeName(rangeBetween(first, {pick(5), pick(8)}));
    }
    std::string literal() {
        static const char* kFractions[] = {"", ".5", ".25", ".75"};
        return std::to_string(pick(20)) + kFractions[pick(4)];
    }
    std::string comparison() {
        static const char* kOperators[] = {">", "<", ">=", "<="};
        return kOperators[pick(4)];
    }
    std::string textArgument() {
        static const char* kTexts[] = {"D1", "D2", "D4", "D7", "\"-\"", "\"a b\""};
        return kTexts[pick(6)];
    }

    std::string numeric(int depth, bool insideCall) {
        if (depth == 0)
            return pick(2) == 0 ? literal() : numberCell();
        switch (pick(12)) {
        case 0:
        case 1:
            return numeric(depth - 1, insideCall) + "+" + numeric(depth - 1, insideCall);
        case 2:
            return "(" + numeric(depth - 1, insideCall) + "-" + numeric(depth - 1, insideCall) + ")";
        case 3:
            return numeric(depth - 1, insideCall) + "*" + numeric(depth - 1, insideCall);
        case 4:
            if (insideCall)
                return "(" + numeric(depth - 1, true) + ")/" + std::to_string(pick(9) + 1);
            return "(" + numeric(depth - 1, false) + ")/(" + numeric(depth - 1, false) + ")";
        case 5:
            return "-" + numberCell();
        case 6:
            return "SUM(" + range() + "," + numeric(depth - 1, true) + ")";
        case 7:
            return (pick(2) == 0 ? "AVERAGE(" : "COUNT(") + range() + ")";
        case 8:
            return (pick(2) == 0 ? "MIN(" : "MAX(") + range() + "," + numeric(depth - 1, true) + ")";
        case 9:
            return "ABS(" + numeric(depth - 1, true) + ")";
        case 10:
            // Rounding only what is not negative: ours takes halves up, gnumeric away from zero.
            return "ROUND(ABS(" + numeric(depth - 1, true) + ")," + std::to_string(pick(3)) + ")";
        default:
            return "IF(" + numeric(depth - 1, true) + comparison() + numeric(depth - 1, true) + "," +
                   numeric(depth - 1, true) + "," + numeric(depth - 1, true) + ")";
        }
    }

    std::mt19937 random_;
};

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char ch : text) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '&')
            out += "&amp;";
        else if (ch == '"')
            out += "&quot;";
        else
            out += ch;
    }
    return out;
}

// The grid as a gnumeric workbook: numbers typed as numbers, other plain cells as texts (a blank
// cell is left out), formulas as expressions.
std::string workbook(const Grid& grid) {
    std::string cells;
    for (std::size_t row_idx = 0; row_idx < grid.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < grid[row_idx].size(); ++col_idx) {
            const std::string& text = grid[row_idx][col_idx];
            if (text.empty())
                continue;
            const Value plain = plainCellValue(text);
            const char* type = isFormula(text)   ? ""
                               : asNumber(plain) ? " ValueType=\"40\""
                                                 : " ValueType=\"60\"";
            cells += "<gnm:Cell Row=\"" + std::to_string(row_idx) + "\" Col=\"" + std::to_string(col_idx) +
                     "\"" + type + ">" + xmlEscaped(text) + "</gnm:Cell>\n";
        }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">"
           "<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>"
           "<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:Cells>\n" +
           cells + "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n";
}

// What gnumeric computes for every cell of the grid, as CSV cells; nothing when it cannot run.
std::optional<Grid> gnumericValues(const Grid& grid) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tamble-sheet-gnumeric-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.gnumeric") << workbook(grid);
    const auto output = programs::runProgram("ssconvert '" + (dir / "in.gnumeric").string() + "' '" +
                                             (dir / "out.csv").string() + "' 2>/dev/null");
    std::optional<Grid> values;
    if (output.status == 0) {
        std::ifstream in(dir / "out.csv", std::ios::binary);
        values = vault::parseCsv(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::filesystem::remove_all(dir);
    return values;
}

// Gnumeric's value in our shown form: its numbers rounded as ours are, TRUE and FALSE as 1 and
// 0 (our comparisons yield numbers), any error as ours.
std::string shownLikeOurs(const std::string& theirs) {
    if (theirs == "TRUE")
        return "1";
    if (theirs == "FALSE")
        return "0";
    if (theirs.starts_with('#'))
        return std::string(kErrorText);
    const Value value = plainCellValue(theirs);
    return asNumber(value) ? shownResult(value) : theirs;
}

bool haveSsconvert() {
    return programs::runProgram("command -v ssconvert >/dev/null 2>&1").status == 0;
}

Grid withFormulas(const std::vector<std::string>& formulas) {
    Grid grid(std::max(kInputs.size(), formulas.size()), std::vector<std::string>(kFormulaColumn + 1));
    for (std::size_t row_idx = 0; row_idx < kInputs.size(); ++row_idx)
        std::copy(kInputs[row_idx].begin(), kInputs[row_idx].end(), grid[row_idx].begin());
    for (std::size_t row_idx = 0; row_idx < formulas.size(); ++row_idx)
        grid[row_idx][kFormulaColumn] = formulas[row_idx];
    return grid;
}

std::string cellOf(const Grid& grid, std::size_t row) {
    return row < grid.size() && grid[row].size() > kFormulaColumn ? grid[row][kFormulaColumn] : std::string();
}

TEST(GnumericAgreement, generated_formulas_show_what_gnumeric_shows) {
    if (!haveSsconvert())
        GTEST_SKIP() << "ssconvert (Debian's gnumeric package, which the bootstrap installs) is not here";
    FormulaGenerator generator(1121);
    std::vector<std::string> formulas;
    for (int formula_idx = 0; formula_idx < 400; ++formula_idx)
        formulas.push_back(generator.formula());
    const Grid grid = withFormulas(formulas);
    const auto theirs = gnumericValues(grid);
    ASSERT_TRUE(theirs.has_value()) << "ssconvert failed";
    const SheetCalc ours(grid);
    std::size_t agreed = 0;
    std::size_t errors = 0;
    for (std::size_t row_idx = 0; row_idx < formulas.size(); ++row_idx) {
        const std::string shown = ours.shownText({kFormulaColumn, static_cast<std::int32_t>(row_idx)});
        const std::string expected = shownLikeOurs(cellOf(*theirs, row_idx));
        EXPECT_EQ(shown, expected) << formulas[row_idx] << " (gnumeric: " << cellOf(*theirs, row_idx) << ")";
        agreed += shown == expected ? 1 : 0;
        errors += shown == kErrorText ? 1 : 0;
    }
    std::printf("gnumeric agrees on %zu of %zu generated formulas (%zu of them errors in both)\n", agreed,
                formulas.size(), errors);
}

TEST(GnumericAgreement, listed_differences_are_still_differences) {
    if (!haveSsconvert())
        GTEST_SKIP() << "ssconvert (Debian's gnumeric package, which the bootstrap installs) is not here";
    std::ifstream in("fixtures/sheets/gnumeric_differences.json");
    ASSERT_TRUE(in) << "fixtures/sheets/gnumeric_differences.json";
    const auto differences = nlohmann::json::parse(in);
    std::vector<std::string> formulas;
    for (const auto& difference : differences) {
        ASSERT_FALSE(difference.value("reason", "").empty()) << difference.dump();
        formulas.push_back(difference.at("formula").get<std::string>());
    }
    const Grid grid = withFormulas(formulas);
    const auto theirs = gnumericValues(grid);
    ASSERT_TRUE(theirs.has_value()) << "ssconvert failed";
    const SheetCalc ours(grid);
    for (std::size_t row_idx = 0; row_idx < formulas.size(); ++row_idx) {
        const auto& difference = differences[row_idx];
        EXPECT_EQ(ours.shownText({kFormulaColumn, static_cast<std::int32_t>(row_idx)}),
                  difference.at("ours").get<std::string>())
            << formulas[row_idx];
        EXPECT_EQ(cellOf(*theirs, row_idx), difference.at("gnumeric").get<std::string>())
            << formulas[row_idx];
    }
}

} // namespace
} // namespace tamble::sheets
