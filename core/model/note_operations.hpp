#pragma once

#include "core/model/store.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

inline constexpr std::string_view kDaysListDatedMessage =
    "Days list what's dated on them — add an event instead";
inline constexpr std::string_view kEntryOwnerMessage =
    "Entries move only between notebooks with the same owner. Into someone else’s, an entry is copied";
inline constexpr std::string_view kNoteSpaceMessage =
    "Notebooks move between Cloud and Local one at a time, from the notebook’s menu or by dragging it — "
    "these stayed "
    "where they were";
inline constexpr std::string_view kEntrySideMessage =
    "An entry stays on its side: it can’t move between a local notebook and a cloud one. Move the whole "
    "notebook "
    "instead";
inline constexpr std::string_view kTwoFoldersMessage =
    "Notebooks and entries can’t move from one local folder to another — it stayed in its folder. Move it to "
    "the "
    "cloud first, then to the other folder";
inline constexpr std::string_view kHomeFolderDayMessage =
    "Only notebooks in your home folder can go on a day — the calendar lives there";
inline constexpr std::string_view kGcalNamesMessage = "Calendar names are managed in Google Calendar";

/// What the Google Calendar guard says about an edit; nothing while no calendar is mirrored here,
/// which is all this model knows today. The calendar sync fills it in.
std::optional<std::string> googleGuard(const Store& store, std::string_view recordId);

/// Where a note goes when no parent is given: the home vault's root in local mode, else the top level.
std::optional<std::string> defaultParent(const Store& store);

struct NoteCreation {
    std::optional<std::string> parentId = std::nullopt;
    std::optional<std::string> vaultId = std::nullopt;
};
/// Makes a "Blank" note as the parent's last child; answers its id.
std::string createNote(Store& store, const NoteCreation& creation = {});
void ensureJotsNote(Store& store);
void ensureAllNote(Store& store);

struct NoteDeletionRequest {
    std::string noteId;
    std::vector<std::string> mediaIds = {};
    std::optional<std::string> trashId = std::nullopt;
};
/// Removes the note, its subtree, their entries and the placements in them.
void deleteNote(Store& store, const NoteDeletionRequest& request);

/// Moves a note under another parent, or files it on a day by its entries; see the rules.
void moveNote(Store& store, std::string_view noteId, std::optional<std::string> newParentId);

/// Moving a note to another space: where it goes and the bodies it takes there.
struct NoteTransplant {
    std::string noteId;
    std::optional<std::string> newParentId = std::nullopt;
    /// Note id → the body that note has in its new space.
    std::map<std::string, Body, std::less<>> noteContent = {};
    /// Entry id → the body that entry has in its new space.
    std::map<std::string, Body, std::less<>> entryContent = {};
    /// The vault a note filed on a day lives in.
    std::optional<std::string> vaultId = std::nullopt;
};
/// Moves a note with its subtree without announcing anything (the space move announces it),
/// replacing the given bodies. Nothing happens when the note or the new parent is missing, or the
/// parent lies inside the note's own subtree.
void transplantNote(Store& store, const NoteTransplant& transplant);

void updateNoteTitle(Store& store, std::string_view noteId, std::string_view title);
void updateNoteEmoji(Store& store, std::string_view noteId, std::string_view emoji);
void updateNoteColor(Store& store, std::string_view noteId, std::string_view color);
void updateNoteContent(Store& store, std::string_view noteId, const Body& content,
                       std::optional<base::Json> base = std::nullopt);
/// Sets a note's repeat rule (nothing removes it), brings its occurrences in line and refiles it.
/// Refused on days, which hold no entries of their own.
void updateNoteRecurrence(Store& store, std::string_view noteId, const std::optional<Recurrence>& recurrence);
void updateNoteBookmarked(Store& store, std::string_view noteId, bool pin,
                          std::optional<double> at = std::nullopt);

/// After an entry of a note filed on a day was made, moved, deleted or re-dated: when none of its
/// entries is on that day any more, the note moves to the day of `date`, else of its earliest dated entry.
void refileNote(Store& store, std::string_view noteId, std::optional<std::string> date = std::nullopt);

/// Takes back the last entry made on the calendar, and its note when it was made for it.
bool undoLastCalCreation(Store& store);

} // namespace tamble::model
