/*
 * Checks how stored entries become calendar views: the days an entry covers, the entries on each
 * day of a range, and the JSON laid out for a month, a year, a week's time grid and a single day's
 * note. Most tests fill a fixture's store with a small note tree and a few entries, then call one
 * query and compare ids, columns or counts. A note filter, built from hidden and picked notes,
 * decides which entries the calendar views show. The expected rows and columns follow from real
 * weekdays, so changing a date means working its place in the grid out again.
 */
#include "core/model/calendar_days.hpp"

#include "core/model/model_queries.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::CalendarDate;
using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

// The note id is a fixed filler here: coveredDays gets just the entry, with no store to look a
// note up in.
Entry spanning(std::string id, std::string date, std::optional<std::string> dateEnd) {
    Entry entry = makeEntry(std::move(id), "n1", std::move(date));
    entry.dateEnd = std::move(dateEnd);
    return entry;
}

std::vector<std::string> dayTexts(const std::vector<CalendarDate>& days) {
    std::vector<std::string> texts;
    for (const CalendarDate& day : days) {
        texts.push_back(day.toString());
    }
    return texts;
}

TEST(CoveredDays, from_the_date_through_the_end_date) {
    struct Case {
        const char* name;
        Entry entry;
        std::vector<std::string> days;
    };
    // The cases that aren't plain spans set the rule for bad input: an end earlier than the start
    // is ignored and leaves the start day alone, while a start that is empty or not a real day,
    // such as February 30, covers no days at all.
    const Case cases[] = {
        {"a span over a month's end",
         spanning("a", "2025-03-30", "2025-04-02"),
         {"2025-03-30", "2025-03-31", "2025-04-01", "2025-04-02"}},
        {"a leap day", spanning("b", "2024-02-28", "2024-03-01"), {"2024-02-28", "2024-02-29", "2024-03-01"}},
        {"an end equal to the date", spanning("c", "2025-05-06", "2025-05-06"), {"2025-05-06"}},
        {"an end before the date is none", spanning("d", "2025-05-06", "2025-05-01"), {"2025-05-06"}},
        {"undated", spanning("e", "", std::nullopt), {}},
        {"a date that is none", spanning("f", "2025-02-30", std::nullopt), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayTexts(coveredDays(c.entry)), c.days) << c.name;
    }
}

struct CalendarDaysTest : ::testing::Test {
    ModelFixture model;
    // Refers into the fixture's model, so it must stay declared after it: members are initialised
    // in the order they are declared.
    Store& store = model.store;

    void SetUp() override {
        // A project with a sub-note, and a note of its own.
        store.setNotes(
            {plainNote("work", "Work", {plainNote("sub", "Sub", {}, "work")}), plainNote("home", "Home")});
    }

    // Takes the entries by value so that each can be moved into a shared, constant record, the
    // form in which the store holds them.
    void setEntries(std::vector<Entry> entries) {
        std::vector<EntryPtr> shared;
        for (Entry& entry : entries) {
            shared.push_back(std::make_shared<const Entry>(std::move(entry)));
        }
        store.setEntries(RecordList<Entry>(std::move(shared)));
    }

    // The ids on each day that has any, as "date: id id".
    std::vector<std::string> listing(CalendarDate first, CalendarDate last,
                                     const std::function<bool(std::string_view)>& shows) {
        std::vector<std::string> lines;
        // A day that comes back without entries still gives a line, one that ends at its colon,
        // such as "2025-04-03:". The expected lists therefore show the empty days of a range too.
        for (const CalendarDay& day : entriesOnDays(store, first, last, shows)) {
            std::string line = day.date.toString() + ":";
            for (const EntryPtr& entry : day.entries) {
                line += " " + entry->id;
            }
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(CalendarDaysTest, lists_each_day_untimed_first_then_by_time_then_label) {
    Entry early = makeEntry("early", "work", "2025-03-31");
    early.timeStart = "09:00";
    Entry late = makeEntry("late", "home", "2025-03-31");
    late.timeStart = "14:30";
    Entry bLabel = makeEntry("b", "home", "2025-03-31");
    bLabel.label = "B";
    Entry aLabel = makeEntry("a", "work", "2025-03-31");
    aLabel.label = "A";
    Entry trip = makeEntry("trip", "home", "2025-03-30");
    trip.dateEnd = "2025-04-02";
    // Handed over out of order on purpose, so the expected order can come from sorting alone and
    // not from the order of storing. The undated entry must show on no day.
    setEntries({late, early, bLabel, aLabel, trip, makeEntry("undated", "home")});
    const auto all = [](std::string_view) { return true; };
    EXPECT_EQ(listing({2025, 3, 30}, {2025, 3, 31}, all),
              (std::vector<std::string>{"2025-03-30: trip", "2025-03-31: trip a b early late"}));
    // A span shows in both months' ranges.
    EXPECT_EQ(listing({2025, 4, 1}, {2025, 4, 3}, all),
              (std::vector<std::string>{"2025-04-01: trip", "2025-04-02: trip", "2025-04-03:"}));
    // A range whose first day lies after its last gives no days, not an error.
    EXPECT_TRUE(listing({2025, 4, 3}, {2025, 4, 1}, all).empty());
}

TEST_F(CalendarDaysTest, shows_a_rules_repeats_without_storing_them) {
    model.clock.setToday({2025, 5, 1});
    Note gym = *plainNote("gym", "Gym");
    Recurrence tuesdays;
    tuesdays.startDate = "2025-05-01";
    // The 2 picks out Tuesdays: of the nine days listed below, May 6 and May 13 are the Tuesdays,
    // and the first of them gets the repeat.
    tuesdays.days = std::vector<int>{2};
    tuesdays.timeStart = "07:00";
    gym.recurrence = tuesdays;
    store.setNotes({makeNote(std::move(gym))});
    // A day with an entry of the note's own has no repeat.
    setEntries({makeEntry("own", "gym", "2025-05-13")});
    // The repeat's id is made from the note's id and the day. May 13 would have one as well, but
    // the note's own entry takes its place.
    EXPECT_EQ(listing({2025, 5, 5}, {2025, 5, 13}, [](std::string_view) { return true; }),
              (std::vector<std::string>{"2025-05-05:", "2025-05-06: gym__recur__2025-05-06",
                                        "2025-05-07:", "2025-05-08:", "2025-05-09:", "2025-05-10:",
                                        "2025-05-11:", "2025-05-12:", "2025-05-13: own"}));
    // Listing must not write to the store: after it, the entry "own" is still the single one
    // there.
    EXPECT_EQ(store.entries().size(), 1u);
}

// With the default layout, column 0 is Sunday. Row 1 of this month therefore runs from March 2 to
// March 8, which puts the fair of the 4th to the 6th in columns 2 to 4 and the talk of the 5th in
// column 3.
TEST_F(CalendarDaysTest, a_month_has_its_days_in_weeks_and_its_spans_as_bars_clipped_to_it) {
    Entry trip = makeEntry("trip", "home", "2025-03-30");
    trip.dateEnd = "2025-04-02";
    Entry fair = makeEntry("fair", "work", "2025-03-04");
    fair.dateEnd = "2025-03-06";
    Entry talk = makeEntry("talk", "work", "2025-03-05");
    talk.timeStart = "10:00";
    setEntries({trip, fair, talk});
    const auto month = calendarMonthJson(store, "2025-03", calNoteFilter(store, {}));
    ASSERT_TRUE(month);
    const auto& weeks = (*month)["weeks"];
    // March 2025 starts on a Saturday: six rows, the first holding only the 1st.
    ASSERT_EQ(weeks.size(), 6u);
    // Places in the first row that fall before the 1st hold null, so the columns keep their
    // weekdays.
    EXPECT_EQ(weeks[0]["days"][5], nullptr);
    EXPECT_EQ(weeks[0]["days"][6], "2025-03-01");
    EXPECT_EQ(weeks[1]["cells"][3][0]["id"], "talk");
    EXPECT_EQ(weeks[1]["bars"][0]["id"], "fair");
    EXPECT_EQ(weeks[1]["bars"][0]["firstColumn"], 2);
    EXPECT_EQ(weeks[1]["bars"][0]["lastColumn"], 4);
    // One number for each column, counting the bars that lie over it: the fair covers columns 2 to
    // 4, and the others have none.
    EXPECT_EQ(weeks[1]["lanes"], (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
    // The trip runs into April: its bar stops at the 31st, a Monday.
    EXPECT_EQ(weeks[5]["bars"][0]["id"], "trip");
    EXPECT_EQ(weeks[5]["bars"][0]["firstColumn"], 0);
    EXPECT_EQ(weeks[5]["bars"][0]["lastColumn"], 1);
    // March 30 is covered by the trip, yet its cell is empty: an entry over several days is drawn
    // as a bar and not repeated in the cells.
    EXPECT_TRUE(weeks[5]["cells"][0].empty());
    // The month text needs a two-digit month; "2025-3" gives no result.
    EXPECT_FALSE(calendarMonthJson(store, "2025-3", calNoteFilter(store, {})));
}

TEST_F(CalendarDaysTest, a_year_has_twelve_small_months_with_each_days_colours_as_dots) {
    const auto colored = [](std::string id, std::string label, std::optional<std::string> color) {
        Entry entry = makeEntry(std::move(id), "home", "2026-02-10");
        entry.label = std::move(label);
        entry.color = std::move(color);
        return entry;
    };
    Entry trip = makeEntry("trip", "work", "2026-12-30");
    trip.dateEnd = "2027-01-02";
    trip.color = "#2f5fd0";
    // Labels A to E fix the day's order. Walking it gives red, blue, red again (skipped), the
    // note's own colour for D, and then green, which is dropped because three dots are already
    // there.
    setEntries({colored("a", "A", "#e11d48"), colored("b", "B", "#2f5fd0"), colored("c", "C", "#e11d48"),
                colored("d", "D", std::nullopt), colored("e", "E", "#16a34a"), trip});
    const auto year = calendarYearJson(store, 2026, calNoteFilter(store, {}));
    ASSERT_TRUE(year);
    const auto& months = (*year)["months"];
    ASSERT_EQ(months.size(), 12u);
    // February 2026 starts on a Sunday and has 28 days: four full rows.
    const auto& february = months[1];
    EXPECT_EQ(february["month"], "2026-02");
    ASSERT_EQ(february["weeks"].size(), 4u);
    EXPECT_EQ(february["weeks"][0][0]["date"], "2026-02-01");
    EXPECT_EQ(february["weeks"][3][6]["date"], "2026-02-28");
    // The 10th: distinct colours in the day's order, three at most; the note's colour for an
    // entry without one.
    const Json& tenth = february["weeks"][1][2];
    EXPECT_EQ(tenth["date"], "2026-02-10");
    EXPECT_EQ(tenth["dots"], (Json{"#e11d48", "#2f5fd0", store.noteColor("home")}));
    // February 11, the day after, has no entries: its dots are an empty list, not null as for a
    // place outside the month.
    EXPECT_TRUE(february["weeks"][1][3]["dots"].empty());
    // December 2026 starts on a Tuesday; the trip's dots stop at the year's end.
    const auto& december = months[11]["weeks"];
    EXPECT_EQ(december[0][1], nullptr);
    EXPECT_EQ(december[0][2]["date"], "2026-12-01");
    // The last row starts on Sunday, December 27, so column 3 is the 30th, the trip's first day.
    // Column 5 would be January 1 and is null, although the trip runs on to the 2nd.
    EXPECT_EQ(december[4][3]["dots"], (Json{"#2f5fd0"}));
    EXPECT_EQ(december[4][5], nullptr);
    // Year 0 is out of range and gives no result.
    EXPECT_FALSE(calendarYearJson(store, 0, calNoteFilter(store, {})));
}

TEST_F(CalendarDaysTest, the_time_grid_has_untimed_entries_tiles_and_bars_across_its_days) {
    Entry standup = makeEntry("standup", "work", "2025-05-06");
    standup.timeStart = "09:00";
    standup.timeEnd = "09:30";
    Entry review = makeEntry("review", "work", "2025-05-06");
    review.timeStart = "09:15";
    review.timeEnd = "10:15";
    Entry trip = makeEntry("trip", "home", "2025-05-07");
    trip.dateEnd = "2025-05-20";
    setEntries({standup, review, trip, makeEntry("errand", "home", "2025-05-05")});
    // Seven days from Sunday, May 4, at a height of 64 for an hour. Index 1 is thus May 5, and
    // index 2 is May 6.
    const Json week = calendarWeekJson(store, {2025, 5, 4}, 7, 64, calNoteFilter(store, {}));
    ASSERT_EQ(week["days"].size(), 7u);
    EXPECT_EQ(week["days"][1]["untimed"][0]["id"], "errand");
    // The two overlap from 09:15 to 09:30, so they share a group. The review lasts 60 minutes
    // against 30, which puts it ahead of the standup despite its later start.
    const Json& tiles = week["days"][2]["tiles"];
    ASSERT_EQ(tiles.size(), 2u);
    // The longer first, both halves of a group of two.
    EXPECT_EQ(tiles[0]["id"], "review");
    // A tile's top is its start time scaled by the hour height: nine full hours, plus a quarter of
    // 64 for the 15 minutes.
    EXPECT_EQ(tiles[0]["top"], 9 * 64 + 16);
    EXPECT_EQ(tiles[1]["id"], "standup");
    EXPECT_EQ(tiles[1]["left"], 35);
    ASSERT_EQ(week["bars"].size(), 1u);
    // The trip starts on May 7, column 3, and runs to May 20, so its bar is cut at column 6, the
    // last day of the grid.
    EXPECT_EQ(week["bars"][0]["firstColumn"], 3);
    EXPECT_EQ(week["bars"][0]["lastColumn"], 6);
    EXPECT_TRUE(week["days"][3]["untimed"].empty());
}

TEST_F(CalendarDaysTest, hiding_notes_counts_only_those_whose_state_changes) {
    std::set<std::string> hidden{"home"};
    // Of the three ids, "home" is hidden already and "missing" names no note, which leaves "work"
    // as the one change. The set is updated in place.
    EXPECT_EQ(setNotesHidden(store, {"home", "work", "missing"}, true, hidden), 1u);
    EXPECT_EQ(hidden, (std::set<std::string>{"home", "work"}));
    // Read before the second call, so the list holds what the first call sent: one event, for the
    // note that really changed.
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"notePrefUpdated"});
    EXPECT_EQ(store.mutationEvents()[0].toJson(),
              (Json{{"type", "notePrefUpdated"}, {"noteId", "work"}, {"prefs", {{"showOnCal", false}}}}));
    EXPECT_EQ(setNotesHidden(store, {"home"}, false, hidden), 1u);
    EXPECT_EQ(hidden, std::set<std::string>{"work"});
    const auto shows = calNoteFilter(store, {.hidden = hidden, .picks = {}, .mode = SoloMode::In});
    EXPECT_TRUE(shows("home"));
    EXPECT_FALSE(shows("work"));
}

TEST_F(CalendarDaysTest, the_note_filter_follows_hidden_notes_and_picks) {
    struct Case {
        const char* name;
        CalendarFilter filter;
        std::vector<std::string> shown;
    };
    // The braces give hidden notes, picked notes and mode, in that order. A pick brings in the
    // notes under it and overrides hiding for itself, but not for those below it.
    const Case cases[] = {
        {"nothing picked: all but the hidden", {{"sub"}, {}, SoloMode::In}, {"work", "home"}},
        {"picked in: the pick and the notes under it", {{}, {"work"}, SoloMode::In}, {"work", "sub"}},
        {"a hidden note picked shows", {{"work"}, {"work"}, SoloMode::In}, {"work", "sub"}},
        {"a hidden note under a pick does not", {{"sub"}, {"work"}, SoloMode::In}, {"work"}},
        {"picked out: all but the picks and the hidden", {{"home"}, {"sub"}, SoloMode::Out}, {"work"}},
    };
    for (const Case& c : cases) {
        const auto shows = calNoteFilter(store, c.filter);
        std::vector<std::string> shown;
        for (const char* id : {"work", "sub", "home"}) {
            if (shows(id)) {
                shown.push_back(id);
            }
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }

    // The same filter handed to the day listing: three entries share a day, and the one in the
    // picked note is left.
    setEntries({makeEntry("w", "work", "2025-05-06"), makeEntry("s", "sub", "2025-05-06"),
                makeEntry("h", "home", "2025-05-06")});
    EXPECT_EQ(listing({2025, 5, 6}, {2025, 5, 6}, calNoteFilter(store, {{}, {"home"}, SoloMode::In})),
              (std::vector<std::string>{"2025-05-06: h"}));
}

TEST(WeekStart, the_week_of_a_date_starts_on_the_devices_first_day) {
    struct Case {
        long long storedDay;
        base::CalendarDate date;
        base::CalendarDate start;
    };
    // 2026-12-16 is a Wednesday; 2026-12-19 a Saturday; 2026-12-20 a Sunday.
    const Case cases[] = {
        {0, {2026, 12, 16}, {2026, 12, 13}},
        {1, {2026, 12, 16}, {2026, 12, 14}},
        {6, {2026, 12, 16}, {2026, 12, 12}},
        {1, {2026, 12, 20}, {2026, 12, 14}},
        {6, {2026, 12, 19}, {2026, 12, 19}},
        {0, {2026, 12, 20}, {2026, 12, 20}},
        // Any other value starts weeks on Saturday.
        {3, {2026, 12, 16}, {2026, 12, 12}},
        {-1, {2027, 1, 1}, {2026, 12, 26}},
    };
    // The start is the nearest chosen weekday on or before the date. Wednesday the 16th goes back
    // two days to Monday the 14th, while a date that is itself the first weekday stays where it
    // is.
    for (const Case& c : cases) {
        EXPECT_EQ(startOfWeek(c.date, weekStartFromDay(c.storedDay)), c.start)
            << c.storedDay << " " << c.date.toString();
    }
}

TEST_F(CalendarDaysTest, months_and_years_lay_out_from_the_week_start) {
    struct Case {
        const char* month;
        WeekStart start;
        // Follows from the column of the 1st and the length of the month: in March 2026 from
        // Monday, 6 empty places and 31 days make 37, which need six rows of seven.
        std::size_t rows;
        int firstColumn; ///< where the 1st stands in the first row
    };
    const Case cases[] = {
        // February 2026 starts on a Sunday: four rows from Sunday, five from Monday or Saturday.
        {"2026-02", WeekStart::Sunday, 4, 0},
        {"2026-02", WeekStart::Monday, 5, 6},
        {"2026-02", WeekStart::Saturday, 5, 1},
        // March 2026 starts on a Sunday and has 31 days.
        {"2026-03", WeekStart::Monday, 6, 6},
        // June 2026 starts on a Monday.
        {"2026-06", WeekStart::Monday, 5, 0},
        {"2026-06", WeekStart::Sunday, 5, 1},
    };
    for (const Case& c : cases) {
        const auto month = calendarMonthJson(
            store, c.month, calNoteFilter(store, {}),
            MonthLayoutOptions{
                .weekStart = c.start, .colors = nullptr, .cellLimit = std::nullopt, .fullDay = std::nullopt});
        ASSERT_TRUE(month);
        EXPECT_EQ((*month)["weeks"].size(), c.rows) << c.month;
        const Json& days = (*month)["weeks"][0]["days"];
        EXPECT_EQ(days[static_cast<std::size_t>(c.firstColumn)], std::string(c.month) + "-01") << c.month;
        // stoi stops at the dash, so "2026-02" gives the year 2026.
        const auto year = calendarYearJson(store, std::stoi(c.month), calNoteFilter(store, {}), c.start);
        ASSERT_TRUE(year);
        // Skipping five characters leaves the month's two digits; "02" reads as 2, and taking one
        // off gives index 1 in the list of months.
        const Json& small = (*year)["months"][static_cast<std::size_t>(std::stoi(c.month + 5) - 1)]["weeks"];
        EXPECT_EQ(small.size(), c.rows) << c.month;
        EXPECT_EQ(small[0][static_cast<std::size_t>(c.firstColumn)]["date"], std::string(c.month) + "-01");
    }
}

TEST_F(CalendarDaysTest, a_months_cell_lists_timed_then_tasks_then_untimed_and_sends_what_it_shows) {
    const auto entry = [](std::string id, std::optional<std::string> time, bool task) {
        Entry made = makeEntry(std::move(id), "home", "2025-03-12");
        made.timeStart = std::move(time);
        // An entry that isn't a task leaves the flag unset instead of storing false.
        made.isTask = task ? std::optional(true) : std::nullopt;
        return made;
    };
    setEntries({entry("untimed", std::nullopt, false), entry("untimed task", std::nullopt, true),
                entry("task at 8", "08:00", true), entry("at 10", "10:00", false),
                entry("at 9", "09:00", false)});
    // Returns the ids the cell sends together with the count of those held back, so that a limit
    // can be checked on both sides.
    const auto cellIds = [&](const MonthLayoutOptions& options) {
        const auto month = calendarMonthJson(store, "2025-03", calNoteFilter(store, {}), options);
        // March 12, 2025 is a Wednesday in the third row.
        const Json& row = (*month)["weeks"][2];
        std::vector<std::string> ids;
        for (const Json& shown : row["cells"][3]) {
            ids.push_back(shown["id"].get<std::string>());
        }
        return std::make_pair(ids, row["more"][3].get<std::size_t>());
    };
    MonthLayoutOptions all;
    // Tasks come after the timed entries even when they have an earlier time: "task at 8" follows
    // "at 10". Without a limit nothing is held back, so the count is 0.
    EXPECT_EQ(cellIds(all), std::make_pair(std::vector<std::string>{"at 9", "at 10", "task at 8",
                                                                    "untimed task", "untimed"},
                                           std::size_t{0}));
    MonthLayoutOptions limited;
    limited.cellLimit = 2;
    // Five entries and a limit of two: the first two in the cell's order are sent, and the other
    // three are counted.
    EXPECT_EQ(cellIds(limited), std::make_pair(std::vector<std::string>{"at 9", "at 10"}, std::size_t{3}));
    // The day opened shows all, whatever the limit.
    limited.fullDay = base::CalendarDate{2025, 3, 12};
    EXPECT_EQ(cellIds(limited).second, 0u);
    EXPECT_EQ(cellIds(limited).first.size(), 5u);
}

TEST_F(CalendarDaysTest, a_days_note_lists_every_entry_covering_its_day_whatever_note_it_is_in) {
    Entry late = makeEntry("late", "work", "2025-05-06");
    late.timeStart = "15:00";
    Entry early = makeEntry("early", "home", "2025-05-06");
    early.timeStart = "08:00";
    Entry trip = makeEntry("trip", "sub", "2025-05-05");
    trip.dateEnd = "2025-05-07";
    setEntries({late, early, trip, makeEntry("other day", "home", "2025-05-07")});
    // The id carries the day itself. None of the entries set above belongs to this note; they are
    // gathered by date, the trip included because it covers the 6th without starting on it.
    const auto answer = noteWithEntries(store, "time-2025-05-06");
    // Fatal on failure, because the lines below read the value.
    ASSERT_TRUE(answer.ok()) << answer.error();
    std::vector<std::string> ids;
    for (const Json& entry : answer.value()["entries"]) {
        ids.push_back(entry["id"].get<std::string>());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"trip", "early", "late"}));
    EXPECT_EQ(answer.value()["listsDay"], true);
    EXPECT_EQ(answer.value()["handOrder"], false);
    // An ordinary note answers through the same call, but its list isn't drawn from a day.
    EXPECT_EQ(noteWithEntries(store, "work").value()["listsDay"], false);
}

TEST_F(CalendarDaysTest, the_notes_in_a_range_are_those_with_an_entry_on_its_days_each_once) {
    Entry trip = makeEntry("trip", "home", "2025-04-28");
    trip.dateEnd = "2025-05-02";
    setEntries({makeEntry("w1", "work", "2025-05-06"), makeEntry("w2", "work", "2025-05-07"), trip,
                makeEntry("later", "sub", "2025-06-01")});
    // The trip starts in April but reaches May 1 and 2, so "home" counts. "work" has two entries
    // and is named once, and June 1 lies just past the range.
    EXPECT_EQ(notesInRange(store, {2025, 5, 1}, {2025, 5, 31}), (std::vector<std::string>{"home", "work"}));
    // These days fall between the trip's end on May 2 and the first entry of "work" on May 6.
    EXPECT_EQ(notesInRange(store, {2025, 5, 3}, {2025, 5, 5}), std::vector<std::string>{});
}

} // namespace
} // namespace tamble::model
