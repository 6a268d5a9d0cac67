/*
 * Pins the rules that tie calendar notes to their places in the vault: a file stem gives a period
 * id, an id gives a path, and a path gives the role of a folder or file. Stems and ids must name a
 * real year, month, week or day to count. A day folder in a path claims what lies below it for
 * that day.
 */
#include "core/vault/calendar_folder.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;

TEST(CalendarFolder, period_ids_of_stems) {
    // Weeks are checked against their year: 2026 has 53 ISO weeks and 2025 has 52, so W53 is good
    // for the first alone. Numbers must be padded, and text after the date rejects the stem.
    struct Case {
        const char* stem;
        std::optional<std::string> id;
    } cases[] = {
        {"2026", "time-2026"},
        {"2026-11", "time-2026-11"},
        {"2026-W46", "time-2026-w46"},
        {"2026-w05", "time-2026-w05"},
        {"2026-11-03", "time-2026-11-03"},
        {"2024-02-29", "time-2024-02-29"},
        {"2026-W53", "time-2026-w53"},
        {"2026-13", std::nullopt},
        {"2026-00", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-W54", std::nullopt},
        {"2025-W53", std::nullopt},
        {"2026-W00", std::nullopt},
        {"W46", std::nullopt},
        {"26-11", std::nullopt},
        {"2026-1", std::nullopt},
        {"2026-11-3", std::nullopt},
        {"2026-11-03 Lunch", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(periodIdOfStem(c.stem), c.id) << c.stem;
    }
}

TEST(CalendarFolder, period_paths) {
    // Ids carry a lower-case w and file names an upper-case W. Months and weeks lie in the year's
    // folder, days one level deeper in the month's.
    struct Case {
        const char* id;
        std::optional<std::string> path;
    } cases[] = {
        {"time-2026", "Calendar/2026.md"},
        {"time-2026-11", "Calendar/2026/2026-11.md"},
        {"time-2026-w46", "Calendar/2026/2026-W46.md"},
        {"time-2026-11-03", "Calendar/2026/11/2026-11-03.md"},
        {"time-2026-13", std::nullopt},
        {"note-jots", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(periodPath(c.id), c.path) << c.id;
    }
    // A day's folder is its note's path without the extension; a month has no such folder.
    EXPECT_EQ(dayFolder("time-2026-11-03"), "Calendar/2026/11/2026-11-03");
    EXPECT_EQ(dayFolder("time-2026-11"), std::nullopt);
}

TEST(CalendarFolder, classifies_folders) {
    using Kind = CalendarFolderKind;
    // A day folder is known by its own name, so it counts under Misc too, while 2026-02-30 is no
    // date and stays scaffold. Deeper folders carry the id of the day folder above them.
    struct Case {
        const char* path;
        CalendarFolderClass folder;
    } cases[] = {
        {"Calendar", {Kind::Scaffold, std::nullopt}},
        {"Calendar/2026", {Kind::Scaffold, std::nullopt}},
        {"Calendar/2026/11", {Kind::Scaffold, std::nullopt}},
        {"Calendar/2026/11/2026-11-03", {Kind::DayFolder, "time-2026-11-03"}},
        {"Calendar/2026/11/2026-11-03/Trip/Day one", {Kind::InsideDayFolder, "time-2026-11-03"}},
        {"Calendar/Misc/2026-11-03", {Kind::DayFolder, "time-2026-11-03"}},
        {"Calendar/2026/02/2026-02-30", {Kind::Scaffold, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyCalendarFolder(c.path), c.folder) << c.path;
    }
}

TEST(CalendarFolder, classifies_files) {
    using Kind = CalendarFileKind;
    // Below a day folder the file's type does not matter. Elsewhere the stem must name a period
    // and the extension must be md in either case, which makes 2026-11-03.txt a stray.
    struct Case {
        const char* path;
        CalendarFileClass file;
    } cases[] = {
        {"Calendar/2026/11/2026-11-03.md", {Kind::PeriodBody, "time-2026-11-03"}},
        {"Calendar/2026/11/2026-11-03/Lunch.md", {Kind::FiledUnderDay, "time-2026-11-03"}},
        {"Calendar/2026/11/2026-11-03/Trip/photo.png", {Kind::FiledUnderDay, "time-2026-11-03"}},
        {"Calendar/2026/2026-w46.md", {Kind::PeriodBody, "time-2026-w46"}},
        {"Calendar/2026/W46.md", {Kind::Stray, std::nullopt}},
        {"Calendar/2026.MD", {Kind::PeriodBody, "time-2026"}},
        // A period body stands anywhere outside day folders; the first one found wins.
        {"Calendar/old/2026-11.md", {Kind::PeriodBody, "time-2026-11"}},
        {"Calendar/2026/2026-13.md", {Kind::Stray, std::nullopt}},
        {"Calendar/2026/11/2026-11-03.txt", {Kind::Stray, std::nullopt}},
        {"Calendar/Ideas.md", {Kind::Stray, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyCalendarFile(c.path), c.file) << c.path;
    }
}

TEST(CalendarFolder, calendar_is_reserved_only_where_the_vault_keeps_one) {
    EXPECT_EQ(reservedTopLevelFolders(true), std::vector<std::string>{"Calendar"});
    EXPECT_TRUE(reservedTopLevelFolders(false).empty());
    EXPECT_TRUE(isCalendarFolder("Calendar", true));
    EXPECT_FALSE(isCalendarFolder("Calendar", false));
    // The name is matched with its case, unlike the week letter and the extension above.
    EXPECT_FALSE(isCalendarFolder("calendar", true));
}
