/*
 * Checks the text side of editing a cell: closing what was typed, offering functions, and writing
 * picked cells into an unfinished formula. The three tests are independent and share no state;
 * each compares returned text or suggestions with fixed expectations.
 */
#include "core/sheets/cell_editing.hpp"

#include <gtest/gtest.h>

namespace tamble::sheets {
namespace {

TEST(CellEditing, commit_closes_open_parentheses_of_formulas_only) {
    // One parenthesis is added per open one, so the nested ROUND gets two. A surplus closing one
    // stays, and "(draft" is untouched because it does not start with "=".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=SUM(A1:A2", "=SUM(A1:A2)"}, {"=ROUND(AVERAGE(A1:A3", "=ROUND(AVERAGE(A1:A3))"},
        {"=SUM(A1)", "=SUM(A1)"},      {"=1)", "=1)"},
        {"(draft", "(draft"},          {"", ""},
    };
    for (const auto& [typed, committed] : cases)
        EXPECT_EQ(committedCellText(typed), committed) << typed;
}

TEST(CellEditing, suggests_functions_by_prefix_until_a_parenthesis) {
    // The returned views are read after the loop, so each name must refer to storage that outlives
    // it.
    const auto names = [](std::string_view text) {
        std::vector<std::string_view> found;
        for (const auto& suggestion : functionSuggestions(text))
            found.push_back(suggestion.name);
        return found;
    };
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(names("="), (Names{"SUM", "AVERAGE", "COUNT", "MIN", "MAX", "IF", "ROUND", "ABS", "CONCAT"}));
    EXPECT_EQ(names("=m"), (Names{"MIN", "MAX"}));
    EXPECT_EQ(names("=co"), (Names{"COUNT", "CONCAT"}));
    EXPECT_EQ(names("=AV"), (Names{"AVERAGE"}));
    EXPECT_EQ(names("=SUM("), Names{});
    EXPECT_EQ(names("=X"), Names{});
    EXPECT_EQ(names("SU"), Names{});
    const auto round = functionSuggestions("=RO");
    ASSERT_EQ(round.size(), 1u);
    EXPECT_EQ(round[0].description, "Round to decimals");
    EXPECT_EQ(takeSuggestion(round[0]), "=ROUND(");
}

TEST(CellEditing, picked_cells_replace_the_reference_at_the_end) {
    const CellRange b3{{1, 2}, {1, 2}};
    const CellRange b3c4{{1, 2}, {2, 3}};
    // A whole trailing reference is replaced, A1:A9 included. After a comma, operator or colon the
    // pick is appended instead, so "A1:" becomes A1:B3.
    const std::vector<std::tuple<std::string, CellRange, std::string>> cases = {
        {"=SUM(", b3, "=SUM(B3"},           {"=SUM(A1", b3, "=SUM(B3"},
        {"=SUM(A1:A9", b3c4, "=SUM(B3:C4"}, {"=SUM(A1,", b3c4, "=SUM(A1,B3:C4"},
        {"=SUM(1+", b3, "=SUM(1+B3"},       {"=SUM(A1:", b3, "=SUM(A1:B3"},
    };
    for (const auto& [text, range, expected] : cases)
        EXPECT_EQ(withPickedRange(text, range), expected) << text;
    EXPECT_TRUE(picksReferences("=SUM("));
    EXPECT_FALSE(picksReferences("=A1+"));
    EXPECT_FALSE(picksReferences("(A1"));
}

} // namespace
} // namespace tamble::sheets
