/*
 * Builds names for files entering or moving within the vault: pasted files, new drawings and
 * sheets, markup drawings and moved files. Most paths split or clean a given name into a stem,
 * choose an extension, then try numbered variants until the caller's predicate reports one free.
 * The predicate sees bare file names for pastes and moves but whole vault paths for new media, so
 * callers must match that form. Nothing is created or reserved here; a result is only as current
 * as the predicate's answers.
 */
#include "core/vault/asset_names.hpp"

#include "core/base/date_names.hpp"
#include "core/base/unicode.hpp"
#include "core/model/enum_names.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tamble::vault {

namespace {

struct NameParts {
    std::string stem;
    std::string extension;
};

// Splits at the last dot and drops it: "a.tar.gz" gives "a.tar" and "gz". A leading dot doesn't
// count, so ".gitignore" is all stem.
NameParts splitExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {std::string(name), ""};
    }
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

/// A unique name: `<base><ext>`, else `<base>-1<ext>`, `<base>-2<ext>` …
std::string firstFree(const std::string& base, const std::string& extension, const IsTaken& isTaken) {
    std::string candidate = base + extension;
    // An empty predicate accepts the first candidate. Each retry starts from `base`, giving
    // "a-2.png" rather than "a-1-2.png", and the loop ends only once the predicate returns false.
    for (int suffix = 1; isTaken && isTaken(candidate); ++suffix) {
        candidate = base + "-" + std::to_string(suffix) + extension;
    }
    return candidate;
}

// Results include the dot, unlike NameParts::extension. The whole string must match apart from
// case, so a type with parameters or an unlisted one yields no extension.
std::string extensionForType(std::string_view mimeType) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes = {{
        {"image/png", ".png"},
        {"image/jpeg", ".jpg"},
        {"image/gif", ".gif"},
        {"image/webp", ".webp"},
        {"image/svg+xml", ".svg"},
        {"image/avif", ".avif"},
        {"image/heic", ".heic"},
    }};
    const std::string type = base::toLower(mimeType);
    for (const auto& [known, extension] : kTypes) {
        if (type == known) {
            return std::string(extension);
        }
    }
    return "";
}

/// An extension taken from a file name only when it is plain ASCII letters and digits, so a
/// name from outside cannot smuggle separators or odd characters into the vault.
bool isPlainExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > 16) {
        return false;
    }
    // Explicit ranges keep the test independent of locale and reject every byte of a non-ASCII
    // UTF-8 character.
    for (char c : extension) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) {
            return false;
        }
    }
    return true;
}

/// Whether a stem leaves nothing once cleaned for a file name (fileNameForTitle then falls back
/// to its own default, which a pasted file must not take).
bool cleansToNothing(std::string_view stem) {
    // The added "x" keeps the cleaner's input from being empty, so getting back just "x" shows
    // that the stem contributed nothing.
    return format::fileNameForTitle(std::string(stem) + "x") == "x";
}

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

} // namespace

std::string pastedAssetName(std::string_view fileName, std::string_view mimeType, const LocalDateTime& now,
                            const IsTaken& isTaken) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view lastName = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const NameParts parts = splitExtension(lastName);
    const std::string extension =
        isPlainExtension(parts.extension) ? "." + base::toLower(parts.extension) : extensionForType(mimeType);
    // Trimmed and lower-cased for the comparison only; a stem that is kept goes to the cleaner
    // with its own case.
    const std::string lowerStem = base::toLower(base::trimJs(parts.stem));
    std::string stem;
    if (lowerStem.empty() || lowerStem == "image" || lowerStem == "blob" || lowerStem == "file" ||
        lowerStem == "pasted") {
        char stamp[32];
        // Zero padding fixes the field widths: 5 March 2024, 14:07:09 becomes "20240305140709".
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                      now.minute, now.second);
        stem = std::string("Pasted image ") + stamp;
    } else {
        stem = cleansToNothing(parts.stem) ? "file" : format::fileNameForTitle(parts.stem);
    }
    const std::string prefix = std::string(kAssetsFolder) + "/";
    // The lambda is itself never empty, so it must test `isTaken` before calling it; calling an
    // empty std::function throws.
    const std::string name =
        firstFree(stem, extension, [&](std::string_view candidate) { return isTaken && isTaken(candidate); });
    return prefix + name;
}

std::string defaultMediaName(const LocalDateTime& now) {
    // Hours 0 and 12 both show as 12, and 14 shows as 2.
    const int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
    return std::string(base::shortMonthName(now.month)) + " " + std::to_string(now.day) + ", " +
           std::to_string(hour12) + ":" + twoDigits(now.minute) + (now.hour < 12 ? " AM" : " PM");
}

NewMediaPath newMediaPath(model::MediaKind kind, std::string_view name, const IsTaken& isPathTaken) {
    // Every kind other than Sheet is stored as SVG.
    const bool sheet = kind == model::MediaKind::Sheet;
    const std::string extension = sheet ? ".csv" : ".svg";
    const std::string stem = cleansToNothing(name)
                                 ? std::string(model::enumName(model::kMediaKindNames, kind))
                                 : format::fileNameForTitle(name);
    const std::string prefix = std::string(kAssetsFolder) + "/";
    // The folder is part of the base here, so the predicate is asked about "assets/Plan.svg", then
    // "assets/Plan-1.svg".
    const std::string chosen = firstFree(prefix + stem, extension, isPathTaken);
    return {chosen, sheet ? "text/csv" : "image/svg+xml"};
}

std::string markupPath(std::string_view fileName, model::MediaKind annotatedKind,
                       format::TakenNames& existing) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // The annotated file's name is already a file name in this vault; only its stem is taken, and
    // a name that is all extension (".pdf") has none.
    std::string stem(name.substr(0, std::min(name.rfind('.'), name.size())));
    if (stem.empty()) {
        stem = annotatedKind == model::MediaKind::Pdf ? "PDF" : "File";
    }
    return std::string(kAssetsFolder) + "/" + format::uniqueName(stem + " (markup).svg", existing);
}

// The name is neither cleaned nor lower-cased, and the result has no folder. If "a.tar.gz" is
// taken, "a.tar-1.gz" is tried next; for ".gitignore" it is ".gitignore-1".
std::string movedFileName(std::string_view name, const IsTaken& existsInTarget) {
    const NameParts parts = splitExtension(name);
    return firstFree(parts.stem, parts.extension.empty() ? "" : "." + parts.extension, existsInTarget);
}

} // namespace tamble::vault
