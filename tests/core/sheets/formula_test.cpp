/*
 * Checks the formula language from text to shown result. Most of it is one table, whose formulas
 * are placed in a small grid, evaluated there and compared with the text a cell would show. The
 * other tests cover telling formulas from plain text, showing either kind of cell, listing the
 * references a formula names, and ending a circle too dense to walk. A value that is absent means
 * the text is no formula, while a formula that fails still has a value, the error text.
 */
#include "core/sheets/formula.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamble::sheets {
namespace {

using Grid = std::vector<std::vector<std::string>>;

// One row of the table. Addresses are zero-based with the column first, so {0, 3} is A4, while the
// grid is indexed by row first. The cell must already exist in the grid, which is why many grids
// end in an empty string: it is the slot the formula is written to.
struct FormulaCase {
    const char* name;
    Grid grid;
    CellAddress cell; ///< where the formula sits; the grid's text there is replaced by it
    // Written into the grid and also passed to the evaluator, so both see the same text.
    std::string formula;
    // The text after rounding for show. Rounding happens only here and not between cells: with
    // =1/3 in A1, =A1*3 shows 1, not 0.99.
    std::string shown;
};

// The formula language's edge cases, each with the grid it reads. The formula is put into the
// grid at its cell before evaluating, so self-reference reads the formula itself.
const std::vector<FormulaCase> kCases = {
    {"equals_alone_is_error", {{""}}, {0, 0}, "=", "#ERR"},
    {"equals_then_spaces_is_error", {{""}}, {0, 0}, "=   ", "#ERR"},
    {"leading_space_is_still_formula", {{""}}, {0, 0}, " =1+1", "2"},
    {"cell_reading_itself_is_nothing", {{""}}, {0, 0}, "=A1", "#ERR"},
    {"sum_skips_text", {{"1"}, {"x"}, {"2"}, {""}}, {0, 3}, "=SUM(A1:A3)", "3"},
    {"count_counts_numbers_only", {{"1"}, {"x"}, {"2"}, {""}}, {0, 3}, "=COUNT(A1:A3)", "2"},
    {"average_of_empty_cells_is_error", {{"", "", ""}, {"", "", ""}}, {2, 0}, "=AVERAGE(B1:B2)", "#ERR"},
    {"division_by_zero_is_error", {{""}}, {0, 0}, "=1/0", "#ERR"},
    {"fraction_shown_as_is", {{""}}, {0, 0}, "=10/4", "2.5"},
    {"fraction_rounded_to_two_decimals", {{""}}, {0, 0}, "=2/3", "0.67"},
    {"if_true_branch", {{"5", ""}}, {1, 0}, "=IF(A1>0,\"yes\",\"no\")", "yes"},
    {"if_comparison_needs_numbers", {{"", ""}}, {1, 0}, "=IF(A1>0,\"yes\",\"no\")", "#ERR"},
    {"round_to_two_decimals", {{""}}, {0, 0}, "=ROUND(2.346,2)", "2.35"},
    {"round_half_up", {{""}}, {0, 0}, "=ROUND(2.5)", "3"},
    {"round_negative_half_towards_positive", {{""}}, {0, 0}, "=ROUND(-2.5)", "-2"},
    {"concat_empty_cell_as_empty_text", {{""}}, {0, 0}, "=CONCAT(\"a\",1,B9)", "a1"},
    {"missing_parenthesis_closes_itself", {{"1"}, {"2"}, {""}}, {0, 2}, "=SUM(A1:A2", "3"},
    {"spaces_between_tokens", {{""}}, {0, 0}, "=1 +2", "3"},
    {"tab_between_tokens_is_error", {{""}}, {0, 0}, "=1\t+2", "#ERR"},
    {"reference_beyond_grid_reads_nothing", {{""}}, {0, 0}, "=SUM(ZZ1)", "0"},
    // The shown form of numbers.
    {"rounds_away_small_fraction", {{""}}, {0, 0}, "=10.004", "10"},
    {"rounds_up_to_whole", {{""}}, {0, 0}, "=99.999", "100"},
    {"third_shows_two_decimals", {{""}}, {0, 0}, "=1/3", "0.33"},
    {"whole_number_in_plain_decimals",
     {{""}},
     {0, 0},
     "=1000000*1000000*1000000*1000",
     "1000000000000000000000"},
    {"tiny_negative_shows_zero", {{""}}, {0, 0}, "=0-0.001", "0"},
    {"text_literal_shown_as_is", {{""}}, {0, 0}, "=\"#ERR?\"", "#ERR?"},
    {"empty_text_literal_is_a_text", {{""}}, {0, 0}, "=\"\"", ""},
    {"unterminated_text_runs_to_end", {{""}}, {0, 0}, "=\"ab c", "ab c"},
    // Operators.
    {"multiplication_before_addition", {{""}}, {0, 0}, "=1+2*3", "7"},
    {"parentheses_group", {{""}}, {0, 0}, "=(1+2)*3", "9"},
    {"missing_close_parenthesis", {{""}}, {0, 0}, "=(1+2", "3"},
    {"left_to_right_subtraction", {{""}}, {0, 0}, "=10-4-3", "3"},
    {"double_negation", {{""}}, {0, 0}, "=--4", "4"},
    {"negating_text_is_nothing", {{""}}, {0, 0}, "=-\"a\"", "#ERR"},
    {"unary_plus_is_not_in_the_language", {{""}}, {0, 0}, "=+5", "#ERR"},
    {"text_in_arithmetic_is_nothing", {{"x", ""}}, {1, 0}, "=A1+1", "#ERR"},
    {"greater_or_equal", {{""}}, {0, 0}, "=2>=2", "1"},
    {"less_or_equal", {{""}}, {0, 0}, "=3<=2", "0"},
    {"not_equal", {{""}}, {0, 0}, "=1<>2", "1"},
    {"equality", {{""}}, {0, 0}, "=2=2", "1"},
    {"comparison_of_sums", {{""}}, {0, 0}, "=1+1>1", "1"},
    {"second_comparison_is_left_over", {{""}}, {0, 0}, "=1=1=1", "#ERR"},
    {"comparing_texts_is_nothing", {{""}}, {0, 0}, "=\"a\"=\"a\"", "#ERR"},
    {"number_with_two_points_is_nothing", {{""}}, {0, 0}, "=1.2.3", "#ERR"},
    {"number_starting_with_point", {{""}}, {0, 0}, "=.5*2", "1"},
    {"exponent_is_left_over", {{""}}, {0, 0}, "=1e3", "#ERR"},
    {"left_over_text_is_error", {{""}}, {0, 0}, "=1 2", "#ERR"},
    {"letters_without_digits_are_nothing", {{""}}, {0, 0}, "=TRUE", "#ERR"},
    {"lower_case_reference", {{"4", ""}}, {1, 0}, "=a1*2", "8"},
    {"row_zero_is_outside_the_grid", {{"4", ""}}, {1, 0}, "=SUM(A0)", "0"},
    // Cell values.
    {"formula_reads_formula", {{"=2*3", ""}}, {1, 0}, "=A1+1", "7"},
    {"reference_reads_unrounded_value", {{"=1/3", ""}}, {1, 0}, "=A1*3", "1"},
    {"plain_cell_with_exponent_is_number", {{"1e3", ""}}, {1, 0}, "=A1+1", "1001"},
    {"plain_cell_trimmed_and_signed", {{" -2.5 ", ""}}, {1, 0}, "=A1*2", "-5"},
    {"plain_cell_infinity", {{"Infinity", ""}}, {1, 0}, "=A1", "Infinity"},
    {"text_cell_is_trimmed", {{"  hi ", ""}}, {1, 0}, "=CONCAT(A1,\"!\")", "hi!"},
    {"same_cell_read_twice", {{"2", ""}}, {1, 0}, "=A1+A1", "4"},
    {"circle_reads_nothing_where_it_closes", {{"=B1+1", ""}}, {1, 0}, "=SUM(A1,5)", "5"},
    {"range_over_itself_skips_itself", {{"1"}, {"2"}, {""}}, {0, 2}, "=SUM(A1:A3)", "3"},
    {"range_corners_either_order", {{"1", "2"}, {"3", "4"}, {"", ""}}, {0, 2}, "=SUM(B2:A1)", "10"},
    {"range_with_spaces_before_colon", {{"1"}, {"2"}, {""}}, {0, 2}, "=SUM( A1 :A2)", "3"},
    {"space_after_colon_is_not_a_range", {{"1"}, {"2"}, {""}}, {0, 2}, "=SUM(A1: A2)", "#ERR"},
    {"range_outside_a_call_is_left_over", {{"1"}, {"2"}, {""}}, {0, 2}, "=A1:A2", "#ERR"},
    // Functions.
    {"sum_of_nothing_is_zero", {{""}}, {0, 0}, "=SUM()", "0"},
    {"sum_of_several_arguments", {{"1", "2", ""}}, {2, 0}, "=SUM(A1:B1, 3, \"x\")", "6"},
    {"function_name_in_lower_case", {{""}}, {0, 0}, "=sum(1,2)", "3"},
    {"space_before_call_parenthesis", {{""}}, {0, 0}, "=SUM (1,2)", "3"},
    {"avg_is_average", {{""}}, {0, 0}, "=AVG(1,2)", "1.5"},
    {"min_and_max", {{""}}, {0, 0}, "=MAX(3,9,1)-MIN(3,9,1)", "8"},
    {"min_of_nothing", {{""}}, {0, 0}, "=MIN(\"a\")", "#ERR"},
    {"count_of_texts", {{""}}, {0, 0}, "=COUNT(\"a\",\"b\")", "0"},
    {"abs_takes_first_number", {{""}}, {0, 0}, "=ABS(\"a\",-3,4)", "3"},
    {"round_to_tens", {{""}}, {0, 0}, "=ROUND(1234,-1)", "1230"},
    {"if_false_branch", {{""}}, {0, 0}, "=IF(0,1,2)", "2"},
    {"if_text_condition", {{""}}, {0, 0}, "=IF(\"x\",1,2)", "1"},
    {"if_empty_text_condition_is_false", {{""}}, {0, 0}, "=IF(\"\",1,2)", "2"},
    {"if_missing_branch", {{""}}, {0, 0}, "=IF(0,1)", "#ERR"},
    {"if_without_arguments", {{""}}, {0, 0}, "=IF()", "#ERR"},
    {"concat_numbers_in_plain_form",
     {{""}},
     {0, 0},
     "=CONCAT(0.1+0.2,\"|\",1/4)",
     "0.30000000000000004|0.25"},
    {"unknown_function_is_nothing", {{""}}, {0, 0}, "=MEDIAN(1,2)", "#ERR"},
    {"empty_argument_between_commas", {{""}}, {0, 0}, "=SUM(1,,2)", "3"},
    {"colon_argument_ends_the_call", {{""}}, {0, 0}, "=SUM(:)", "#ERR"},
    {"nested_calls", {{"2", "-3", ""}}, {2, 0}, "=ROUND(AVERAGE(A1:B1, ABS(B1)), 1)", "0.7"},
};

// Two cases show how values that are nothing travel. In the circle case A1 is =B1+1 and B1 is
// =SUM(A1,5): reading A1 leads back to B1, which gives nothing, so the addition gives nothing, SUM
// skips it and 5 is shown. In the nested case the average runs over 2, -3 and ABS(-3), which is
// 2/3, and ROUND to one decimal gives 0.7.
TEST(Formula, evaluates_the_table_of_cases) {
    for (const FormulaCase& test : kCases) {
        // A copy, since the table is constant and the formula has to be written into the grid.
        Grid grid = test.grid;
        // Indexing does not grow the grid, so a case with a cell outside it would be undefined
        // behaviour.
        grid[static_cast<std::size_t>(test.cell.row)][static_cast<std::size_t>(test.cell.col)] = test.formula;
        // The cell is passed so that the evaluation knows where it started: =SUM(A1:A3) sitting in
        // A3 adds only A1 and A2.
        const auto shown = evaluateFormula(test.formula, grid, test.cell);
        // Has to be fatal because the next line dereferences the value. It also ends the table at
        // the first such case.
        ASSERT_TRUE(shown.has_value()) << test.name;
        EXPECT_EQ(*shown, test.shown) << test.name;
    }
}

TEST(Formula, tells_formulas_from_other_text) {
    // Spaces and tabs before the "=" are skipped, but any other character in front, even an
    // apostrophe, makes the text plain.
    const std::vector<std::pair<std::string, bool>> cases = {{"=1", true},   {"  =", true}, {"\t=A1", true},
                                                             {"1=1", false}, {"", false},   {"'=1", false}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isFormula(text), expected) << text;
        // The lone "=" has a value too, although it evaluates to an error, so presence here says
        // only that the text is a formula.
        EXPECT_EQ(evaluateFormula(text, {{""}}).has_value(), expected) << text;
    }
}

TEST(Formula, shows_plain_cells_as_their_text) {
    const Grid grid = {{" 12.50 ", "=A1*2"}};
    // A plain cell keeps its spaces and trailing zero when shown, while the formula beside it
    // reads the same cell as the number 12.5 and shows 25.
    EXPECT_EQ(shownCellText(grid[0][0], grid, {0, 0}), " 12.50 ");
    EXPECT_EQ(shownCellText(grid[0][1], grid, {1, 0}), "25");
}

TEST(Formula, names_the_cells_it_reads) {
    // The references are chosen to differ in kind: a range, a single cell inside the call, and a
    // lower-case one outside it.
    const auto formula = Formula::read("=SUM(A1:B2, C3) + d4");
    ASSERT_TRUE(formula.has_value());
    // C3 and D4 in the order they are written. The range is reported separately and is not
    // expanded into its four cells.
    EXPECT_EQ(formula->cells(), (std::vector<CellAddress>{{2, 2}, {3, 3}}));
    EXPECT_EQ(formula->ranges(), (std::vector<CellRange>{{{0, 0}, {1, 1}}}));
    // Left-over text makes the formula nothing whatever it names, so it names nothing.
    const auto broken = Formula::read("=A1 B2");
    // Reading succeeds because the text starts with "=". The failure shows only in the empty list
    // of cells.
    ASSERT_TRUE(broken.has_value());
    EXPECT_TRUE(broken->cells().empty());
}

// A crafted circle whose chains multiply: every cell reads every other, so the paths through it
// grow as a factorial. The read budget ends the evaluation instead of the engine hanging.
TEST(Formula, dense_circle_stops_at_the_read_budget) {
    // Each of the 12 cells sums all 12, itself included. From A1 there are 11 cells to go to, then
    // 10, and so on, which makes 11! or about 40 million orders.
    const std::size_t size = 12;
    Grid grid(size, std::vector<std::string>(1, "=SUM(A1:A12)"));
    // By the table's rules a finished walk would show 0, since cells already being read are
    // skipped and a sum of nothing is zero. The error text therefore tells that the budget ended
    // the evaluation.
    EXPECT_EQ(evaluateFormula(grid[0][0], grid, CellAddress{0, 0}), std::optional<std::string>("#ERR"));
}

} // namespace
} // namespace tamble::sheets
