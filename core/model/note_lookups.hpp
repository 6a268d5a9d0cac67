#pragma once

#include "core/model/entry.hpp"
#include "core/model/note.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tamble::model {

/// The note with the id: the first in the tree, else for a valid time-note id a made-up node with
/// its id, title and parent, else null. Time notes need not exist before something is filed on them.
NotePtr noteById(const NoteTree& tree, std::string_view id);

/// The colour a note shows: its own, else the nearest coloured ancestor's, else the default.
std::string noteColor(const NoteTree& tree, std::string_view id);

/// The colour a new note inside `parentId` starts with: the parent's or its nearest coloured
/// ancestor's; nothing at the top level or when no ancestor has one.
std::optional<std::string> newNoteColor(const NoteTree& tree, std::optional<std::string_view> parentId);

/// The colour an entry shows: its own, else its note's shown colour.
std::string entryColor(const Entry& entry, const NoteTree& tree);

/// The vault a note lives in: the one whose root it is under, or the one it was filed from on a
/// day note; nothing for a note outside every vault.
std::optional<std::string> localFolderOf(const NoteTree& tree, std::string_view noteId);

/// The ids of every note that lives in a vault.
std::unordered_set<std::string> localNoteIds(const NoteTree& tree);

/// The ids of a note's entries that someone wrote (not engine-owned), in list order; always empty
/// for time notes and Jots, whose entries are gathered by date rather than owned.
std::vector<std::string> userEntryIds(std::string_view noteId, std::span<const Entry> entries);

} // namespace tamble::model
