#pragma once

#include "core/model/operation_arguments.hpp"

namespace tamble::model {

/// The operations of a note's database view, called by name like every model operation:
/// changeNoteView, editCells, undoCellEdits, createViewRow, linkIntoView, moveRowToGroup and
/// reorderViewRow.
OperationTable viewOperations();

} // namespace tamble::model
