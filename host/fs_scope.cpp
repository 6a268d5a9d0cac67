#include "host/fs_scope.hpp"

#include <QDir>

namespace tamble::host {

namespace {

// Matches one path component against one pattern component (no "/" in either).
bool componentMatches(QStringView pattern, QStringView name, HiddenNames hidden) {
    bool wildcardSeen = false;
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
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
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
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

} // namespace

QString escapeGlob(const QString& path) {
    QString out;
    for (QChar c : path) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\') {
            out += u'\\';
        }
        out += c;
    }
    return out;
}

bool globMatches(const QString& pattern, const QString& path, HiddenNames hidden) {
    const QStringList patternParts = pattern.split(u'/');
    const QStringList pathParts = path.split(u'/');
    return componentsMatch(patternParts, 0, pathParts, 0, hidden);
}

QString normalizedAbsolutePath(const QString& path) {
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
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
    addAllowed(pattern);
}

void FsScope::forbidSubtree(const QString& folder) {
    QString clean = normalizedAbsolutePath(folder);
    if (clean.isEmpty()) {
        return;
    }
    QString base = escapeGlob(clean);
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

bool FsScope::contains(const QString& path) const {
    QString clean = normalizedAbsolutePath(path);
    if (clean.isEmpty()) {
        return false;
    }
    for (const QString& pattern : forbidden_) {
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

} // namespace tamble::host
