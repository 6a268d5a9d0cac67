#pragma once

#include "core/base/json.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tamble::model {

/// The root of the calendar tree of years, months, weeks and days.
inline constexpr std::string_view kCalendarRootId = "note-vostrel";
inline constexpr std::string_view kCalendarRootTitle = "Calendar";

/// The inbox note that quick captures land in.
inline constexpr std::string_view kJotsNoteId = "note-jots";
inline constexpr std::string_view kJotsNoteTitle = "Jots";

/// The "Everything" note, a database over every record.
inline constexpr std::string_view kAllNoteId = "note-all";
inline constexpr std::string_view kAllNoteTitle = "Everything";

/// The group holding the mirrored Google calendars.
inline constexpr std::string_view kGcalRootId = "gcal-root";
inline constexpr std::string_view kGcalRootTitle = "Google Calendar";

/// Prefix of the root note of an open vault; the vault id follows.
inline constexpr std::string_view kLocalRootPrefix = "note-local-";

/// Prefix of every note of the calendar tree.
inline constexpr std::string_view kTimeNotePrefix = "time-";

/// The roots that no record is stored under as a real note; local roots are virtual as well.
inline constexpr std::array<std::string_view, 2> kVirtualRootIds = {kCalendarRootId, kGcalRootId};

/// The view the "Everything" note shows: a table with no scope.
inline const base::Json kAllNoteView = {{"v", 1}, {"layout", "table"}, {"scope", {{"kind", "none"}}}};

/// Whether the id is the root note of an open vault.
bool isLocalRootId(std::string_view id);

/// The vault id a local root note stands for, or nothing for any other id.
std::optional<std::string_view> vaultIdOfLocalRoot(std::string_view id);

/// Whether the id is one of kVirtualRootIds or a local root.
bool isVirtualRootId(std::string_view id);

} // namespace tamble::model
