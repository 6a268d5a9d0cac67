#pragma once

#include <QString>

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

} // namespace tamble::host
