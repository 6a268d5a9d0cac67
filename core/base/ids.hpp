#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamble::base {

/// The id of the vault at a folder: the first 8 hex digits of the hash of its NFC path, so
/// reopening a folder finds the same records.
std::string vaultIdForPath(std::string_view folderPath);

/// The id of the root note that stands for an open vault.
std::string localRootNoteId(std::string_view vaultId);

/// The storage bucket naming a vault, for cards whose bytes live in that folder.
std::string localStorageBucket(std::string_view vaultId);

/// The media id of a file in a vault; renaming the file makes it a different card.
std::string localMediaId(std::string_view vaultId, std::string_view vaultPath);

/// The id of a note read from a file that cannot carry an id of its own.
std::string localNoteId(std::string_view vaultId, std::string_view vaultPath);

/// The placement of a card in a note, stable across reads of the same file.
std::string placementId(std::string_view noteId, std::string_view mediaId);

/// The link record showing an item (note, entry or media) inside a note.
std::string linkId(std::string_view noteId, std::string_view itemType, std::string_view itemId);

/// The placement of an image inside a drawing.
std::string drawingPlacementId(std::string_view drawingId, std::string_view mediaId);

/// The placement of a markup drawing on the PDF or picture it annotates.
std::string annotationPlacementId(std::string_view drawingId);

/// The model id of a recurrence's occurrence on a date ("YYYY-MM-DD").
std::string recurrenceOccurrenceId(std::string_view noteId, std::string_view date);

/// The id an occurrence carries in a file, where the note is implied by the file.
std::string recurrenceFileId(std::string_view date);

/// The note and date of an occurrence id, split back apart.
struct RecurrenceOccurrence {
    std::string noteId;
    std::string date;
};

/// The parts of a model occurrence id, or nothing when the id is not one.
std::optional<RecurrenceOccurrence> parseRecurrenceOccurrenceId(std::string_view id);

/// The date of an occurrence id as written in files, or nothing when the id is not one.
std::optional<std::string> parseRecurrenceFileId(std::string_view id);

} // namespace tamble::base
