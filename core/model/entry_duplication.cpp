#include "core/model/entry_duplication.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/note_classes.hpp"

#include <algorithm>
#include <vector>

namespace tamble::model {

namespace {

// Without hand order, entries of one date keep their list order, so the copy goes into the list
// right behind its source; createEntry appended it at the end.
void listAfter(Store& store, std::string_view sourceId, std::string_view copyId) {
    std::vector<EntryPtr> entries;
    EntryPtr copy;
    entries.reserve(store.entries().size());
    for (std::size_t entry_idx = 0; entry_idx < store.entries().size(); ++entry_idx) {
        const EntryPtr& entry = store.entries()[entry_idx];
        if (entry->id == copyId) {
            copy = entry;
        } else {
            entries.push_back(entry);
        }
    }
    const auto source = std::find_if(entries.begin(), entries.end(),
                                     [&](const EntryPtr& entry) { return entry->id == sourceId; });
    if (!copy || source == entries.end()) {
        return;
    }
    entries.insert(source + 1, copy);
    store.setEntries(RecordList<Entry>(entries));
}

// With hand order the copy was slotted by date, which puts it before its source; it moves to the
// position after it.
void orderAfter(Store& store, const Entry& source, std::string_view copyId) {
    std::vector<std::string> order;
    for (const EntryPtr& entry : orderedEntries(store, source.noteId)) {
        if (!isEngineOwnedEntry(*entry) && entry->id != copyId) {
            order.push_back(entry->id);
        }
    }
    const auto at = std::find(order.begin(), order.end(), source.id);
    if (at != order.end()) {
        reorderEntry(store, copyId, static_cast<std::size_t>(at - order.begin()) + 1);
    }
}

} // namespace

std::string duplicateEntry(Store& store, std::string_view entryId) {
    const EntryPtr source = store.entryById(entryId);
    if (!source) {
        return "";
    }
    std::string copyId;
    store.batchMutations([&] {
        EntryCreation creation;
        creation.noteId = source->noteId;
        creation.sourceEntryId = source->id;
        creation.date = source->date;
        creation.dateEnd = source->dateEnd;
        creation.timeStart = source->timeStart;
        creation.timeEnd = source->timeEnd;
        creation.label = source->label;
        creation.location = source->location;
        creation.color = source->color;
        creation.tags = source->tags.value_or(std::vector<std::string>{});
        creation.properties = source->properties;
        copyId = createEntry(store, creation);
        if (copyId.empty()) {
            return;
        }
        if (usesHandOrder(store, source->noteId)) {
            orderAfter(store, *source, copyId);
        } else {
            listAfter(store, source->id, copyId);
        }
    });
    // A refused batch put everything back, the copy included.
    return store.entryById(copyId) ? copyId : "";
}

} // namespace tamble::model
