/*
 * Sorts notes by their reserved ids, and by source for mirrored ones, with the wider classes built
 * from the narrower.
 */
#include "core/model/note_classes.hpp"

#include "core/model/reserved_ids.hpp"

namespace tamble::model {

bool isTimeNoteId(std::string_view id) {
    return id.starts_with(kTimeNotePrefix);
}

bool isLazyNoteId(std::string_view id) {
    return isTimeNoteId(id) || id == kJotsNoteId;
}

bool isSystemNoteId(std::string_view id) {
    return id == kJotsNoteId || id == kAllNoteId || id == kCalendarRootId || isLocalRootId(id);
}

bool isColourableNoteId(std::string_view id) {
    return !isSystemNoteId(id) && !isTimeNoteId(id);
}

bool isPositionalNote(const Note& note) {
    return isTimeNoteId(note.id) || isSystemNoteId(note.id) || isVirtualRootId(note.id) ||
           note.source == RecordSource::Gcal;
}

// Both conditions matter: once a generated entry has content it counts as the user's, and an empty
// entry the user made does too.
bool isEngineOwnedEntry(const Entry& entry) {
    return entry.generated == true && !hasContent(entry.content);
}

} // namespace tamble::model
