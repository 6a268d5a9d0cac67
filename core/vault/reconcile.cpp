/*
 * Turns a batch of reported paths into one `ReconcileResult`: notes to update, notes removed,
 * registries read, and files to ask for again. `Reconciler` works in phases: it checks registries,
 * sorts the other paths, reads the candidate notes into `records_`, and only then settles removals
 * and builds the upserts. Removals have to wait for the reading, because a moved note looks
 * deleted until its id turns up at another path. `state_` stays as the app knew things before the
 * batch, while `result_` carries the index and ledger as they change. Reading can also write to
 * disk, when a note needs an id or a folder needs its own note.
 */
#include "core/vault/reconcile.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/note_file.hpp"
#include "core/format/note_links.hpp"
#include "core/model/time_note.hpp"
#include "core/vault/calendar_folder.hpp"
#include "core/vault/compare_and_write.hpp"
#include "core/vault/identify.hpp"
#include "core/vault/scan_records.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace tamble::vault {

namespace {

bool isMarkdownPath(std::string_view path) {
    return isNoteFileName(base::lastSegment(path));
}

std::size_t depthOf(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

// The path inside the vault of an absolute path, or nothing outside it.
std::optional<std::string> insideVault(const std::string& root, const std::string& path) {
    // The reported path may use backslashes, while vault paths use `/` throughout.
    std::string normalised = path;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    std::string prefix = root;
    while (prefix.ends_with('/')) {
        prefix.pop_back();
    }
    // The added slash keeps sibling folders out: with the root `/v/notes`, `/v/notes2/a.md` is
    // outside.
    if (!normalised.starts_with(prefix + "/")) {
        return std::nullopt;
    }
    std::string rel = normalised.substr(prefix.size());
    while (rel.starts_with('/')) {
        rel.erase(0, 1);
    }
    if (rel.empty()) {
        return std::nullopt;
    }
    // Names are brought to one Unicode form, since the same accented name can arrive composed or
    // decomposed and would otherwise miss its index entry.
    return base::nfc(rel);
}

class Reconciler {
  public:
    // `state` is kept by reference and must outlive the object. The result's index and ledger
    // begin as copies of it, and `idByPath_` is the same index turned round.
    Reconciler(platform::FileSystem& fs, const std::string& root, const ReconcileState& state)
        : fs_(fs), root_(root), state_(state), catalog_(state.tags, state.properties, state.mintId),
          rootId_(base::localRootNoteId(state.vaultId)), media_(fs, root, state.media) {
        result_.index = state.index;
        result_.ledger = state.ledger;
        for (const auto& [id, path] : state.index) {
            idByPath_[path] = id;
        }
    }

    // Runs once per object, because the result is moved out at the end.
    ReconcileResult run(const std::vector<std::string>& paths) {
        // A set, so a path reported twice is handled once.
        std::set<std::string> mapped;
        for (const std::string& path : paths) {
            if (const auto registry = registryOf(root_, path)) {
                checkRegistry(*registry);
            } else if (auto rel = vaultRelative(root_, path)) {
                mapped.insert(std::move(*rel));
            }
        }
        // New declarations decide how the other registries' values read.
        std::stable_partition(result_.registriesRead.begin(), result_.registriesRead.end(),
                              [](const RegistryRead& read) { return read.registry == Registry::Properties; });
        // Paths are classified before the candidates are read, so `removedPaths_` already names
        // the files that went when `readCandidate` asks whether another file still holds an id.
        for (const std::string& path : mapped) {
            classify(path);
        }
        // Folders before what they hold, so a folder's own note is known before its notes.
        std::sort(candidates_.begin(), candidates_.end(),
                  [](const std::string& left, const std::string& right) {
                      return depthOf(left) != depthOf(right) ? depthOf(left) < depthOf(right) : left < right;
                  });
        // A file can be reported by itself and found again while walking its folder; sorting has
        // put the two side by side.
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
        for (const std::string& path : candidates_) {
            readCandidate(path);
        }
        // A folder that appeared holding no note yet is a notebook too, as the open makes it.
        for (const std::string& folder : folders_) {
            // The folder may have gone since it was walked. The id that comes back is not needed;
            // the call is made because it writes a missing folder note.
            if (fs_.stat(abs(folder)).ok()) {
                folderNoteOf(folder);
            }
        }
        // Has to come before the upserts, as `entryClaims` counts the ids the records carry by
        // then.
        readRenamedCopies();
        collectRemovals();
        buildUpserts();
        result_.media = media_.finish(catalog_, result_.ledger, result_.notDownloaded, result_.unreadable,
                                      result_.warnings);
        result_.tags = catalog_.tags();
        result_.properties = catalog_.properties();
        return std::move(result_);
    }

  private:
    std::string abs(std::string_view vaultPath) const { return absolutePath(root_, vaultPath); }

    // A copy the model knows by an id of its own is read as that entry, not as the one whose id
    // its file still carries.
    void readRenamedCopies() {
        for (ScanRecord& record : records_) {
            const auto renamed = state_.renamedCopies.find(record.id);
            if (renamed == state_.renamedCopies.end() || record.isPeriodBody) {
                continue;
            }
            for (format::ParsedEntry& entry : record.parsed.entries) {
                if (!entry.header.id) {
                    continue;
                }
                // The inner map leads from the id in the file to the id in the model. If the file
                // says `e1` and the pair is `e1` to `e9`, the parsed entry becomes `e9` and the
                // pair is reported again in the result.
                if (const auto copy = renamed->second.find(*entry.header.id); copy != renamed->second.end()) {
                    result_.renamedCopies[record.id].insert(*copy);
                    entry.header.id = copy->second;
                }
            }
        }
    }

    bool existsOnDisk(const std::string& vaultPath) {
        // A check that fails counts as not there.
        const auto found = fs_.exists(abs(vaultPath));
        return found.ok() && found.value();
    }

    // A registry another program changed is read now and merged after the batch; only one that
    // cannot be read is held, so nothing is written over it unread.
    void checkRegistry(Registry registry) {
        // These two registries are not read back here, whatever changed in them.
        if (registry == Registry::Index || registry == Registry::Vault) {
            return;
        }
        const RegistryFile file = readRegistryFile(fs_, root_, registry);
        const std::string path = registryPath(registry);
        const auto known = result_.ledger.find(path);
        // The same hash as in the ledger means this text is already known, so there is nothing to
        // merge.
        if (!file.textHash.empty() && known != result_.ledger.end() && known->second == file.textHash) {
            return;
        }
        if (file.held) {
            result_.heldRegistries.push_back({registry, *file.held});
            return;
        }
        if (!file.existed) {
            // Removed outside: the next write puts back what the model holds.
            result_.ledger.erase(path);
            return;
        }
        // The hash is noted as soon as the text is read, so a later report of the same text ends
        // at the check above.
        result_.ledger[path] = file.textHash;
        if (file.object) {
            result_.registriesRead.push_back({registry, *file.object});
        }
    }

    bool placeholderFor(const std::string& vaultPath) {
        const std::string folder(base::parentOfVaultPath(vaultPath));
        return existsOnDisk(base::joinVaultPath(folder, placeholderName(base::lastSegment(vaultPath))));
    }

    // Sorts one reported path into notes to read, notes gone, and files to report.
    void classify(const std::string& path) {
        // `assets/` holds files shown as cards, never notes.
        const bool asset = path.starts_with(std::string(kAssetsFolder) + "/");
        // One stat decides the branch. When it fails, a placeholder is looked for before the path
        // is taken as gone, since a file that was only moved to the cloud must not remove its
        // note.
        const auto status = fs_.stat(abs(path));
        if (!status.ok()) {
            if (placeholderFor(path)) {
                if (isMarkdownPath(path) && !asset) {
                    result_.notDownloaded.push_back(path);
                } else {
                    media_.present(path, true);
                }
                return;
            }
            if (!asset) {
                gone(path);
            }
            // Media hears of each path that went, whether or not it also named a note or a folder.
            media_.gone(path);
            return;
        }
        if (status.value().isDirectory) {
            // Folders under `assets/` are not walked, so no folder notes are made there.
            if (!asset) {
                walkFolder(path);
            }
        } else if (isMarkdownPath(path) && !asset) {
            candidates_.push_back(path);
        } else if (!isTempFile(base::lastSegment(path))) {
            // Temporary files are passed over, being neither notes nor cards.
            media_.present(path, false);
        }
    }

    // A folder may be reported as a single path, so all it holds is collected here. It enters
    // `folders_` before its subfolders, which lets `run` make outer folder notes first. A folder
    // that can't be listed is left out entirely and gets no note.
    void walkFolder(const std::string& folder) {
        auto listing = fs_.readDir(abs(folder));
        if (!listing.ok()) {
            return;
        }
        folders_.push_back(folder);
        for (const platform::DirEntry& entry : listing.value()) {
            if (isSkippedByScan(entry.name)) {
                continue;
            }
            const std::string path = base::joinVaultPath(folder, entry.name);
            if (entry.isDirectory) {
                walkFolder(path);
            } else if (entry.isFile && !isTempFile(entry.name)) {
                if (isNoteFileName(entry.name)) {
                    candidates_.push_back(path);
                } else {
                    media_.present(path, false);
                }
            }
        }
    }

    // A path that is no more: a note file, or a folder and every note below it.
    void gone(const std::string& path) {
        // A path the index knows is a note file; any other is tried as a folder, and changes
        // nothing if no indexed path lies below it.
        if (const auto id = idByPath_.find(path); id != idByPath_.end()) {
            const std::string folder(base::parentOfVaultPath(path));
            const bool folderNote = !folder.empty() && base::namesMatch(std::string(base::noteStem(path)),
                                                                        base::lastSegment(folder));
            // If the folder went too, its own note is an ordinary removal; only a folder that is
            // still there gets its note back.
            if (folderNote && fs_.stat(abs(folder)).ok()) {
                writeBackFolderNote(path, id->second);
            } else {
                removedPaths_.insert(path);
            }
            return;
        }
        // With the slash, losing `Trip` takes `Trip/a.md` but leaves `Trips/b.md`.
        const std::string prefix = path + "/";
        for (const auto& [indexed, id] : idByPath_) {
            if (indexed.starts_with(prefix)) {
                removedPaths_.insert(indexed);
            }
        }
    }

    // A folder's own note deleted while the folder stays: written back holding only its id, so
    // the notes inside keep their parent.
    void writeBackFolderNote(const std::string& path, const std::string& id) {
        model::Note note;
        // The old id is used again, since the notes inside name it as their parent.
        note.id = id;
        note.title = std::string(base::lastSegment(base::parentOfVaultPath(path)));
        // A folder's own note is titled by its folder, so only the id is written.
        format::NoteWriteOptions options;
        options.fileStem = note.title;
        const std::string text = format::writeNoteFile(note, {}, options);
        // Only a finished write is recorded. After any other outcome the path is listed in
        // `changed`, with no record and no new ledger entry.
        if (compareAndWrite(fs_, abs(path), "", text) == CompareAndWrite::Written) {
            ++result_.idsWritten;
            result_.ledger[path] = base::contentHash(text);
            result_.warnings.push_back(
                path + ": the folder’s own note was deleted but the folder stays — written back empty; "
                       "its text is kept in .trash/");
            // `buildUpserts` reads this to mark the upsert as written back.
            keptFolderNotes_.insert(id);
            addRecord(path, id, text, note.title, true);
        } else {
            result_.changed.push_back(path);
        }
    }

    // Reads one note file into a record. It stops early, leaving ledger and records alone, when
    // the file can't be read, was emptied, still has its known text, or changed while its id was
    // being settled.
    void readCandidate(const std::string& path) {
        auto text = fs_.readText(abs(path));
        if (!text) {
            // Neither failure removes the note: the path is only listed, so that the file can be
            // read another time.
            if (text.error().name == "NotDownloadedError") {
                result_.notDownloaded.push_back(path);
            } else {
                result_.unreadable.push_back(path);
                result_.warnings.push_back(path + ": couldn’t be read (" + text.error().message +
                                           ") — asked again later");
            }
            return;
        }
        // An empty file where a known note stood is reported and not taken as the note's new text,
        // unless the path is among the accepted ones. Ids beginning with `ln-` are exempt and read
        // as usual.
        if (text.value().empty() && !state_.emptyAccepted.contains(path)) {
            if (const auto held = idByPath_.find(path);
                held != idByPath_.end() && !held->second.starts_with("ln-")) {
                result_.emptied.push_back(path);
                return;
            }
        }
        const std::string hash = base::contentHash(text.value());
        // Compared with the ledger from before the batch. An equal hash means the text is already
        // known, often because the app wrote it, so the file is only counted.
        if (const auto known = state_.ledger.find(path);
            known != state_.ledger.end() && known->second == hash) {
            ++result_.echoes;
            return;
        }
        const format::PropertyNames names(catalog_.propertyNames());
        const std::string folder(base::parentOfVaultPath(path));
        const bool folderNote =
            !folder.empty() && base::namesMatch(base::noteStem(path), base::lastSegment(folder));
        // The title used when the file gives none: the folder's name for a folder note, the file's
        // stem for others.
        const std::string titleDefault =
            folderNote ? std::string(base::lastSegment(folder)) : std::string(base::noteStem(path));

        if (state_.calendar && path.starts_with(std::string(kCalendarFolder) + "/")) {
            const CalendarFileClass kind = classifyCalendarFile(path);
            // A period body takes its id from its path, so it skips identification and no id is
            // written into it. Its parent comes from the id as well, not from the folder.
            if (kind.kind == CalendarFileKind::PeriodBody && kind.id) {
                ScanRecord record;
                record.relPath = path;
                record.stem = std::string(base::noteStem(path));
                record.id = *kind.id;
                record.isPeriodBody = true;
                if (const auto period = model::parseTimeNoteId(*kind.id)) {
                    record.parentId = model::timeNoteParentId(*period);
                }
                record.parsed = format::readNoteFile(text.value(), {names, record.stem});
                result_.ledger[path] = hash;
                records_.push_back(std::move(record));
                return;
            }
        }

        format::ParsedNote parsed = format::readNoteFile(text.value(), {names, titleDefault});
        IdentifyRequest request{path,         abs(path),      text.value(), parsed.id,
                                std::nullopt, state_.vaultId, state_.mintId};
        if (parsed.id) {
            const auto holder = result_.index.find(*parsed.id);
            // Tells a copy from a move. If `a.md` became `b.md`, `a.md` is gone or in
            // `removedPaths_`, and `b.md` keeps the id. If `a.md` is still there, it is passed on
            // as the holder, so that two files don't share one note id.
            if (holder != result_.index.end() && holder->second != path &&
                !removedPaths_.contains(holder->second) && existsOnDisk(holder->second)) {
                request.claimedBy = holder->second;
            }
        }
        Identified identified = identifyNoteFile(fs_, request);
        result_.idsWritten += identified.idWritten ? 1 : 0;
        result_.warnings.insert(result_.warnings.end(), identified.warnings.begin(),
                                identified.warnings.end());
        result_.log.insert(result_.log.end(), identified.logLines.begin(), identified.logLines.end());
        // The file changed between the read and the id being settled, so the parsed text is out of
        // date and must not become a record.
        if (identified.changedMeanwhile) {
            result_.changed.push_back(path);
            return;
        }
        // A new id may come with changed text, so that text is parsed again; otherwise the first
        // parse still holds and only needs its id.
        if (identified.reidentified) {
            parsed = format::readNoteFile(identified.text, {names, titleDefault});
        } else {
            parsed.id = identified.id;
        }
        // Hashes the text after identification and not the text first read: if an id was written
        // in, the earlier hash would make the app's own write look like an outside change.
        result_.ledger[path] = base::contentHash(identified.text);
        addRecord(path, identified.id, std::move(parsed), titleDefault, folderNote);
    }

    void addRecord(const std::string& path, const std::string& id, const std::string& text,
                   const std::string& titleDefault, bool folderNote) {
        addRecord(path, id,
                  format::readNoteFile(text, {format::PropertyNames(catalog_.propertyNames()), titleDefault}),
                  titleDefault, folderNote);
    }

    void addRecord(const std::string& path, const std::string& id, format::ParsedNote parsed,
                   const std::string& titleDefault, bool folderNote) {
        // The path held another note before: a path id gains its own id; any other id lost its file.
        if (const auto before = idByPath_.find(path); before != idByPath_.end() && before->second != id) {
            if (before->second.starts_with("ln-")) {
                result_.reidentified.emplace_back(before->second, id);
            } else {
                lostIds_.insert(before->second);
            }
        }
        ScanRecord record;
        record.relPath = path;
        record.stem = std::string(base::noteStem(path));
        record.id = id;
        record.titleDefault = titleDefault;
        record.isFolderNote = folderNote;
        record.parsed = std::move(parsed);
        const std::string folder(base::parentOfVaultPath(path));
        // A folder note belongs to the folder above it, any other note to its own folder.
        // `A/B/B.md` asks for the note of `A`, and `A/B/c.md` for that of `A/B`. The call may read
        // or write that parent note first and so climbs folder by folder; it ends because the
        // vault's top needs no note file.
        record.parentId =
            folderNote ? folderNoteOf(std::string(base::parentOfVaultPath(folder))) : folderNoteOf(folder);
        if (state_.calendar && path.starts_with(std::string(kCalendarFolder) + "/")) {
            const CalendarFileClass kind = classifyCalendarFile(path);
            if (kind.kind == CalendarFileKind::FiledUnderDay) {
                // Only files filed under a day carry a day id; other notes in the calendar folder
                // are left without one.
                record.dayId = kind.id;
            }
        }
        records_.push_back(std::move(record));
        recordedPaths_[path] = id;
    }

    // The note standing for a folder: the vault's top, a calendar day or scaffold folder, or the
    // folder's own note, which is made when missing.
    std::string folderNoteOf(const std::string& folder) {
        if (folder.empty()) {
            return rootId_;
        }
        // A day folder stands for its day, and scaffold folders count as the vault's top. Other
        // folders inside the calendar fall through and get a note of their own like any folder.
        if (state_.calendar &&
            (folder == kCalendarFolder || folder.starts_with(std::string(kCalendarFolder) + "/"))) {
            const CalendarFolderClass kind = classifyCalendarFolder(folder);
            if (kind.kind == CalendarFolderKind::DayFolder && kind.dayId) {
                return *kind.dayId;
            }
            if (kind.kind == CalendarFolderKind::Scaffold) {
                return rootId_;
            }
        }
        const std::string name(base::lastSegment(folder));
        // Notes read in this batch come before the old index, since the folder's note may have a
        // new id by now.
        for (const auto& [path, id] : recordedPaths_) {
            if (base::parentOfVaultPath(path) == folder && base::namesMatch(base::noteStem(path), name)) {
                return id;
            }
        }
        for (const auto& [path, id] : idByPath_) {
            if (base::parentOfVaultPath(path) == folder && base::namesMatch(base::noteStem(path), name) &&
                !removedPaths_.contains(path)) {
                // Paths already found gone are passed over, so that no note gets a deleted one as
                // its parent.
                return id;
            }
        }
        // A new folder: its own note is written holding only an id.
        const std::string path = base::joinVaultPath(folder, name + ".md");
        // A folder note that is on disk but not known yet is read now, ahead of its turn, because
        // its children need its id.
        if (existsOnDisk(path)) {
            readCandidate(path);
            if (const auto found = recordedPaths_.find(path); found != recordedPaths_.end()) {
                return found->second;
            }
            // The file is there but gave no record, for instance because it isn't downloaded. The
            // id is then worked out from the vault and the path, which gives the children a parent
            // without writing anything.
            return base::localNoteId(state_.vaultId, path);
        }
        model::Note note;
        note.id = state_.mintId();
        note.title = name;
        format::NoteWriteOptions options;
        options.fileStem = name;
        const std::string text = format::writeNoteFile(note, {}, options);
        // If the note could not be written, the minted id is dropped and the id from the path is
        // used, as no file would hold the new one.
        if (compareAndWrite(fs_, abs(path), "", text) != CompareAndWrite::Written) {
            result_.changed.push_back(path);
            return base::localNoteId(state_.vaultId, path);
        }
        ++result_.idsWritten;
        result_.ledger[path] = base::contentHash(text);
        result_.log.push_back("[local] " + path + ": made the new folder’s own note " + note.id);
        // Recorded at once, so the next note in this folder finds it in `recordedPaths_` and no
        // second one is made.
        addRecord(path, note.id, text, name, true);
        return note.id;
    }

    void collectRemovals() {
        // The ids that were read somewhere in this batch; a note among them is still alive,
        // wherever its old file went.
        std::set<std::string> readAgain;
        for (const ScanRecord& record : records_) {
            readAgain.insert(record.id);
        }
        for (const std::string& path : removedPaths_) {
            const auto id = idByPath_.find(path);
            // A note whose file moved was read again at its new path.
            if (id == idByPath_.end() || recordedPaths_.contains(path) || readAgain.contains(id->second)) {
                continue;
            }
            result_.removals.push_back({id->second, path});
        }
        // An id whose path now holds another note. If `a.md` held `n1` and now says `n2`, `n1` is
        // removed unless some file in the batch carried it.
        for (const std::string& id : lostIds_) {
            if (!readAgain.contains(id) && state_.index.contains(id)) {
                result_.removals.push_back({id, state_.index.at(id)});
            }
        }
        for (const NoteRemoval& removal : result_.removals) {
            result_.index.erase(removal.id);
            result_.ledger.erase(removal.path);
        }
    }

    // Entry ids held by more than one of the files read: which file keeps each. An entry moved
    // to another note is in both files until both are written again; it stays with the note the
    // app has it under, or else with the first file read. The file it moved from keeps the id
    // too, for the merge to see it left there: dropped when unchanged, its own entry when edited.
    struct EntryClaims {
        // Ids this file goes on using as they stand, as the keeper or as the place the entry moved
        // from.
        std::set<std::string> keeps;
        // Ids this file must give up; its copies of those entries get new ones.
        std::set<std::string> yields;
    };
    // The keys are addresses of elements in `records_`, so the vector must not grow or be
    // reordered while the claims are in use.
    std::map<const ScanRecord*, EntryClaims> entryClaims() const {
        std::map<std::string, std::vector<const ScanRecord*>> holders;
        for (const ScanRecord& record : records_) {
            for (const format::ParsedEntry& entry : record.parsed.entries) {
                if (entry.header.id) {
                    // Holders are listed in the order the files were read, which makes `front()`
                    // the first file read.
                    holders[format::entryModelId(record.id, *entry.header.id)].push_back(&record);
                }
            }
        }
        std::map<const ScanRecord*, EntryClaims> claims;
        for (const auto& [entryId, records] : holders) {
            if (records.size() < 2) {
                continue;
            }
            // The owner lookup is optional; without it the first file read keeps the id.
            const std::optional<std::string> owner =
                state_.entryOwner ? state_.entryOwner(entryId) : std::nullopt;
            const auto winner = std::find_if(records.begin(), records.end(), [&](const ScanRecord* record) {
                return owner && record->id == *owner;
            });
            const ScanRecord* keeper = winner != records.end() ? *winner : records.front();
            for (const ScanRecord* record : records) {
                // Suppose entry `e` moved from note A to B, the app has it under B, and files A, B
                // and C all hold it. B is the keeper, A keeps it too if `heldBefore` says it had
                // the entry, and C yields.
                const bool oldPlace = owner && record->id != *owner && state_.heldBefore &&
                                      state_.heldBefore(record->id, entryId);
                (record == keeper || oldPlace ? claims[record].keeps : claims[record].yields).insert(entryId);
            }
        }
        return claims;
    }

    void buildUpserts() {
        // With nothing read there is nothing to build; the removals are already in the result.
        if (records_.empty()) {
            return;
        }
        format::LinkTargetIndex notes;
        for (const ScanRecord& record : records_) {
            if (!record.isPeriodBody) {
                // All records enter the index before any note is built, so that links between two
                // notes new in the same batch find their targets.
                result_.index[record.id] = record.relPath;
            }
        }
        for (const auto& [id, path] : result_.index) {
            notes.addNote(id, path);
            files_.insert(path);
        }
        if (auto assets = fs_.readDir(abs(kAssetsFolder)); assets.ok()) {
            for (const platform::DirEntry& entry : assets.value()) {
                // An asset that is only a placeholder counts under its real name, so cards naming
                // it still find it in the vault.
                const auto real = realNameOfPlaceholder(entry.name);
                files_.insert(std::string(kAssetsFolder) + "/" + (real ? *real : entry.name));
            }
        }
        const std::set<std::string> sidecars = listSidecars(fs_, root_);
        const ScanLookup lookup(state_.vaultId, mediaEntries_, sidecars, files_, notes, catalog_);
        const std::map<std::string, base::Json> views;
        const BuildContext context{lookup, notes, state_.ownerId, state_.vaultId, views};
        // One set serves all records, so an id used in one file is seen as taken in the next.
        std::set<std::string> usedEntryIds;
        const std::map<const ScanRecord*, EntryClaims> claims = entryClaims();
        for (const ScanRecord& record : records_) {
            bool minted = false;
            // An entry id two files hold stays with the note the app files the entry under; the
            // other file's copy gets an id of its own.
            if (const auto claim = claims.find(&record); claim != claims.end()) {
                // Yielded ids are marked as used, which makes `prepareNote` treat this file's
                // copies as duplicates. Kept ids are unmarked, because an earlier file may have
                // used them already: when A and B both keep `e1`, B would otherwise lose it.
                usedEntryIds.insert(claim->second.yields.begin(), claim->second.yields.end());
                for (const std::string& kept : claim->second.keeps) {
                    usedEntryIds.erase(kept);
                }
            }
            const PreparedNote prepared =
                prepareNote(record, catalog_, usedEntryIds, [&](const std::string& text) {
                    // The flag hangs on the wording of the message, so a change to that phrase in
                    // `prepareNote` must be made here as well. The `[local] ` prefix likewise
                    // decides whether a line goes to the log or to the warnings.
                    minted = minted || text.find("without an id") != std::string::npos;
                    (text.starts_with("[local] ") ? result_.log : result_.warnings).push_back(text);
                });
            for (const auto& [inFile, copy] : renamedCopies(prepared)) {
                // Adds to the pairs `readRenamedCopies` may have put there, so the result names
                // both the known copies and those made now.
                result_.renamedCopies[record.id].emplace(inFile, copy);
            }
            BuiltNote built = buildNote(prepared, context);
            NoteUpsert upsert;
            upsert.note = std::move(built.note);
            upsert.entries = std::move(built.entries);
            upsert.links = std::move(built.links);
            upsert.placements = std::move(built.placements);
            upsert.repaired = built.repaired;
            upsert.mintedEntryIds = minted;
            // Asks the index from before the batch, because the result's index holds every note
            // read by now. The old path of a renamed note comes from there for the same reason.
            upsert.isNew = !record.isPeriodBody && !state_.index.contains(record.id);
            if (const auto before = state_.index.find(record.id);
                before != state_.index.end() && before->second != record.relPath) {
                upsert.renamedFrom = before->second;
                result_.ledger.erase(before->second);
            }
            upsert.writtenBack = keptFolderNotes_.contains(record.id);
            // Copied and not moved, since `claims` still points into `records_` during the loop.
            upsert.record = record;
            result_.upserts.push_back(std::move(upsert));
        }
    }

    platform::FileSystem& fs_;
    std::string root_;
    // The state before the batch, never changed here; questions of what is new or renamed are
    // answered from it.
    const ReconcileState& state_;
    RecordCatalog catalog_;
    std::string rootId_;
    ReconcileResult result_;
    // Vault path to note id as it stood before the batch; filled by the constructor only.
    std::unordered_map<std::string, std::string> idByPath_;
    // Vault path to note id for the notes recorded in this batch, period bodies excepted.
    std::map<std::string, std::string> recordedPaths_;
    std::vector<std::string> candidates_;
    /// Folders the reported paths are or hold, shallowest first once sorted.
    std::vector<std::string> folders_;
    // Indexed paths that are gone from disk; `collectRemovals` decides which of them are real
    // removals and which are moves.
    std::set<std::string> removedPaths_;
    std::set<std::string> lostIds_;
    std::set<std::string> keptFolderNotes_;
    // In the order read, which settles who keeps a shared entry id when no owner is known.
    std::vector<ScanRecord> records_;
    std::set<std::string> files_;
    std::map<std::string, MediaEntry> mediaEntries_;
    MediaReconcile media_;
};

} // namespace

// Turns a reported path into the vault path of a note, card or folder that matters, or gives
// nothing when the reconcile should ignore it.
std::optional<std::string> vaultRelative(const std::string& root, const std::string& path) {
    auto rel = insideVault(root, path);
    if (!rel) {
        return std::nullopt;
    }
    std::string folder(base::parentOfVaultPath(*rel));
    const std::string name(base::lastSegment(*rel));
    // Done before the segments are checked, so a placeholder is judged by the name of the file it
    // stands for, and the caller sees that name too.
    if (const auto real = realNameOfPlaceholder(name)) {
        rel = base::joinVaultPath(folder, *real);
    }
    std::string_view rest = *rel;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // One segment starting with a dot, at any depth, is enough to leave the path out, as with
        // `.trash/`.
        if (segment.starts_with('.')) {
            return std::nullopt;
        }
        if (first && isReservedFolderName(segment)) {
            // Only files directly inside `assets/` matter.
            if (segment != kAssetsFolder || slash == std::string_view::npos ||
                rest.substr(slash + 1).find('/') != std::string_view::npos) {
                // `assets/a.png` passes, while `assets` alone and `assets/x/a.png` don't.
                return std::nullopt;
            }
        } else if (isReservedFolderName(segment) && slash != std::string_view::npos) {
            // Below the top, a reserved name counts only as a folder on the way; as the last
            // segment it is let through.
            return std::nullopt;
        }
        first = false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return rel;
}

std::optional<Registry> registryOf(const std::string& root, const std::string& path) {
    const auto rel = insideVault(root, path);
    if (!rel) {
        return std::nullopt;
    }
    for (const Registry registry : kRegistries) {
        // The whole path has to match, so a file of the same name in another folder is not a
        // registry.
        if (*rel == registryPath(registry)) {
            return registry;
        }
    }
    return std::nullopt;
}

ReconcileResult reconcile(platform::FileSystem& fs, const std::string& root,
                          const std::vector<std::string>& paths, const ReconcileState& state) {
    // A new `Reconciler` for each batch: nothing carries over except what the caller takes from
    // the result into the next state.
    return Reconciler(fs, root, state).run(paths);
}

} // namespace tamble::vault
