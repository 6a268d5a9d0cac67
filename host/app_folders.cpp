/*
 * Works out the per-user folder paths and creates folders on disk. forCurrentUser only computes
 * paths and creates nothing; ensureFolders makes a path real.
 */
#include "host/app_folders.hpp"

#include "core/base/version.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace tamble::host {

AppFolders AppFolders::forCurrentUser() {
    const QString id = QString::fromUtf8(base::kBundleId);
    auto under = [&](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location) + u'/' + id;
    };
    AppFolders folders;
    folders.config = under(QStandardPaths::GenericConfigLocation);
    folders.data = under(QStandardPaths::GenericDataLocation);
    // Local data shares the data folder, and the logs sit inside it.
    folders.localData = folders.data;
    folders.cache = under(QStandardPaths::GenericCacheLocation);
    folders.log = folders.data + QStringLiteral("/logs");
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folders;
}

std::optional<QString> ensureFolders(const QString& path) {
    // Grows one part at a time: for /a/b/c the mkdir calls are /a, /a/b and /a/b/c.
    QString partial;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        partial += u'/' + part;
        if (::mkdir(QFile::encodeName(partial).constData(), 0777) != 0 && errno != EEXIST) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // mkdir reports EEXIST for a plain file too, so this catches a file standing at the path, and
    // an empty path, for which the loop never runs.
    if (!QFileInfo(path).isDir()) {
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    return std::nullopt;
}

} // namespace tamble::host
