#pragma once

#include "core/model/note.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Decides what becomes of one node while a tree is rebuilt: nothing to look inside its children,
/// or the nodes that take its place (none to drop it, one to replace it).
using NodeEdit = std::function<std::optional<NoteTree>(const NotePtr&)>;

/// The tree with the edit applied in pre-order, or nothing when no node changed. Every subtree the
/// edit did not touch is shared with the input, so unchanged notes keep their identity.
std::optional<NoteTree> editNoteTree(const NoteTree& tree, const NodeEdit& edit);

/// The first note with the id in pre-order, or null.
NotePtr findNoteInTree(std::string_view id, const NoteTree& tree);

/// The notes from the top level down to the note with the id, or empty when it is not in the tree.
std::vector<NotePtr> pathToNote(std::string_view id, const NoteTree& tree);

/// The tree with the note appended as the last child of the parent, or at the end of the top
/// level when no parent is given. An unknown parent leaves the tree as it is.
NoteTree insertNoteInTree(const NoteTree& tree, NotePtr note, std::optional<std::string_view> parentId = {});

/// The tree with the note of that id replaced by the function's result for it.
NoteTree updateNoteRecursive(const NoteTree& tree, std::string_view id,
                             const std::function<Note(const Note&)>& update);

/// The tree without the note of that id and its whole subtree.
NoteTree removeNoteFromTree(const NoteTree& tree, std::string_view id);

/// The note's id followed by all its descendants' ids in pre-order; empty when not found.
std::vector<std::string> collectAllDescendantIds(std::string_view id, const NoteTree& tree);

} // namespace tamble::model
