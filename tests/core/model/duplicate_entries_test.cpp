/*
 * Checks the report lines for entries that share an id in one combined list. The list keeps the
 * order of the case, and that order decides which notes a line names.
 */
#include "core/model/duplicate_entries.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using testing::makeEntry;

TEST(DuplicateEntries, names_the_id_and_both_notes_once) {
    const struct {
        const char* why;
        std::vector<Entry> entries;
        std::vector<std::string> lines;
    } cases[] = {
        {"distinct ids", {makeEntry("e1", "n1"), makeEntry("e2", "n1")}, {}},
        {"two notebooks",
         {makeEntry("e1", "n1"), makeEntry("e2", "n1"), makeEntry("e1", "ln1")},
         {"[entries] one id twice (the cloud and the open folders): e1, in n1 and ln1"}},
        {"one notebook, three copies",
         {makeEntry("e1", "n1"), makeEntry("e1", "n1"), makeEntry("e1", "n2")},
         {"[entries] one id twice (the cloud and the open folders): e1, in n1 (the same notebook)"}},
    };
    for (const auto& test : cases) {
        std::vector<EntryPtr> combined;
        for (const auto& entry : test.entries) {
            combined.push_back(std::make_shared<const Entry>(entry));
        }
        // Three copies still give one line, made from the first two found: the third case names n1
        // as the same notebook and leaves n2 out.
        EXPECT_EQ(duplicateEntryIdReports(combined), test.lines) << test.why;
    }
}

} // namespace
} // namespace tamble::model
