#pragma once

#include <QString>

#include <optional>

namespace tamble::host {

/// The per-user folders the platform gives the application, named by its bundle identifier.
struct AppFolders {
    QString config;
    QString data;
    QString localData;
    QString cache;
    QString log;
    /// The user's Documents folder; empty when the platform knows none.
    QString documents;

    /// The folders for this user, from the platform's standard locations.
    static AppFolders forCurrentUser();

    QString persistedScopeFile() const { return data + QStringLiteral("/.persisted-scope"); }
};

/// Creates the folder with every missing parent (permission bits 0777 before the umask);
/// answers the system's message on failure. An existing folder is fine.
std::optional<QString> ensureFolders(const QString& path);

} // namespace tamble::host
