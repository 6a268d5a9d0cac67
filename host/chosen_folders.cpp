/*
 * Remembers the folders the person chose and decides whether another folder lies within one of
 * them. choose stores normalized paths, while refusal resolves links afresh on each call, so a
 * link changed since is followed to its present target. The mutex guards the list between threads.
 * foldersGrantedIn stands apart and reads folders out of saved patterns.
 */
#include "host/chosen_folders.hpp"

#include "host/fs_scope.hpp"

namespace tamble::host {

ChosenFolders::ChosenFolders(QString defaultVault) {
    if (!defaultVault.isEmpty()) {
        choose(defaultVault);
    }
}

// A path that cannot be normalized is ignored without a message, and a repeated one is kept once.
void ChosenFolders::choose(const QString& folder) {
    const QString clean = normalizedAbsolutePath(folder);
    if (clean.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!folders_.contains(clean)) {
        folders_.append(clean);
    }
}

std::optional<QString> ChosenFolders::refusal(const QString& folder) const {
    const QString clean = normalizedAbsolutePath(folder);
    if (clean.isEmpty()) {
        return QStringLiteral("the folder must be an absolute path");
    }
    const QString real = realPathOf(folder);
    std::lock_guard lock(mutex_);
    for (const QString& chosen : folders_) {
        const QString chosenReal = realPathOf(chosen);
        // A side without a real path cannot match, so it never grants anything.
        if (chosenReal.isEmpty() || real.isEmpty()) {
            continue;
        }
        const QString below = escapeGlob(chosenReal) + (chosenReal == QLatin1String("/") ? "**" : "/**");
        if (real == chosenReal || globMatches(below, real)) {
            return std::nullopt;
        }
    }
    return QStringLiteral("“%1” is not a folder you chose. Choose it with “Open a folder…”, or start "
                          "tamble with --folder and its path.")
        .arg(clean);
}

QStringList foldersGrantedIn(const QStringList& patterns) {
    QStringList folders;
    for (const QString& pattern : patterns) {
        if (!pattern.endsWith(QLatin1String("/**"))) {
            continue;
        }
        // Only a literal folder followed by "**" is a folder granted whole.
        const PatternPrefix prefix = literalPrefixOf(pattern.chopped(3));
        const QString name = prefix.path.section(u'/', -1);
        if (prefix.components != pattern.chopped(3).split(u'/').size() || prefix.path.isEmpty() ||
            name == QLatin1String(".tamble") || name == QLatin1String(".trash")) {
            continue;
        }
        folders.append(prefix.path);
    }
    return folders;
}

} // namespace tamble::host
