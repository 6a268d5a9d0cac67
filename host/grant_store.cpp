/*
 * Saves to a JSON file only those scope patterns that were not there when the store was built, and
 * replays them into the scope at the next start. The fixed patterns must therefore be in the scope
 * before construction. Restoring comes first and installs the save callback, after which each
 * pattern change rewrites the whole file.
 */
#include "host/grant_store.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tamble::host {

namespace {

// A missing key or a value that is not an array gives an empty list.
QStringList stringsOf(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString()) {
            out.append(item.toString());
        }
    }
    return out;
}

QJsonArray arrayWithout(const QStringList& patterns, const QStringList& base) {
    QJsonArray out;
    for (const QString& pattern : patterns) {
        if (!base.contains(pattern)) {
            out.append(pattern);
        }
    }
    return out;
}

} // namespace

GrantStore::GrantStore(QString filePath, FsScope& scope)
    : filePath_(std::move(filePath)), scope_(scope), baseAllowed_(scope.allowedPatterns()),
      baseForbidden_(scope.forbiddenPatterns()) {}

void GrantStore::restore() {
    QFile file(filePath_);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            QJsonObject object = document.object();
            for (const QString& pattern : stringsOf(object.value(QStringLiteral("allowed_paths")))) {
                scope_.allowPattern(pattern);
            }
            for (const QString& pattern : stringsOf(object.value(QStringLiteral("forbidden_patterns")))) {
                scope_.forbidPattern(pattern);
            }
        }
    }
    // Installed last, so replaying the file does not rewrite it once per pattern with only part of
    // the list. The callback holds this object's address, so the store must outlive later scope
    // changes.
    scope_.onChanged([this] { save(); });
}

QStringList GrantStore::grantedPatterns() const {
    QStringList granted;
    for (const QString& pattern : scope_.allowedPatterns()) {
        if (!baseAllowed_.contains(pattern)) {
            granted.append(pattern);
        }
    }
    return granted;
}

bool GrantStore::save() const {
    QJsonObject object;
    object.insert(QStringLiteral("allowed_paths"), arrayWithout(scope_.allowedPatterns(), baseAllowed_));
    object.insert(QStringLiteral("forbidden_patterns"),
                  arrayWithout(scope_.forbiddenPatterns(), baseForbidden_));
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // The data goes to a temporary file that replaces the old one at commit, so a failed write
    // keeps the earlier grants.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace tamble::host
