/*
 * Decides whether an absolute path is granted, by matching it against lists of forbidding and
 * allowing glob patterns, and finds the real path behind its links. FsScope::resolve asks twice:
 * first about the cleaned path as written, then about the path realPathOf reaches by following
 * links, and both must pass. In either round the forbidding patterns are tried first, so they win
 * over a grant, and a path that matches nothing is refused. Folders and single paths are escaped
 * into patterns when added, so they go through the same matcher as patterns given directly.
 */
#include "host/fs_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <climits>

namespace tamble::host {

namespace {

// Matches one path component against one pattern component (no "/" in either).
bool componentMatches(QStringView pattern, QStringView name, HiddenNames hidden) {
    // Remembered because the hidden-name rule at the end concerns only patterns with a wildcard: a
    // literal `.x` still matches itself.
    bool wildcardSeen = false;
    qsizetype p = 0;
    qsizetype n = 0;
    // Where the latest `*` stands in the pattern, or -1, and in starN the place in the name where
    // its match currently ends.
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        // Tested before the wildcards, so `\*` matches a star and nothing else.
        if (p < pattern.size() && pattern[p] == u'\\' && p + 1 < pattern.size() &&
            pattern[p + 1] == name[n]) {
            p += 2;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'?') {
            wildcardSeen = true;
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            wildcardSeen = true;
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] != u'\\' && pattern[p] != u'?' && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Let the latest `*` take one more character and try the rest again. With `*.md` and
            // `a.b.md`, the dot after `a` fits but `m` meets `b`, so the star grows until it holds
            // `a.b`.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*') {
        wildcardSeen = true;
        ++p;
    }
    if (p != pattern.size()) {
        return false;
    }
    // A hidden name is only matched by a pattern that begins with a literal dot.
    if (hidden == HiddenNames::MustBeNamed && name.startsWith(u'.') && wildcardSeen &&
        !pattern.startsWith(u'.')) {
        return false;
    }
    return true;
}

// Compares from pattern part `pi` and path part `si` onward; both lists have to run out together.
bool componentsMatch(const QStringList& pattern, qsizetype pi, const QStringList& path, qsizetype si,
                     HiddenNames hidden) {
    if (pi == pattern.size()) {
        return si == path.size();
    }
    if (pattern[pi] == QLatin1String("**")) {
        // Zero or more visible components.
        for (qsizetype take = si; take <= path.size(); ++take) {
            if (componentsMatch(pattern, pi + 1, path, take, hidden)) {
                return true;
            }
            if (hidden == HiddenNames::MustBeNamed && take < path.size() && path[take].startsWith(u'.')) {
                return false;
            }
        }
        return false;
    }
    if (si == path.size()) {
        return false;
    }
    return componentMatches(pattern[pi], path[si], hidden) &&
           componentsMatch(pattern, pi + 1, path, si + 1, hidden);
}

// The pattern with its literal leading folders replaced by their real path, so that a grant of
// a folder reached through a link also covers the paths the system reaches it by.
QString realPattern(const QString& pattern) {
    const PatternPrefix prefix = literalPrefixOf(pattern);
    if (!prefix.path.startsWith(u'/')) {
        return pattern;
    }
    const QString real = realPathOf(prefix.path);
    if (real.isEmpty() || real == prefix.path) {
        return pattern;
    }
    QString out = escapeGlob(real);
    for (const QString& part : pattern.split(u'/').mid(prefix.components)) {
        out += (out.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    }
    return out;
}

// Ends the walk when links point at each other in a circle.
constexpr int kMaxLinks = 40;

} // namespace

// Walks the path part by part, keeping the resolved parts in `reached` and the rest in `pending`.
// Parts that do not exist are kept as written, so a file about to be created has a real path too.
// The result is empty for a relative path, too many links or a link that cannot be read. With
// LastLink::Keep a link in the final part is left unfollowed.
QString realPathOf(const QString& path, LastLink last) {
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    QStringList reached;
    int links = 0;
    bool missing = false;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // `reached` holds no unresolved links at this point, so `..` goes to the parent of a
            // link's target. At the root it has no effect.
            if (!reached.isEmpty()) {
                reached.removeLast();
            }
            continue;
        }
        reached.append(part);
        if (missing || (pending.isEmpty() && last == LastLink::Keep)) {
            continue;
        }
        const QByteArray native = QFile::encodeName(QLatin1Char('/') + reached.join(u'/'));
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0) {
            // What does not exist yet is created where the path says.
            missing = true;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            continue;
        }
        if (++links > kMaxLinks) {
            return {};
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(native.constData(), target, sizeof target);
        // readlink does not say when it cut the target short, so a completely filled buffer is
        // treated as a failure.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            return {};
        }
        // A relative target starts from the folder holding the link, so the link's own name goes.
        // For `/v/l/x` with `l` pointing to `../d`, the walk goes on from `/v` with `..`, `d`, `x`
        // and ends at `/d/x`.
        reached.removeLast();
        const QString text = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
        if (text.startsWith(u'/')) {
            reached.clear();
        }
        // The target's parts go in front of the rest, so links inside the target are followed as
        // well.
        pending = text.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return QLatin1Char('/') + reached.join(u'/');
}

PatternPrefix literalPrefixOf(const QString& pattern) {
    PatternPrefix prefix;
    for (const QString& part : pattern.split(u'/')) {
        QString plain;
        for (qsizetype at = 0; at < part.size(); ++at) {
            if (part[at] == u'\\' && at + 1 < part.size()) {
                plain += part[++at];
            } else if (part[at] == u'*' || part[at] == u'?') {
                return prefix;
            } else {
                plain += part[at];
            }
        }
        prefix.path += (prefix.components == 0 ? QString() : QStringLiteral("/")) + plain;
        ++prefix.components;
    }
    return prefix;
}

QString escapeGlob(const QString& path) {
    QString out;
    for (QChar c : path) {
        // componentMatches reads `[` and `\[` alike, so escaping brackets does not change what
        // matches.
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\') {
            out += u'\\';
        }
        out += c;
    }
    return out;
}

// Both sides are split the same way, so a trailing slash would add an empty part: `/a/` does not
// match `/a`. Pass a cleaned path.
bool globMatches(const QString& pattern, const QString& path, HiddenNames hidden) {
    const QStringList patternParts = pattern.split(u'/');
    const QStringList pathParts = path.split(u'/');
    return componentsMatch(patternParts, 0, pathParts, 0, hidden);
}

QString normalizedAbsolutePath(const QString& path) {
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    // Works on the text alone, without looking at links on the disk.
    return QDir::cleanPath(path);
}

void FsScope::allowSubtree(const QString& folder) {
    QString clean = normalizedAbsolutePath(folder);
    if (clean.isEmpty()) {
        return;
    }
    QString base = escapeGlob(clean);
    addAllowed(base);
    addAllowed(clean == QLatin1String("/") ? QStringLiteral("/**") : base + QStringLiteral("/**"));
}

void FsScope::allowPath(const QString& path) {
    QString clean = normalizedAbsolutePath(path);
    if (!clean.isEmpty()) {
        allowPattern(escapeGlob(clean));
    }
}

void FsScope::allowPattern(const QString& pattern) {
    // Taken as a glob without escaping, unlike the folder and path variants.
    addAllowed(pattern);
}

void FsScope::forbidSubtree(const QString& folder) {
    QString clean = normalizedAbsolutePath(folder);
    if (clean.isEmpty()) {
        return;
    }
    QString base = escapeGlob(clean);
    // Appended directly, so that for a new subtree changed_ runs once both patterns are in the
    // list.
    if (!forbidden_.contains(base)) {
        forbidden_.append(base);
    }
    addForbidden(base + QStringLiteral("/**"));
}

void FsScope::forbidPath(const QString& path) {
    QString clean = normalizedAbsolutePath(path);
    if (!clean.isEmpty()) {
        addForbidden(escapeGlob(clean));
    }
}

void FsScope::forbidPattern(const QString& pattern) {
    addForbidden(pattern);
}

void FsScope::addAllowed(const QString& pattern) {
    if (allowed_.contains(pattern)) {
        return;
    }
    allowed_.append(pattern);
    // Called after the append, so the listener finds the new pattern in place; a duplicate
    // returned earlier and causes no call.
    if (changed_) {
        changed_();
    }
}

void FsScope::addForbidden(const QString& pattern) {
    if (forbidden_.contains(pattern)) {
        return;
    }
    forbidden_.append(pattern);
    if (changed_) {
        changed_();
    }
}

bool FsScope::matchesAsWritten(const QString& clean) const {
    for (const QString& pattern : forbidden_) {
        // HiddenNames::Match lets wildcards cover dot names, so forbidding a folder also forbids
        // the hidden entries in it.
        if (globMatches(pattern, clean, HiddenNames::Match)) {
            return false;
        }
    }
    for (const QString& pattern : allowed_) {
        if (globMatches(pattern, clean)) {
            return true;
        }
    }
    return false;
}

bool FsScope::matchesAsReached(const QString& real) const {
    // Patterns are resolved on every check, so a folder replaced by a link since its grant
    // is judged by where it leads now.
    for (const QString& pattern : forbidden_) {
        // A forbidding pattern counts both as written and with its links resolved, while a grant
        // below counts only by its resolved form.
        if (globMatches(pattern, real, HiddenNames::Match) ||
            globMatches(realPattern(pattern), real, HiddenNames::Match)) {
            return false;
        }
    }
    for (const QString& pattern : allowed_) {
        if (globMatches(realPattern(pattern), real)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> FsScope::resolve(const QString& path, LastLink last) const {
    const QString clean = normalizedAbsolutePath(path);
    // A path refused as written ends here, before its links are looked up on the disk.
    if (clean.isEmpty() || !matchesAsWritten(clean)) {
        return std::nullopt;
    }
    const QString real = realPathOf(path, last);
    if (real.isEmpty() || !matchesAsReached(real)) {
        return std::nullopt;
    }
    return real;
}

} // namespace tamble::host
