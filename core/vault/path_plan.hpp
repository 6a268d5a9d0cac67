#pragma once

#include "core/model/note.hpp"
#include "core/platform/shell.hpp"

#include <map>
#include <string>
#include <vector>

namespace tamble::vault {

/// Where one note of a vault belongs.
struct PlannedPath {
    std::string path;
    /// The number of `/` in the path.
    int depth = 0;
    /// The file name without `.md`.
    std::string stem;
    bool isPeriodBody = false;
    friend bool operator==(const PlannedPath&, const PlannedPath&) = default;
};

/// Note id → where the note belongs.
using PathPlan = std::map<std::string, PlannedPath>;

/// What a vault's notes are laid out from.
struct PathPlanInput {
    /// The vault root's children, each with its subtree.
    model::NoteTree notes;
    /// Day id → the notes filed under that day.
    std::map<std::string, model::NoteTree> dayNotes;
    /// The periods whose bodies this vault holds.
    std::vector<std::string> periods;
    bool keepsCalendar = false;
    /// Note id → the vault path its file has now.
    std::map<std::string, std::string> index;
};

/// The planned path of every note of the vault: the tree laid out as folders and files, notes
/// filed under a day inside the day's folder, period bodies where they are or where the calendar
/// puts them, and top-level notes found loose in the calendar folder left in their folder.
PathPlan planPaths(const PathPlanInput& input);

/// The index and ledger after the files moved to their planned paths.
struct RenameOutcome {
    std::map<std::string, std::string> index;
    std::map<std::string, std::string> ledger;
    /// Lines for the log, such as a rename skipped because another file has the name.
    std::vector<std::string> log;
};

/// Moves files and folders so that every note's file is where the plan wants it, shallowest old
/// path first. A name the person gave a file that the title still explains is kept; a folder
/// note's rename moves its folder with everything indexed below it; a file that is only a cloud
/// placeholder keeps its path; a rename onto a file tamble has not read is not made (the file
/// keeps its old name). Ledger entries follow their files. `logName` names the vault in log lines.
platform::FsResult<RenameOutcome> applyRenames(platform::FileSystem& fs, const std::string& root,
                                               const std::string& logName,
                                               const std::map<std::string, std::string>& index,
                                               const std::map<std::string, std::string>& ledger,
                                               const PathPlan& plan);

} // namespace tamble::vault
