/*
 * Turns a vault folder on disk into a `ScanResult` in six phases run in a fixed order, each
 * building on the members the earlier ones filled. The registries come first, since their flags
 * and property names steer the walk and the parsing. The walk then lists files and folders as
 * slots, parents before children; the slots are read in parallel, given ids one by one in walk
 * order, and turned into records. From the records come the notes, entries, links and tree, and
 * last the media and their placements. The scan also writes: it creates missing folder notes, puts
 * ids into files and moves leftover temporary files away. A newer open ends it between phases,
 * with a partial result marked as superseded.
 */
#include "core/vault/vault_scan.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/base/uuid.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/note_links.hpp"
#include "core/model/time_note.hpp"
#include "core/platform/thread_priority.hpp"
#include "core/vault/calendar_folder.hpp"
#include "core/vault/compare_and_write.hpp"
#include "core/vault/identify.hpp"
#include "core/vault/media_registry.hpp"
#include "core/vault/scan_records.hpp"
#include "core/vault/sheet.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/temp_files.hpp"
#include "core/vault/vault_flags.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace tamble::vault {

namespace {

// The upper bound for reading and for building notes, whatever the caller or the hardware count
// asks for.
constexpr int kMaxReaders = 16;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whether a folder name is a day's name, `YYYY-MM-DD` naming a real day.
std::optional<std::string> dayOfFolderName(std::string_view name) {
    // `periodIdOfStem` knows other periods than days, so the length is tested first: `2024-05` has
    // 7 characters and is no day here, which makes the calendar walk enter it as a plain grouping
    // folder.
    if (name.size() != 10) {
        return std::nullopt;
    }
    return periodIdOfStem(name);
}

// One name of a listing: a file or a cloud placeholder standing for one.
struct ListedFile {
    std::string name;
    bool placeholder = false;
};

// One folder's names after filtering: sorted, without temporary files, with placeholders under
// their real names and without the folders a scan skips. A skipped `.tamble` is remembered in the
// flag, so a registry below the top can be reported.
struct Listing {
    std::vector<ListedFile> files;
    std::vector<std::string> folders;
    bool hasOwnRegistry = false;
};

// Where a record's parent comes from: the record of a folder note found earlier in the walk, a
// fixed id (a day or a period), or the vault's top.
struct ParentRef {
    // An index into the slots, or -1 for none. It is looked at before `id`; with neither set, the
    // parent is the vault's root.
    int slot = -1;
    std::optional<std::string> id;
};

// A folder is represented by the note named after it, `Trip/Trip.md` for `Trip`. Where that file
// is missing the slot is a `MissingFolderNote`, and the file is created while ids are given. A
// `PeriodBody` is the first calendar file found for a period.
enum class SlotKind { Note, FolderNote, MissingFolderNote, PeriodBody };

// One note on its way from the walk to a record. The walk fills the upper fields, the reading
// threads fill the lower ones, each thread in the slot it was handed, and identifying moves the
// contents out.
struct Slot {
    SlotKind kind = SlotKind::Note;
    std::string relPath;
    std::string stem;
    std::string titleDefault;
    ParentRef parent;
    std::optional<std::string> dayId;
    std::optional<std::string> periodId;
    bool notDownloaded = false;
    // What reading found.
    bool read = false;
    /// The text as read; let go once parsed when the file carries an id of its own, since only
    /// giving a file an id writes it (a copy's id is found later: its file is read again).
    std::string text;
    // Tells a text that was let go from a file that is really empty. Identifying has to read the
    // file again before it may write into one marked so.
    bool textDropped = false;
    std::string hash;
    platform::FsError error;
    format::ParsedNote parsed;
};

// Runs `work(index)` for every index below `count` on up to `threads` threads. The threads give
// way to the rest of the machine: at a start the window, showing what the last session kept,
// comes up first, and the vault is read with the time left.
template <class Work> void runParallel(std::size_t count, int threads, const Work& work) {
    // A request of 0 counts as 1 and one of 40 as 16. With one thread or fewer than two items the
    // work runs on the calling thread, whose priority is left as it was.
    threads = std::clamp(threads, 1, kMaxReaders);
    if (threads == 1 || count < 2) {
        for (std::size_t idx = 0; idx < count; ++idx) {
            work(idx);
        }
        return;
    }
    // The shared counter hands each index to exactly one thread, and a slow item holds up only the
    // thread that took it. `work` may therefore write what belongs to its own index without a
    // lock, but nothing shared.
    std::atomic<std::size_t> next{0};
    const auto loop = [&] {
        platform::lowerThisThreadPriority();
        for (std::size_t idx = next++; idx < count; idx = next++) {
            work(idx);
        }
    };
    std::vector<std::thread> pool;
    // No more threads than items: 3 files with 16 readers start 3 threads.
    for (int thread = 0; thread < threads && static_cast<std::size_t>(thread) < count; ++thread) {
        pool.emplace_back(loop);
    }
    // Returning only after all threads ended keeps the locals they hold by reference alive, and
    // lets the next phase read their results without a lock.
    for (std::thread& thread : pool) {
        thread.join();
    }
}

// Holds the state of a single scan. `run` moves the result out and the phases empty their working
// lists as they go, so an instance serves one run only.
class Scanner {
  public:
    // `deps_` has to stay declared before `catalog_`, which is built from its members. The catalog
    // gets its own fallback for `mintId` because the constructor's body, which fills in the
    // missing functions, runs later.
    Scanner(platform::FileSystem& fs, const std::string& root, ScanDeps deps)
        : fs_(fs), root_(root), deps_(std::move(deps)),
          catalog_(
              deps_.tags, deps_.properties, deps_.mintId ? deps_.mintId : [] { return base::mintUuid(); }) {
        if (!deps_.mintId) {
            deps_.mintId = [] { return base::mintUuid(); };
        }
        if (!deps_.nowMs) {
            deps_.nowMs = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            };
        }
        // `hardware_concurrency` may answer 0 when the number is unknown, hence the lower bound of
        // 1.
        if (deps_.readers <= 0) {
            deps_.readers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        }
        rootId_ = base::localRootNoteId(deps_.vaultId);
    }

    ScanResult run() {
        const auto start = Clock::now();
        // Each phase is timed; the scan stops between phases once a newer open has started.
        const std::pair<void (Scanner::*)(), double ScanTimings::*> phases[] = {
            {&Scanner::readRegistries, &ScanTimings::registries},
            {&Scanner::walk, &ScanTimings::walking},
            {&Scanner::readSlots, &ScanTimings::reading},
            {&Scanner::identifySlots, &ScanTimings::identifying},
            {&Scanner::buildNotes, &ScanTimings::building},
            {&Scanner::buildMedia, &ScanTimings::media},
        };
        for (const auto& [step, timing] : phases) {
            const auto phase = Clock::now();
            (this->*step)();
            result_.timings.*timing = msSince(phase);
            // Asked after each phase, the last one included. On a stop the result holds what the
            // finished phases put there; tags, properties and the total time stay unset, so a
            // caller has to look at `superseded` first.
            if (stopped()) {
                return std::move(result_);
            }
        }
        result_.tags = catalog_.tags();
        result_.properties = catalog_.properties();
        result_.timings.total = msSince(start);
        return std::move(result_);
    }

  private:
    // Once a newer open was seen the answer stays true, whatever the callback says later.
    bool stopped() {
        if (deps_.superseded && deps_.superseded()) {
            result_.superseded = true;
        }
        return result_.superseded;
    }

    std::string abs(std::string_view vaultPath) const { return absolutePath(root_, vaultPath); }

    void warn(std::string text) { result_.warnings.push_back(std::move(text)); }

    // ---- registries ----

    void readRegistries() {
        for (const Registry registry : kRegistries) {
            RegistryFile file = readRegistryFile(fs_, root_, registry);
            // The hash is recorded before the object is looked at, so a registry whose text was
            // hashed keeps its hash in the result even when it is held or gave no object.
            if (!file.textHash.empty()) {
                result_.hashes[registryPath(registry)] = file.textHash;
            }
            if (file.held) {
                result_.heldRegistries.push_back({registry, *file.held});
            }
            // Without an object the scan goes on with that registry's defaults; one bad file does
            // not end it.
            if (!file.object) {
                continue;
            }
            takeRegistry(registry, *file.object);
        }
    }

    void takeRegistry(Registry registry, const base::Json& object) {
        // The flags are taken from the whole object, before `registryContent` is asked for. A home
        // vault has a calendar even when its own flag is off: `home` true with `calendar` false
        // gives `hasCalendar` true, which the walk depends on.
        if (registry == Registry::Vault) {
            const VaultFlags flags = vaultFlagsOf(object);
            result_.home = flags.home;
            result_.hasCalendar = flags.calendar || flags.home;
            return;
        }
        const auto content = registryContent(object, registry);
        if (!content) {
            return;
        }
        switch (registry) {
        case Registry::Tags: {
            std::map<std::string, std::string> colors;
            std::vector<model::Tag> listed;
            if (content->is_array()) {
                // Items that don't parse are left out one by one and the rest of the list still
                // counts. When two tags share a name, `emplace` keeps the color of the first.
                for (const base::Json& item : *content) {
                    if (auto tag = model::Tag::fromJson(item); tag.ok()) {
                        if (tag.value().color) {
                            colors.emplace(tag.value().name, *tag.value().color);
                        }
                        listed.push_back(std::move(tag).value());
                    }
                }
            }
            // Colors are seeded with or without an account, and a content that is no array seeds
            // an empty set.
            catalog_.setTagColorSeeds(std::move(colors));
            // Without an account the vault's own list is the tag list: ids stay what they were, so
            // changes queued before a stop still name their tags.
            if (deps_.ownerId.empty()) {
                catalog_.seedTags(listed);
            }
            break;
        }
        case Registry::Properties: {
            std::vector<model::PropertyDef> declarations;
            if (content->is_array()) {
                for (const base::Json& item : *content) {
                    if (auto def = model::PropertyDef::fromJson(item); def.ok()) {
                        declarations.push_back(std::move(def).value());
                    }
                }
            }
            catalog_.addDeclarations(declarations);
            break;
        }
        case Registry::Templates:
            takeList(*content, result_.templates);
            break;
        case Registry::Collections:
            takeList(*content, result_.collections);
            break;
        case Registry::Media:
            mediaEntries_ = readMediaEntries(*content);
            break;
        case Registry::Views:
            if (content->is_object()) {
                for (const auto& [noteId, view] : content->items()) {
                    if (view.is_object()) {
                        result_.views[noteId] = view;
                    }
                }
            }
            break;
        case Registry::Index:
            if (content->is_object()) {
                // The registry maps id to path and is turned round here, so an unreadable folder
                // note can be given its earlier id by its path. Paths come from a file and pass
                // `safeVaultPath` first; when two ids name one path, the one met first stays.
                for (const auto& [noteId, path] : content->items()) {
                    if (!path.is_string()) {
                        continue;
                    }
                    if (const auto safe = safeVaultPath(path.get<std::string>())) {
                        indexIdByPath_.emplace(*safe, noteId);
                    }
                }
            }
            break;
        case Registry::Vault:
            break;
        }
    }

    // Takes every record that parses and drops the others singly; a content that is no array
    // leaves `out` as it was.
    template <class Record> static void takeList(const base::Json& content, std::vector<Record>& out) {
        if (!content.is_array()) {
            return;
        }
        for (const base::Json& item : content) {
            if (auto record = Record::fromJson(item); record.ok()) {
                out.push_back(std::move(record).value());
            }
        }
    }

    // ---- walking ----

    std::optional<Listing> list(const std::string& folder) {
        auto entries = fs_.readDir(abs(folder));
        // A folder that can't be listed is not the same as an empty one. It goes into
        // `unreadable`, so that its notes, absent from this result, can be told from deleted ones;
        // the callers skip it and go on with its neighbours.
        if (!entries) {
            const std::string shown = folder.empty() ? "." : folder;
            log("[local] " + shown + ": " + entries.error().message);
            result_.unreadable.push_back(folder);
            warn(shown + ": couldn’t be read — skipped, never a delete");
            return std::nullopt;
        }
        std::vector<platform::DirEntry> sorted = std::move(entries).value();
        // A file system may list names in any order. Sorting makes the walk repeatable, and with
        // it every choice where the first one wins: which file keeps a shared id and which one
        // becomes the body of a period.
        std::sort(sorted.begin(), sorted.end(),
                  [](const platform::DirEntry& left, const platform::DirEntry& right) {
                      return left.name < right.name;
                  });
        Listing listing;
        for (const platform::DirEntry& entry : sorted) {
            if (entry.isDirectory) {
                // Noted before the skip test, which refuses this very name and would otherwise
                // hide a registry deeper in the vault.
                if (entry.name == kMetadataFolder) {
                    listing.hasOwnRegistry = true;
                }
                if (!isSkippedByScan(entry.name)) {
                    listing.folders.push_back(entry.name);
                }
                continue;
            }
            if (!entry.isFile) {
                continue;
            }
            // The folder is remembered for the sweep, not the file; several temporary files in one
            // folder repeat it, and `sweepTemps` removes the repeats.
            if (isTempFile(entry.name)) {
                tempFolders_.push_back(folder);
                continue;
            }
            // Has to come before the test for a leading dot, since placeholders begin with one
            // themselves: `.Plan.md.icloud` is listed as `Plan.md` with the placeholder mark,
            // while other dot files are dropped.
            if (const auto real = realNameOfPlaceholder(entry.name)) {
                listing.files.push_back({*real, true});
            } else if (!entry.name.starts_with('.')) {
                listing.files.push_back({entry.name, false});
            }
        }
        return listing;
    }

    // A note file's slot, titled by its stem until its frontmatter says otherwise.
    static Slot noteSlot(const std::string& path) {
        Slot slot;
        slot.relPath = path;
        slot.stem = std::string(base::noteStem(path));
        slot.titleDefault = slot.stem;
        return slot;
    }

    // Answers the slot's index, not a reference, because the vector moves its elements as it
    // grows. The order of adding is the walk order that all later steps keep.
    int addSlot(Slot slot) {
        slots_.push_back(std::move(slot));
        return static_cast<int>(slots_.size()) - 1;
    }

    void walk() {
        // The sweep comes second because the walk collects the folders that hold temporary files.
        walkTop();
        sweepTemps();
    }

    void walkTop() {
        const auto top = list("");
        if (!top) {
            return;
        }
        // The ordinary folders are walked first. In a vault with a calendar `walkFolder` passes
        // over the calendar folder at the top, which is then walked below under rules of its own.
        walkFolder("", ParentRef{}, *top, "", std::nullopt);
        if (result_.hasCalendar) {
            const auto calendar =
                std::find_if(top->folders.begin(), top->folders.end(),
                             [](const std::string& name) { return name == kCalendarFolder; });
            if (calendar != top->folders.end()) {
                if (const auto listing = list(std::string(kCalendarFolder))) {
                    walkCalendar(std::string(kCalendarFolder), *listing);
                }
            }
        }
    }

    // Records the files of a listing every walk treats alike: media, and placeholders of notes.
    // Answers whether the file is a note file to read.
    bool noteFile(const std::string& path, const ListedFile& file) {
        // The path is kept for placeholders and for files that are no notes too, so links and
        // media can be matched with a file that is there but not downloaded.
        files_.insert(path);
        if (isLooseMediaName(file.name)) {
            looseMedia_.push_back(path);
        }
        if (!isNoteFileName(file.name)) {
            return false;
        }
        if (file.placeholder) {
            // Reported but given no slot: an ordinary note that isn't downloaded has no record in
            // this scan.
            result_.notDownloaded.push_back(path);
            return false;
        }
        return true;
    }

    // Goes depth first, files before subfolders. `ownNoteName` is the file the caller already made
    // the folder's note, empty when there is none; `dayId` is handed down unchanged, so everything
    // below a day's folder knows its day.
    void walkFolder(const std::string& folder, const ParentRef& parent, const Listing& listing,
                    const std::string& ownNoteName, const std::optional<std::string>& dayId) {
        const bool top = folder.empty();
        for (const ListedFile& file : listing.files) {
            const std::string path = base::joinVaultPath(folder, file.name);
            // This file already has a slot, made by the caller before it came down here. A second
            // slot would show the folder's note once more as its own child.
            if (file.name == ownNoteName) {
                files_.insert(path);
                continue;
            }
            if (!noteFile(path, file)) {
                continue;
            }
            Slot slot = noteSlot(path);
            slot.parent = parent;
            slot.dayId = dayId;
            addSlot(std::move(slot));
        }
        for (const std::string& name : listing.folders) {
            if (top && result_.hasCalendar && isCalendarFolder(name, true)) {
                continue;
            }
            const std::string sub = base::joinVaultPath(folder, name);
            const auto subListing = list(sub);
            if (!subListing) {
                continue;
            }
            if (subListing->hasOwnRegistry) {
                result_.nestedRegistries.push_back(sub);
            }
            // Finds the folder's note in three passes, each used only while nothing was found: a
            // downloaded file with exactly this name, a downloaded one that `namesMatch` accepts,
            // then a placeholder. A file that can be read now thus wins over one that can't.
            const std::string wanted = name + ".md";
            const ListedFile* own = nullptr;
            for (const ListedFile& file : subListing->files) {
                if (!file.placeholder && file.name == wanted) {
                    own = &file;
                }
            }
            for (const ListedFile& file : subListing->files) {
                if (own == nullptr && !file.placeholder && base::namesMatch(file.name, wanted)) {
                    own = &file;
                }
            }
            for (const ListedFile& file : subListing->files) {
                if (own == nullptr && file.placeholder && base::namesMatch(file.name, wanted)) {
                    own = &file;
                }
            }
            // Each folder that could be listed gets a slot, even an empty one, since the notes
            // below need a parent. `Trip` without a note of its own gets the path `Trip/Trip.md`,
            // and that file is written in `identifySlots`.
            Slot slot;
            slot.stem = name;
            slot.titleDefault = name;
            slot.parent = parent;
            slot.dayId = dayId;
            if (own != nullptr) {
                slot.kind = SlotKind::FolderNote;
                slot.relPath = base::joinVaultPath(sub, own->name);
                slot.notDownloaded = own->placeholder;
            } else {
                slot.kind = SlotKind::MissingFolderNote;
                slot.relPath = base::joinVaultPath(sub, wanted);
            }
            // The folder's slot is added before going down, so a parent's index is always lower
            // than its children's. `parentIdOf` relies on this order.
            const int folderSlot = addSlot(std::move(slot));
            walkFolder(sub, ParentRef{folderSlot, std::nullopt}, *subListing,
                       own != nullptr ? own->name : std::string(), dayId);
        }
    }

    // Folders in the calendar only group files and get no folder notes, so
    // `Calendar/2024/2024-05.md` is found by its stem alone. A file that isn't taken as a period's
    // body has no parent set and ends up at the top level.
    void walkCalendar(const std::string& folder, const Listing& listing) {
        for (const ListedFile& file : listing.files) {
            const std::string path = base::joinVaultPath(folder, file.name);
            if (!noteFile(path, file)) {
                continue;
            }
            Slot slot = noteSlot(path);
            const auto period = periodIdOfStem(slot.stem);
            // The first file found for a period is its body; files of a folder come before those
            // of its subfolders. A later one stays an ordinary note with a warning, so its text is
            // still shown.
            if (period && !periodPaths_.contains(*period)) {
                periodPaths_.emplace(*period, path);
                slot.kind = SlotKind::PeriodBody;
                slot.periodId = period;
                if (const auto parsedId = model::parseTimeNoteId(*period)) {
                    slot.parent.id = model::timeNoteParentId(*parsedId);
                }
            } else if (period) {
                warn(path + ": a second body for " + slot.stem + " (the first is " +
                     periodPaths_.at(*period) + ") — shown as an ordinary note");
            } else {
                warn(path + ": not a day, week, month or year — shown as an ordinary note at the top level");
            }
            addSlot(std::move(slot));
        }
        for (const std::string& name : listing.folders) {
            const std::string sub = base::joinVaultPath(folder, name);
            const auto subListing = list(sub);
            if (!subListing) {
                continue;
            }
            if (subListing->hasOwnRegistry) {
                result_.nestedRegistries.push_back(sub);
            }
            if (const auto day = dayOfFolderName(name)) {
                // From a day's folder on the ordinary rules hold, with the day as parent: in
                // `2024-05-17`, the file `a.md` belongs to the day itself, and a subfolder gets a
                // folder note below the day.
                walkFolder(sub, ParentRef{-1, *day}, *subListing, "", *day);
            } else {
                walkCalendar(sub, *subListing);
            }
        }
    }

    void sweepTemps() {
        // Asked here as well as between phases, because the sweep moves files on disk and an
        // outdated scan should not begin with that.
        if (stopped()) {
            return;
        }
        // The folders of `metadataSweepFolders` are added whether or not the walk met a temporary
        // file there. `std::unique` drops only neighbouring repeats, hence the sort before it.
        std::vector<std::string> folders = tempFolders_;
        for (const std::string& folder : metadataSweepFolders()) {
            folders.push_back(folder);
        }
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        const TempSweep sweep = sweepTempFiles(fs_, root_, folders, deps_.nowMs());
        for (const std::string& failure : sweep.failures) {
            log("[local] " + failure);
        }
        result_.sweptTemps = sweep.moved;
        if (!sweep.moved.empty()) {
            warn(tempSweepWarning(sweep.moved.size()));
        }
    }

    // ---- reading ----

    void readSlots() {
        // Made once, after the registries have filled the catalog, and only read by the threads.
        // Each thread writes to its own slot and `slots_` does not grow meanwhile, so no lock is
        // needed.
        const format::PropertyNames propertyNames(catalog_.propertyNames());
        runParallel(slots_.size(), deps_.readers, [&](std::size_t idx) {
            Slot& slot = slots_[idx];
            if (slot.kind == SlotKind::MissingFolderNote || slot.notDownloaded) {
                return;
            }
            auto text = fs_.readText(abs(slot.relPath));
            if (!text) {
                // The error is only stored here. Logging and warning wait for `takeUnreadable`,
                // which runs on one thread, because the lists in `result_` have no lock.
                slot.error = text.error();
                return;
            }
            slot.read = true;
            slot.text = std::move(text).value();
            slot.parsed = format::readNoteFile(slot.text, {propertyNames, slot.titleDefault});
            slot.hash = base::contentHash(slot.text);
            const std::optional<std::string>& id = slot.parsed.id;
            // Parsing and hashing come first, as both need the text. It is dropped for period
            // bodies, which get their id from the file name, and for files with an id that is
            // neither empty nor a period's. The others keep it, since `identify` passes it on to
            // `identifyNoteFile`. Swapping with an empty string frees the buffer, which `clear`
            // would not have to do.
            if (slot.kind == SlotKind::PeriodBody || (id && !id->empty() && !model::isValidTimeNoteId(*id))) {
                std::string().swap(slot.text);
                slot.textDropped = true;
            }
        });
    }

    // ---- identifying ----

    std::string pathId(const std::string& path) const { return base::localNoteId(deps_.vaultId, path); }

    // Works only once the parent's slot has become a record, which the walk order gives. Failing a
    // parent slot it takes the fixed id, and failing that the vault's root.
    std::string parentIdOf(const Slot& slot) const {
        if (slot.parent.slot >= 0) {
            return records_[recordOfSlot_[static_cast<std::size_t>(slot.parent.slot)]].id;
        }
        return slot.parent.id.value_or(rootId_);
    }

    void identifySlots() {
        const format::PropertyNames propertyNames(catalog_.propertyNames());
        // Slots that are skipped make record indices fall behind slot indices: with slot 1 of 0, 1
        // and 2 skipped, slot 2 becomes record 1. This table translates between the two when a
        // parent is looked up.
        recordOfSlot_.assign(slots_.size(), 0);
        records_.reserve(slots_.size());
        // Runs on one thread in walk order on purpose: the first file with an id claims it, and a
        // later one with the same id is treated as a copy.
        for (std::size_t idx = 0; idx < slots_.size(); ++idx) {
            Slot& slot = slots_[idx];
            ScanRecord record;
            record.relPath = slot.relPath;
            record.stem = slot.stem;
            record.titleDefault = slot.titleDefault;
            record.dayId = slot.dayId;
            record.isFolderNote =
                slot.kind == SlotKind::FolderNote || slot.kind == SlotKind::MissingFolderNote;
            record.parentId = parentIdOf(slot);
            if (slot.kind == SlotKind::MissingFolderNote) {
                writeFolderNote(slot, record, propertyNames);
            } else if (!slot.read) {
                if (!takeUnreadable(slot, record)) {
                    // The table keeps 0 for a skipped slot, which is never looked up: parents are
                    // folder slots, and those always become records.
                    continue;
                }
            } else if (slot.kind == SlotKind::PeriodBody) {
                // The period read from the file name is the id, whatever id the frontmatter holds.
                // It is neither claimed nor put into the path index.
                record.id = *slot.periodId;
                record.isPeriodBody = true;
                result_.hashes[slot.relPath] = slot.hash;
                record.parsed = std::move(slot.parsed);
            } else {
                identify(slot, record, propertyNames);
            }
            if (record.isPeriodBody) {
                // The period is not a child of the folder; its place is the calendar tree.
                record.parentId = slot.parent.id;
            } else {
                result_.index[record.id] = record.relPath;
            }
            slot.text.clear();
            slot.text.shrink_to_fit();
            recordOfSlot_[idx] = records_.size();
            records_.push_back(std::move(record));
        }
        // What the walk and the reading found is in the records now.
        std::vector<Slot>().swap(slots_);
    }

    // A note file present but not readable now: skipped, except a folder note, whose place holds
    // the notes below it.
    bool takeUnreadable(Slot& slot, ScanRecord& record) {
        // Two ways lead here: the walk saw a placeholder, or the read itself failed with this
        // error. For a folder note's placeholder this is the only report, as the walk passes over
        // the folder's own note.
        const bool notDownloaded = slot.notDownloaded || slot.error.name == "NotDownloadedError";
        if (notDownloaded) {
            result_.notDownloaded.push_back(slot.relPath);
        } else {
            log("[local] " + slot.relPath + ": " + slot.error.message);
            result_.unreadable.push_back(slot.relPath);
            warn(slot.relPath + ": couldn’t be read — skipped, never a delete");
        }
        if (slot.kind != SlotKind::FolderNote) {
            return false;
        }
        // The id from the index registry comes first, so the notes below keep the parent they had;
        // without one the id is made from the path. The record is marked unreadable and titled
        // after its folder.
        const auto known = indexIdByPath_.find(slot.relPath);
        record.id = known != indexIdByPath_.end() ? known->second : pathId(slot.relPath);
        record.unreadable = true;
        record.parsed.title = slot.titleDefault;
        return true;
    }

    void writeFolderNote(Slot& slot, ScanRecord& record, const format::PropertyNames& propertyNames) {
        model::Note note;
        note.id = deps_.mintId();
        note.title = slot.titleDefault;
        format::NoteWriteOptions options;
        options.fileStem = slot.titleDefault;
        const std::string text = format::writeNoteFile(note, {}, options);
        platform::FsError error;
        // The expected text passed along is empty, as the walk found no such file. Only `Written`
        // keeps the minted id and records a hash; in the other two cases the id comes from the
        // path, and a changed file is also listed to be read again.
        switch (compareAndWrite(fs_, abs(slot.relPath), "", text, &error)) {
        case CompareAndWrite::Written:
            ++result_.idsWritten;
            record.id = note.id;
            result_.hashes[slot.relPath] = base::contentHash(text);
            break;
        case CompareAndWrite::Changed:
            record.id = pathId(slot.relPath);
            result_.changed.push_back(slot.relPath);
            warn(slot.relPath +
                 ": changed while it was being read — identified by its path until it’s read again");
            break;
        case CompareAndWrite::Failed:
            record.id = pathId(slot.relPath);
            log("[local] " + slot.relPath + ": " + error.message);
            break;
        }
        claimed_.emplace(record.id, slot.relPath);
        // Parsed from the text meant for the file, whichever way the write went, so the folder
        // shows as an empty note with its name as title. The id that counts is `record.id`.
        record.parsed = format::readNoteFile(text, {propertyNames, slot.titleDefault});
    }

    void identify(Slot& slot, ScanRecord& record, const format::PropertyNames& propertyNames) {
        // The text moves into the request and comes back through `identified.text`, so `slot.text`
        // is empty in between. `claimedBy` names the earlier file with the same id, if there is
        // one.
        IdentifyRequest request{slot.relPath, abs(slot.relPath), std::move(slot.text), slot.parsed.id,
                                std::nullopt, deps_.vaultId,     deps_.mintId};
        request.claimedBy = claimOf(slot.parsed.id);
        if (slot.textDropped && !request.claimedBy) {
            // A file with an id of its own keeps it: nothing to write.
            record.id = *slot.parsed.id;
            claimed_.emplace(record.id, slot.relPath);
            result_.hashes[slot.relPath] = slot.hash;
            record.parsed = std::move(slot.parsed);
            return;
        }
        // Only a copy whose text was let go needs the second read. When that fails, the file gets
        // its id from the path, and neither a claim nor a hash is recorded, as nothing is known of
        // what it holds now.
        if (slot.textDropped && !rereadCopy(slot, request, propertyNames)) {
            record.id = pathId(slot.relPath);
            record.parsed = std::move(slot.parsed);
            return;
        }
        Identified identified = identifyNoteFile(fs_, request);
        record.id = identified.id;
        if (identified.idWritten) {
            ++result_.idsWritten;
        }
        // An empty file may be an editor's save in progress: read again once watching starts.
        if (identified.changedMeanwhile || identified.empty) {
            result_.changed.push_back(slot.relPath);
        }
        for (std::string& warning : identified.warnings) {
            warn(std::move(warning));
        }
        for (const std::string& line : identified.logLines) {
            log(line);
        }
        slot.text = std::move(identified.text);
        // A reidentified file is parsed again from the text that came back. Where only an id was
        // written, the earlier parse still serves and just its id is set.
        if (identified.reidentified) {
            slot.parsed = format::readNoteFile(slot.text, {propertyNames, slot.titleDefault});
        } else if (identified.idWritten) {
            slot.parsed.id = record.id;
        }
        claimed_.emplace(record.id, slot.relPath);
        // Hashed anew from the text that came back: `slot.hash` belongs to the first read, and the
        // file may have been written or read again since.
        result_.hashes[slot.relPath] = base::contentHash(slot.text);
        record.parsed = std::move(slot.parsed);
    }

    // A copy of another note's file is given an id of its own, which needs its text: read again,
    // and taken as it is now. A file that can no longer be read is identified by its path.
    bool rereadCopy(Slot& slot, IdentifyRequest& request, const format::PropertyNames& propertyNames) {
        auto text = fs_.readText(abs(slot.relPath));
        if (!text) {
            log("[local] " + slot.relPath + ": " + text.error().message);
            return false;
        }
        // Text, parsed fields, id and claim are all replaced together, because the file may have
        // changed between the two reads and may now carry another id or none.
        request.text = std::move(text).value();
        slot.parsed = format::readNoteFile(request.text, {propertyNames, slot.titleDefault});
        request.fileId = slot.parsed.id;
        request.claimedBy = claimOf(request.fileId);
        return true;
    }

    // The file that already holds this id, if one does.
    std::optional<std::string> claimOf(const std::optional<std::string>& id) const {
        if (!id) {
            return std::nullopt;
        }
        // Holds only files identified before this one, so of several files with one id the first
        // in walk order keeps it.
        const auto claim = claimed_.find(*id);
        return claim == claimed_.end() ? std::nullopt : std::optional(claim->second);
    }

    // ---- building ----

    void buildNotes() {
        // The order counts here. The link index, the file set with the assets and the sidecar
        // names are completed before `lookup_` is made from them; entry places are settled and
        // leftover copies dropped before entry ids are handed out; only then do the threads build.
        format::LinkTargetIndex& notes = linkIndex_;
        for (const ScanRecord& record : records_) {
            // Bodies of periods are left out: the link index gets only notes with a place in the
            // vault's folders.
            if (!record.isPeriodBody) {
                notes.addNote(record.id, record.relPath);
            }
        }
        for (const std::string& path : listAssets()) {
            files_.insert(path);
        }
        sidecarNames_ = listSidecars(fs_, root_);
        lookup_.emplace(deps_.vaultId, mediaEntries_, sidecarNames_, files_, notes, catalog_);

        findEntryPlaces();
        dropLeftCopies();
        std::set<std::string> contested;
        // Counted after the leftover copies went, so an entry whose only other copy was dropped is
        // no longer contested.
        for (const auto& [entryId, notes] : entryHolders()) {
            if (notes.size() > 1) {
                contested.insert(entryId);
            }
        }
        std::set<std::string> usedEntryIds;
        std::vector<PreparedNote> prepared;
        prepared.reserve(records_.size());
        for (const ScanRecord& record : records_) {
            // An entry id several files hold stays with the file of the note the app files it
            // under; the other copies get ids of their own.
            for (const format::ParsedEntry& entry : record.parsed.entries) {
                // The shared set of used ids is adjusted before each note is prepared. Say A and B
                // both hold entry e, filed under B, and A comes first: at A the id is marked as
                // used, so A's copy counts as a repeat; at B it is freed again and B keeps e.
                // Since each note depends on those before it, this loop can't run in parallel.
                const std::string id =
                    entry.header.id ? format::entryModelId(record.id, *entry.header.id) : std::string();
                if (const auto place = places_.find(id); place != places_.end() && contested.contains(id)) {
                    if (place->second == record.id) {
                        usedEntryIds.erase(id);
                    } else {
                        usedEntryIds.insert(id);
                    }
                }
            }
            prepared.push_back(prepareNote(record, catalog_, usedEntryIds, [&](const std::string& text) {
                // Lines with this mark go to the log alone, all others to the warnings.
                if (text.starts_with("[local] ")) {
                    log(text);
                } else {
                    warn(text);
                }
            }));
            if (auto renamed = renamedCopies(prepared.back()); !renamed.empty()) {
                result_.renamedCopies[record.id] = std::move(renamed);
            }
        }
        const BuildContext context{*lookup_, notes, deps_.ownerId, deps_.vaultId, result_.views};
        // Each note's entries go straight to their place in the vault's list, made at its full
        // length first: gathered per note and moved over at the end, a large vault's entries were
        // held twice at the scan's peak.
        std::vector<std::size_t> entriesAt(prepared.size() + 1, result_.entries.size());
        // Running sums give each note its own range: notes with 2, 0 and 3 entries give the
        // offsets 0, 2, 2, 5, and the third writes places 2 to 4. With the list at its full length
        // beforehand, the threads write to separate places and nothing is moved under them.
        for (std::size_t idx = 0; idx < prepared.size(); ++idx) {
            entriesAt[idx + 1] = entriesAt[idx] + prepared[idx].entries.size();
        }
        result_.entries.resize(entriesAt.back());
        std::vector<std::size_t> filled(prepared.size(), 0);
        std::vector<MadeNote> made(prepared.size());
        runParallel(prepared.size(), deps_.readers, [&](std::size_t idx) {
            BuiltNote built = buildNote(prepared[idx], context);
            std::vector<model::Entry>& entries = built.entries;
            const std::size_t room = entriesAt[idx + 1] - entriesAt[idx];
            // Entries beyond the prepared number would run into the next note's range. They stay
            // with the note instead, and `assembleTree` appends them to the end of the list.
            const std::size_t placed = std::min(room, entries.size());
            for (std::size_t at = 0; at < placed; ++at) {
                result_.entries[entriesAt[idx] + at] =
                    std::make_shared<const model::Entry>(std::move(entries[at]));
            }
            entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(placed));
            filled[idx] = placed;
            // The note is put where the tree will hold it; a copy gathered in a list and moved to
            // the tree at the end was held twice at the scan's peak.
            made[idx].note = std::make_shared<model::Note>(std::move(built.note));
            if (!entries.empty()) {
                made[idx].entries = std::move(entries);
            }
            made[idx].links = std::move(built.links);
            made[idx].placements = std::move(built.placements);
            made[idx].repaired = built.repaired;
            // The note holds what its file said now; the texts and fields it was read from go, so
            // a large vault is not held twice while the rest is built. They are taken out to be
            // dropped here: assigning an empty value would keep the texts' buffers.
            const format::ParsedNote dropped = std::move(records_[idx].parsed);
            // Only the record's ids and paths may be relied on after this; `assembleTree` reads no
            // parsed content, and the records in the result come without it.
            const PreparedNote droppedToo = std::move(prepared[idx]);
        });
        // A note that built fewer entries than its file listed leaves no gap behind.
        for (std::size_t idx = prepared.size(); idx-- > 0;) {
            // Goes from the last note to the first, because erasing shifts only what lies behind.
            // With ranges of 2, 0 and 3 of which 1, 0 and 3 were filled, place 1 is erased and the
            // offsets of the notes still to come stay right.
            const auto from =
                result_.entries.begin() + static_cast<std::ptrdiff_t>(entriesAt[idx] + filled[idx]);
            result_.entries.erase(from,
                                  result_.entries.begin() + static_cast<std::ptrdiff_t>(entriesAt[idx + 1]));
        }
        assembleTree(made);
    }

    // Where the app files each entry: as it says, or, for an entry several files hold, the one
    // file of a note it did not move away from.
    void findEntryPlaces() {
        // The places given by the caller win; moves only add places for entries that have none
        // yet.
        places_ = deps_.entryPlaces;
        if (deps_.movedAway.empty()) {
            return;
        }
        for (const auto& [entryId, notes] : entryHolders()) {
            const auto away = deps_.movedAway.find(entryId);
            // A place is worked out only for an entry that several notes hold, that has no place
            // yet and that is known to have moved.
            if (notes.size() < 2 || places_.contains(entryId) || away == deps_.movedAway.end()) {
                continue;
            }
            std::vector<std::string> stayed;
            std::copy_if(notes.begin(), notes.end(), std::back_inserter(stayed),
                         [&](const std::string& noteId) { return !away->second.contains(noteId); });
            // Exactly one note must remain. Held by A, B and C and moved away from A and B, the
            // entry belongs to C; moved away from A alone, it could be B or C, and no place is
            // set.
            if (stayed.size() == 1 && stayed.size() < notes.size()) {
                places_[entryId] = stayed.front();
            }
        }
    }

    // Entry id → the notes whose files hold it, each once, in walk order.
    std::map<std::string, std::vector<std::string>> entryHolders() const {
        std::map<std::string, std::vector<std::string>> holders;
        for (const ScanRecord& record : records_) {
            for (const format::ParsedEntry& entry : record.parsed.entries) {
                if (!entry.header.id) {
                    continue;
                }
                std::vector<std::string>& notes = holders[format::entryModelId(record.id, *entry.header.id)];
                // The entries of one record are visited in a row, so comparing with the last note
                // is enough to list each note once, even when its file repeats an entry id.
                if (notes.empty() || notes.back() != record.id) {
                    notes.push_back(record.id);
                }
            }
        }
        return holders;
    }

    // An entry the queue files under one note that another file holds word for word was left
    // there by a move whose second write never happened: that copy is no entry of its own. It
    // leaves the model, and its file is written again without it. A copy edited since stays, and
    // gets an id of its own below.
    void dropLeftCopies() {
        if (places_.empty()) {
            return;
        }
        const auto modelId = [](const ScanRecord& record, const format::ParsedEntry& entry) {
            return entry.header.id ? format::entryModelId(record.id, *entry.header.id) : std::string();
        };
        // The sort order is left out of the comparison, since the same entry can stand at another
        // position in another file. The entry is taken by value, so the record's own one keeps its
        // order.
        const auto content = [](format::ParsedEntry entry) {
            entry.sortOrder.reset();
            return entry;
        };
        std::map<std::string, format::ParsedEntry> placed;
        for (const ScanRecord& record : records_) {
            for (const format::ParsedEntry& entry : record.parsed.entries) {
                const std::string id = modelId(record, entry);
                // First the entries that stand in the note they are filed under are collected. A
                // copy elsewhere is dropped only against one of these, so an entry missing from
                // its own note is never lost from the other file.
                if (const auto place = places_.find(id);
                    place != places_.end() && place->second == record.id) {
                    placed.emplace(id, content(entry));
                }
            }
        }
        if (placed.empty()) {
            return;
        }
        for (ScanRecord& record : records_) {
            const std::size_t before = record.parsed.entries.size();
            // Takes the copy out of the record only. Nothing is written here; the file's path goes
            // into `leftCopies` and each note and entry id into `droppedCopies` for the caller.
            std::erase_if(record.parsed.entries, [&](const format::ParsedEntry& entry) {
                const std::string id = modelId(record, entry);
                const auto copy = placed.find(id);
                const bool left =
                    copy != placed.end() && places_.at(id) != record.id && content(entry) == copy->second;
                if (left) {
                    result_.droppedCopies.emplace_back(record.id, id);
                }
                return left;
            });
            if (record.parsed.entries.size() != before) {
                log("[local] " + record.relPath + ": " +
                    std::to_string(before - record.parsed.entries.size()) +
                    " entry(ies) a move left behind — kept where they moved, this file written without them");
                result_.leftCopies.push_back(record.relPath);
            }
        }
    }

    std::vector<std::string> listAssets() {
        std::vector<std::string> paths;
        // The note walk skips `assets`, so its files are listed here, with a list of pending
        // folders in place of recursion. A folder that can't be listed, or a vault without
        // `assets`, adds nothing and is not reported.
        std::vector<std::string> pending{std::string(kAssetsFolder)};
        while (!pending.empty()) {
            const std::string folder = pending.back();
            pending.pop_back();
            auto entries = fs_.readDir(abs(folder));
            if (!entries) {
                continue;
            }
            for (const platform::DirEntry& entry : entries.value()) {
                if (entry.isDirectory && !entry.name.starts_with('.')) {
                    pending.push_back(folder + "/" + entry.name);
                } else if (entry.isFile && !isTempFile(entry.name)) {
                    const auto real = realNameOfPlaceholder(entry.name);
                    if (real || !entry.name.starts_with('.')) {
                        paths.push_back(folder + "/" + (real ? *real : entry.name));
                    }
                }
            }
        }
        // Pending folders are taken from the end and listings come unsorted; sorting gives the
        // media the same order on each scan.
        std::sort(paths.begin(), paths.end());
        assets_ = paths;
        return paths;
    }

    // A note built for the tree: the note where the tree will hold it, and what goes to the
    // vault's lists.
    struct MadeNote {
        std::shared_ptr<model::Note> note;
        std::vector<model::Entry> entries;
        std::vector<model::Link> links;
        std::vector<model::Placement> placements;
        bool repaired = false;
    };

    void assembleTree(std::vector<MadeNote>& built) {
        // Children of each note, in walk order; a record's children always come after it.
        std::unordered_map<std::string, std::vector<std::size_t>> childrenOf;
        // The lists are made at their full length at once, and each note's own let go as soon as
        // it is moved: growing them while the moved-from ones stayed held a large vault's entries
        // two and three times over at the end of its scan.
        std::size_t entries = 0;
        std::size_t links = 0;
        std::size_t placements = 0;
        for (const MadeNote& note : built) {
            entries += note.entries.size();
            links += note.links.size();
            placements += note.placements.size();
        }
        result_.entries.reserve(result_.entries.size() + entries);
        result_.links.reserve(result_.links.size() + links);
        result_.placements.reserve(result_.placements.size() + placements);
        for (std::size_t idx = 0; idx < built.size(); ++idx) {
            const ScanRecord& record = records_[idx];
            MadeNote& note = built[idx];
            if (note.repaired) {
                result_.repaired.push_back(record.relPath);
            }
            // Only entries that found no room in their note's range are left here; the others
            // already stand in the result.
            for (model::Entry& entry : note.entries) {
                result_.entries.push_back(std::make_shared<const model::Entry>(std::move(entry)));
            }
            for (model::Link& link : note.links) {
                result_.links.push_back(std::move(link));
            }
            for (model::Placement& placement : note.placements) {
                result_.placements.push_back(std::move(placement));
            }
            std::vector<model::Entry>().swap(note.entries);
            std::vector<model::Link>().swap(note.links);
            std::vector<model::Placement>().swap(note.placements);
            if (!record.isPeriodBody) {
                // Period bodies stay out, so no other note can take them as a child and their
                // notes are still there when the calendar is filled.
                childrenOf[record.parentId.value_or(rootId_)].push_back(idx);
            }
        }
        // Builds a note with everything below it, moving each note out of `built` as it goes.
        // Children are attached before the note becomes a `NotePtr`.
        const std::function<model::NotePtr(std::size_t)> make = [&](std::size_t idx) {
            std::shared_ptr<model::Note> note = std::move(built[idx].note);
            if (!note) {
                // Each record is reached once; one reached again has nothing left to give.
                note = std::make_shared<model::Note>();
            }
            if (const auto children = childrenOf.find(note->id); children != childrenOf.end()) {
                for (const std::size_t child : children->second) {
                    // A record whose parent id equals its own would otherwise call itself without
                    // end.
                    if (child != idx) {
                        note->children.push_back(make(child));
                    }
                }
            }
            return model::NotePtr(std::move(note));
        };
        std::set<std::string> placed;
        for (std::size_t idx = 0; idx < built.size(); ++idx) {
            const ScanRecord& record = records_[idx];
            if (record.isPeriodBody) {
                result_.calendar.emplace(record.id, std::move(*built[idx].note));
                continue;
            }
            const std::string parent = record.parentId.value_or(rootId_);
            // Only the tops of trees are started here; deeper notes are reached through their
            // parents. In a day's folder, `a.md` has the day as parent and becomes one of its
            // bodies, while `Trip/b.md` has the note of `Trip` as parent and comes in with it.
            if (parent == rootId_) {
                result_.children.push_back(make(idx));
            } else if (record.dayId && parent == *record.dayId) {
                result_.dayBodies[*record.dayId].push_back(make(idx));
            }
        }
        // Has to be the last step, as the loops above read `records_`, which is empty afterwards.
        // The media phase works without it.
        result_.records = std::move(records_);
    }

    // ---- media ----

    std::optional<model::MediaKind> mediaKindOf(const std::string& path) const {
        // Needs `lookup_`, which `buildNotes` sets; it can't be called in an earlier phase.
        return mediaKindOfFile(path, mediaEntries_, *lookup_);
    }

    void buildMedia() {
        std::vector<std::string> candidates = looseMedia_;
        candidates.insert(candidates.end(), assets_.begin(), assets_.end());
        // Registered media count only when the walk or the asset listing found their file. The
        // three sources overlap, for instance for a registered file in `assets`, and the `seen`
        // set below keeps the first mention.
        for (const auto& [path, entry] : mediaEntries_) {
            if (files_.contains(path)) {
                candidates.push_back(path);
            }
        }
        std::set<std::string> seen;
        std::map<std::string, std::string> idOfPath;
        for (const std::string& path : candidates) {
            if (!seen.insert(path).second) {
                continue;
            }
            const auto kind = mediaKindOf(path);
            if (!kind) {
                continue;
            }
            result_.media.push_back(makeMedia(path, *kind));
            idOfPath.emplace(path, result_.media.back().id);
        }
        // A second pass, because drawings and annotations refer to other media by path, and
        // `idOfPath` has to know all of them first.
        for (model::Media& media : result_.media) {
            const SidecarOwner owner{sidecarOwnerId(media.storageKey, media.id), media.storageKey};
            if (media.kind == model::MediaKind::Sheet) {
                readSheetData(media, owner);
            } else if (media.kind == model::MediaKind::Drawing && hasSidecar(sidecarNames_, owner)) {
                readDrawingData(media, owner, idOfPath);
            }
            if (const auto entry = mediaEntries_.find(media.storageKey);
                entry != mediaEntries_.end() && entry->second.annotates) {
                placeAnnotation(media, *entry->second.annotates, idOfPath);
            }
        }
        // Held back until now because adding to `result_.media` inside the loop above could move
        // the elements it was going through.
        for (model::Media& media : pendingMedia_) {
            result_.media.push_back(std::move(media));
        }
    }

    std::string sidecarOwnerId(const std::string& path, const std::string& mediaId) const {
        const auto entry = mediaEntries_.find(path);
        // The id in the media registry names the sidecar's owner when there is one; a file without
        // an entry, or with an empty id there, uses its record's id.
        return entry != mediaEntries_.end() && !entry->second.id.empty() ? entry->second.id : mediaId;
    }

    model::Media makeMedia(const std::string& path, model::MediaKind kind) {
        const auto found = mediaEntries_.find(path);
        return localMediaRecord(deps_.vaultId, deps_.ownerId, path, kind,
                                found != mediaEntries_.end() ? &found->second : nullptr, catalog_);
    }

    void readSheetData(model::Media& media, const SidecarOwner& owner) {
        const SheetRead sheet = readSheet(fs_, root_, owner);
        if (sheet.held) {
            result_.heldSidecars.push_back(owner.vaultPath);
        }
        if (!sheet.csvHash.empty()) {
            result_.hashes[owner.vaultPath] = sheet.csvHash;
        }
        // Set even when the sheet is held, from whatever `readSheet` gave; the hash is recorded
        // only when there is one.
        media.data = sheetDataJson(sheet.sheet);
    }

    void readDrawingData(model::Media& media, const SidecarOwner& owner,
                         std::map<std::string, std::string>& idOfPath) {
        const SidecarRead read = readSidecar(fs_, root_, owner);
        if (read.held) {
            result_.heldSidecars.push_back(owner.vaultPath);
        }
        // Without a readable sidecar the drawing keeps the data it was made with and gets no
        // placements.
        if (!read.sidecar) {
            return;
        }
        const DrawingSidecar drawing = readDrawingSidecar(*read.sidecar);
        if (drawing.data) {
            media.data = *drawing.data;
        }
        double order = 0;
        for (const auto& [assetId, asset] : drawing.assets) {
            std::string placedId = base::localMediaId(deps_.vaultId, base::nfc(asset.path));
            // Three cases: a file already in the media list lends its id; one that exists but
            // wasn't listed is made into a record with the kind the sidecar gives; one that is
            // gone is skipped. The new path is put into `idOfPath`, so another drawing using the
            // same file does not add it twice.
            if (const auto known = idOfPath.find(asset.path); known != idOfPath.end()) {
                placedId = known->second;
            } else if (files_.contains(asset.path)) {
                pendingMedia_.push_back(makeMedia(asset.path, asset.kind));
                idOfPath.emplace(asset.path, placedId);
            } else {
                continue;
            }
            model::Placement placement;
            placement.id = base::drawingPlacementId(media.id, placedId);
            placement.mediaId = placedId;
            placement.containerType = model::ContainerType::Drawing;
            placement.containerId = media.id;
            placement.containerUserId = deps_.ownerId;
            placement.kind = model::PlacementKind::Inline;
            // Counts placed assets only: of three assets with the second one missing, the first
            // gets 0 and the third gets 1.
            placement.sortOrder = order++;
            result_.placements.push_back(std::move(placement));
        }
    }

    void placeAnnotation(const model::Media& drawing, const std::string& annotatedKey,
                         const std::map<std::string, std::string>& idOfPath) {
        const auto annotatedPath = vaultPathOfMediaKey(annotatedKey);
        if (!annotatedPath) {
            return;
        }
        const auto annotated = idOfPath.find(*annotatedPath);
        const auto kind = mediaKindOf(*annotatedPath);
        // The annotated file must be among the media already found and be an image or a PDF;
        // otherwise the drawing stays in the media without a placement.
        if (annotated == idOfPath.end() || !kind ||
            (*kind != model::MediaKind::Image && *kind != model::MediaKind::Pdf)) {
            return;
        }
        model::Placement placement;
        // Made from the drawing's id alone, so a drawing has one annotation placement at most. The
        // drawing is the placed medium and the annotated file its container.
        placement.id = base::annotationPlacementId(drawing.id);
        placement.mediaId = drawing.id;
        placement.containerType =
            *kind == model::MediaKind::Pdf ? model::ContainerType::Pdf : model::ContainerType::Image;
        placement.containerId = annotated->second;
        placement.containerUserId = deps_.ownerId;
        placement.kind = model::PlacementKind::Inline;
        result_.placements.push_back(std::move(placement));
    }

    void log(const std::string& line) { result_.log.push_back(line); }

    // Held by reference, so the file system has to outlive the scan; the root path is a copy.
    platform::FileSystem& fs_;
    std::string root_;
    ScanDeps deps_;
    RecordCatalog catalog_;
    std::string rootId_;
    ScanResult result_;

    std::map<std::string, MediaEntry> mediaEntries_;
    std::unordered_map<std::string, std::string> indexIdByPath_;
    std::vector<Slot> slots_;
    std::vector<ScanRecord> records_;
    /// Entry id → the note the app files it under, as far as the open can tell.
    std::map<std::string, std::string> places_;
    std::vector<std::size_t> recordOfSlot_;
    // Note id to the path of the file that holds it, filled in walk order while ids are given.
    std::unordered_map<std::string, std::string> claimed_;
    std::map<std::string, std::string> periodPaths_;
    std::vector<std::string> tempFolders_;
    std::vector<std::string> looseMedia_;
    std::vector<std::string> assets_;
    std::vector<model::Media> pendingMedia_;
    // The paths of all files listed by the walks and in `assets`, placeholders under their real
    // names. It must be complete before notes are built.
    std::set<std::string> files_;
    std::set<std::string> sidecarNames_;
    format::LinkTargetIndex linkIndex_;
    std::optional<ScanLookup> lookup_;
};

} // namespace

ScanResult scanVault(platform::FileSystem& fs, const std::string& root, ScanDeps deps) {
    // Each call makes a scanner of its own, so nothing carries over between scans, and it returns
    // only when the scan is finished or stopped.
    return Scanner(fs, root, std::move(deps)).run();
}

std::optional<std::string> syncedFolderWarning(const std::string& folderPath) {
    static constexpr std::string_view kSynced[] = {"/Library/Mobile Documents/", "/Library/CloudStorage/",
                                                   "/Dropbox/", "/Google Drive/", "/OneDrive/"};
    // The markers have a slash on both sides, so `/DropboxOld/` doesn't match. Adding one at the
    // end lets the synced folder itself match: `/Volumes/Data/Dropbox` is tested as
    // `/Volumes/Data/Dropbox/`.
    const std::string path = folderPath.ends_with('/') ? folderPath : folderPath + "/";
    for (const std::string_view marker : kSynced) {
        if (path.find(marker) != std::string::npos) {
            return "In a synced folder (iCloud, Dropbox, Google Drive, OneDrive). Fine on one Mac; a folder "
                   "shared "
                   "between two Macs isn’t supported yet.";
        }
    }
    return std::nullopt;
}

} // namespace tamble::vault
