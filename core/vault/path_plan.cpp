/*
 * Works out where each note's file belongs and then renames existing files to match. `planPaths`
 * fills a map from note id to path out of three sources: the note tree, the notes filed under
 * days, and the period bodies. `applyRenames` compares that map with the index and hands the notes
 * that differ, one at a time, to `Renamer`. Each move updates the outcome's index and ledger at
 * once, and later moves read their current path from there. The first file system error ends the
 * pass and is returned in place of the outcome.
 */
#include "core/vault/path_plan.hpp"

#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/note_paths.hpp"
#include "core/vault/calendar_folder.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>

namespace tamble::vault {

namespace {

int depthOf(std::string_view path) {
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

std::string folderOf(std::string_view path) {
    return std::string(base::parentOfVaultPath(path));
}

std::string nameOf(std::string_view path) {
    return std::string(base::lastSegment(path));
}

std::string stemOf(std::string_view path) {
    return std::string(base::noteStem(path));
}

// An empty folder means the vault's top, so the name stands alone: vault paths carry no leading
// slash.
std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// `path` with a leading `from/` replaced by `to/`, when it has one.
std::optional<std::string> movedUnder(const std::string& path, const std::string& from,
                                      const std::string& to) {
    // The slash right after `from` makes this match whole folder names only. With `Work` moved to
    // `Jobs`, `Work/a.md` becomes `Jobs/a.md`, while `Workshop/a.md` and `Work` itself give
    // nothing.
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') {
        return to + path.substr(from.size());
    }
    return std::nullopt;
}

// The layout's paths are relative to the tree it was given, so the prefix is added here and the
// depth is counted on the full path.
void addLayout(PathPlan& plan, const std::string& prefix, const model::NoteTree& tree,
               const format::NoteLayoutOptions& options) {
    for (const format::NotePathLayout& laid : format::layoutNoteTree(tree, options)) {
        const std::string path = joined(prefix, laid.path);
        plan[laid.note->id] = PlannedPath{path, depthOf(path), laid.stem, false};
    }
}

} // namespace

PathPlan planPaths(const PathPlanInput& input) {
    PathPlan plan;
    // Answers null for a note that has no file yet, and callers test for that before using the
    // path.
    const auto indexed = [&](const std::string& id) -> const std::string* {
        const auto found = input.index.find(id);
        return found == input.index.end() ? nullptr : &found->second;
    };
    format::NoteLayoutOptions options;
    // The layout learns from this which notes are folder notes on disk at present; a note without
    // an indexed file counts as not being one.
    options.isFolderNote = [&](const model::Note& note) {
        const std::string* path = indexed(note.id);
        return path && format::isFolderNotePath(*path);
    };

    // A top-level note the person left loose in the calendar folder stays in its folder there.
    model::NoteTree topLevel;
    const std::string calendarPrefix = std::string(kCalendarFolder) + "/";
    for (const model::NotePtr& note : input.notes) {
        const std::string* path = indexed(note->id);
        // Notes without a file, notes outside the calendar folder, and all notes when the vault
        // keeps no calendar go through the ordinary top-level layout below.
        if (!input.keepsCalendar || !path || !path->starts_with(calendarPrefix)) {
            topLevel.push_back(note);
            continue;
        }
        const std::string folder = folderOf(*path);
        // A childless plain file keeps its exact path while its stem and the note's title lead to
        // the same file name. Both sides go through `fileNameForTitle`, so characters a file name
        // can't carry don't count as a difference.
        if (note->children.empty() && !format::isFolderNotePath(*path) &&
            format::fileNameForTitle(stemOf(*path)) == format::fileNameForTitle(note->title)) {
            plan[note->id] = PlannedPath{*path, depthOf(*path), stemOf(*path), false};
            continue;
        }
        format::NoteLayoutOptions strayOptions = options;
        strayOptions.reservedStems = {};
        // A folder note is laid out from one folder further up, because the layout may add the
        // note's folder again. For `C/Trip/Trip.md` the folder is `C/Trip` and the parent is `C`;
        // starting from `C/Trip` would nest a second `Trip`.
        const std::string parent = format::isFolderNotePath(*path) ? folderOf(folder) : folder;
        addLayout(plan, parent, {note}, strayOptions);
    }

    format::NoteLayoutOptions top = options;
    // Reserved folder names apply to this layout alone, since only notes at the vault's top could
    // take the name of a folder the vault uses itself.
    top.reservedFolders = reservedTopLevelFolders(input.keepsCalendar);
    addLayout(plan, "", topLevel, top);

    for (const auto& [dayId, notes] : input.dayNotes) {
        const auto folder = dayFolder(dayId);
        // An id that gives no day folder leaves its notes out of the plan, so `applyRenames`
        // neither moves nor indexes them.
        if (!folder) {
            continue;
        }
        format::NoteLayoutOptions day = options;
        // A note may not take the day folder's own name: `X/X.md` would read as the folder's note
        // and not as a note filed in it.
        day.reservedStems = {nameOf(*folder)};
        addLayout(plan, *folder, notes, day);
    }

    for (const std::string& periodId : input.periods) {
        const std::string* known = indexed(periodId);
        // A period body that already has a file is planned exactly where it is, so it is never
        // queued for a rename. The calendar path serves only bodies without a file, and an id that
        // gives no path is left out.
        const std::optional<std::string> path = known ? std::optional(*known) : periodPath(periodId);
        if (path) {
            plan[periodId] = PlannedPath{*path, depthOf(*path), stemOf(*path), true};
        }
    }
    return plan;
}

namespace {

// One pass of renames; the moves already made shape where later files are found.
class Renamer {
  public:
    Renamer(platform::FileSystem& fs, const std::string& root, const std::string& logName, RenameOutcome& out)
        : fs_(fs), root_(root), logName_(logName), out_(out) {}

    // Done also covers the cases where nothing moved; an error comes only from the file system.
    // The note id must be in the outcome's index, which `applyRenames` ensures by queueing indexed
    // notes only.
    platform::FsResult<platform::Done> place(const std::string& noteId, const PlannedPath& wanted) {
        // Read from the running index, because an earlier folder move may already have carried
        // this file along.
        const std::string old = out_.index.at(noteId);
        const std::string planned = adjustPlanned(wanted.path);
        if (old == planned) {
            return platform::Done{};
        }
        const auto present = exists(old);
        if (!present) {
            return present.error();
        }
        if (!present.value()) {
            // A placeholder beside the old path means the file still exists but isn't downloaded,
            // so the index keeps the old path.
            const auto placeholder = exists(joined(folderOf(old), placeholderName(nameOf(old))));
            if (!placeholder) {
                return placeholder.error();
            }
            if (!placeholder.value()) {
                // The file is gone from disk; the note is written where it belongs now.
                out_.index[noteId] = planned;
            }
            return platform::Done{};
        }

        const bool oldFolderNote = format::isFolderNotePath(old);
        const bool plannedFolderNote = format::isFolderNotePath(planned);
        const std::string oldFolder = folderOf(old);
        const std::string plannedFolder = folderOf(planned);
        // A kept name is considered only when the note stays a plain file or stays a folder note;
        // a change between the two needs a real move.
        if (oldFolderNote == plannedFolderNote) {
            // A name the person gave that the title still explains (`My note.` for My note) stays.
            const std::string oldName = oldFolderNote ? nameOf(oldFolder) : stemOf(old);
            const std::string plannedName = oldFolderNote ? nameOf(plannedFolder) : stemOf(planned);
            const std::string oldParent = oldFolderNote ? folderOf(oldFolder) : oldFolder;
            const std::string plannedParent = oldFolderNote ? folderOf(plannedFolder) : plannedFolder;
            if (oldParent == plannedParent && format::fileNameForTitle(oldName) == plannedName) {
                if (oldFolderNote) {
                    // Remembered so that notes planned below the folder follow the kept name
                    // through `adjustPlanned`.
                    kept_.emplace_back(plannedFolder, oldFolder);
                }
                return platform::Done{};
            }
        }

        if (oldFolderNote && plannedFolderNote) {
            // The folder moves in one rename with everything in it, and the note's own file is
            // renamed second. Going from `Old/Old.md` to `New/New.md`, the file is `New/Old.md` in
            // between.
            auto moved = moveOnto(oldFolder, plannedFolder);
            if (!moved || !moved.value()) {
                return moved ? platform::FsResult<platform::Done>(platform::Done{}) : moved.error();
            }
            moveEverythingUnder(oldFolder, plannedFolder);
            const std::string ownNow = joined(plannedFolder, nameOf(old));
            if (ownNow != planned) {
                if (auto renamed = fs_.rename(abs(ownNow), abs(planned)); !renamed) {
                    return renamed;
                }
                moveFile(ownNow, planned);
            }
            out_.index[noteId] = planned;
            return platform::Done{};
        }

        // Here only the one file moves. Notes inside a folder that loses its own note are not
        // carried along; each is placed by its own plan entry.
        auto moved = moveOnto(old, planned);
        if (!moved || !moved.value()) {
            return moved ? platform::FsResult<platform::Done>(platform::Done{}) : moved.error();
        }
        moveFile(old, planned);
        out_.index[noteId] = planned;
        return platform::Done{};
    }

    std::string adjustPlanned(const std::string& path) const {
        std::string adjusted = path;
        // The pairs apply in the order they were kept, outer folders first, since an inner pair
        // was recorded with its outer folder already adjusted. With `Trips` kept as `Trips.` and
        // then `Trips./Rome` as `Trips./Rome.`, `Trips/Rome/a.md` ends as `Trips./Rome./a.md`.
        for (const auto& [planned, kept] : kept_) {
            if (auto moved = movedUnder(adjusted, planned, kept)) {
                adjusted = *moved;
            } else if (adjusted == planned) {
                adjusted = kept;
            }
        }
        return adjusted;
    }

  private:
    std::string abs(const std::string& path) const { return absolutePath(root_, path); }

    platform::FsResult<bool> exists(const std::string& path) { return fs_.exists(abs(path)); }

    // Whether another file or folder already has the name; moving onto it would replace what
    // tamble never read, so the note keeps its old name and the log says why.
    platform::FsResult<bool> takenBySomethingElse(const std::string& from, const std::string& to) {
        // A change of letter case alone is not a clash: where the file system ignores case, the
        // existence check would find the very file being renamed.
        if (base::toLower(from) == base::toLower(to)) {
            return false;
        }
        const auto present = exists(to);
        if (!present) {
            return present.error();
        }
        if (present.value()) {
            out_.log.push_back("[local] " + logName_ + ": " + to + " is already there — " + from +
                               " keeps its name");
        }
        return present.value();
    }

    // Renames a file or folder, making the new parent; answers false when the name was taken.
    platform::FsResult<bool> moveOnto(const std::string& from, const std::string& to) {
        const auto taken = takenBySomethingElse(from, to);
        if (!taken || taken.value()) {
            return taken ? platform::FsResult<bool>(false) : taken.error();
        }
        // The parent is made only after the name proves free, so a refused move leaves no empty
        // folder behind.
        if (auto made = ensureParent(to); !made) {
            return made.error();
        }
        if (auto moved = fs_.rename(abs(from), abs(to)); !moved) {
            return moved.error();
        }
        return true;
    }

    platform::FsResult<platform::Done> ensureParent(const std::string& path) {
        const std::string parent = folderOf(path);
        if (parent.empty()) {
            return platform::Done{};
        }
        return fs_.mkdir(abs(parent));
    }

    void moveFile(const std::string& from, const std::string& to) {
        if (const auto hash = out_.ledger.find(from); hash != out_.ledger.end()) {
            // The hash is copied out before the erase, which ends the iterator's life.
            std::string value = hash->second;
            out_.ledger.erase(hash);
            out_.ledger[to] = std::move(value);
        }
    }

    void moveEverythingUnder(const std::string& from, const std::string& to) {
        for (auto& [id, path] : out_.index) {
            if (auto moved = movedUnder(path, from, to)) {
                path = *moved;
            }
        }
        // Index paths are values and change in place, but the ledger is keyed by path, so it is
        // rebuilt under the new keys.
        std::map<std::string, std::string> ledger;
        for (auto& [path, hash] : out_.ledger) {
            ledger[movedUnder(path, from, to).value_or(path)] = hash;
        }
        out_.ledger = std::move(ledger);
    }

    // The root, log name and outcome are references and must outlive the pass.
    platform::FileSystem& fs_;
    const std::string& root_;
    const std::string& logName_;
    RenameOutcome& out_;
    // Planned folder → the folder kept in its place, in the order they were kept.
    std::vector<std::pair<std::string, std::string>> kept_;
};

} // namespace

platform::FsResult<RenameOutcome> applyRenames(platform::FileSystem& fs, const std::string& root,
                                               const std::string& logName,
                                               const std::map<std::string, std::string>& index,
                                               const std::map<std::string, std::string>& ledger,
                                               const PathPlan& plan) {
    RenameOutcome out{index, ledger, {}};
    std::vector<std::string> moving;
    for (const auto& [noteId, wanted] : plan) {
        const auto known = index.find(noteId);
        if (known != index.end() && known->second != wanted.path) {
            moving.push_back(noteId);
        }
    }
    // Sorted by the paths as they were before the pass. `A/A.md` counts as depth 0 and `A/b.md` as
    // 1, so the folder moves first; equal depths go by path to keep the order fixed.
    std::sort(moving.begin(), moving.end(), [&](const std::string& a, const std::string& b) {
        // A folder note counts at its folder's depth, so it moves before the files inside it.
        const std::string& pathA = index.at(a);
        const std::string& pathB = index.at(b);
        const int depthA = depthOf(pathA) - (format::isFolderNotePath(pathA) ? 1 : 0);
        const int depthB = depthOf(pathB) - (format::isFolderNotePath(pathB) ? 1 : 0);
        return depthA != depthB ? depthA < depthB : pathA < pathB;
    });
    Renamer renamer(fs, root, logName, out);
    for (const std::string& noteId : moving) {
        if (auto placed = renamer.place(noteId, plan.at(noteId)); !placed) {
            return placed.error();
        }
    }
    // Notes without a file are indexed last, when all kept folders are known, so that they land in
    // the folders that really exist.
    for (const auto& [noteId, wanted] : plan) {
        if (!index.contains(noteId)) {
            out.index[noteId] = renamer.adjustPlanned(wanted.path);
        }
    }
    return out;
}

} // namespace tamble::vault
