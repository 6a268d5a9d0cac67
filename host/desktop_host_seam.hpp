#pragma once

#include "core/platform/shell.hpp"

#include <QObject>
#include <QString>

#include <functional>

namespace tamble::host {

/// What the desktop adds to the engine's shell: the folder picker, access grants for the page,
/// revealing files, and the system Trash. Called on the engine thread; what must run on the
/// window's thread is handed over to it.
class DesktopHostSeam : public platform::HostSeam {
  public:
    /// `mainThread` is an object living on the window's thread; `grant` gives the page access to a
    /// vault folder and `choose` records a folder the person picked (both run on that thread);
    /// `hasWindow` tells whether a picker can be shown.
    DesktopHostSeam(QObject* mainThread, QString defaultVault, std::function<void(const QString&)> grant,
                    std::function<void(const QString&)> choose, std::function<bool()> hasWindow);

    platform::FsResult<std::optional<std::string>> pickFolder(const std::string& title,
                                                              const std::string& defaultPath) override;
    platform::FsResult<std::string> defaultVaultPath() override;
    platform::FsResult<platform::Done> grantAccess(const std::string& path) override;
    platform::FsResult<platform::Done> revealPath(const std::string& path) override;
    platform::FsResult<platform::Done> showInFiles(const std::string& path) override;
    platform::FsResult<platform::Done> trashFolder(const std::string& path) override;
    platform::FsResult<platform::Done> emptyTrash(const std::string& path) override;

  private:
    QObject* mainThread_;
    QString defaultVault_;
    std::function<void(const QString&)> grant_;
    std::function<void(const QString&)> choose_;
    std::function<bool()> hasWindow_;
};

/// Asks the person for a folder with the desktop's dialog; nothing when they cancel. Runs on the
/// window's thread.
std::optional<QString> askForFolder(const QString& title, const QString& startIn);

} // namespace tamble::host
