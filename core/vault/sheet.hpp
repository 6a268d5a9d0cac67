#pragma once

#include "core/base/json.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/csv.hpp"
#include "core/vault/registry.hpp"
#include "core/vault/sidecar.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// One colour per cell, or nothing for an uncoloured cell.
using ColorGrid = std::vector<std::vector<std::optional<std::string>>>;

/// A sheet's cells and their colours; the colour grid has the cell grid's shape.
struct SheetData {
    CsvGrid grid;
    ColorGrid colors;
    friend bool operator==(const SheetData&, const SheetData&) = default;
};

/// The sheet a CSV text and a sidecar object make together. With the sidecar's `csvHash` matching
/// the CSV, the sidecar's data is taken whole; otherwise the CSV's cells take the sidecar's
/// colours by row and column. Without the CSV, the sidecar's data, else an empty grid.
SheetData sheetFromSources(const std::optional<std::string>& csvText,
                           const std::optional<base::Json>& sidecar);

/// A sheet as a media record's `data`: `{grid, colors}`, an uncoloured cell's colour null.
base::Json sheetDataJson(const SheetData& sheet);

/// The sheet sidecar object for a sheet whose CSV text is `csvText`.
base::Json sheetSidecarJson(std::string_view csvText, const SheetData& sheet);

/// A sheet read from its CSV file and sidecar.
struct SheetRead {
    SheetData sheet;
    /// Set when the sidecar could not be taken; the sheet's writes then wait.
    std::optional<HoldReason> held;
    /// Set when the CSV file is present but could not be read.
    std::optional<HoldReason> csvHeld;
    /// The contentHash of the CSV text read, for the ledger; empty when none was read.
    std::string csvHash;
};

/// Reads the sheet whose CSV is at the media's vault path.
SheetRead readSheet(platform::FileSystem& fs, std::string_view root, const SidecarOwner& media);

/// Writes the sheet: the CSV first, then the sidecar with the new `csvHash`. Refuses while the
/// sidecar is held, before touching the CSV, so values and colours never part ways.
platform::FsResult<platform::Done> writeSheet(platform::FileSystem& fs, std::string_view root,
                                              const SidecarOwner& media, const SheetData& sheet);

} // namespace tamble::vault
