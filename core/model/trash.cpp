#include "core/model/trash.hpp"

#include "core/model/note_classes.hpp"

namespace tamble::model {

DeletionDestination deletionDestination(const Store& store, std::string_view noteId) {
    if (store.localFolderOf(noteId)) {
        return DeletionDestination::Folder;
    }
    return store.signedInUser() ? DeletionDestination::Trash : DeletionDestination::None;
}

DeletionDestination deletionDestination(const Store& store, const std::vector<std::string>& noteIds) {
    DeletionDestination widest = DeletionDestination::None;
    for (const auto& id : noteIds) {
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

bool keepsTrashItem(const Store& store, std::string_view noteId) {
    return store.signedInUser() && !store.localFolderOf(noteId) && !isTimeNoteId(noteId) &&
           !isSystemNoteId(noteId);
}

std::optional<LastDeletion> undoLastDeletion(Store& store) {
    const auto& deletion = store.lastDeletion();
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
