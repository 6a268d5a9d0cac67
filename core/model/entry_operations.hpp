#pragma once

#include "core/model/store.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What a new entry starts with; unset fields take their defaults.
struct EntryCreation {
    std::string noteId;
    std::optional<std::string> id = std::nullopt;
    std::optional<std::string> date = std::nullopt;
    std::optional<std::string> label = std::nullopt;
    std::optional<Body> content = std::nullopt;
    std::optional<std::string> dateEnd = std::nullopt;
    std::optional<std::string> timeStart = std::nullopt;
    std::optional<std::string> timeEnd = std::nullopt;
    std::optional<bool> isTask = std::nullopt;
    std::optional<bool> isCompleted = std::nullopt;
    std::optional<std::string> location = std::nullopt;
    std::optional<std::string> color = std::nullopt;
    std::vector<std::string> tags = {};
    std::optional<base::Json> properties = std::nullopt;
    std::optional<Origin> origin = std::nullopt;
    std::optional<std::string> createdAt = std::nullopt;
    /// The entry being duplicated.
    std::optional<std::string> sourceEntryId = std::nullopt;
};

/// Makes an entry; answers its id, or the empty string when a rule refused it.
std::string createEntry(Store& store, const EntryCreation& creation);

struct EntryDeletion {
    std::vector<std::string> entryIds;
    std::optional<std::string> trashId = std::nullopt;
    bool silent = false;
};
void deleteEntry(Store& store, const EntryDeletion& deletion);

/// Moves an entry to another note, with the cards its body names.
void moveEntry(Store& store, std::string_view entryId, std::string_view targetNoteId);

/// Puts an entry at a position of its note's hand order; `within` limits the permutation to the
/// positions of a filtered list.
void reorderEntry(Store& store, std::string_view entryId, std::size_t toIndex,
                  const std::optional<std::vector<std::string>>& within = std::nullopt);

void updateEntryContent(Store& store, std::string_view entryId, const Body& content,
                        std::optional<base::Json> base = std::nullopt);
void updateEntryLabel(Store& store, std::string_view entryId, std::string_view label);
struct EntryDateChange {
    std::optional<std::string> date = std::nullopt;
    std::optional<std::string> dateEnd = std::nullopt;
    bool clearDate = false;
};
void updateEntryDate(Store& store, std::string_view entryId, const EntryDateChange& change);
struct EntryTimeChange {
    std::optional<std::string> timeStart = std::nullopt;
    std::optional<std::string> timeEnd = std::nullopt;
    bool clearTime = false;
};
void updateEntryTime(Store& store, std::string_view entryId, const EntryTimeChange& change);
void updateEntryLocation(Store& store, std::string_view entryId, std::string_view location);
void updateEntryColor(Store& store, std::string_view entryId, std::string_view color);
void updateEntryTask(Store& store, std::string_view entryId, bool isTask);
void toggleEntryCompleted(Store& store, std::string_view entryId);
void updateEntrySortOrder(Store& store, std::string_view entryId, double sortOrder);

/// The event that announces a written entry: the whole entry for a generated occurrence (it
/// becomes stored), else the changed fields.
ChangeEvent entryWriteEvent(const Entry& entry, base::Json fields,
                            std::optional<base::Json> base = std::nullopt);

/// A note's entries in shown order: by hand order when any ordinary entry has one (entries without
/// last, ties in list order), else newest date first.
std::vector<EntryPtr> orderedEntries(const Store& store, std::string_view noteId);
/// The same order without copying the note's list when it is in that order already, as a note's
/// entries usually are; otherwise `copy` holds the sorted entries the answer points into.
std::span<const EntryPtr> orderedEntries(const Store& store, std::string_view noteId,
                                         std::vector<EntryPtr>& copy);
/// Whether the note's entries are ordered by hand.
bool usesHandOrder(const Store& store, std::string_view noteId);

} // namespace tamble::model
