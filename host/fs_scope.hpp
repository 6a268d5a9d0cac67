#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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

/// Whether resolving a path follows a symbolic link in its last component.
enum class LastLink {
    /// Reading, writing and listing reach what the link points at.
    Follow,
    /// A rename moves the link itself, whatever it points at.
    Keep,
};

/// The path as the system walks it: every symbolic link followed (the last one only with
/// LastLink::Follow), "." and ".." applied where they stand, so ".." after a link leaves the
/// link's target. The part from the first missing component on is kept as written. Empty for
/// a relative path or a loop of links.
QString realPathOf(const QString& path, LastLink last = LastLink::Follow);

/// Whether a glob pattern matches an absolute path. `*` and `?` stay inside one component,
/// `**` spans whole components, `\` escapes the next character.
bool globMatches(const QString& pattern, const QString& path, HiddenNames hidden = HiddenNames::MustBeNamed);

/// Escapes a literal path so it can stand in a pattern.
QString escapeGlob(const QString& path);

/// The literal path a pattern begins with: its components up to the first one holding a
/// wildcard, unescaped, and how many components that is.
struct PatternPrefix {
    QString path;
    qsizetype components = 0;
};
PatternPrefix literalPrefixOf(const QString& pattern);

/// A set of allowed and forbidden path patterns. A path is inside the scope when an allowed
/// pattern matches it and no forbidden pattern does, both as written and as the system reaches
/// it: a symbolic link inside a granted folder that points elsewhere leads outside the scope.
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

    /// Whether the path (absolute) is inside the scope as written and once its links are followed.
    bool contains(const QString& path) const { return resolve(path).has_value(); }
    /// The real path when the path is inside the scope; nothing when it is not. Callers act on
    /// the answer rather than on the path as given, so what was checked is what is touched.
    std::optional<QString> resolve(const QString& path, LastLink last = LastLink::Follow) const;

    const QStringList& allowedPatterns() const { return allowed_; }
    const QStringList& forbiddenPatterns() const { return forbidden_; }

    /// Runs after every change of the patterns; the grants store saves from here.
    void onChanged(std::function<void()> callback) { changed_ = std::move(callback); }

  private:
    void addAllowed(const QString& pattern);
    bool matchesAsWritten(const QString& clean) const;
    bool matchesAsReached(const QString& real) const;
    void addForbidden(const QString& pattern);

    QStringList allowed_;
    QStringList forbidden_;
    std::function<void()> changed_;
};

/// The resolved absolute form of a path without touching the disk, or an empty string for a
/// path that is not absolute.
QString normalizedAbsolutePath(const QString& path);

} // namespace tamble::host
