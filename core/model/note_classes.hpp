#pragma once

#include "core/model/entry.hpp"
#include "core/model/note.hpp"

#include <string_view>

namespace tamble::model {

/// A note of the calendar tree (year, month, week or day), recognised by its prefix alone.
bool isTimeNoteId(std::string_view id);

/// A note made up on demand (time notes and Jots); such notes change properties and tags through
/// whole-map events because they may not exist as records yet.
bool isLazyNoteId(std::string_view id);

/// A note the system keeps for itself: Jots, Everything, the calendar root or a vault root.
bool isSystemNoteId(std::string_view id);

/// Whether the user may give the note a colour: neither a system note nor a time note.
bool isColourableNoteId(std::string_view id);

/// A note that keeps its place and cannot be dragged: time, system, virtual root or mirrored.
bool isPositionalNote(const Note& note);

/// A recurrence occurrence nobody has written in; it is left out of manual ordering and of the
/// note's default active entries, since the rule recreates it anyway.
bool isEngineOwnedEntry(const Entry& entry);

} // namespace tamble::model
