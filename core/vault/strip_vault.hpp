#pragma once

#include "core/platform/shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// A note file's text with the system's own data taken out: the frontmatter keys `id`, `emoji`,
/// `color`, `showOnCal`, `bookmarkedAt`, `recurrence`, `view` and `links` dropped (title, tags and
/// properties stay); outside fenced code, the lines of legacy entry and media markers with the
/// blank lines after them removed, and the ` ^id` taken off every entry header line. Nothing when
/// that changes nothing (line ends aside).
std::optional<std::string> stripNoteText(std::string_view text);

/// What stripping a vault did.
struct StripResult {
    /// The note files found, readable or not.
    int files = 0;
    int changed = 0;
    /// Files that could not be read (most often not downloaded); they are left as they are.
    int unreadable = 0;
    /// Whether `.tamble/` was moved away.
    bool metaRemoved = false;
    /// One line per file that could not be written, or changed while it was being stripped, and
    /// for a `.tamble/` that could not be moved. Any failure leaves `.tamble/` in place.
    std::vector<std::string> failures;
};

/// Strips every note file of the vault (hidden folders, `assets/` and temporary files passed
/// over), writing only the files that change and never one that could not be read, then moves
/// `.tamble/` to the system Trash.
StripResult stripVault(const platform::Shell& shell, std::string_view root);

/// The two ways of closing a vault for good.
enum class CloseAction {
    /// The whole vault folder goes to the system Trash.
    MoveToTrash,
    /// The system's data is removed from the files (stripVault).
    RemoveData,
};

/// A message for the person: a title and the line under it.
struct Notice {
    std::string title;
    std::string description;
    friend bool operator==(const Notice&, const Notice&) = default;
};

/// After the vault folder went to the system Trash.
Notice movedToTrashNotice(std::string_view vaultName);
/// After a vault was stripped.
Notice strippedNotice(std::string_view vaultName, const StripResult& strip);
/// After a close action failed; the folder is still there.
Notice closeActionFailedNotice(CloseAction action, std::string_view vaultName);
/// The log line of a failed close action.
std::string closeActionFailedLogLine(CloseAction action, std::string_view error);

/// Runs a close action on the vault at `root` (after its last write cycle) and answers what the
/// person is told; failures are logged through `log`.
Notice runCloseAction(const platform::Shell& shell, std::string_view root, std::string_view vaultName,
                      CloseAction action, const std::function<void(const std::string&)>& log);

} // namespace tamble::vault
