#pragma once

#include "core/model/entry.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/reconcile_media.hpp"
#include "core/vault/registry.hpp"
#include "core/vault/vault_scan.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tamble::vault {

/// The vault path of a path a watcher reported, or nothing when the change is none of the
/// vault's notes' business: outside the vault, under a folder starting with ".", or under
/// `.tamble`, `.trash` or `assets` other than directly inside `assets/`. A cloud placeholder's
/// name maps to the file it stands for.
std::optional<std::string> vaultRelative(const std::string& root, const std::string& path);

/// The registry a reported path is, when it is one of the vault's own `.tamble/` files.
std::optional<Registry> registryOf(const std::string& root, const std::string& path);

/// What a reconcile needs to know of the vault as the engine holds it.
struct ReconcileState {
    std::string vaultId;
    std::string ownerId;
    bool calendar = false;
    /// Note id → vault path, and vault path → hash of the text last read or written there.
    std::map<std::string, std::string> index;
    std::map<std::string, std::string> ledger;
    std::vector<model::Tag> tags;
    std::vector<model::PropertyDef> properties;
    std::function<std::string()> mintId;
    /// The note the app files an entry under, when it has the entry.
    std::function<std::optional<std::string>(const std::string& entryId)> entryOwner;
    /// Whether the note's file held the entry when last read or written.
    std::function<bool(const std::string& noteId, const std::string& entryId)> heldBefore;
    /// The vault's media and which of them something places.
    MediaState media;
    /// Paths found empty a moment ago: an empty file there now is taken as the note emptied.
    std::set<std::string> emptyAccepted;
    /// Note id → copies of an entry in its file that have ids of their own in the model while the
    /// file still carries the shared id: the id in the file → the copy's id. Read through.
    std::map<std::string, std::map<std::string, std::string>> renamedCopies;
};

/// A note read again from its file.
struct NoteUpsert {
    ScanRecord record;
    model::Note note;
    std::vector<model::Entry> entries;
    std::vector<model::Link> links;
    std::vector<model::Placement> placements;
    bool isNew = false;
    /// The path the note's file had before, when it moved.
    std::optional<std::string> renamedFrom;
    bool repaired = false;
    /// Its file holds entries that had no id: the ids reach the file with a write.
    bool mintedEntryIds = false;
    /// A folder's own note deleted on disk and written back holding only its id.
    bool writtenBack = false;
};

/// A note whose file is gone.
struct NoteRemoval {
    std::string id;
    std::string path;
};

/// A registry another program changed, read to be merged into the model.
struct RegistryRead {
    Registry registry;
    base::Json object;
};

/// What the files say now, for the paths that changed.
struct ReconcileResult {
    std::vector<NoteUpsert> upserts;
    std::vector<NoteRemoval> removals;
    /// Notes known by a path id that now carry an id of their own: (old, new).
    std::vector<std::pair<std::string, std::string>> reidentified;
    /// Sheets re-read, media files added and removed outside any note, sidecars held.
    MediaChanges media;
    std::vector<std::string> notDownloaded;
    std::vector<std::string> unreadable;
    /// Paths that changed while they were read; reconciled again.
    std::vector<std::string> changed;
    /// Files of known notes found empty, as an editor saving in place leaves them for a moment;
    /// read again shortly rather than taken as emptied.
    std::vector<std::string> emptied;
    /// Registries that changed on disk and could not be read; held until they can.
    std::vector<HeldRegistry> heldRegistries;
    /// Registries that changed on disk, in the order they are merged (`properties.json` first).
    std::vector<RegistryRead> registriesRead;
    std::map<std::string, std::string> index;
    std::map<std::string, std::string> ledger;
    std::vector<model::Tag> tags;
    std::vector<model::PropertyDef> properties;
    int idsWritten = 0;
    /// Files whose text was what the engine last read or wrote.
    int echoes = 0;
    /// Note id → the copies in each file read that have ids of their own (as in the state).
    std::map<std::string, std::map<std::string, std::string>> renamedCopies;
    std::vector<std::string> warnings;
    std::vector<std::string> log;
};

/// Reads what changed at the reported paths: notes new, changed, moved, copied or gone, folder
/// notes created for new folders and written back for folders that stay, files that cannot be
/// read kept and asked again. Nothing unreadable is taken as deleted.
ReconcileResult reconcile(platform::FileSystem& fs, const std::string& root,
                          const std::vector<std::string>& paths, const ReconcileState& state);

} // namespace tamble::vault
