#pragma once

#include <string>
#include <string_view>

namespace tamble::base {

/// A path inside a vault in its canonical form: NFC, `/`-separated, with no leading, trailing or
/// doubled separators (the vault root is the empty string). Backslashes are taken as separators.
std::string vaultPath(std::string_view path);

/// The canonical vault path of `child` inside the folder `folder`.
std::string joinVaultPath(std::string_view folder, std::string_view child);

/// The folder holding a canonical vault path; the empty string for a name at the top.
std::string_view parentOfVaultPath(std::string_view path);

/// The last segment of a canonical vault path.
std::string_view lastSegment(std::string_view path);

/// The last segment of a note file's path without its `.md` (any case): the name its title comes from.
std::string_view noteStem(std::string_view path);

/// Whether two file or folder names name the same thing: equal, or equal after NFC and lower-casing.
bool namesMatch(std::string_view left, std::string_view right);

} // namespace tamble::base
