#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tamble::host {

/// How wildcards treat path components that begin with ".".
enum class HiddenNames {
    /// A hidden component is matched only where the pattern spells out its leading dot;
    /// grants work this way, so a granted folder does not expose its hidden files.
    MustBeNamed,
    /// Wildcards match hidden components like any other; refusals work this way, so a
    /// forbidden folder is forbidden whole.
    Match,
};

/// Whether a glob pattern matches an absolute path. `*` and `?` stay inside one component,
/// `**` spans whole components, `\` escapes the next character.
bool globMatches(const QString& pattern, const QString& path, HiddenNames hidden = HiddenNames::MustBeNamed);

/// Escapes a literal path so it can stand in a pattern.
QString escapeGlob(const QString& path);

/// A set of allowed and forbidden path patterns. A path is inside the scope when an allowed
/// pattern matches it and no forbidden pattern does.
class FsScope {
  public:
    /// Grants a folder with its subtree (hidden components excepted unless named).
    void allowSubtree(const QString& folder);
    /// Grants one file or folder, without what lies below it.
    void allowPath(const QString& path);
    void allowPattern(const QString& pattern);
    void forbidSubtree(const QString& folder);
    void forbidPath(const QString& path);
    void forbidPattern(const QString& pattern);

    /// Whether the path (absolute; "." and ".." segments resolved first) is inside the scope.
    bool contains(const QString& path) const;

    const QStringList& allowedPatterns() const { return allowed_; }
    const QStringList& forbiddenPatterns() const { return forbidden_; }

    /// Runs after every change of the patterns; the grants store saves from here.
    void onChanged(std::function<void()> callback) { changed_ = std::move(callback); }

  private:
    void addAllowed(const QString& pattern);
    void addForbidden(const QString& pattern);

    QStringList allowed_;
    QStringList forbidden_;
    std::function<void()> changed_;
};

/// The resolved absolute form of a path without touching the disk, or an empty string for a
/// path that is not absolute.
QString normalizedAbsolutePath(const QString& path);

} // namespace tamble::host
