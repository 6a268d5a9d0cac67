#pragma once

#include <QString>

#include <optional>

namespace tamble::host {

/// Shows an item in the file manager: a file selected in its folder, or a folder opened.
/// Uses the desktop's file-manager interface, falling back to opening the folder. Answers
/// the failure's text, or nothing on success.
std::optional<QString> revealInFileManager(const QString& path);

/// Moves a file or folder to the user's trash, where it can be restored from. Answers the
/// failure's text, or nothing on success.
std::optional<QString> moveToSystemTrash(const QString& path);

} // namespace tamble::host
