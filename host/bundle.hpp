#pragma once

#include "host/embedded_file.hpp"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamble::host {

/// A file of the bundle ready to send: its bundle path, media type and bytes.
struct ServedFile {
    QString path;
    QByteArray mediaType;
    QByteArray body;
};

/// Serves the embedded interface bundle: finds the file for a request path, expands it and
/// gives every HTML document the content security policy.
class Bundle {
  public:
    Bundle(EmbeddedFiles files, QString contentPolicy);

    /// The file for a raw (still percent-encoded) request path, trying the path, the path
    /// with ".html", the path with "/index.html", then "index.html".
    std::optional<ServedFile> lookup(const QByteArray& requestPath) const;

    /// The media type the bundle serves a file name with.
    static QByteArray mediaTypeFor(const QString& path);

    /// The HTML text with the policy as the first element of its head.
    static QByteArray withContentPolicy(const QByteArray& html, const QString& policy);

  private:
    const EmbeddedFile* find(const QString& path) const;

    EmbeddedFiles files_;
    QString contentPolicy_;
};

} // namespace tamble::host
