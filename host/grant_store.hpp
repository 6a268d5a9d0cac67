#pragma once

#include "host/fs_scope.hpp"

#include <QString>
#include <QStringList>

namespace tamble::host {

/// Keeps the grants made at run time in `.persisted-scope`, so a folder granted in one run
/// is readable in the next before the page grants it again.
class GrantStore {
  public:
    /// A store for that file over the scope; the patterns the scope holds now are its fixed
    /// base and are never written to the file.
    GrantStore(QString filePath, FsScope& scope);

    /// Reads the file and re-applies its grants; an unreadable or malformed file counts as
    /// empty. From then on every change of the scope is saved.
    void restore();

    /// Writes the run-time grants now; false when the file could not be written.
    bool save() const;

    QString filePath() const { return filePath_; }

    /// The allowed patterns granted at run time, in this run or an earlier one: the scope's
    /// patterns without its fixed base.
    QStringList grantedPatterns() const;

  private:
    QString filePath_;
    FsScope& scope_;
    QStringList baseAllowed_;
    QStringList baseForbidden_;
};

} // namespace tamble::host
