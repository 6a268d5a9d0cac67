/*
 * Carries the engine's desktop requests over to the window's thread and turns the outcomes into
 * results. The folder picker blocks the calling thread until the person has answered, while grants
 * and reveals are queued and report success at once. Trash requests run on the calling thread, and
 * emptyTrash goes through trashFolder after checking the folder's name.
 */
#include "host/desktop_host_seam.hpp"

#include "host/reveal.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

namespace tamble::host {

namespace {

platform::FsError failure(const QString& message, const std::string& path) {
    return platform::FsError{"", message.toStdString(), path};
}

} // namespace

std::optional<QString> askForFolder(const QString& title, const QString& startIn) {
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, title, startIn);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

DesktopHostSeam::DesktopHostSeam(QObject* mainThread, QString defaultVault,
                                 std::function<void(const QString&)> grant,
                                 std::function<void(const QString&)> choose, std::function<bool()> hasWindow)
    : mainThread_(mainThread), defaultVault_(std::move(defaultVault)), grant_(std::move(grant)),
      choose_(std::move(choose)), hasWindow_(std::move(hasWindow)) {}

platform::FsResult<std::optional<std::string>> DesktopHostSeam::pickFolder(const std::string& title,
                                                                           const std::string& defaultPath) {
    // Both a missing callback and a missing window give the not-desktop error, before any dialog
    // is tried.
    if (!hasWindow_ || !hasWindow_()) {
        return platform::notDesktopError();
    }
    std::optional<QString> chosen;
    // Capturing by reference works because both ways of running this below finish before
    // pickFolder returns.
    const auto ask = [&] {
        chosen = askForFolder(QString::fromStdString(title), QString::fromStdString(defaultPath));
        if (chosen && choose_) {
            choose_(*chosen);
        }
    };
    // A blocking queued call to one's own thread would deadlock, so the dialog is run directly
    // when already there.
    if (QThread::currentThread() == mainThread_->thread()) {
        ask();
    } else {
        QMetaObject::invokeMethod(mainThread_, ask, Qt::BlockingQueuedConnection);
    }
    // Cancelling is a success holding no folder, which callers can tell apart from an error.
    if (!chosen) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(chosen->toStdString());
}

platform::FsResult<std::string> DesktopHostSeam::defaultVaultPath() {
    if (defaultVault_.isEmpty()) {
        return failure(QStringLiteral("unknown path"), "");
    }
    return defaultVault_.toStdString();
}

platform::FsResult<platform::Done> DesktopHostSeam::grantAccess(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    // The callback and the folder are copied into the queued call, which runs after this method
    // has returned; Done therefore means handed over, not granted.
    QMetaObject::invokeMethod(
        mainThread_, [grant = grant_, folder] { grant(folder); }, Qt::QueuedConnection);
    return platform::Done{};
}

platform::FsResult<platform::Done> DesktopHostSeam::revealPath(const std::string& path) {
    const QString target = QString::fromStdString(path);
    QMetaObject::invokeMethod(
        mainThread_, [target] { revealInFileManager(target); }, Qt::QueuedConnection);
    return platform::Done{};
}

platform::FsResult<platform::Done> DesktopHostSeam::showInFiles(const std::string& path) {
    return revealPath(path);
}

platform::FsResult<platform::Done> DesktopHostSeam::trashFolder(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    if (!QFileInfo(folder).isDir()) {
        return failure(QStringLiteral("not a folder"), path);
    }
    if (auto failed = moveToSystemTrash(folder)) {
        return failure(*failed, path);
    }
    return platform::Done{};
}

platform::FsResult<platform::Done> DesktopHostSeam::emptyTrash(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    // Only the last path part counts: "/notes/.trash" passes, while "/notes/.trash/" has an empty
    // last part and is refused.
    if (folder.section(u'/', -1) != QLatin1String(".trash")) {
        return failure(QStringLiteral("not a .trash folder"), path);
    }
    return trashFolder(path);
}

} // namespace tamble::host
