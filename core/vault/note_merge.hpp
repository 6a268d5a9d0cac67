#pragma once

#include "core/model/entry.hpp"
#include "core/model/note.hpp"
#include "core/model/store.hpp"

#include <memory>
#include <vector>

namespace tamble::vault {

/// One version of a note as the vault knows it: the note record and its entries, in order.
struct NoteVersion {
    model::NotePtr note;
    std::vector<model::EntryPtr> entries;
};

/// What merging the app's version of a note with the disk's gives.
struct NoteMerge {
    model::Note note;
    std::vector<model::Entry> entries;
    /// Fields, body stretches or entries both sides changed differently; the disk's version of
    /// each is in the result, so the app's version must be kept elsewhere.
    int clashes = 0;
    /// Whether the result differs from the disk's version: the app's changes still need writing.
    bool keepsMine = false;
};

/// Merges the app's version of a note (mine) with the version another program saved (theirs),
/// both grown from `base`, the version last read from or written to the note's file. Every
/// change only one side made survives: fields and property values key by key, tags one by one,
/// bodies block by block, entries by id (created, edited or deleted on either side). Where both
/// sides changed the same thing differently the disk's version wins. The note's place in the tree
/// and its bookkeeping fields are the disk's.
NoteMerge mergeNoteVersions(const NoteVersion& base, const NoteVersion& mine, const NoteVersion& theirs);

/// Whether two entries say the same, wherever they are filed: their place, order and bookkeeping
/// fields aside.
bool sameEntryText(const model::Entry& a, const model::Entry& b);

} // namespace tamble::vault
