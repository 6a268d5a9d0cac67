#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tamble::host {

/// The folders the person chose: the default vault folder the host proposes, folders picked in
/// the host's folder picker or named on its command line, and those granted in earlier runs.
/// Only these, and folders inside them, become vaults or enter the page's scope; a path the page
/// names on its own is refused. Read from the engine's thread as well as the window's.
class ChosenFolders {
  public:
    /// `defaultVault` may be empty when the platform knows no Documents folder.
    explicit ChosenFolders(QString defaultVault);

    /// Records a folder the person chose.
    void choose(const QString& folder);

    /// Why the folder may not be opened or granted, or nothing when the person chose it or a
    /// folder holding it. Links are followed on both sides, so a link inside a chosen folder
    /// that leads elsewhere does not make its target chosen.
    std::optional<QString> refusal(const QString& folder) const;

  private:
    mutable std::mutex mutex_;
    QStringList folders_;
};

/// The folders a saved scope granted whole (`<folder>/**`), without the vault's own metadata and
/// trash folders, which are granted with their vault.
QStringList foldersGrantedIn(const QStringList& patterns);

} // namespace tamble::host
