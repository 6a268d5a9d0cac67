/*
 * Checks how an entry becomes a template, and how templates are listed and deleted. The first test
 * calls makeTemplate directly over a table of labels, note titles and times; the second goes
 * through callOperation by operation name and reads the outcome back through templateList and the
 * store's data. Both turn on keepMutationLog before changing anything, so that logged events can
 * be compared with the values the calls return.
 */
#include "core/model/template_operations.hpp"

#include "core/base/date_names.hpp"
#include "core/model/operation_calls.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::plainNote;

TEST(Templates, an_entry_made_a_template_takes_its_label_and_length) {
    struct Case {
        const char* name;
        std::optional<std::string> label;
        std::string noteTitle;
        std::optional<std::string> timeStart;
        std::optional<std::string> timeEnd;
        std::string wantLabel;
        double wantDuration;
    };
    // Durations are in minutes: 07:00 to 07:45 gives 45, and 18:00 to 20:30 gives 150. Where the
    // times yield no forward span, 60 is expected.
    const Case cases[] = {
        {"label and span", "Swim", "Sport", "07:00", "07:45", "Swim", 45},
        {"no label: the note's title", std::nullopt, "Sport", "18:00", "20:30", "Sport", 150},
        {"neither: Untitled", "", "", std::nullopt, std::nullopt, "Untitled", 60},
        // A new entry's label says its date, which names nothing.
        {"a label of the date alone: the note's title", base::defaultEntryLabel("2026-11-03"), "Sport",
         "07:00", "08:00", "Sport", 60},
        {"a start alone lasts an hour", "Call", "Work", "09:00", std::nullopt, "Call", 60},
        {"an end before the start lasts an hour", "Odd", "Work", "10:00", "09:00", "Odd", 60},
    };
    for (const Case& c : cases) {
        // A fresh store per case means the single event expected below can come only from this
        // case's makeTemplate.
        VirtualClock clock;
        Store store(clock);
        store.keepMutationLog();
        store.setNotes({plainNote("n1", c.noteTitle)});
        Entry entry = makeEntry("e1", "n1", "2026-11-03");
        entry.label = c.label;
        entry.timeStart = c.timeStart;
        entry.timeEnd = c.timeEnd;
        store.putEntry(entry);
        const auto made = makeTemplate(store, "e1");
        ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
        EXPECT_EQ(made.value().label, c.wantLabel) << c.name;
        EXPECT_EQ(made.value().duration, c.wantDuration) << c.name;
        EXPECT_EQ(made.value().noteId, "n1");
        // setNotes and putEntry also ran with the log on, yet one event is expected: here only
        // making the template is logged.
        ASSERT_EQ(store.mutationEvents().size(), 1u) << c.name;
        EXPECT_EQ(store.mutationEvents()[0].toJson(),
                  (Json{{"type", "templateCreated"}, {"template", made.value().toJson()}}))
            << c.name;
    }
}

TEST(Templates, are_made_once_per_entry_listed_while_their_entry_is_there_and_removed_by_name) {
    VirtualClock clock;
    Store store(clock);
    store.keepMutationLog();
    store.setNotes({plainNote("n1", "Sport")});
    store.putEntry(makeEntry("e1", "n1", "2026-11-03"));
    store.putEntry(makeEntry("e2", "n1", "2026-11-04"));
    const auto first = callOperation(store, "createTemplate", {{"entryId", "e1"}});
    ASSERT_TRUE(first.ok()) << first.error();
    // Asked again, the entry keeps the template it has.
    EXPECT_EQ(callOperation(store, "createTemplate", {{"entryId", "e1"}}).value(), first.value());
    ASSERT_TRUE(callOperation(store, "createTemplate", {{"entryId", "e2"}}).ok());
    EXPECT_FALSE(callOperation(store, "createTemplate", {{"entryId", "missing"}}).ok());
    // Two, after four calls: the repeated request for e1 and the failed one for a missing entry
    // add nothing.
    EXPECT_EQ(store.data().templates.size(), 2u);

    const Json listed = templateList(store);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], first.value()["templateId"]);
    EXPECT_EQ(listed[0]["noteTitle"], "Sport");
    EXPECT_EQ(listed[0]["color"], store.noteColor("n1"));
    // Neither entry names itself: the entries made from them take no label of theirs.
    EXPECT_EQ(listed[0]["entryLabel"], "");
    // A template whose entry is gone makes nothing, so the list leaves it out.
    store.removeEntries({"e2"});
    EXPECT_EQ(templateList(store).size(), 1u);

    // Counted after removeEntries, so that only the deletions are measured: the first logs one
    // event, and the second, which removes nothing, logs none.
    const std::size_t before = store.mutationEvents().size();
    EXPECT_EQ(callOperation(store, "deleteTemplate", {{"entryId", "e1"}}).value(), (Json{{"removed", 1}}));
    EXPECT_EQ(callOperation(store, "deleteTemplate", {{"entryId", "e1"}}).value(), (Json{{"removed", 0}}));
    ASSERT_EQ(store.mutationEvents().size(), before + 1);
    EXPECT_EQ(store.mutationEvents().back().toJson(),
              (Json{{"type", "templateDeleted"}, {"templateId", first.value()["templateId"]}}));
    // The one left is e2's. Removing its entry took it off the list but left its record in the
    // store.
    EXPECT_EQ(store.data().templates.size(), 1u);
}

} // namespace
} // namespace tamble::model
