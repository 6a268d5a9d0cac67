/*
 * Joins a CSV file and its JSON sidecar into one sheet and writes a sheet back to both. Values
 * live in both places, colours only in the sidecar, and the sidecar's csvHash tells whether the
 * two still belong together. readSheet gathers the sources for sheetFromSources, while writeSheet
 * stores the CSV and then a sidecar hashed over that same text. colorsShapedTo runs in both
 * directions, so the colours have the grid's shape when read and when written.
 */
#include "core/vault/sheet.hpp"

#include "core/base/color.hpp"
#include "core/base/content_hash.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

namespace {

// A cell that is not a string becomes an empty one and a row that is not an array an empty row, so
// what follows keeps its place: [["a", 3], 5] gives a row of "a" and "", then a row without cells.
CsvGrid gridOf(const base::Json& data) {
    CsvGrid grid;
    const auto rows = base::readAny(data, "grid");
    if (!rows || !rows->is_array()) {
        return grid;
    }
    for (const auto& row : *rows) {
        std::vector<std::string> cells;
        if (row.is_array()) {
            for (const auto& cell : row) {
                cells.push_back(cell.is_string() ? cell.get<std::string>() : std::string());
            }
        }
        grid.push_back(std::move(cells));
    }
    return grid;
}

ColorGrid colorsOf(const base::Json& data) {
    ColorGrid colors;
    const auto rows = base::readAny(data, "colors");
    if (!rows || !rows->is_array()) {
        return colors;
    }
    for (const auto& row : *rows) {
        std::vector<std::optional<std::string>> cells;
        if (row.is_array()) {
            for (const auto& cell : row) {
                // Only a colour in the one stored form reaches the grid; anything else is no colour.
                const bool valid = cell.is_string() && base::isColor(cell.get<std::string>());
                cells.push_back(valid ? std::optional(cell.get<std::string>()) : std::nullopt);
            }
        }
        colors.push_back(std::move(cells));
    }
    return colors;
}

/// The colours laid over a grid's shape: each cell takes the colour at the same row and column.
ColorGrid colorsShapedTo(const CsvGrid& grid, const ColorGrid& colors) {
    ColorGrid shaped;
    shaped.reserve(grid.size());
    for (std::size_t row_idx = 0; row_idx < grid.size(); ++row_idx) {
        // Each cell starts uncoloured. For two rows of three cells and a single colour row of
        // five, the first row takes three colours, the other two are dropped and the second row
        // stays uncoloured.
        std::vector<std::optional<std::string>> row(grid[row_idx].size());
        for (std::size_t column_idx = 0; column_idx < row.size(); ++column_idx) {
            if (row_idx < colors.size() && column_idx < colors[row_idx].size()) {
                row[column_idx] = colors[row_idx][column_idx];
            }
        }
        shaped.push_back(std::move(row));
    }
    return shaped;
}

SheetData sheetOfData(const base::Json& data) {
    SheetData sheet;
    sheet.grid = gridOf(data);
    sheet.colors = colorsShapedTo(sheet.grid, colorsOf(data));
    return sheet;
}

} // namespace

SheetData sheetFromSources(const std::optional<std::string>& csvText,
                           const std::optional<base::Json>& sidecar) {
    const auto data = sidecar ? base::readAny(*sidecar, "data") : std::nullopt;
    // An absent CSV differs from an empty one: empty text goes on to the hash test below.
    if (!csvText) {
        return data ? sheetOfData(*data) : SheetData{};
    }
    const auto csvHash = sidecar ? base::readString(*sidecar, "csvHash") : std::nullopt;
    // An equal hash means the CSV is still the text this sidecar was written for, so the sidecar's
    // grid is used without parsing.
    if (data && csvHash && *csvHash == base::contentHash(std::string_view(*csvText))) {
        return sheetOfData(*data);
    }
    // The CSV changed since, or the sidecar lacks data or a hash. The CSV's values win, and a
    // colour at row 0, column 1 stays there whatever value that cell now has.
    SheetData sheet;
    sheet.grid = parseCsv(*csvText);
    sheet.colors = colorsShapedTo(sheet.grid, data ? colorsOf(*data) : ColorGrid{});
    return sheet;
}

base::Json sheetDataJson(const SheetData& sheet) {
    base::Json grid = base::Json::array();
    for (const auto& row : sheet.grid) {
        grid.push_back(row);
    }
    base::Json colors = base::Json::array();
    for (const auto& row : colorsShapedTo(sheet.grid, sheet.colors)) {
        base::Json cells = base::Json::array();
        for (const auto& color : row) {
            cells.push_back(color ? base::Json(*color) : base::Json());
        }
        colors.push_back(std::move(cells));
    }
    base::Json data = base::Json::object();
    data["grid"] = std::move(grid);
    data["colors"] = std::move(colors);
    return data;
}

// csvText must be the very text stored in the CSV file; with any other, the next read would find
// no match and take the cells from the CSV.
base::Json sheetSidecarJson(std::string_view csvText, const SheetData& sheet) {
    base::Json out = base::Json::object();
    out["version"] = 1;
    out["csvHash"] = base::contentHash(csvText);
    out["data"] = sheetDataJson(sheet);
    return out;
}

SheetRead readSheet(platform::FileSystem& fs, std::string_view root, const SidecarOwner& media) {
    SheetRead out;
    if (!safeVaultPath(media.vaultPath)) {
        out.csvHeld = HoldReason::Unreadable;
        return out;
    }
    const SidecarRead sidecar = readSidecar(fs, root, media);
    out.held = sidecar.held;
    std::optional<std::string> csvText;
    const std::string csvPath = absolutePath(root, media.vaultPath);
    const auto present = fs.exists(csvPath);
    if (present.ok() && present.value()) {
        auto text = fs.readText(csvPath);
        if (text.ok()) {
            csvText = std::move(text).value();
            out.csvHash = base::contentHash(std::string_view(*csvText));
        } else {
            out.csvHeld = text.error().name == "NotDownloadedError" ? HoldReason::NotDownloaded
                                                                    : HoldReason::Unreadable;
        }
    }
    // A CSV that could not be read comes in as absent, so the sheet is then the sidecar's data or
    // empty; csvHeld tells this apart from a sheet that has no CSV.
    out.sheet = sheetFromSources(csvText, sidecar.sidecar);
    return out;
}

platform::FsResult<platform::Done> writeSheet(platform::FileSystem& fs, std::string_view root,
                                              const SidecarOwner& media, const SheetData& sheet) {
    if (!safeVaultPath(media.vaultPath)) {
        return platform::FsError{"", "path is outside the vault", media.vaultPath};
    }
    // writeSidecar makes the same check, but by then the CSV would already be replaced.
    const SidecarRead before = readSidecar(fs, root, media);
    if (before.held) {
        return platform::FsError{"",
                                 "the sidecar of " + media.vaultPath + " is held (" +
                                     std::string(holdReasonText(*before.held)) + ") — not written over",
                                 absolutePath(root, sidecarPath(media.vaultPath))};
    }
    const std::string csvText = writeCsv(sheet.grid);
    const std::string csvPath = absolutePath(root, media.vaultPath);
    auto made = fs.mkdir(csvPath.substr(0, csvPath.rfind('/')));
    if (!made.ok()) {
        return made.error();
    }
    // Should the sidecar write below fail after the text changed, the old csvHash no longer fits,
    // so the next read takes these values with the old colours.
    auto written = fs.writeText(csvPath, csvText);
    if (!written.ok()) {
        return written.error();
    }
    return writeSidecar(fs, root, media, sheetSidecarJson(csvText, sheet));
}

} // namespace tamble::vault
