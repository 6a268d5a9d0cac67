#pragma once

#include <cstdint>
#include <string>

namespace tamble::integration {

/// What the other program does to a vault while the engine has it open.
struct OutsideEditing {
    std::string root;
    std::uint64_t seed = 0;
    int steps = 250;
    /// The longest pause between two steps.
    int maxPauseMs = 30;
    /// Where each token is logged: "w <token>" once it is on disk, "x <token>" once this editor
    /// itself took it out again (replaced it or deleted its file).
    std::string logPath;
};

/// Edits, creates, renames and deletes note files at random moments, the way a careful editor
/// does: it only ever replaces text it has read (the file is swapped in atomically and swapped
/// back when it changed meanwhile), never writes over a name that is taken, and touches only its
/// own paragraph of a note, written right under the frontmatter as `w-o-<n>`.
void runOutsideEditor(const OutsideEditing& editing);

} // namespace tamble::integration
