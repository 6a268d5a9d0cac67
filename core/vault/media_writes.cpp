/*
 * Puts a sheet's or drawing's content from the model into its files in the vault. A sheet becomes
 * CSV, compared first with what is on disk; a drawing becomes a sidecar with its data and the
 * files it places, plus an SVG sized by a walk over its marks. Other kinds leave the disk alone. A
 * failed write ends the call with its error and doesn't undo earlier writes.
 */
#include "core/vault/media_writes.hpp"

#include "core/base/content_hash.hpp"
#include "core/vault/csv.hpp"
#include "core/vault/sheet.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamble::vault {

namespace {

// Starts inside out, with left at infinity and right at minus infinity, so the first point sets
// all four sides and empty() holds until then. A point with a coordinate that isn't finite is
// dropped whole.
struct Bounds {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return left > right || top > bottom; }
};

double number(const base::Json& object, const char* key, double fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

// Every point a mark names: objects with `x` and `y` (and a width and height when they have one),
// and pairs of numbers in point lists. The view's own position is no mark.
void addMarks(const base::Json& node, Bounds& bounds) {
    if (node.is_array()) {
        // Two leading numbers make a point and end the descent: `[3, 4, 0.5]` gives (3, 4) and the
        // third value is ignored.
        if (node.size() >= 2 && node[0].is_number() && node[1].is_number()) {
            bounds.add(node[0].get<double>(), node[1].get<double>());
            return;
        }
        for (const base::Json& item : node) {
            addMarks(item, bounds);
        }
        return;
    }
    if (!node.is_object()) {
        return;
    }
    if (node.contains("x") && node.contains("y") && node["x"].is_number() && node["y"].is_number()) {
        const double x = node["x"].get<double>();
        const double y = node["y"].get<double>();
        bounds.add(x, y);
        // The opposite corner: `w` is tried before `width`, and having neither counts as 0. A
        // negative size works too, as x 10 with w -4 puts the left side at 6.
        bounds.add(x + number(node, "w", number(node, "width", 0)),
                   y + number(node, "h", number(node, "height", 0)));
    }
    // Runs for objects that had a position as well; inner coordinates are taken as they stand,
    // with no offset from the outer object.
    for (const auto& [key, value] : node.items()) {
        if (key != "viewport") {
            addMarks(value, bounds);
        }
    }
}

std::string formatNumber(double value) {
    const double rounded = std::round(value * 100) / 100;
    std::string text = std::to_string(rounded);
    // The decimal point stops the trimming, so 100 isn't cut to 1: `12.500000` becomes `12.5`, and
    // `3.000000` becomes `3.` and then `3`. A value such as -0.001 rounds to negative zero, hence
    // the last test.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

} // namespace

std::string drawingPlaceholderSvg(const base::Json& data) {
    Bounds bounds;
    addMarks(data.is_object() && data.contains("layers") ? data["layers"] : base::Json(), bounds);
    if (data.is_object() && data.contains("page")) {
        addMarks(data["page"], bounds);
    }
    if (bounds.empty()) {
        bounds = Bounds{0, 0, 1, 1};
    }
    // At least 1 because an SVG view box without width or height isn't drawn: a lone point at (5,
    // 7) gives `5 7 1 1`.
    const double width = std::max(1.0, bounds.right - bounds.left);
    const double height = std::max(1.0, bounds.bottom - bounds.top);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + formatNumber(width) + "\" height=\"" +
           formatNumber(height) + "\" viewBox=\"" + formatNumber(bounds.left) + " " +
           formatNumber(bounds.top) + " " + formatNumber(width) + " " + formatNumber(height) + "\"></svg>\n";
}

platform::FsResult<MediaWritten> writeMediaFiles(platform::FileSystem& fs, const std::string& root,
                                                 const model::Store& store, const model::Media& media,
                                                 const std::string& expectedCsvHash) {
    MediaWritten out;
    const SidecarOwner owner{media.id, media.storageKey};
    const std::string path = absolutePath(root, media.storageKey);
    if (media.kind == model::MediaKind::Sheet) {
        const SheetData sheet = sheetFromSources(
            std::nullopt, base::Json{{"version", 1}, {"data", media.data.value_or(base::Json::object())}});
        const std::string csvText = writeCsv(sheet.grid);
        if (auto present = fs.readText(path)) {
            const std::string diskHash = base::contentHash(std::string_view(present.value()));
            // Tested before the hash, so a file that already holds the new text is no conflict
            // even when the expected hash is out of date.
            if (present.value() == csvText) {
                out.csvHash = diskHash;
            } else if (diskHash != expectedCsvHash) {
                // Reported as a result, not an error, and before anything is written, so the
                // caller has to look at this flag.
                out.changedOnDisk = true;
                return out;
            }
        }
        if (auto written = writeSheet(fs, root, owner, sheet); !written) {
            return written.error();
        }
        out.csvHash = base::contentHash(std::string_view(csvText));
        return out;
    }
    if (media.kind != model::MediaKind::Drawing) {
        return out;
    }
    DrawingSidecar drawing;
    drawing.data = media.data;
    for (const model::PlacementPtr& placement : store.data().placements) {
        if (placement->containerType != model::ContainerType::Drawing || placement->containerId != media.id) {
            continue;
        }
        // Unknown media, or media without a storage key, has no file to list. Assets are keyed by
        // media id, so a picture placed twice appears once.
        if (const model::MediaPtr placed = store.mediaById(placement->mediaId);
            placed && !placed->storageKey.empty()) {
            drawing.assets[placed->id] = DrawingAsset{placed->storageKey, placed->kind};
        }
    }
    // Comes before the picture, so a failure here leaves the picture as it was, and a later
    // failure still leaves the drawing saved.
    if (auto written = writeSidecar(fs, root, owner, drawingSidecarJson(drawing)); !written) {
        return written.error();
    }
    // Until drawings are rendered, the picture is an empty canvas of the marks' size; the sidecar
    // holds the drawing, and the picture is never read back.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (auto made = fs.mkdir(folder); !made) {
        return made.error();
    }
    if (auto written = fs.writeText(path, drawingPlaceholderSvg(media.data.value_or(base::Json())));
        !written) {
        return written.error();
    }
    return out;
}

} // namespace tamble::vault
