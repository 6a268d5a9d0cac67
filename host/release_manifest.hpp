#pragma once

#include "core/base/result.hpp"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tamble::host {

/// A release as an update manifest describes it for one target.
struct Release {
    QString version;
    QString notes;
    QString pubDate;
    /// Where the package is downloaded from.
    QUrl url;
    /// The text of the package's minisign signature file.
    QByteArray signature;
};

/// The target name releases are published under for this build, such as "linux-x86_64".
QString currentTarget();

/// Reads an update manifest: `version`, `notes`, `pub_date`, and either a `platforms` map
/// from target names to `url` and `signature`, or one `url` and `signature` for every target.
/// The manifest's `signature` is the base64 of the signature file's text.
base::Result<Release> parseReleaseManifest(const QByteArray& json, const QString& target);

/// Orders two semantic versions ("1.2.3", "1.2.3-beta.2", a leading "v" and build metadata
/// allowed): negative, zero or positive as `a` is older, equal or newer than `b`. Nothing
/// when either is not a version.
std::optional<int> compareVersions(const QString& a, const QString& b);

} // namespace tamble::host
