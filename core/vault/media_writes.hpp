#pragma once

#include "core/model/media.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"

#include <optional>
#include <string>

namespace tamble::vault {

/// What writing a sheet or drawing did.
struct MediaWritten {
    /// The hash of the CSV text a sheet wrote, for the ledger.
    std::optional<std::string> csvHash;
    /// Set when a sheet's CSV changed on disk since it was read: nothing was written.
    bool changedOnDisk = false;
};

/// Writes a sheet (its CSV, then its sidecar) or a drawing (its sidecar, then its picture) from
/// the media's data; other kinds write nothing. A sheet's CSV is never written over when it no
/// longer has `expectedCsvHash` (empty: the file must not exist yet).
platform::FsResult<MediaWritten> writeMediaFiles(platform::FileSystem& fs, const std::string& root,
                                                 const model::Store& store, const model::Media& media,
                                                 const std::string& expectedCsvHash);

/// The picture a drawing's file holds until drawings are rendered: an empty SVG the size of the
/// marks' bounds.
std::string drawingPlaceholderSvg(const base::Json& data);

} // namespace tamble::vault
