/*
 * Works out the dates a repeat rule falls on, turns them into entries of a note and puts the rule
 * into words. An occurrence has an id made from its note and its date, so the same day leads to
 * the same entry again. Until someone writes in it, it follows the rule, changing or vanishing
 * with it, and is not announced; once written in, it is kept. The store's clock is fixed, because
 * the window of dates is counted from today.
 */
#include "core/model/occurrences.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/model_queries.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/note_tree.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::CalendarDate;
using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

// Leaves days, month days, end and times unset, in which case the start date alone decides the
// weekday or the day of the month.
Recurrence rule(RecurrenceFreq freq, std::string start) {
    Recurrence recurrence;
    recurrence.freq = freq;
    recurrence.startDate = std::move(start);
    return recurrence;
}

TEST(RecurrenceDates, fall_on_the_rule_inside_the_window) {
    Recurrence weekly = rule(RecurrenceFreq::Weekly, "2025-05-05");
    weekly.until = "2025-05-20";
    // Days count from Sunday as 0, so these are Friday and Sunday, listed out of order on purpose
    // of the check that dates still come sorted. The start, 5 May 2025, is a Monday and not
    // listed, so it is no occurrence itself.
    Recurrence twoDays = rule(RecurrenceFreq::Weekly, "2025-05-05");
    twoDays.days = std::vector<int>{5, 0};
    twoDays.until = "2025-05-12";
    // Months without a 31st are left out, not moved to their last day. The end date counts as part
    // of the rule, so 31 July is still there.
    Recurrence monthlyEnd = rule(RecurrenceFreq::Monthly, "2025-01-31");
    monthlyEnd.until = "2025-07-31";
    Recurrence daily = rule(RecurrenceFreq::Daily, "2020-01-01");
    daily.until = "2025-03-04";
    // An end before the start gives an empty list and no error.
    Recurrence late = rule(RecurrenceFreq::Daily, "2025-05-01");
    late.until = "2025-04-01";
    struct Case {
        const char* name;
        Recurrence rule;
        CalendarDate today;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"weekly on the start's weekday", weekly, {2025, 5, 1}, {"2025-05-05", "2025-05-12", "2025-05-19"}},
        {"weekly on listed days", twoDays, {2025, 5, 1}, {"2025-05-09", "2025-05-11"}},
        {"the 31st skips short months",
         monthlyEnd,
         {2025, 1, 1},
         {"2025-01-31", "2025-03-31", "2025-05-31", "2025-07-31"}},
        // Three months before 31 May is 31 February, which the page's dates carry into 3 March.
        {"the window starts three months back", daily, {2025, 5, 31}, {"2025-03-03", "2025-03-04"}},
        {"an end before the start", late, {2025, 5, 1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recurrenceDates(c.rule, c.today), c.expected) << c.name;
    }
    // The window ends on the same day twelve months ahead and includes it, so an endless rule
    // still gives a finite list.
    const auto year = recurrenceDates(rule(RecurrenceFreq::Daily, "2025-01-01"), {2025, 1, 1});
    EXPECT_EQ(year.back(), "2026-01-01") << "twelve months ahead";
}

// The reference store needs model to be set up first, so the two must stay in this order.
struct OccurrencesTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    void SetUp() override {
        // With today on 1 May 2025, stored occurrences reach from 1 February 2025 to 1 May 2026.
        model.clock.setToday({2025, 5, 1});
        store.setNotes({plainNote("n1", "Yoga")});
    }

    // The flag stays on an occurrence after it has been written in, so written ones are counted
    // here too. Sorting makes the result independent of the order in which the store lists
    // entries.
    std::vector<std::string> occurrenceDates() {
        std::vector<std::string> dates;
        for (const EntryPtr& entry : store.entriesOfNote("n1")) {
            if (entry->generated.value_or(false)) {
                dates.push_back(entry->date);
            }
        }
        std::sort(dates.begin(), dates.end());
        return dates;
    }
};

TEST_F(OccurrencesTest, a_rule_makes_unwritten_occurrences_that_announce_nothing) {
    Recurrence weekly = rule(RecurrenceFreq::Weekly, "2025-05-06");
    weekly.until = "2025-05-27";
    weekly.timeStart = "09:00";
    weekly.isTask = true;
    // An ordinary entry already holds 13 May, so the rule makes nothing on that day and three
    // dates remain of four.
    store.putEntry(makeEntry("ordinary", "n1", "2025-05-13"));
    updateNoteRecurrence(store, "n1", weekly);
    EXPECT_EQ(occurrenceDates(), (std::vector<std::string>{"2025-05-06", "2025-05-20", "2025-05-27"}));
    const EntryPtr first = store.entryById("n1__recur__2025-05-06");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label, "May 6, 2025");
    EXPECT_EQ(first->timeStart, "09:00");
    EXPECT_EQ(first->isTask, true);
    // The change of the rule is the one thing announced. The three entries made from it cause no
    // events of their own.
    ASSERT_EQ(store.mutationEvents().size(), 1u);
    EXPECT_EQ(store.mutationEvents()[0].toJson(), (Json{{"type", "noteFieldUpdated"},
                                                        {"noteId", "n1"},
                                                        {"fields", {{"recurrence", weekly.toJson()}}}}));
    EXPECT_EQ(findNoteInTree("n1", store.notes())->recurrence, weekly);
}

TEST_F(OccurrencesTest, written_occurrences_outlive_changes_of_the_rule) {
    Recurrence weekly = rule(RecurrenceFreq::Weekly, "2025-05-06");
    weekly.until = "2025-05-20";
    weekly.timeStart = "09:00";
    updateNoteRecurrence(store, "n1", weekly);
    // Writing content is what turns this occurrence into a kept one. From here on, changes of the
    // rule pass it by.
    updateEntryContent(store, "n1__recur__2025-05-13", Body("went well"));

    weekly.timeStart = "10:00";
    // The unwritten occurrence of 6 May takes the new time, while the written one keeps the time
    // it had.
    updateNoteRecurrence(store, "n1", weekly);
    EXPECT_EQ(store.entryById("n1__recur__2025-05-06")->timeStart, "10:00");
    EXPECT_EQ(store.entryById("n1__recur__2025-05-13")->timeStart, "09:00") << "a written one is left alone";

    // Clears the events of the earlier steps so that the count below covers the removal alone.
    store.clearMutationEvents();
    updateNoteRecurrence(store, "n1", std::nullopt);
    EXPECT_EQ(occurrenceDates(), std::vector<std::string>{"2025-05-13"});
    EXPECT_EQ(findNoteInTree("n1", store.notes())->recurrence, std::nullopt);
    ASSERT_EQ(store.mutationEvents().size(), 1u);
    // The removed rule is sent as null; a missing key would not tell the receiver that anything
    // was taken away.
    EXPECT_EQ(store.mutationEvents()[0].payload["fields"], (Json{{"recurrence", nullptr}}));
}

TEST_F(OccurrencesTest, a_note_on_a_day_follows_its_rule_and_days_take_none) {
    Note filed;
    filed.id = "filed";
    filed.parentId = "time-2025-05-01";
    store.setNotes({makeNote(filed)});
    // The note is filed under 1 May, but its rule starts on 2 June, so it moves to that day. The
    // change of the rule is announced before the move.
    updateNoteRecurrence(store, "filed", rule(RecurrenceFreq::Daily, "2025-06-02"));
    EXPECT_EQ(findNoteInTree("filed", store.notes())->parentId, "time-2025-06-02");
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"noteFieldUpdated", "noteMoved"}));

    // The note of a day cannot repeat: the store gets a notice for the user and no entries are
    // made.
    updateNoteRecurrence(store, "time-2025-05-01", rule(RecurrenceFreq::Daily, "2025-05-01"));
    EXPECT_EQ(store.guardNotice()->message, kDaysListDatedMessage);
    EXPECT_TRUE(store.entriesOfNote("time-2025-05-01").empty());
}

TEST_F(OccurrencesTest, reconciling_all_notes_changes_nothing_when_nothing_is_due) {
    // Puts the rule on a copy and sets the notes directly, which makes no occurrences, so the
    // twelve below come from reconciling. The next date, 10 May 2026, lies past the end of the
    // window on 1 May.
    Note yoga = *findNoteInTree("n1", store.notes());
    yoga.recurrence = rule(RecurrenceFreq::Monthly, "2025-05-10");
    store.setNotes({makeNote(yoga), plainNote("n2")});
    reconcileAllRecurringEntries(store);
    EXPECT_EQ(occurrenceDates().size(), 12u) << "10 May 2025 to 10 April 2026";
    const auto entries = store.entries();
    // A second run finds everything in place and must leave the list of entries as it was, without
    // events, so reconciling can be repeated freely.
    reconcileAllRecurringEntries(store);
    EXPECT_TRUE(store.entries().sameAs(entries));
    EXPECT_TRUE(store.mutationEvents().empty());
}

TEST_F(OccurrencesTest, the_note_lists_written_repeats_and_its_heading_says_the_rule) {
    Recurrence weekly = rule(RecurrenceFreq::Weekly, "2025-05-06");
    weekly.until = "2025-05-27";
    updateNoteRecurrence(store, "n1", weekly);
    updateEntryContent(store, "n1__recur__2025-05-13", Body("went well"));
    store.putEntry(makeEntry("ordinary", "n1", "2025-05-14"));
    const auto answer = noteWithEntries(store, "n1");
    ASSERT_TRUE(answer);
    std::vector<std::string> ids;
    for (const Json& entry : answer.value()["entries"]) {
        ids.push_back(entry["id"].get<std::string>());
    }
    std::sort(ids.begin(), ids.end());
    // The unwritten occurrences of 6, 20 and 27 May are in the store but not in the answer.
    EXPECT_EQ(ids, (std::vector<std::string>{"n1__recur__2025-05-13", "ordinary"}));
    EXPECT_EQ(answer.value()["repeatHeading"], "Every Tu from May 6 until May 27");
}

// A rule read from a file makes no stored occurrences: the calendar lays them over. One opened to
// be written in is put into the store, unwritten, and is announced whole once written in.
TEST_F(OccurrencesTest, an_occurrence_opened_to_write_in_is_kept_and_announced_once_written) {
    Note yoga = *findNoteInTree("n1", store.notes());
    Recurrence weekly = rule(RecurrenceFreq::Weekly, "2025-05-06");
    weekly.timeStart = "09:00";
    yoga.recurrence = weekly;
    store.setNotes({makeNote(yoga)});
    store.putEntry(makeEntry("ordinary", "n1", "2025-05-20"));
    // Setting a note with a rule adds no occurrences, so just the ordinary entry is there before
    // one is opened.
    ASSERT_TRUE(store.entriesOfNote("n1").size() == 1);

    const auto opened = ensureOccurrence(store, "n1", "2025-05-13");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value(), "n1__recur__2025-05-13");
    const EntryPtr entry = store.entryById(opened.value());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->timeStart, "09:00");
    EXPECT_EQ(entry->generated, true);
    EXPECT_TRUE(store.mutationEvents().empty()) << "an unwritten occurrence is sent nowhere";
    // Asked again, the same one; the note's answer shows it only when asked to.
    EXPECT_EQ(ensureOccurrence(store, "n1", "2025-05-13").value(), opened.value());
    EXPECT_EQ(noteWithEntries(store, "n1").value()["entries"].size(), 1u);
    EXPECT_EQ(noteWithEntries(store, "n1", opened.value()).value()["entries"].size(), 2u);

    // Not on the rule, on a day an ordinary entry holds, or of a note without a rule: refused.
    EXPECT_FALSE(ensureOccurrence(store, "n1", "2025-05-14").ok());
    EXPECT_FALSE(ensureOccurrence(store, "n1", "2025-05-20").ok());
    EXPECT_FALSE(ensureOccurrence(store, "missing", "2025-05-13").ok());

    // The first writing is announced as a created entry with all its fields, not as a change of
    // content, because nothing was sent about this entry before.
    updateEntryContent(store, opened.value(), Body("felt good"));
    ASSERT_EQ(store.mutationEvents().size(), 1u);
    EXPECT_EQ(store.mutationEvents()[0].toJson()["type"], "entryCreated");
    EXPECT_EQ(store.mutationEvents()[0].toJson()["entry"]["id"], opened.value());
}

TEST(RecurrenceHeading, says_the_rule_in_a_few_words) {
    const CalendarDate today{2026, 12, 15};
    // Takes one list of numbers and stores it as weekdays or as days of the month, depending on
    // the frequency.
    const auto make = [](RecurrenceFreq freq, std::string start, std::vector<int> days = {}) {
        Recurrence made = rule(freq, std::move(start));
        if (!days.empty()) {
            (freq == RecurrenceFreq::Weekly ? made.days : made.monthDays) = days;
        }
        return made;
    };
    const auto timed = [](Recurrence made, std::string start, std::optional<std::string> end = std::nullopt) {
        made.timeStart = std::move(start);
        made.timeEnd = std::move(end);
        return made;
    };
    // The end lies in another year than today, so the heading has to give the year with it.
    Recurrence ending = make(RecurrenceFreq::Daily, "2026-12-15");
    ending.until = "2027-03-03";
    // The start is named when it is not today, as with Dec 1. A range within one half of the day
    // says am once, at the end, while 11am – 1:05pm needs both. Full hours drop their minutes, and
    // midnight is 12am. Five days of the month are cut to three and "+2", and 11, 12 and 13 take
    // "th" in spite of their last digits.
    const struct {
        std::optional<Recurrence> rule;
        const char* heading;
    } cases[] = {
        {std::nullopt, "Repeat"},
        {make(RecurrenceFreq::Daily, "2026-12-15"), "Every day"},
        {timed(make(RecurrenceFreq::Daily, "2026-12-15"), "09:00"), "Every day 9am"},
        {timed(make(RecurrenceFreq::Daily, "2026-12-15"), "09:30", "10:00"), "Every day 9:30 – 10am"},
        {timed(make(RecurrenceFreq::Daily, "2026-12-15"), "11:00", "13:05"), "Every day 11am – 1:05pm"},
        {timed(make(RecurrenceFreq::Daily, "2026-12-15"), "00:00"), "Every day 12am"},
        {make(RecurrenceFreq::Weekly, "2026-12-15"), "Every Tu"},
        {make(RecurrenceFreq::Weekly, "2026-12-01", {1, 3}), "Every Mo/We from Dec 1"},
        {make(RecurrenceFreq::Monthly, "2026-12-15"), "Every 15th"},
        {make(RecurrenceFreq::Monthly, "2027-01-02", {1, 2, 3, 22, 31}),
         "Every 1st/2nd/3rd +2 from Jan 2, 2027"},
        {make(RecurrenceFreq::Monthly, "2026-12-15", {11, 12, 13}), "Every 11th/12th/13th"},
        {ending, "Every day until Mar 3, 2027"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recurrenceHeading(c.rule, today), c.heading);
    }
}

} // namespace
} // namespace tamble::model
