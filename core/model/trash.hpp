#pragma once

#include "core/model/store.hpp"

#include <cstddef>
#include <optional>
#include <string>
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

/// The question before deleting a note: "Delete “Plans”?", or with sub-notes
/// "Delete “Plans” and 2 notebooks inside?".
std::string noteDeletionQuestion(std::string_view title, std::size_t subNotes);

/// Whether the cards placed only in what is deleted go with it.
enum class DeleteFiles { No, Yes };
/// Deletes notes as the interface does, as one batch: each chosen note (one inside another goes
/// with it) gets a new trash id and is deleted with the cards it claims, then those cards are
/// removed. A card goes with the first chosen note whose subtree it is placed only in.
void deleteNotes(Store& store, const std::vector<std::string>& noteIds, DeleteFiles files);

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
