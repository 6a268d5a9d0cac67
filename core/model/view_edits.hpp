#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"
#include "core/model/view_filters.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Changes a note's view: `patch` holds top-level view keys (null removes one). The change goes
/// into the shared view when the viewer may edit the note, else into their own override, and is
/// announced as `noteViewDefChanged` / `noteViewPrefChanged`. An error for an unknown note or a
/// setting that does not read.
[[nodiscard]] std::optional<std::string> changeNoteView(Store& store, std::string_view noteId,
                                                        const base::Json& patch);

/// One cell edit of a table: the row, the column and the value in the column's edit form (a
/// property value; the title text; the tag id list; a colour; an entry's date "YYYY-MM-DD" or
/// span "start/end"; its time "HH:MM/HH:MM"; its task state "none", "task" or "done"; null clears).
struct CellEdit {
    std::string rowId;
    std::string columnId;
    base::Json value;
};

/// A cell's value in the edit form, or an error for a row or column that cannot be edited.
base::Result<base::Json> cellEditValue(const Store& store, std::string_view rowId, std::string_view columnId);

/// The outcome of a batch of cell edits: how many cells changed.
struct CellEditOutcome {
    std::size_t changed = 0;
};

/// Applies the edits in order as one batch of the table, remembered for undoCellEdits with each
/// changed cell's value before and after. Every edit is checked first: an error changes nothing.
base::Result<CellEditOutcome> editCells(Store& store, const std::vector<CellEdit>& edits);

/// What taking back the last batch of cell edits did: the cells put back, and those skipped
/// because they no longer hold the value the edit gave them.
struct CellUndoOutcome {
    std::size_t restored = 0;
    std::vector<std::pair<std::string, std::string>> skipped;
};
/// Takes back the last batch of cell edits; nothing when none is left.
std::optional<CellUndoOutcome> undoCellEdits(Store& store);

/// Where a new row of a view goes and what it starts with.
struct ViewRowCreation {
    std::string noteId;
    /// In a grouped view, the group it is made in ("__none__" for the empty cells' group).
    std::optional<std::string> groupKey;
    /// The row the new entry goes right after in hand order, taking its date.
    std::optional<std::string> belowRowId;
    /// The date it starts with (the timeline's "New entry today").
    std::optional<std::string> date;
};

/// The note a view's new entries go into: `newRowsLandIn`, else Jots for the Everything scope
/// (and for days, which hold no entries of their own), else the note itself.
std::string landingNote(const Store& store, std::string_view noteId);

/// Makes an entry from a view; answers its id.
base::Result<std::string> createViewRow(Store& store, const ViewRowCreation& creation);

/// Adds a link to an existing notebook or card into the note ("Notebook" and "File" of "New row");
/// answers the link's id.
base::Result<std::string> linkIntoNote(Store& store, std::string_view noteId, std::string_view rowId);

/// Moves a row of a board or grouped table from one group to another by changing the cell the view
/// groups by. Only the done state and the user's own select, multi-select and checkbox definitions
/// can be changed so.
[[nodiscard]] std::optional<std::string> moveRowToGroup(Store& store, std::string_view noteId,
                                                        std::string_view rowId,
                                                        const std::optional<std::string>& fromKey,
                                                        const std::optional<std::string>& toKey);

/// Puts an own entry of the view at a position among the own entries the view shows, when the view
/// allows reordering by hand; else the reason it does not.
[[nodiscard]] std::optional<std::string> reorderViewRow(Store& store, std::string_view noteId,
                                                        std::string_view rowId, std::size_t toIndex,
                                                        const ViewToday& today);

} // namespace tamble::model
