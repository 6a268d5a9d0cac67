/*
 * Answers questions about a note from its place in the tree: its colour, the vault it lives in and
 * its entries. Colour and vault are inherited, so the lookups take the path to the note and search
 * it from the note upwards, where the nearest value wins. `localNoteIds` gets the same inheritance
 * by walking down once and passing the state along.
 */
#include "core/model/note_lookups.hpp"

#include "core/base/color.hpp"
#include "core/model/calendar_tree.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"

namespace tamble::model {

namespace {

std::optional<std::string> nearestColor(const std::vector<NotePtr>& path) {
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
        if ((*node)->color) {
            return (*node)->color;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ownFolder(const Note& note) {
    if (const auto vaultId = vaultIdOfLocalRoot(note.id)) {
        return std::string(*vaultId);
    }
    return note.vaultId;
}

// Below a local note everything is local, so the flag is never cleared on the way down.
void collectLocal(const NoteTree& tree, bool insideVault, std::unordered_set<std::string>& ids) {
    for (const NotePtr& note : tree) {
        const bool local = insideVault || ownFolder(*note).has_value();
        if (local) {
            ids.insert(note->id);
        }
        collectLocal(note->children, local, ids);
    }
}

} // namespace

NotePtr noteById(const NoteTree& tree, std::string_view id) {
    // A note in the tree wins, with whatever was stored in it; only a time id not found there gets
    // a note made on the spot, which is not added to the tree.
    if (NotePtr found = findNoteInTree(id, tree)) {
        return found;
    }
    const auto timeId = parseTimeNoteId(id);
    return timeId ? makeNote(makeTimeNote(*timeId)) : nullptr;
}

std::string noteColor(const NoteTree& tree, std::string_view id) {
    return nearestColor(pathToNote(id, tree)).value_or(std::string(base::kDefaultNoteColor));
}

std::optional<std::string> newNoteColor(const NoteTree& tree, std::optional<std::string_view> parentId) {
    // Leaves the colour unset when no ancestor has one, where `noteColor` would fall back to the
    // default.
    return parentId ? nearestColor(pathToNote(*parentId, tree)) : std::nullopt;
}

std::string entryColor(const Entry& entry, const NoteTree& tree) {
    return entry.color ? *entry.color : noteColor(tree, entry.noteId);
}

std::optional<std::string> localFolderOf(const NoteTree& tree, std::string_view noteId) {
    const std::vector<NotePtr> path = pathToNote(noteId, tree);
    // The nearest claim wins: a note filed on a day names its vault even under the calendar.
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
        if (auto folder = ownFolder(**node)) {
            return folder;
        }
    }
    return std::nullopt;
}

std::unordered_set<std::string> localNoteIds(const NoteTree& tree) {
    std::unordered_set<std::string> ids;
    collectLocal(tree, false, ids);
    return ids;
}

std::vector<std::string> userEntryIds(std::string_view noteId, std::span<const Entry> entries) {
    std::vector<std::string> ids;
    // Time notes and Jots give an empty list even when they have entries.
    if (isTimeNoteId(noteId) || noteId == kJotsNoteId) {
        return ids;
    }
    for (const Entry& entry : entries) {
        if (entry.noteId == noteId && !isEngineOwnedEntry(entry)) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

} // namespace tamble::model
