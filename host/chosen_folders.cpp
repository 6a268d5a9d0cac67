#include "host/chosen_folders.hpp"

#include "host/fs_scope.hpp"

namespace tamble::host {

ChosenFolders::ChosenFolders(QString defaultVault) {
    if (!defaultVault.isEmpty()) {
        choose(defaultVault);
    }
}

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

QStringList ChosenFolders::folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

QStringList foldersGrantedIn(const QStringList& patterns) {
    QStringList folders;
    for (const QString& pattern : patterns) {
        if (!pattern.endsWith(QLatin1String("/**"))) {
            continue;
        }
        const QString base = pattern.chopped(3);
        QString plain;
        bool literal = true;
        for (qsizetype at = 0; at < base.size() && literal; ++at) {
            if (base[at] == u'\\' && at + 1 < base.size()) {
                plain += base[++at];
            } else if (base[at] == u'*' || base[at] == u'?') {
                literal = false;
            } else {
                plain += base[at];
            }
        }
        const QString name = plain.section(u'/', -1);
        if (!literal || plain.isEmpty() || name == QLatin1String(".tamble") ||
            name == QLatin1String(".trash")) {
            continue;
        }
        folders.append(plain);
    }
    return folders;
}

} // namespace tamble::host
