#include "host/reveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tamble::host {

std::optional<QString> revealInFileManager(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("no such file or directory");
    }
    const QString canonical = info.canonicalFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(canonical).toString()} << QString();
        QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
    }
    // Without a file manager service, opening the folder is the closest we can do.
    const QString folder = info.isDir() ? canonical : info.absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        return QStringLiteral("the file manager could not be opened");
    }
    return std::nullopt;
}

std::optional<QString> moveToSystemTrash(const QString& path) {
    // The user's trash lives in the data home. When that folder is missing, Qt falls back to a
    // trash path relative to the working directory, so make sure it exists first.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome + QStringLiteral("/Trash/files")) ||
        !QDir().mkpath(dataHome + QStringLiteral("/Trash/info"))) {
        return QStringLiteral("the trash folder could not be created");
    }
    QFile item(path);
    if (!item.moveToTrash()) {
        QString reason = item.errorString();
        return reason.isEmpty() ? QStringLiteral("the item could not be moved to the trash") : reason;
    }
    return std::nullopt;
}

} // namespace tamble::host
