/*
 * Builds the list of rows that a note's database view shows. gatherRows chooses the sources by the
 * scope's kind and feeds them to a RowGatherer, which appends them to one vector in the order they
 * are found. Items linked into the note are added after the scope's rows, and take then drops
 * repeats, so the order of adding decides which of two rows for the same record survives. A day
 * note is the special case: it lists entries from the whole store by their dates instead of by the
 * note they belong to. The row id functions turn a kind and record id into one text and back.
 */
#include "core/model/view_rows.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/media_views.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_set>

namespace tamble::model {

namespace {

// The day a day note stands for, or nothing for any other note.
std::optional<base::CalendarDate> dayOfNote(std::string_view noteId) {
    const auto parsed = parseTimeNoteId(noteId);
    if (!parsed || parsed->level != TimeLevel::Day) {
        return std::nullopt;
    }
    return base::CalendarDate{parsed->year, parsed->month, parsed->day};
}

// Both ends count: an entry from 2024-03-10 to 2024-03-12 covers the 10th, 11th and 12th. Dates
// are compared as text, so this relies on all of them being written in the same fixed-width,
// year-first form. An undated entry covers no day.
bool coversDay(const Entry& entry, const std::string& day) {
    if (entry.date.empty()) {
        return false;
    }
    // An end that is missing or not after the start is ignored, so an entry dated 2024-03-10 with
    // an end of 2024-03-08 covers just the 10th.
    const std::string& last = entry.dateEnd && *entry.dateEnd > entry.date ? *entry.dateEnd : entry.date;
    return entry.date <= day && day <= last;
}

// Rows gathered once each, in the order they are added.
class RowGatherer {
  public:
    explicit RowGatherer(const Store& store) : store_(store) {}

    // A null record adds no row, so callers can pass on the result of a lookup by id unchecked, as
    // gatherRows does for links. The same holds for addNote and addMedia, and take relies on it:
    // each row has exactly one record pointer set.
    void addEntry(const EntryPtr& entry, bool own = true, LinkPtr link = nullptr) {
        if (!entry) {
            return;
        }
        rows_.push_back({RowKind::Entry, entry, nullptr, nullptr, own, std::move(link), std::nullopt});
    }
    void addNote(const NotePtr& note, bool own = true, LinkPtr link = nullptr) {
        if (!note) {
            return;
        }
        rows_.push_back({RowKind::Note, nullptr, note, nullptr, own, std::move(link), std::nullopt});
    }
    void addMedia(const MediaPtr& media, std::optional<std::string> in, bool own = true,
                  LinkPtr link = nullptr) {
        if (!media) {
            return;
        }
        rows_.push_back({RowKind::Media, nullptr, nullptr, media, own, std::move(link), std::move(in)});
    }

    // A note's own rows: its entries, with `includeChildren` its sub-notes, then its cards.
    void addNoteRows(const Note& note, bool includeChildren) {
        // A day note takes its entries from the whole store by date, so an entry that belongs to
        // another note shows here too when its dates cover the day.
        if (const auto day = dayOfNote(note.id)) {
            addDayEntries(day->toString());
        } else {
            // Declared outside the call so that it lives as long as the span that orderedEntries
            // returns with its help.
            std::vector<EntryPtr> copy;
            const std::span<const EntryPtr> entries = orderedEntries(store_, note.id, copy);
            // The shortcut in take holds only if these entries are the first rows. A note with
            // five entries and nothing else ends with distinct_ and the row count both at 5, so no
            // check for repeats is needed; one card or link more makes the count 6 and the check
            // runs.
            const bool first = rows_.empty();
            rows_.reserve(rows_.size() + entries.size());
            for (const EntryPtr& entry : entries) {
                if (!isEngineOwnedEntry(*entry)) {
                    addEntry(entry);
                }
            }
            // One note's entries are each a record of their own.
            if (first) {
                distinct_ = rows_.size();
            }
        }
        if (includeChildren) {
            // Goes depth first: a sub-note's row, its entries, then its own sub-notes. A
            // std::function is used because the lambda has to call itself by name.
            const std::function<void(const NoteTree&)> walk = [&](const NoteTree& children) {
                for (const NotePtr& child : children) {
                    if (isTimeNoteId(child->id)) {
                        // Skipping here also leaves out whatever lies below the time note, as the
                        // walk does not go down into it.
                        continue;
                    }
                    addNote(child);
                    for (const EntryPtr& entry : orderedEntries(store_, child->id)) {
                        if (!isEngineOwnedEntry(*entry)) {
                            addEntry(entry);
                        }
                    }
                    walk(child->children);
                }
            };
            walk(note.children);
        }
        // Only the cards placed in the starting note are added; the walk above adds none for the
        // sub-notes.
        addCardsOf(note.id);
    }

    void addCardsOf(std::string_view noteId) {
        std::vector<PlacementPtr> placed;
        for (const PlacementPtr& placement : store_.data().placements) {
            if (placement->containerType == ContainerType::Note && placement->containerId == noteId) {
                placed.push_back(placement);
            }
        }
        // A placement without a sort order counts as 0, so orders 2, none and 1 come out as none,
        // 1, 2. The stable sort keeps placements of equal order as the store lists them.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const PlacementPtr& left, const PlacementPtr& right) {
                             return left->sortOrder.value_or(0) < right->sortOrder.value_or(0);
                         });
        for (const PlacementPtr& placement : placed) {
            addMedia(store_.mediaById(placement->mediaId), std::string(noteId));
        }
    }

    // A day lists what is dated on it: untimed entries first, then by time, then by label.
    void addDayEntries(const std::string& day) {
        std::vector<EntryPtr> onDay;
        for (const EntryPtr& entry : store_.entries()) {
            // Entries that the engine owns are left out here, as they are in the other paths that
            // list a note's or the store's entries.
            if (coversDay(*entry, day) && !isEngineOwnedEntry(*entry)) {
                onDay.push_back(entry);
            }
        }
        // The first test settles pairs where just one entry has a start time. After it both have
        // one or neither has, so the times can be compared directly, and two untimed entries fall
        // through to their labels. Full ties keep the store's order.
        std::stable_sort(onDay.begin(), onDay.end(), [](const EntryPtr& left, const EntryPtr& right) {
            if (left->timeStart.has_value() != right->timeStart.has_value()) {
                return !left->timeStart.has_value();
            }
            if (left->timeStart != right->timeStart) {
                return left->timeStart < right->timeStart;
            }
            return left->label.value_or("") < right->label.value_or("");
        });
        for (const EntryPtr& entry : onDay) {
            addEntry(entry);
        }
    }

    // A row gathered twice (a linked entry that is also the note's own, a card placed twice) stays
    // where it came first. A record is known by its address, as the store holds each record once;
    // sorting the addresses once costs less than a hash set grown row by row.
    std::vector<ViewRow> take() {
        // Also true when nothing was gathered, as both are then 0. The rows are moved out, so the
        // gatherer is spent after this call.
        if (rows_.size() == distinct_) {
            return std::move(rows_);
        }
        std::vector<std::pair<const void*, std::size_t>> addresses;
        addresses.reserve(rows_.size());
        for (std::size_t rowIdx = 0; rowIdx < rows_.size(); ++rowIdx) {
            const ViewRow& row = rows_[rowIdx];
            const void* address = row.entry  ? static_cast<const void*>(row.entry.get())
                                  : row.note ? static_cast<const void*>(row.note.get())
                                             : static_cast<const void*>(row.media.get());
            addresses.emplace_back(address, rowIdx);
        }
        // Pairs sort by address and then by row index, so the earliest row of a record leads its
        // group and is the one kept. Rows A, B, A with A at the lower address give (A,0), (A,2),
        // (B,1), and only row 2 is marked as repeated.
        std::sort(addresses.begin(), addresses.end());
        std::vector<bool> repeated(rows_.size(), false);
        bool anyRepeated = false;
        for (std::size_t at = 1; at < addresses.size(); ++at) {
            if (addresses[at].first == addresses[at - 1].first) {
                repeated[addresses[at].second] = true;
                anyRepeated = true;
            }
        }
        if (!anyRepeated) {
            return std::move(rows_);
        }
        // The survivors are copied over in row order, not in address order, so removing repeats
        // does not disturb the order of the view.
        std::vector<ViewRow> kept;
        for (std::size_t rowIdx = 0; rowIdx < rows_.size(); ++rowIdx) {
            if (!repeated[rowIdx]) {
                kept.push_back(std::move(rows_[rowIdx]));
            }
        }
        return kept;
    }

  private:
    // Held by reference, so the store must outlive the gatherer.
    const Store& store_;
    std::vector<ViewRow> rows_;
    // How many of the first rows are known to be gathered once each.
    std::size_t distinct_ = 0;
};

void walkNotes(const NoteTree& tree, const std::function<void(const NotePtr&)>& visit) {
    for (const NotePtr& note : tree) {
        visit(note);
        walkNotes(note->children, visit);
    }
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Requires the pointer that matches kind to be set, as the gatherer's add methods do; the others
// are null and are not touched. The reference points into the record and is good only as long as
// the record lives.
const std::string& ViewRow::recordId() const {
    switch (kind) {
    case RowKind::Entry:
        return entry->id;
    case RowKind::Note:
        return note->id;
    case RowKind::Media:
        break;
    }
    return media->id;
}

const std::optional<PropertyValues>& ViewRow::properties() const {
    switch (kind) {
    case RowKind::Entry:
        return entry->properties;
    case RowKind::Note:
        return note->properties;
    case RowKind::Media:
        break;
    }
    return media->properties;
}

std::string rowId(RowKind kind, std::string_view recordId) {
    std::string id(enumName(kRowKindNames, kind));
    id += ':';
    id += recordId;
    return id;
}

// Splits at the first colon, so "entry:a:b" gives the kind Entry and the record id "a:b". A text
// without a colon, with nothing after it ("note:") or with an unknown kind gives nothing. Whether
// the record exists is not checked.
std::optional<std::pair<RowKind, std::string>> parseRowId(std::string_view id) {
    const auto colon = id.find(':');
    if (colon == std::string_view::npos || colon + 1 == id.size()) {
        return std::nullopt;
    }
    const auto kind = enumFromName<RowKind>(kRowKindNames, id.substr(0, colon));
    if (!kind) {
        return std::nullopt;
    }
    return std::make_pair(*kind, std::string(id.substr(colon + 1)));
}

std::vector<ViewRow> gatherRows(const Store& store, const Note& note, const ViewScope& scope) {
    RowGatherer rows(store);
    const bool children = scope.includeChildren.value_or(false);
    switch (scope.kind) {
    case ScopeKind::Notebook:
        rows.addNoteRows(note, children);
        break;
    // The view's own note comes first without a row for itself; each other listed note gets a row
    // for the note, followed by its contents. Ids that no longer name a note, are switched off,
    // are time notes or repeat the view's own note are passed over.
    case ScopeKind::Notebooks: {
        std::vector<NotePtr> listed;
        for (const std::string& id : scope.ids) {
            const NotePtr other = store.noteById(id);
            if (other && id != note.id && !contains(scope.off, id) && !isTimeNoteId(id)) {
                listed.push_back(other);
            }
        }
        // The note itself can be switched off only while another listed note remains.
        if (!contains(scope.off, note.id) || listed.empty()) {
            rows.addNoteRows(note, children);
        }
        for (const NotePtr& other : listed) {
            rows.addNote(other);
            rows.addNoteRows(*other, children);
        }
        break;
    }
    // Each matching day gives one row for its note, not rows for the entries on that day. Days
    // without substance are left out.
    case ScopeKind::Days: {
        std::vector<NotePtr> days;
        walkNotes(store.notes(), [&](const NotePtr& candidate) {
            const auto day = dayOfNote(candidate->id);
            if (!day || !hasSubstance(*candidate)) {
                return;
            }
            const std::string date = day->toString();
            // Both bounds are inclusive, and a missing one leaves that side open: from 2024-03-01
            // with no end accepts that day and every later one.
            if ((!scope.from || *scope.from <= date) && (!scope.to || date <= *scope.to)) {
                days.push_back(candidate);
            }
        });
        std::sort(days.begin(), days.end(),
                  [](const NotePtr& left, const NotePtr& right) { return left->id < right->id; });
        for (const NotePtr& day : days) {
            rows.addNote(day);
        }
        break;
    }
    // Without a scope the view draws on the whole store: entries, then ordinary notes except the
    // view's own, then cards. The cards carry no note they were found in, since they come from the
    // media list and not from a placement.
    case ScopeKind::None:
        for (const EntryPtr& entry : store.entries()) {
            if (!isEngineOwnedEntry(*entry)) {
                rows.addEntry(entry);
            }
        }
        walkNotes(store.notes(), [&](const NotePtr& other) {
            if (other->id != note.id && !isTimeNoteId(other->id) && !isSystemNoteId(other->id) &&
                !isVirtualRootId(other->id)) {
                rows.addNote(other);
            }
        });
        for (const MediaPtr& card : store.data().media) {
            rows.addMedia(card, std::nullopt);
        }
        break;
    }
    // Links come last on purpose of take: if a linked item was already gathered by the scope, the
    // earlier row stays, with own still true and no link, and the linked row is dropped.
    std::vector<LinkPtr> links;
    for (const LinkPtr& link : store.data().links) {
        if (link->noteId == note.id) {
            links.push_back(link);
        }
    }
    std::stable_sort(links.begin(), links.end(), [](const LinkPtr& left, const LinkPtr& right) {
        return left->sortOrder < right->sortOrder;
    });
    for (const LinkPtr& link : links) {
        switch (link->itemType) {
        case LinkItemType::Entry:
            rows.addEntry(store.entryById(link->itemId), false, link);
            break;
        case LinkItemType::Note:
            rows.addNote(store.noteById(link->itemId), false, link);
            break;
        case LinkItemType::Media:
            // A linked card counts as found in the view's own note, wherever else it may be
            // placed.
            rows.addMedia(store.mediaById(link->itemId), note.id, false, link);
            break;
        }
    }
    return rows.take();
}

bool mayEditNote(const Store& store, std::string_view noteId) {
    return store.noteOwner(noteId) == store.signedInUser().value_or("");
}

} // namespace tamble::model
