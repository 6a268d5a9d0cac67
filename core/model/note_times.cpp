#include "core/model/note_times.hpp"

#include "core/model/note_tree.hpp"

namespace tamble::model {

namespace {

// Keeps the later of two timestamps, compared as moments: texts of other offsets or precisions
// do not sort as they read. A text that is no timestamp never wins over one that is.
void keepLater(std::optional<std::string>& latest, const std::optional<std::string>& candidate) {
    if (!candidate) {
        return;
    }
    const auto candidateMs = parseIsoTimestamp(*candidate);
    if (!latest || (candidateMs && parseIsoTimestamp(*latest).value_or(INT64_MIN) < *candidateMs)) {
        latest = candidate;
    }
}

} // namespace

std::optional<std::string> noteEditedAt(const Store& store, std::string_view noteId) {
    std::optional<std::string> latest;
    if (const NotePtr note = findNoteInTree(noteId, store.notes())) {
        keepLater(latest, note->updatedAt);
    }
    keepLater(latest, store.activityMark("notes", noteId));
    for (const EntryPtr& entry : store.entriesOfNote(noteId)) {
        keepLater(latest, entry->updatedAt);
        keepLater(latest, store.activityMark("entries", entry->id));
    }
    return latest;
}

std::optional<std::string> noteCreatedAt(const Store& store, std::string_view noteId) {
    std::optional<std::string> latest;
    if (const NotePtr note = findNoteInTree(noteId, store.notes())) {
        keepLater(latest, note->createdAt);
    }
    keepLater(latest, store.activityMark("createdNotes", noteId));
    return latest;
}

} // namespace tamble::model
