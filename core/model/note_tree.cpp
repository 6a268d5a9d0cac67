/*
 * Searches and edits note trees without altering the one passed in. Insertion, update and removal
 * all go through one recursive edit that copies only the notes on the way to a change and shares
 * the rest with the old tree. When the id is not found they return the tree as it was, so a caller
 * that must not lose a note has to check the parent first. Lookups walk depth first, a note before
 * its children.
 */
#include "core/model/note_tree.hpp"

namespace tamble::model {

namespace {

// Each note is pushed before its branch is searched and popped if the branch fails, so on success
// the path runs from the top-level note to the match and on failure it is as it was.
bool findPath(std::string_view id, const NoteTree& tree, std::vector<NotePtr>& path) {
    for (const NotePtr& note : tree) {
        path.push_back(note);
        if (note->id == id || findPath(id, note->children, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

void collectIds(const Note& note, std::vector<std::string>& ids) {
    ids.push_back(note.id);
    for (const NotePtr& child : note.children) {
        collectIds(*child, ids);
    }
}

} // namespace

// For each node `edit` answers nothing to leave it and search its children, or a list to put in
// its place: empty removes it, and its children are then not visited. Every match is edited, not
// just the first. With A, B, C and B removed, the result starts as A, gains nothing for B, then
// takes C. Nothing is returned when no node changed.
std::optional<NoteTree> editNoteTree(const NoteTree& tree, const NodeEdit& edit) {
    std::optional<NoteTree> rebuilt;
    for (std::size_t nodeIdx = 0; nodeIdx < tree.size(); ++nodeIdx) {
        const NotePtr& node = tree[nodeIdx];
        std::optional<NoteTree> replacement = edit(node);
        if (!replacement) {
            if (auto children = editNoteTree(node->children, edit)) {
                Note copy = *node;
                copy.children = std::move(*children);
                replacement = NoteTree{makeNote(std::move(copy))};
            }
        }
        if (replacement && !rebuilt) {
            // Siblings before the first change are shared as they are.
            rebuilt = NoteTree(tree.begin(), tree.begin() + static_cast<std::ptrdiff_t>(nodeIdx));
        }
        if (replacement) {
            rebuilt->insert(rebuilt->end(), replacement->begin(), replacement->end());
        } else if (rebuilt) {
            rebuilt->push_back(node);
        }
    }
    return rebuilt;
}

NotePtr findNoteInTree(std::string_view id, const NoteTree& tree) {
    const std::vector<NotePtr> path = pathToNote(id, tree);
    return path.empty() ? nullptr : path.back();
}

std::vector<NotePtr> pathToNote(std::string_view id, const NoteTree& tree) {
    std::vector<NotePtr> path;
    findPath(id, tree, path);
    return path;
}

NoteTree insertNoteInTree(const NoteTree& tree, NotePtr note, std::optional<std::string_view> parentId) {
    if (!parentId) {
        NoteTree extended = tree;
        extended.push_back(std::move(note));
        return extended;
    }
    auto edited = editNoteTree(tree, [&](const NotePtr& node) -> std::optional<NoteTree> {
        if (node->id != *parentId) {
            return std::nullopt;
        }
        Note parent = *node;
        // The note is copied, not moved, because this callback can run for more than one node.
        parent.children.push_back(note);
        return NoteTree{makeNote(std::move(parent))};
    });
    return edited ? std::move(*edited) : tree;
}

NoteTree updateNoteRecursive(const NoteTree& tree, std::string_view id,
                             const std::function<Note(const Note&)>& update) {
    auto edited = editNoteTree(tree, [&](const NotePtr& node) -> std::optional<NoteTree> {
        return node->id == id ? std::optional(NoteTree{makeNote(update(*node))}) : std::nullopt;
    });
    return edited ? std::move(*edited) : tree;
}

NoteTree removeNoteFromTree(const NoteTree& tree, std::string_view id) {
    auto edited = editNoteTree(tree, [&](const NotePtr& node) -> std::optional<NoteTree> {
        return node->id == id ? std::optional(NoteTree{}) : std::nullopt;
    });
    return edited ? std::move(*edited) : tree;
}

// The note's own id comes first, followed by its descendants, parents before children; an unknown
// id gives an empty list.
std::vector<std::string> collectAllDescendantIds(std::string_view id, const NoteTree& tree) {
    std::vector<std::string> ids;
    if (const NotePtr note = findNoteInTree(id, tree)) {
        collectIds(*note, ids);
    }
    return ids;
}

} // namespace tamble::model
