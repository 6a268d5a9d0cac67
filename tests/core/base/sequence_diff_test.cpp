/*
 * Checks matchSequences for correct pairs, for the greatest possible number of them, and for its
 * edit budget. A slower table computation, commonLength, supplies the expected count
 * independently.
 */
#include "core/base/sequence_diff.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tamble::base {
namespace {

// The length of a longest common subsequence, by the textbook table.
std::size_t commonLength(std::string_view left, std::string_view right) {
    std::vector<std::vector<std::size_t>> table(left.size() + 1,
                                                std::vector<std::size_t>(right.size() + 1, 0));
    // Filling runs from the ends backwards, because each cell needs its neighbours below and to
    // the right. The extra row and column stay 0 for an exhausted side. Testing before the
    // decrement lets the unsigned index reach 0 and stop, also for empty input.
    for (std::size_t row = left.size(); row-- > 0;) {
        for (std::size_t column = right.size(); column-- > 0;) {
            table[row][column] = left[row] == right[column]
                                     ? table[row + 1][column + 1] + 1
                                     : std::max(table[row + 1][column], table[row][column + 1]);
        }
    }
    return table[0][0];
}

TEST(SequenceDiff, pairs_equal_elements_in_order_as_many_as_can_be) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"abcabba", "cbabac"},
        {"", ""},
        {"", "abc"},
        {"abc", ""},
        {"same", "same"},
        {"xyz", "abc"},
        {"a *b* c", "a _b_ c"},
        {"line\nother\n", "other\nline\n"},
        {"aaaa", "aa"},
        {"kitten", "sitting"},
    };
    for (const auto& [left, right] : cases) {
        // The longest case has 11 elements on each side, at most 22 edits, so a budget of 100
        // never runs out here.
        const auto pairs = matchSequences(left, right, 100);
        ASSERT_TRUE(pairs) << left << " | " << right;
        for (std::size_t idx = 0; idx < pairs->size(); ++idx) {
            const MatchedPair pair = (*pairs)[idx];
            EXPECT_EQ(left[pair.left], right[pair.right]) << left << " | " << right;
            if (idx > 0) {
                // Both indexes must rise strictly, so no element is paired twice and no pairs
                // cross.
                EXPECT_GT(pair.left, (*pairs)[idx - 1].left);
                EXPECT_GT(pair.right, (*pairs)[idx - 1].right);
            }
        }
        // Several pairings can be equally long, so the count is compared and not the pairs:
        // "kitten" and "sitting" share 4.
        EXPECT_EQ(pairs->size(), commonLength(left, right)) << left << " | " << right;
    }
}

TEST(SequenceDiff, gives_up_past_the_edit_budget) {
    // With no letter in common, 8 removals and 8 insertions make 16 edits: too many for 10, just
    // enough for 16.
    EXPECT_FALSE(matchSequences(std::string_view("abcdefgh"), std::string_view("stuvwxyz"), 10));
    EXPECT_TRUE(matchSequences(std::string_view("abcdefgh"), std::string_view("stuvwxyz"), 16));
    // Equal ends cost nothing, however long.
    const std::string long_text(100'000, 'x');
    // Only the middle letter differs, which costs one removal and one insertion.
    EXPECT_TRUE(matchSequences(std::string_view(long_text + "a" + long_text),
                               std::string_view(long_text + "b" + long_text), 2));
}

} // namespace
} // namespace tamble::base
