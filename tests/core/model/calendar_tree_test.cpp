/*
 * Checks how time notes are added to a note tree: one id at a time with the year, month and week
 * above it, or as a fresh calendar for a span of months. Trees go in as values and a new tree
 * comes back, so the tests can compare the two. The ids carry the meaning, and a week belongs to
 * the year and month of its Thursday, which is why many expected paths cross a month or year
 * border.
 */
#include "core/model/calendar_tree.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/reserved_ids.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

// Sets neither title nor parent id, so those found on a time note were filled in by the code under
// test.
NotePtr plainNote(std::string id, NoteTree children = {}) {
    Note value;
    value.id = std::move(id);
    value.children = std::move(children);
    return makeNote(std::move(value));
}

// The parent has to be in the tree, as its children are read straight from the note found.
std::vector<std::string> childIds(const NoteTree& tree, std::string_view parentId) {
    std::vector<std::string> ids;
    for (const NotePtr& child : findNoteInTree(parentId, tree)->children) {
        ids.push_back(child->id);
    }
    return ids;
}

TEST(CalendarTree, materialises_the_missing_path_in_order) {
    // A user note filed on the calendar root stays where it is; new time notes go before the
    // first later time-note sibling.
    const NoteTree tree{plainNote(std::string(kCalendarRootId),
                                  {plainNote("time-2023"), plainNote("user-note"), plainNote("time-2026")})};
    // This Monday's week has its Thursday on 2025-01-02, so the day is filed under 2025, January,
    // week 1, although its own id begins with 2024.
    const NoteTree result = materialiseTimeNote(tree, "time-2024-12-30");

    EXPECT_EQ(childIds(result, kCalendarRootId),
              (std::vector<std::string>{"time-2023", "user-note", "time-2025", "time-2026"}));
    EXPECT_EQ(childIds(result, "time-2025"), (std::vector<std::string>{"time-2025-01"}));
    EXPECT_EQ(childIds(result, "time-2025-01"), (std::vector<std::string>{"time-2025-w01"}));
    EXPECT_EQ(childIds(result, "time-2025-w01"), (std::vector<std::string>{"time-2024-12-30"}));

    const NotePtr day = findNoteInTree("time-2024-12-30", result);
    EXPECT_EQ(day->title, "December 30th");
    EXPECT_EQ(day->parentId, "time-2025-w01");
    // Compares the note pointers: a branch that gains nothing is shared with the old tree, not
    // copied.
    EXPECT_EQ(findNoteInTree("time-2023", result), findNoteInTree("time-2023", tree));
}

TEST(CalendarTree, fills_gaps_inside_existing_branches) {
    const NoteTree tree{
        plainNote(std::string(kCalendarRootId),
                  {plainNote("time-2025", {plainNote("time-2025-01", {plainNote("time-2025-w03")})})})};
    // The day falls in week 2, so just the week and the day are missing, and the week goes in
    // before week 3.
    const NoteTree result = materialiseTimeNote(tree, "time-2025-01-08");
    EXPECT_EQ(childIds(result, "time-2025-01"), (std::vector<std::string>{"time-2025-w02", "time-2025-w03"}));
    EXPECT_EQ(materialiseTimeNote(result, "time-2025-01-08")[0], result[0]) << "nothing to add";
}

TEST(CalendarTree, adds_a_missing_root_and_ignores_invalid_ids) {
    const NoteTree tree{plainNote("other")};
    // The calendar root is appended after the notes already there.
    const NoteTree result = materialiseTimeNote(tree, "time-2025-02");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[1]->id, kCalendarRootId);
    EXPECT_EQ(childIds(result, "time-2025"), (std::vector<std::string>{"time-2025-02"}));
    // There is no month 13, and an invalid id does not even bring in the missing root.
    EXPECT_EQ(materialiseTimeNote(tree, "time-2025-13").size(), 1u);
}

TEST(CalendarTree, fresh_root_spans_six_months_back_to_twelve_ahead) {
    // The span covers whole months: from 15 March 2025 it runs from the first of September 2024 to
    // the last of March 2026.
    const NotePtr root = freshCalendarRoot({2025, 3, 15});
    const NoteTree tree{root};
    EXPECT_TRUE(findNoteInTree("time-2024-09-01", tree));
    EXPECT_FALSE(findNoteInTree("time-2024-08-31", tree));
    EXPECT_TRUE(findNoteInTree("time-2026-03-31", tree));
    EXPECT_FALSE(findNoteInTree("time-2026-04-01", tree));
    // 2024-09-01 is a Sunday in week 35, whose Thursday is in August: that month appears too.
    EXPECT_EQ(childIds(tree, "time-2024-08"), (std::vector<std::string>{"time-2024-w35"}));
    EXPECT_EQ(childIds(tree, kCalendarRootId),
              (std::vector<std::string>{"time-2024", "time-2025", "time-2026"}));
    // A week across New Year is kept whole under the year of its Thursday.
    EXPECT_EQ(
        childIds(tree, "time-2025-w01"),
        (std::vector<std::string>{"time-2024-12-30", "time-2024-12-31", "time-2025-01-01", "time-2025-01-02",
                                  "time-2025-01-03", "time-2025-01-04", "time-2025-01-05"}));
    // 2024-09-01 to 2026-03-31 inclusive.
    std::size_t days = 0;
    // 122 days of 2024, 365 of 2025 and 90 of 2026 make 577. Ids of years, months and weeks parse
    // as well, so the level decides what counts.
    for (const std::string& id : collectAllDescendantIds(kCalendarRootId, tree)) {
        days += parseTimeNoteId(id) && parseTimeNoteId(id)->level == TimeLevel::Day ? 1 : 0;
    }
    EXPECT_EQ(days, 577u);
}

} // namespace
} // namespace tamble::model
