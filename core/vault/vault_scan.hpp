#pragma once

#include "core/format/note_file.hpp"
#include "core/model/collection.hpp"
#include "core/model/entry.hpp"
#include "core/model/entry_template.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/registry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tamble::vault {

/// What a scan needs from the program around it.
struct ScanDeps {
    std::string vaultId;
    /// The owner written into media records.
    std::string ownerId;
    /// Tags and property declarations known before the scan; the scan adds the ones its files name.
    std::vector<model::Tag> tags;
    std::vector<model::PropertyDef> properties;
    /// A fresh UUID; the default is a random version 4 one.
    std::function<std::string()> mintId;
    /// Whether a newer open of the same vault has started, so this one should stop.
    std::function<bool()> superseded;
    /// The time that decides which temporary files are stale; the default is the system clock.
    std::function<std::int64_t()> nowMs;
    /// How many files are read and parsed at once (at most 16); 0 picks one per processor.
    int readers = 0;
    /// Entry id → the note the app files it under: in the model when the vault is read again, else
    /// by its queued changes. Another file's word-for-word copy of such an entry is what a move
    /// left behind (the program stopped between the two writes, or an editor saved the old file
    /// as it read it before).
    std::map<std::string, std::string> entryPlaces;
    /// Entry id → notes whose files the app wrote without the entry after moving it away. Of the
    /// files holding such an entry, the one of a note it did not move away from is its place.
    std::map<std::string, std::set<std::string>> movedAway;
};

/// One note file as the scan read and identified it.
struct ScanRecord {
    std::string relPath;
    std::string stem;
    std::string id;
    /// The folder note, day or period the note belongs under; nothing for the vault's top level.
    std::optional<std::string> parentId;
    /// What the file said; dropped once the note is built from it.
    format::ParsedNote parsed;
    bool isFolderNote = false;
    /// A period's body in the calendar folder; its id is the period's.
    bool isPeriodBody = false;
    /// The day a note is filed under.
    std::optional<std::string> dayId;
    /// The title a note without a frontmatter title takes: its stem, or its folder's name.
    std::string titleDefault;
    /// Present but not readable now (not downloaded or failing to read): the record only holds
    /// the note's place so that nothing below it is lost.
    bool unreadable = false;
};

/// How long each phase of a scan took, in milliseconds.
struct ScanTimings {
    double registries = 0;
    double walking = 0;
    double reading = 0;
    double identifying = 0;
    double building = 0;
    double media = 0;
    double total = 0;
};

/// A registry file that could not be taken and is not written until it is read.
struct HeldRegistry {
    Registry registry;
    HoldReason reason;
};

/// Everything a scan read from a vault folder.
struct ScanResult {
    /// The top-level notes (the vault root's children), each with its subtree.
    model::NoteTree children;
    /// Every entry, shared as the model will hold it.
    std::vector<std::shared_ptr<const model::Entry>> entries;
    std::vector<model::Link> links;
    std::vector<model::Media> media;
    std::vector<model::Placement> placements;
    /// Note id → vault path, for every note read.
    std::map<std::string, std::string> index;
    /// Vault path → contentHash of the text on disk, for notes, registries and CSV files.
    std::map<std::string, std::string> hashes;
    std::vector<model::Tag> tags;
    std::vector<model::PropertyDef> properties;
    std::vector<model::Template> templates;
    std::vector<model::Collection> collections;
    /// Note id → view, from `views.json`.
    std::map<std::string, base::Json> views;
    bool home = false;
    bool hasCalendar = false;
    /// Period id → the period note with its body, for every period file found.
    std::map<std::string, model::Note> calendar;
    /// Day id → the notes filed under that day, in walk order.
    std::map<std::string, model::NoteTree> dayBodies;
    /// The scan records in walk order (notes and period bodies).
    std::vector<ScanRecord> records;
    /// Vault paths of notes whose asset links were mended; they are written back after the open.
    std::vector<std::string> repaired;
    /// Vault paths of notes that held a copy a move left behind, dropped from the model; they are
    /// written back after the open.
    std::vector<std::string> leftCopies;
    /// Note id and entry id of each such copy.
    std::vector<std::pair<std::string, std::string>> droppedCopies;
    /// Note id → the copies in its file that got ids of their own (see `renamedCopies`).
    std::map<std::string, std::map<std::string, std::string>> renamedCopies;
    std::vector<std::string> notDownloaded;
    std::vector<std::string> unreadable;
    /// Vault paths found changed while they were read; they are reconciled after the open.
    std::vector<std::string> changed;
    std::vector<std::string> sweptTemps;
    std::vector<HeldRegistry> heldRegistries;
    /// Vault paths of media whose sidecar could not be taken.
    std::vector<std::string> heldSidecars;
    /// Folders below the top holding a `.tamble/` of their own, which is not read.
    std::vector<std::string> nestedRegistries;
    int idsWritten = 0;
    std::vector<std::string> warnings;
    /// Lines for the log that are not warnings (read and write failures, duplicate entry ids).
    std::vector<std::string> log;
    ScanTimings timings;
    /// Set when a newer open started and the scan stopped early.
    bool superseded = false;
};

/// Reads the vault folder at `root` (absolute) into records: registries, every note and period
/// file, media and their placements. Files without an id get one written in (never over a file
/// that changed meanwhile); unreadable files are reported and never taken as deleted.
ScanResult scanVault(platform::FileSystem& fs, const std::string& root, ScanDeps deps);

/// The warning for a vault kept in a folder a cloud drive syncs, or nothing.
std::optional<std::string> syncedFolderWarning(const std::string& folderPath);

} // namespace tamble::vault
