#pragma once

#include "core/model/store.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tamble::model {

/// A fresh snapshot from the cloud.
struct Snapshot {
    NoteTree notes;
    std::vector<EntryPtr> entries;
    std::vector<TemplatePtr> templates;
    /// When the fetch began (ms); events the cloud acknowledged since then may be missing from it.
    std::optional<std::int64_t> fetchedFrom;
};

/// The events a snapshot may not show yet, in replay order: those the cloud acknowledged at or
/// after `fetchedFrom` (when given), then the held cloud events, then the queued cloud events.
std::vector<ChangeEvent> pendingWrites(const Outbox& outbox, std::optional<std::int64_t> fetchedFrom);

/// The snapshot with the events laid over it. Only note, entry and template events are replayed;
/// events about records the snapshot lacks change nothing, except that note-level events about a
/// missing time note materialise it first.
Snapshot overlayEvents(Snapshot snapshot, const std::vector<ChangeEvent>& events);

/// Replaces the model's notes, entries and templates by the snapshot, with the pending writes laid
/// over it when asked. What lives in open local folders stays as it was: the folder roots and
/// their subtrees, the entries of folder notes, folder notes filed under day notes (grafted back
/// under their days) and folder templates; in local mode day notes keep their bodies and
/// properties too. An entry id that occurs twice in the result is reported in the log.
void setData(Store& store, Snapshot snapshot, bool overlayPendingWrites);

} // namespace tamble::model
