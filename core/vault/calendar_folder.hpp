#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// The period id a file stem names (`2026` → `time-2026`, `2026-11` → `time-2026-11`,
/// `2026-W46` or `2026-w46` → `time-2026-w46`, `2026-11-03` → `time-2026-11-03`), or nothing when
/// the stem has another form or names no real period (`2026-13`, `2026-02-30`, `2026-W54`).
std::optional<std::string> periodIdOfStem(std::string_view stem);

/// Where the system writes a period's body: `Calendar/YYYY.md`, `Calendar/YYYY/YYYY-MM.md`,
/// `Calendar/YYYY/YYYY-WNN.md` or `Calendar/YYYY/MM/YYYY-MM-DD.md`; nothing for another id.
std::optional<std::string> periodPath(std::string_view periodId);

/// The folder of the notes filed under a day, `Calendar/YYYY/MM/YYYY-MM-DD`; nothing unless
/// `dayId` is a day's id.
std::optional<std::string> dayFolder(std::string_view dayId);

/// What a folder under `Calendar/` is.
enum class CalendarFolderKind {
    /// `Calendar` itself and the folders of years and months that hold the period files.
    Scaffold,
    /// The folder named by a day.
    DayFolder,
    /// A folder somewhere inside a day folder.
    InsideDayFolder,
};

struct CalendarFolderClass {
    CalendarFolderKind kind = CalendarFolderKind::Scaffold;
    /// The day's id for a day folder or a folder inside one.
    std::optional<std::string> dayId;
    friend bool operator==(const CalendarFolderClass&, const CalendarFolderClass&) = default;
};

/// Classifies a folder's vault path at or under `Calendar/`.
CalendarFolderClass classifyCalendarFolder(std::string_view folderPath);

/// What a file under `Calendar/` is.
enum class CalendarFileKind {
    /// A note filed under a day: its folder is a day folder or inside one.
    FiledUnderDay,
    /// A `.md` file whose stem names a period, outside day folders.
    PeriodBody,
    /// Anything else: an ordinary note.
    Stray,
};

struct CalendarFileClass {
    CalendarFileKind kind = CalendarFileKind::Stray;
    /// The day for a file filed under one, the period for a period body.
    std::optional<std::string> id;
    friend bool operator==(const CalendarFileClass&, const CalendarFileClass&) = default;
};

/// Classifies a file's vault path under `Calendar/`.
CalendarFileClass classifyCalendarFile(std::string_view filePath);

/// Whether a file name is a note file (`.md` in any case, not starting with ".").
bool isNoteFileName(std::string_view name);

/// Top-level folder names notes cannot take when laid out as paths: `Calendar` in a vault that
/// keeps the calendar, none elsewhere.
std::vector<std::string> reservedTopLevelFolders(bool keepsCalendar);

/// Whether a top-level folder is walked by the calendar rules rather than as notes.
bool isCalendarFolder(std::string_view topLevelName, bool keepsCalendar);

} // namespace tamble::vault
