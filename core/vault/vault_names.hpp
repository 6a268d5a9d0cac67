#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamble::vault {

/// The metadata folder at the top of a vault; one found deeper is reported and never read.
inline constexpr std::string_view kMetadataFolder = ".tamble";
/// The vault's own trash folder.
inline constexpr std::string_view kTrashFolder = ".trash";
/// The top-level folder of files shown as cards and pictures.
inline constexpr std::string_view kAssetsFolder = "assets";
/// Where sidecars live, as a vault path.
inline constexpr std::string_view kSidecarFolder = ".tamble/media";
/// Where removed sidecars go, as a vault path.
inline constexpr std::string_view kTrashedSidecarFolder = ".trash/tamble-media";
/// The top-level folder of period notes in a vault that keeps a calendar.
inline constexpr std::string_view kCalendarFolder = "Calendar";

/// Whether a folder name is one of the system's own (`.tamble`, `.trash`, `assets`), which are
/// never note folders at any depth.
bool isReservedFolderName(std::string_view name);

/// Whether a scan passes over this name: the reserved folders and anything starting with ".".
bool isSkippedByScan(std::string_view name);

/// The canonical form of a vault path read from a file, or nothing when it could reach outside
/// the vault: absolute, with a "." or ".." segment, a NUL, or empty. Everything the engine takes
/// from registries and sidecars passes through here before it is joined to the vault's folder.
std::optional<std::string> safeVaultPath(std::string_view path);

/// The absolute path of a vault path inside the vault folder `root`.
std::string absolutePath(std::string_view root, std::string_view vaultPath);

/// Whether a name can stand alone as one file name in a folder (no separators, not "." or "..").
bool isSafeFileName(std::string_view name);

/// The real name a cloud placeholder (`.<name>.icloud`) stands for, refusing names that are not
/// one plain file name.
std::optional<std::string> realNameOfPlaceholder(std::string_view name);

/// The placeholder name of a file that is not downloaded yet.
std::string placeholderName(std::string_view name);

/// Whether a file name is a temporary file of an interrupted atomic write; such files are never
/// notes or media.
bool isTempFile(std::string_view name);

} // namespace tamble::vault
