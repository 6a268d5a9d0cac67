#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::platform {

/// Joins path parts: empty parts dropped, "." dropped, ".." taking back the previous
/// component where it can, a leading "/" kept; an empty result is ".".
std::string joinPath(const std::vector<std::string_view>& parts);

/// The temporary file an atomic write of `path` goes through at that moment:
/// `<path>.tamble-<milliseconds in base 36>.tmp`.
std::string temporaryPathFor(std::string_view path, std::int64_t nowMs);

/// Whether a file name is one of the system's temporary files (ours, or the older prefix).
bool isTemporaryFileName(std::string_view name);

/// The name under which a cloud file not yet downloaded appears: `.<name>.icloud`.
std::string placeholderName(std::string_view name);

/// The real name behind a placeholder name, if it is one.
std::optional<std::string> realNameOfPlaceholder(std::string_view name);

/// The folder part and the last component of a path ("/" when the path sits at the top).
std::pair<std::string, std::string> splitFolderAndName(std::string_view path);

/// The message of the error for a cloud file that is not on this device yet.
std::string notDownloadedMessage(std::string_view realName);

} // namespace tamble::platform
