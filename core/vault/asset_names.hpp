#pragma once

#include "core/format/note_paths.hpp"
#include "core/model/media.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::vault {

/// A moment in the person's local time, as the names of new files show it.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// Tells whether a name (or vault path) is taken: known to the vault or present on disk.
using IsTaken = std::function<bool(std::string_view)>;

/// The vault path in `assets/` for a pasted or dropped file. Only the last segment of the given
/// name counts; a nameless file or one called `image`, `blob`, `file` or `pasted` becomes
/// `Pasted image YYYYMMDDHHMMSS`. The extension is the file's own, lower-cased, when it is plain
/// letters and digits, else one known for `mimeType`.
std::string pastedAssetName(std::string_view fileName, std::string_view mimeType, const LocalDateTime& now,
                            const IsTaken& isTaken);

/// The default name of a new drawing or sheet: the short month, the day, a comma and the time,
/// "Nov 3, 2:30 PM".
std::string defaultMediaName(const LocalDateTime& now);

/// Where a new drawing or sheet goes, and the type it is stored with.
struct NewMediaPath {
    std::string path;
    std::string mime;
};

/// The path of a new drawing (`assets/<name>.svg`) or sheet (`assets/<name>.csv`), made unique
/// against the vault paths of the vault's other media.
NewMediaPath newMediaPath(model::MediaKind kind, std::string_view name, const IsTaken& isPathTaken);

/// The path of a markup drawing over a picture or PDF: `assets/<stem> (markup).svg`, unique among
/// `existing` (the names in `assets/`, compared ignoring case).
std::string markupPath(std::string_view fileName, model::MediaKind annotatedKind,
                       format::TakenNames& existing);

/// The name a file takes when moved into a folder: its own, or with `-1`, `-2`, … before the
/// extension while the target folder has a file of that name.
std::string movedFileName(std::string_view name, const IsTaken& existsInTarget);

} // namespace tamble::vault
