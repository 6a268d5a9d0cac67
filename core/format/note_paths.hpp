#pragma once

#include "core/model/note.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tamble::format {

/// The file name stem for a title: characters no file system takes become "-", white space is
/// folded, dots and blanks at the ends go, at most 120 UTF-16 units; "Untitled" when nothing is left.
std::string fileNameForTitle(std::string_view title);

/// Names already used in one folder, compared as file systems that ignore case do.
class TakenNames {
  public:
    bool contains(std::string_view name) const;
    void add(std::string_view name);

  private:
    std::unordered_set<std::string> folded_;
};

/// `name`, or when it is taken `<base>-1<ext>`, `<base>-2<ext>` …; the chosen name joins `taken`.
std::string uniqueName(std::string_view name, TakenNames& taken);

/// Whether a vault path is a folder note: it lies in a folder whose name matches its stem.
bool isFolderNotePath(std::string_view path);

/// Where one note of a tree goes.
struct NotePathLayout {
    model::NotePtr note;
    /// The vault path of its file.
    std::string path;
    /// The number of `/` in the path.
    int depth = 0;
    /// The file name without `.md`.
    std::string stem;
};

/// What laying out a tree needs beyond the notes.
struct NoteLayoutOptions {
    /// Names the top level cannot use for folders (`Calendar` in a vault that keeps a calendar).
    std::vector<std::string> reservedFolders;
    /// File stems the top level cannot use.
    std::vector<std::string> reservedStems;
    /// Whether a note's current file is already a folder note, so it stays a folder.
    std::function<bool(const model::Note&)> isFolderNote;
};

/// The paths of every note of a tree, depth first: a note with children (or already a folder
/// note) becomes `<name>/<name>.md` with its children inside, any other note `<name>.md`; names
/// are unique per folder, folders and files counted apart.
std::vector<NotePathLayout> layoutNoteTree(const model::NoteTree& tree,
                                           const NoteLayoutOptions& options = {});

} // namespace tamble::format
