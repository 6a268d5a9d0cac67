#pragma once

#include "core/platform/shell.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// How old a temporary file must be before an open takes it for one an earlier run left behind;
/// a younger one may belong to a write still in progress.
inline constexpr std::int64_t kStaleTempFileMs = 60'000;

/// Whether a temporary file modified at `mtimeMs` is stale at `nowMs`.
bool isStaleTempFile(std::int64_t mtimeMs, std::int64_t nowMs);

/// The folders an open sweeps besides the ones its walk lists: `.tamble/`, `.tamble/media/` and
/// `assets/`.
std::vector<std::string> metadataSweepFolders();

/// What a sweep did.
struct TempSweep {
    /// The vault paths of the temporary files moved into `.trash/`.
    std::vector<std::string> moved;
    /// One line per file that could not be moved.
    std::vector<std::string> failures;
};

/// Moves the stale temporary files of the given folders (vault paths, "" for the top) into
/// `.trash/`, each under its own name, or with `-1`, `-2`, … while that is taken there.
TempSweep sweepTempFiles(platform::FileSystem& fs, std::string_view root,
                         const std::vector<std::string>& folders, std::int64_t nowMs);

/// The open's warning after a sweep moved `count` files.
std::string tempSweepWarning(std::size_t count);

} // namespace tamble::vault
