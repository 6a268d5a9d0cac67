#pragma once

#include "core/base/result.hpp"
#include "core/model/recurrence.hpp"
#include "core/model/store.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The id of a note's occurrence on a date: `<noteId>__recur__<YYYY-MM-DD>`.
std::string occurrenceId(std::string_view noteId, std::string_view date);

/// The dates a rule falls on from three months before `today` (or its start, when later) to
/// twelve months after it (or its end, when earlier), in date order.
std::vector<std::string> recurrenceDates(const Recurrence& rule, base::CalendarDate today);

/// Brings one note's occurrences in line with its rule: unwritten occurrences off the rule go,
/// unwritten ones on it take the rule's times, missing dates get new occurrences (not where an
/// ordinary entry of the note already is). Written occurrences are never touched. Changes
/// `entries` directly and announces nothing: occurrences are remade on every device.
void reconcileRecurringEntries(Store& store, std::string_view noteId);
/// The same for every note that has a rule, all changes at once.
void reconcileAllRecurringEntries(Store& store);

/// Puts the note's occurrence on a date into the store when it is not there yet, as its rule makes
/// it and nobody has written in it (so announced to no one), for the person to write in; the first
/// change to it announces it whole. Answers its id; fails when the note has no rule, the rule does
/// not fall on that date, or an ordinary entry of the note is on it.
[[nodiscard]] base::Result<std::string> ensureOccurrence(Store& store, std::string_view noteId,
                                                         std::string_view date);

/// What reconcileAllRecurringEntries would change, without changing the store: the unwritten
/// occurrences it would remove, those it would re-time and the new ones. The calendar shows the
/// entries so changed.
struct OccurrenceChanges {
    std::set<std::string> removed;
    std::vector<Entry> retimed;
    std::vector<Entry> added;
};
OccurrenceChanges plannedOccurrences(const Store& store);

} // namespace tamble::model
