/*
 * Registers the commands the page can call by name; each is a lambda that reads JSON arguments,
 * checks them and returns an Answer that is either ok or a failure with text. The lambdas hold
 * references to the folders, scopes and chosen folders passed in, so those objects must outlive
 * the commands. The scope is the shared state: allow_vault and allow_vault_file widen it, and
 * reveal_path, trash_vault and empty_trash_dir act only on paths it resolves. A folder therefore
 * has to be granted before those commands work on it.
 */
#include "host/vault_commands.hpp"

#include "core/base/version.hpp"
#include "host/reveal.hpp"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace tamble::host {

void grantVault(FsScope& scope, FsScope& assetScope, const QString& folder) {
    // The subfolder names are appended as plain text, so folder should come without a trailing
    // slash, as the normalized path from allow_vault does.
    scope.allowSubtree(folder);
    scope.allowSubtree(folder + QStringLiteral("/.tamble"));
    scope.allowSubtree(folder + QStringLiteral("/.trash"));
    assetScope.allowSubtree(folder);
}

void registerVaultCommands(HostCommands& commands, const AppFolders& folders, FsScope& scope,
                           FsScope& assetScope, const ChosenFolders& chosen) {
    commands.add(QStringLiteral("ensure_default_vault"), [&folders](const Json&) {
        if (folders.documents.isEmpty()) {
            return Answer::fail(QStringLiteral("unknown path"));
        }
        // Cleaning folds a doubled slash: documents "/home/ann/Documents/" gives
        // "/home/ann/Documents/tamble".
        QString vault = QDir::cleanPath(folders.documents + QStringLiteral("/tamble"));
        if (std::optional<QString> failure = ensureFolders(vault)) {
            return Answer::fail(*failure);
        }
        // Only the path is returned. Nothing is granted here, so the page still has to ask for
        // access with allow_vault.
        return Answer::ok(vault.toStdString());
    });
    // The page renews the grant of a folder the person chose; it cannot widen its own reach.
    commands.add(QStringLiteral("allow_vault"), [&scope, &assetScope, &chosen](const Json& args) {
        std::optional<QString> path = stringArg(args, "path");
        // A missing argument and a path that normalizes to nothing get the same answer.
        if (!path || normalizedAbsolutePath(*path).isEmpty()) {
            return Answer::fail(QStringLiteral("path must be absolute"));
        }
        // This has to come before the grant, so that a refused folder leaves both scopes
        // unchanged.
        if (std::optional<QString> refused = chosen.refusal(*path)) {
            return Answer::fail(*refused);
        }
        grantVault(scope, assetScope, normalizedAbsolutePath(*path));
        return Answer::ok();
    });
}

namespace {

// The real path of the `path` argument when it lies inside the scope; every path-taking
// command checks this before anything else and then acts on the real path.
std::optional<QString> pathInScope(const FsScope& scope, const Json& args) {
    std::optional<QString> path = stringArg(args, "path");
    // A missing argument and a path outside the scope both end as nullopt, so callers report
    // kOutsideVault for either.
    if (!path) {
        return std::nullopt;
    }
    return scope.resolve(*path);
}

// The optional holds an error text, so a value means failure and an empty optional means success.
Answer fromFailure(const std::optional<QString>& failure) {
    return failure ? Answer::fail(*failure) : Answer::ok();
}

const QString kOutsideVault = QStringLiteral("path is outside the vault");

} // namespace

void registerVaultItemCommands(HostCommands& commands, FsScope& scope) {
    commands.add(QStringLiteral("allow_vault_file"), [&scope](const Json& args) {
        std::optional<QString> path = stringArg(args, "path");
        // A missing argument becomes an empty string, which the check below rejects together with
        // paths that could not be normalized.
        QString clean = path ? normalizedAbsolutePath(*path) : QString();
        QString name = clean.section(u'/', -1);
        if (clean.isEmpty() || name.isEmpty() || clean == QLatin1String("/")) {
            return Answer::fail(QStringLiteral("not a file path"));
        }
        // ".icloud" alone both starts with a dot and ends with the suffix. It has 7 bytes, and the
        // shortest accepted name, such as ".a.icloud", has 9, so the length test demands at least
        // one byte of real name.
        if (!name.startsWith(u'.') || !name.endsWith(QLatin1String(".icloud")) || name.toUtf8().size() < 9) {
            return Answer::fail(QStringLiteral("only an iCloud placeholder (.Name.icloud) can be granted"));
        }
        // "/v/.a.icloud" gives "/v". A file directly under the root gives an empty string, which
        // stands for "/" and is restored below.
        QString parent = clean.section(u'/', 0, -2);
        if (parent.isEmpty()) {
            parent = QStringLiteral("/");
        }
        // The folder around the placeholder must already be in the scope, so this command cannot
        // open a new place.
        if (!scope.contains(parent)) {
            return Answer::fail(QStringLiteral("outside every open folder"));
        }
        scope.allowPath(clean);
        return Answer::ok();
    });
    commands.add(QStringLiteral("reveal_path"), [&scope](const Json& args) {
        std::optional<QString> path = pathInScope(scope, args);
        return path ? fromFailure(revealInFileManager(*path)) : Answer::fail(kOutsideVault);
    });
    commands.add(QStringLiteral("show_in_files"),
                 [](const Json&) { return Answer::fail(QStringLiteral("no Files app on this platform")); });
    commands.add(QStringLiteral("trash_vault"), [&scope](const Json& args) {
        std::optional<QString> path = pathInScope(scope, args);
        if (!path) {
            return Answer::fail(kOutsideVault);
        }
        // isDir is also false for a path that doesn't exist, so that case ends here too.
        if (!QFileInfo(*path).isDir()) {
            return Answer::fail(QStringLiteral("not a folder"));
        }
        return fromFailure(moveToSystemTrash(*path));
    });
    commands.add(QStringLiteral("empty_trash_dir"), [&scope](const Json& args) {
        std::optional<QString> path = pathInScope(scope, args);
        if (!path) {
            return Answer::fail(kOutsideVault);
        }
        if (!QFileInfo(*path).isDir()) {
            return Answer::fail(QStringLiteral("not a folder"));
        }
        // The name is taken from the resolved path, not from the argument, so a link is judged by
        // the folder it leads to.
        if (path->section(u'/', -1) != QLatin1String(".trash")) {
            return Answer::fail(QStringLiteral("not a .trash folder"));
        }
        // The .trash folder itself is moved, not just its contents, and nothing here creates it
        // again.
        return fromFailure(moveToSystemTrash(*path));
    });
}

void registerLogCommands(HostCommands& commands, const AppFolders& folders) {
    commands.add(QStringLiteral("reveal_logs"), [&folders](const Json&) {
        if (folders.log.isEmpty()) {
            return Answer::fail(QStringLiteral("unknown path"));
        }
        // The folder is ensured first, so that there is something to show even before a log has
        // been written.
        if (std::optional<QString> failure = ensureFolders(folders.log)) {
            return Answer::fail(*failure);
        }
        return fromFailure(revealInFileManager(folders.log));
    });
    commands.add(QStringLiteral("read_log_tail"), [&folders](const Json&) {
        if (folders.log.isEmpty()) {
            return Answer::fail(QStringLiteral("unknown path"));
        }
        QFile file(folders.log + QStringLiteral("/tamble.log"));
        // A log that can't be opened, for instance because none exists yet, counts as an empty log
        // and not as a failure.
        if (!file.open(QIODevice::ReadOnly)) {
            return Answer::ok("");
        }
        constexpr qint64 kTailBytes = 200'000;
        const qint64 length = file.size();
        // A file of 250,000 bytes is read from offset 50,000; one of 200,000 bytes or fewer is
        // read from its start.
        if (length > kTailBytes && !file.seek(length - kTailBytes)) {
            return Answer::fail(file.errorString());
        }
        // A cut through a multi-byte character shows as a replacement character.
        return Answer::ok(QString::fromUtf8(file.readAll()).toStdString());
    });
}

void registerAppInfoCommand(HostCommands& commands) {
    commands.add(QStringLiteral("app_info"), [](const Json&) {
        return Answer::ok(Json{{"name", base::kProductName}, {"version", base::kVersion}});
    });
}

} // namespace tamble::host
