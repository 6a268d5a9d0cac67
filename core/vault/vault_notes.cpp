/*
 * Picks one vault's share out of the model's note tree and returns it as input for the path plan,
 * along with the set of its ids. The walk descends only through the calendar root and time notes.
 * The vault's root gives its children, a note filed under a day is taken with its subtree, and
 * other notes are passed over with everything below them. Media are chosen separately, by storage
 * bucket.
 */
#include "core/vault/vault_notes.hpp"

#include "core/base/ids.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/vault/vault_engine.hpp"

namespace tamble::vault {

namespace {

void collectIds(const model::NoteTree& tree, std::set<std::string>& ids) {
    for (const model::NotePtr& note : tree) {
        ids.insert(note->id);
        collectIds(note->children, ids);
    }
}

void collectVaultNotes(const model::NoteTree& tree, const std::string& vaultId, bool holdsPeriods,
                       const std::map<std::string, std::string>& index, VaultNotes& out) {
    for (const model::NotePtr& note : tree) {
        if (note->id == base::localRootNoteId(vaultId)) {
            out.plan.notes = note->children;
            collectIds(note->children, out.ids);
            continue;
        }
        // Notes with the same parent share one list, in tree order; their descendants add only
        // ids, since the plan reaches them through the note.
        if (note->vaultId == vaultId && note->parentId) {
            out.plan.dayNotes[*note->parentId].push_back(note);
            out.ids.insert(note->id);
            collectIds(note->children, out.ids);
            continue;
        }
        // The calendar's root holds the years, and under the days the notes filed on them.
        if (note->id == model::kCalendarRootId) {
            collectVaultNotes(note->children, vaultId, holdsPeriods, index, out);
            continue;
        }
        if (model::isTimeNoteId(note->id)) {
            // A period already in the index stays in the plan even when dayHasFile answers no.
            if (holdsPeriods && (index.contains(note->id) || model::dayHasFile(*note))) {
                out.plan.periods.push_back(note->id);
                out.ids.insert(note->id);
            }
            // Runs even when holdsPeriods is false, because a vault without period bodies can
            // still have notes filed under days.
            collectVaultNotes(note->children, vaultId, holdsPeriods, index, out);
        }
    }
}

} // namespace

VaultNotes vaultNotes(const model::Store& store, const VaultEngine& engine) {
    VaultNotes notes;
    const bool holdsPeriods = store.homeVault() == engine.vaultId() && !store.signedInUser();
    collectVaultNotes(store.notes(), engine.vaultId(), holdsPeriods, engine.index(), notes);
    notes.plan.keepsCalendar = engine.keepsCalendar();
    notes.plan.index = engine.index();
    return notes;
}

std::vector<model::MediaPtr> vaultMedia(const model::Store& store, const std::string& vaultId) {
    const std::string bucket = base::localStorageBucket(vaultId);
    std::vector<model::MediaPtr> media;
    for (const model::MediaPtr& item : store.data().media) {
        if (item->storageBucket == bucket) {
            media.push_back(item);
        }
    }
    return media;
}

} // namespace tamble::vault
