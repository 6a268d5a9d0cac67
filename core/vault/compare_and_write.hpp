#pragma once

#include "core/platform/shell.hpp"

#include <string>

namespace tamble::vault {

/// What a compare-and-write did.
enum class CompareAndWrite {
    Written,
    /// The file no longer holds the text it was read with; nothing was written.
    Changed,
    /// Reading or writing failed; nothing was written.
    Failed,
};

/// Writes `newText` to `path` only while the file still holds `expectedText` (a missing file reads
/// as empty), so a file another program edited since it was read is never written over.
CompareAndWrite compareAndWrite(platform::FileSystem& fs, const std::string& path,
                                const std::string& expectedText, const std::string& newText,
                                platform::FsError* error = nullptr);

} // namespace tamble::vault
