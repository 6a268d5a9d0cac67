#pragma once

#include "core/model/outbox.hpp"
#include "core/model/set_data.hpp"
#include "core/model/store.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tamble::vault {

/// What one batch of a vault's queued events asks the write cycle to do.
struct BatchWork {
    /// The notes to write, in the order the events first named them.
    std::vector<std::string> notesToWrite;
    /// Event position in the batch → the notes it is written with; it is acknowledged only when
    /// all of them were.
    std::map<std::size_t, std::set<std::string>> notesOfEvent;
    std::vector<std::string> deletedNotes;
    /// Media id and vault path of each deleted media file of the vault.
    std::vector<std::pair<std::string, std::string>> deletedMedia;
    /// Note id → the ids of its entries deleted in the batch.
    std::map<std::string, std::set<std::string>> deletedEntries;
    /// Note id → the ids of entries its file still holds that moved to another note.
    std::map<std::string, std::set<std::string>> movedAway;
    /// Media id → the events that write it.
    std::map<std::string, std::vector<std::size_t>> mediaToWrite;
    /// Media ids and paths every note may drop: media deleted anywhere.
    std::set<std::string> allowedEverywhere;
    /// Note id → the media ids of cards an editor removed from it or its entries: the body an edit
    /// started from showed them and the edit's body does not.
    std::map<std::string, std::set<std::string>> removedInEditor;
    /// Old names of declarations renamed or deleted: their keys leave the frontmatter.
    std::set<std::string> droppedPropertyNames;
    /// Events naming an entry whose note is unknown; they stay queued.
    std::set<std::size_t> unplaceable;
    /// Content edits of records the model no longer holds; they stay queued.
    std::set<std::size_t> notHeld;

    void want(std::size_t event, const std::string& noteId);
    /// A note written for the cycle's own reasons (its depth changed), with no event of its own.
    void wantWithoutEvent(const std::string& noteId);
};

/// Whether the event edits a body (a field update carrying `content`).
bool isContentEdit(const model::ChangeEvent& event);

/// Sorts a batch into the notes, media and removals it touches. `vaultNoteIds` holds every note
/// of the vault and every period body it holds, which the events about tags and declarations
/// reach.
BatchWork sortEvents(const model::Store& store, const std::string& vaultId,
                     const std::set<std::string>& vaultNoteIds, const std::vector<model::OutboxEntry>& batch);

/// A body edit still queued from before the program stopped, laid over what the file says now:
/// when another program changed the body meanwhile, both changes are kept, block by block, rather
/// than the queued text replacing the file's. Other events are answered as they are.
model::ChangeEvent mergedWithDisk(const model::OutboxEntry& queued, const model::Snapshot& disk);

} // namespace tamble::vault
