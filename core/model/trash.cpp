/*
 * Decides where deleted notes end up, words the confirmation for it, and carries out the deletion.
 * The destination computed from the store selects both confirmation texts, so the question asked
 * and the outcome rest on the same lookup. Deleting works in two phases: first it settles which
 * notes and which media cards go, reading the store unchanged, then it applies the removals in one
 * batch. Undoing hands back the store's record of the last deletion and leaves the restoring to
 * the caller.
 */
#include "core/model/trash.hpp"

#include "core/base/uuid.hpp"
#include "core/model/media_operations.hpp"
#include "core/model/media_views.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/note_tree.hpp"

#include <algorithm>
#include <set>

namespace tamble::model {

// A note in a local folder answers Folder whether or not a user is signed in; the account matters
// just for the other notes.
DeletionDestination deletionDestination(const Store& store, std::string_view noteId) {
    if (store.localFolderOf(noteId)) {
        return DeletionDestination::Folder;
    }
    return store.signedInUser() ? DeletionDestination::Trash : DeletionDestination::None;
}

DeletionDestination deletionDestination(const Store& store, const std::vector<std::string>& noteIds) {
    DeletionDestination widest = DeletionDestination::None;
    for (const auto& id : noteIds) {
        // Taking the maximum relies on the enum's order None < Folder < Trash. One note in a
        // folder and one in the account give Trash; an empty list stays at None.
        widest = std::max(widest, deletionDestination(store, id));
    }
    return widest;
}

namespace {

// What a note deletion's confirmation says, by destination (in the enum's order).
struct DestinationTexts {
    std::string_view note;
    std::string_view files;
};
constexpr DestinationTexts kDestinationTexts[] = {
    {"This cannot be undone.", "Files and their data are removed for good."},
    {"A copy goes to the folder’s .trash/.", "Files go to the folder’s .trash/."},
    {"It goes to Recently deleted for 30 days.", "Files go to Recently deleted with it."},
};

} // namespace

std::string_view noteDeletionText(DeletionDestination destination) {
    return kDestinationTexts[static_cast<int>(destination)].note;
}

std::string_view noteFilesDeletionText(DeletionDestination destination) {
    return kDestinationTexts[static_cast<int>(destination)].files;
}

// With the title Plans, 0 gives "Delete “Plans”?" and 1 gives "Delete “Plans” and 1 notebook
// inside?".
std::string noteDeletionQuestion(std::string_view title, std::size_t subNotes) {
    std::string question = "Delete “" + std::string(title) + "”";
    if (subNotes == 0) {
        return question + "?";
    }
    return question + " and " + std::to_string(subNotes) + (subNotes == 1 ? " notebook" : " notebooks") +
           " inside?";
}

void deleteNotes(Store& store, const std::vector<std::string>& noteIds, DeleteFiles files) {
    // A chosen note inside another chosen one goes with its ancestor.
    std::vector<std::string> chosen;
    for (const auto& id : noteIds) {
        const auto path = pathToNote(id, store.notes());
        const bool inside = std::any_of(path.begin(), path.end(), [&](const NotePtr& ancestor) {
            return ancestor->id != id &&
                   std::find(noteIds.begin(), noteIds.end(), ancestor->id) != noteIds.end();
        });
        // An id without a path in the tree is dropped, and so is a repeat. With B inside A, the
        // ids B, A, A leave just A.
        if (!path.empty() && !inside && std::find(chosen.begin(), chosen.end(), id) == chosen.end()) {
            chosen.push_back(id);
        }
    }
    const auto subtreeOf = [&](const std::string& id, std::set<std::string>& notes,
                               std::set<std::string>& entries) {
        for (const auto& inner : collectAllDescendantIds(id, store.notes())) {
            notes.insert(inner);
            for (const EntryPtr& entry : store.entriesOfNote(inner)) {
                entries.insert(entry->id);
            }
        }
    };
    // Sized even when files stay, because the batch below indexes it by note; the lists are then
    // empty and no card is removed.
    std::vector<std::vector<std::string>> claims(chosen.size());
    if (files == DeleteFiles::Yes) {
        std::set<std::string> allNotes;
        std::set<std::string> allEntries;
        for (const auto& id : chosen) {
            subtreeOf(id, allNotes, allEntries);
        }
        const auto& data = store.data();
        // Judged over all chosen notes together. A card placed in chosen notes A and B and nowhere
        // else counts as placed only here, although neither note alone would show that.
        const auto onlyHere =
            partitionMediaForDelete(data.placements, allNotes, allEntries, data.media).onlyHere;
        std::set<std::string> claimed;
        for (std::size_t noteIdx = 0; noteIdx < chosen.size(); ++noteIdx) {
            std::set<std::string> notes;
            std::set<std::string> entries;
            subtreeOf(chosen[noteIdx], notes, entries);
            // Cards placed only here across all chosen notes, reached from this note's subtree.
            const auto reached = partitionMediaForDelete(data.placements, notes, entries, data.media);
            // Both lists are walked because a card shared by two chosen notes is elsewhere from
            // the view of each one. The check against the joint list then drops cards that also
            // live outside the selection, and the set gives a shared card to the first note that
            // reaches it.
            for (const auto& list : {reached.onlyHere, reached.alsoElsewhere}) {
                for (const auto& cardId : list) {
                    if (std::find(onlyHere.begin(), onlyHere.end(), cardId) != onlyHere.end() &&
                        claimed.insert(cardId).second) {
                        claims[noteIdx].push_back(cardId);
                    }
                }
            }
        }
    }
    // The claims are complete before this point, since deleting a note changes the placements they
    // are worked out from.
    store.batchMutations([&] {
        for (std::size_t noteIdx = 0; noteIdx < chosen.size(); ++noteIdx) {
            deleteNote(store, {chosen[noteIdx], claims[noteIdx], base::mintUuid()});
            for (const auto& cardId : claims[noteIdx]) {
                removeMedia(store, {cardId});
            }
        }
    });
}

// Narrower than deletionDestination, which does not look at whether the id is a day note or a
// system note.
bool keepsTrashItem(const Store& store, std::string_view noteId) {
    return store.signedInUser() && !store.localFolderOf(noteId) && !isTimeNoteId(noteId) &&
           !isSystemNoteId(noteId);
}

std::optional<LastDeletion> undoLastDeletion(Store& store) {
    const auto& deletion = store.lastDeletion();
    // Checked before the sign-in, so a signed-out user with nothing to undo gets no notice.
    if (!deletion) {
        return std::nullopt;
    }
    if (!store.signedInUser()) {
        store.setGuardNotice(std::string(kSignInToRestoreMessage));
        return std::nullopt;
    }
    return deletion;
}

} // namespace tamble::model
