#pragma once

#include "core/model/store.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Where a deletion keeps what it removes: the account's Recently deleted, a vault's .trash/
/// folder, or nowhere.
enum class DeletionDestination { None, Folder, Trash };

/// Where deleting this note (and its entries and cards) keeps it.
DeletionDestination deletionDestination(const Store& store, std::string_view noteId);
/// Where deleting these notes keeps them: the account when any goes there, else a folder when any
/// goes to one, else nowhere.
DeletionDestination deletionDestination(const Store& store, const std::vector<std::string>& noteIds);

/// What the confirmation says happens to a deleted note.
std::string_view noteDeletionText(DeletionDestination destination);
/// What the confirmation says happens to a deleted note's files.
std::string_view noteFilesDeletionText(DeletionDestination destination);

/// Said instead when the note's files are not deleted with it.
inline constexpr std::string_view kFilesStayText = "Files stay in your gallery.";

/// Whether a deleted note, or an entry of it, gets a trash item: only in the account, and not for
/// notes of a vault (the vault keeps its own .trash/), day notes or system notes, which hold
/// nothing worth restoring on their own.
bool keepsTrashItem(const Store& store, std::string_view noteId);

inline constexpr std::string_view kSignInToRestoreMessage = "Sign in to restore from Recently deleted";

/// The undo of the last deletion: the items the account is asked to restore. Without an account
/// nothing can be restored: the notice says so and the answer is nothing.
std::optional<LastDeletion> undoLastDeletion(Store& store);

} // namespace tamble::model
