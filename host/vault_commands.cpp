#include "host/vault_commands.hpp"

#include "core/base/version.hpp"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace tamble::host {

namespace {

// Creates the folder with every missing parent, with permission bits 0777 before the umask;
// answers the system's message on failure.
std::optional<QString> makeFolders(const QString& path) {
    QString partial;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        partial += u'/' + part;
        if (::mkdir(QFile::encodeName(partial).constData(), 0777) != 0 && errno != EEXIST) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    if (!QFileInfo(path).isDir()) {
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    return std::nullopt;
}

} // namespace

void registerVaultCommands(HostCommands& commands, const AppFolders& folders, FsScope& scope,
                           FsScope& assetScope) {
    commands.add(QStringLiteral("ensure_default_vault"), [&folders](const Json&) {
        if (folders.documents.isEmpty()) {
            return Answer::fail(QStringLiteral("unknown path"));
        }
        QString vault = QDir::cleanPath(folders.documents + QStringLiteral("/tamble"));
        if (std::optional<QString> failure = makeFolders(vault)) {
            return Answer::fail(*failure);
        }
        return Answer::ok(vault.toStdString());
    });
    commands.add(QStringLiteral("allow_vault"), [&scope, &assetScope](const Json& args) {
        std::optional<QString> path = stringArg(args, "path");
        if (!path || normalizedAbsolutePath(*path).isEmpty()) {
            return Answer::fail(QStringLiteral("path must be absolute"));
        }
        QString folder = normalizedAbsolutePath(*path);
        scope.allowSubtree(folder);
        scope.allowSubtree(folder + QStringLiteral("/.tamble"));
        scope.allowSubtree(folder + QStringLiteral("/.trash"));
        assetScope.allowSubtree(folder);
        return Answer::ok();
    });
}

void registerAppInfoCommand(HostCommands& commands) {
    commands.add(QStringLiteral("app_info"), [](const Json&) {
        return Answer::ok(Json{{"name", base::kProductName}, {"version", base::kVersion}});
    });
}

} // namespace tamble::host
