#pragma once

#include "core/platform/shell.hpp"

#include <map>

namespace tamble::platform {

/// How long a watcher waits after the last change before it reports the batch.
inline constexpr int kWatchDebounceMs = 300;

/// Watches a folder and everything below it with inotify, picking up folders made later.
/// Each batch of changes (quiet for the debounce time) reaches the callback once, on the
/// watcher's own thread. Answers nothing when the system cannot watch the folder (for
/// instance when its watch limit is reached).
std::unique_ptr<WatchHandle> startInotifyWatch(const std::string& folder, ChangeCallback onChange);

/// Watches a folder by comparing the signatures of its files every `intervalMs` (and when
/// `trigger` is called on the answered handle); hidden entries are skipped. The callback runs on
/// the watcher's own thread with the paths that changed, appeared or went away.
std::unique_ptr<WatchHandle> startRescanWatch(const std::string& folder, ChangeCallback onChange,
                                              int intervalMs);

/// A folder's file signatures: path → "<mtime ms>:<size>", hidden entries skipped; a folder
/// that cannot be listed counts as empty.
std::map<std::string, std::string> fileSignatures(const std::string& folder);

/// The paths whose signature differs or is new, then those that went away.
std::vector<std::string> changedPaths(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after);

} // namespace tamble::platform
