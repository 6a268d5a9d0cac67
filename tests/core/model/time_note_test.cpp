/*
 * Checks the round trip between time note ids and their parsed form. A table of ids goes through
 * parseTimeNoteId, and the parsed value then feeds toString, timeNoteTitle and timeNoteParentId.
 * Ids outside the calendar or the exact spelling must give no value.
 */
#include "core/model/time_note.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

TEST(TimeNote, rejects_ids_whose_numbers_name_no_real_time) {
    // Each id misses by one detail: 2021 has 52 ISO weeks, 2023 is no leap year, and a capital W,
    // a one-digit month or a trailing letter is refused too.
    for (const char* id : {"time-2024-02-30", "time-2024-13", "time-2024-w54", "time-2024-00",
                           "time-2024-w00", "time-2021-w53", "time-2023-02-29", "time-24", "time-2024-1",
                           "time-2024-W01", "time-2024-01-01x", "time-abcd", "note-2024", "time-"}) {
        EXPECT_FALSE(parseTimeNoteId(id)) << id;
    }
}

TEST(TimeNote, reads_every_level_and_writes_it_back) {
    struct Case {
        const char* id;
        TimeLevel level;
        const char* title;
        const char* parent;
    };
    // Parents climb from day to ISO week, to the month holding that week's Thursday, to the year:
    // 2024-12-30 leads to time-2025-w01, then time-2025-01.
    const Case cases[] = {
        {"time-2025", TimeLevel::Year, "2025", "note-vostrel"},
        {"time-2025-01", TimeLevel::Month, "January", "time-2025"},
        // Monday 2024-12-30 to Sunday 2025-01-05: the Thursday falls in January 2025.
        {"time-2025-w01", TimeLevel::Week, "Week 1", "time-2025-01"},
        {"time-2024-12-30", TimeLevel::Day, "December 30th", "time-2025-w01"},
        // 2020 has 53 weeks; its last one has Thursday 2020-12-31.
        {"time-2020-w53", TimeLevel::Week, "Week 53", "time-2020-12"},
        {"time-2021-01-03", TimeLevel::Day, "January 3rd", "time-2020-w53"},
        // Thursday 2024-08-01 takes the week of Monday 2024-07-29 into August.
        {"time-2024-w31", TimeLevel::Week, "Week 31", "time-2024-08"},
        {"time-2024-02-29", TimeLevel::Day, "February 29th", "time-2024-w09"},
        {"time-2025-03-22", TimeLevel::Day, "March 22nd", "time-2025-w12"},
        {"time-2025-05-11", TimeLevel::Day, "May 11th", "time-2025-w19"},
        {"time-2025-01-01", TimeLevel::Day, "January 1st", "time-2025-w01"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseTimeNoteId(c.id);
        // Stops before an empty result is dereferenced below.
        ASSERT_TRUE(parsed) << c.id;
        EXPECT_EQ(parsed->level, c.level) << c.id;
        EXPECT_EQ(parsed->toString(), c.id);
        EXPECT_EQ(timeNoteTitle(*parsed), c.title) << c.id;
        EXPECT_EQ(timeNoteParentId(*parsed), c.parent) << c.id;
    }
}

} // namespace
} // namespace tamble::model
