#pragma once

#include "core/base/calendar_date.hpp"
#include "core/model/note.hpp"
#include "core/model/time_note.hpp"

#include <string_view>
#include <vector>

namespace tamble::model {

/// The made-up note for a time-note id: its id, title, parent and no children.
Note makeTimeNote(const TimeNoteId& id);

/// The made-up calendar root, without children.
Note makeCalendarRoot();

/// The chain of time notes from the year down to the given one, by the calendar tree's parent rule.
std::vector<TimeNoteId> timeNoteChain(const TimeNoteId& id);

/// The tree with every missing node on the path calendar root → year → month → week → day of a
/// time note added. A new node goes before the first time-note sibling whose id sorts after it,
/// so the calendar stays in order while other children keep their places. A missing calendar root
/// is added at the end of the top level; an id that is no valid time note changes nothing.
NoteTree materialiseTimeNote(const NoteTree& tree, std::string_view id);

/// A new calendar root holding every day from the first of the month six months before `today` to
/// the last of the month twelve months after it.
NotePtr freshCalendarRoot(base::CalendarDate today);

} // namespace tamble::model
