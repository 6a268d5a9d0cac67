#pragma once

#include "core/model/entry.hpp"
#include "core/model/link.hpp"
#include "core/model/note.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/note_render.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// Where a name's `-1`, `-2`, … goes when the name is taken in the trash: before the extension
/// (files), or at the end (folders, whose dots are part of the name).
enum class KeepExtension { No, Yes };

/// Moves the file or folder at `source` (absolute) into `targetFolder` (absolute, made when
/// missing) as `name`, or as the first free `-1`, `-2`, … variant of it; names are compared as
/// file systems that ignore case do, and a placeholder's real name counts as taken. A source that
/// is only a cloud placeholder moves as the placeholder of the free name, after the host granted
/// access to both placeholder paths. Answers the name used, or nothing when the source is gone.
platform::FsResult<std::optional<std::string>>
moveToTrash(const platform::Shell& shell, const std::string& source, const std::string& targetFolder,
            std::string_view name, KeepExtension keepExtension);

/// Moves the vault file (or folder) at `path` into `.trash/`; answers whether anything moved. A
/// path that could reach outside the vault, or that is inside `.trash/` already, is refused.
platform::FsResult<bool> trashPath(const platform::Shell& shell, std::string_view root,
                                   std::string_view path);

/// Moves the vault file at `path` into `.trash/assets/`; answers whether anything moved.
platform::FsResult<bool> trashAsset(const platform::Shell& shell, std::string_view root,
                                    std::string_view path);

/// Moves a deleted note into `.trash/`: its file, or for a folder note the whole folder with every
/// note below it, under the folder's name.
platform::FsResult<bool> trashNote(const platform::Shell& shell, std::string_view root,
                                   std::string_view notePath);

/// Copies the text of the vault file at `path` into `.trash/` under its own name (made unique)
/// before the file is overwritten; answers the copy's vault path.
platform::FsResult<std::string> keepCopy(platform::FileSystem& fs, std::string_view root,
                                         std::string_view path);

/// The log line after keepCopy: "[local] kept <trash path> before writing <path>".
std::string keptCopyLogLine(std::string_view trashPath, std::string_view path);

/// Writes the app's version of a note (one deleted or replaced on disk) into `.trash/` as a note
/// file named after its title, written as if one folder deep so relative links resolve from
/// `.trash/`, identity keys included; answers its vault path.
platform::FsResult<std::string> keepAppVersion(platform::FileSystem& fs, std::string_view root,
                                               const model::Note& note,
                                               const std::vector<model::Entry>& entries,
                                               const std::vector<model::Link>& links,
                                               const RenderContext& context);

/// How much the vault's trash holds.
struct TrashUsage {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    friend bool operator==(const TrashUsage&, const TrashUsage&) = default;
};

/// Counts the files below `.trash/` and their sizes; an absent trash holds nothing.
TrashUsage trashUsage(platform::FileSystem& fs, std::string_view root);

/// Something the vault's trash holds that can go back: a note file, or a folder note's folder.
struct TrashItem {
    /// Its name in `.trash/`.
    std::string name;
    std::string title;
    bool folder = false;
    /// The vault path it had, when the trash knows it.
    std::optional<std::string> origin;
    std::int64_t modifiedMs = 0;
};

/// What the trash holds that can go back, most recent first.
std::vector<TrashItem> trashItems(platform::FileSystem& fs, std::string_view root);

/// Moves an item of the trash back into the vault: into the folder it came from when that is still
/// there (under its old name, or the first free variant of it), else to the top of the vault.
/// Answers the vault path it went to.
platform::FsResult<std::string> restoreFromTrash(platform::FileSystem& fs, std::string_view root,
                                                 std::string_view name);

/// Empties the vault's trash: the host moves `.trash/` to the system Trash; a program without a
/// desktop removes what `.trash/` holds and keeps the folder. A vault without `.trash/` is left as
/// it is.
platform::FsResult<platform::Done> emptyTrash(const platform::Shell& shell, std::string_view root);

} // namespace tamble::vault
