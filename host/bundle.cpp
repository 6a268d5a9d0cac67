/*
 * Finds embedded files for request paths, expands them with zlib and adds the content policy to
 * HTML. lookup drives the rest: it decodes the path, asks find for each candidate name, expands
 * the first hit, and picks the media type from the name that matched. Nothing is cached, so each
 * lookup expands its file anew.
 */
#include "host/bundle.hpp"

#include <zlib.h>

#include <QUrl>

namespace tamble::host {

Bundle::Bundle(EmbeddedFiles files, QString contentPolicy)
    : files_(files), contentPolicy_(std::move(contentPolicy)) {}

// Compares whole names byte for byte, case included. The pointer leads into the embedded table, so
// nothing is copied or to be freed.
const EmbeddedFile* Bundle::find(const QString& path) const {
    QByteArray wanted = path.toUtf8();
    for (std::size_t file_idx = 0; file_idx < files_.count; ++file_idx) {
        if (wanted == files_.files[file_idx].path) {
            return &files_.files[file_idx];
        }
    }
    return nullptr;
}

std::optional<ServedFile> Bundle::lookup(const QByteArray& requestPath) const {
    // Invalid UTF-8 after decoding becomes replacement characters, which match no file.
    QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(requestPath));
    if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    if (path.isEmpty()) {
        path = QStringLiteral("index.html");
    }
    // For /notes the order is notes, notes.html, notes/index.html, index.html. The last one lets a
    // path unknown to the bundle open the interface instead of failing, so nothing is found only
    // when index.html is missing too.
    const QString candidates[] = {path, path + QStringLiteral(".html"), path + QStringLiteral("/index.html"),
                                  QStringLiteral("index.html")};
    for (const QString& candidate : candidates) {
        const EmbeddedFile* file = find(candidate);
        if (file == nullptr) {
            continue;
        }
        QByteArray body(static_cast<qsizetype>(file->size), Qt::Uninitialized);
        // Goes in as the buffer's capacity and comes back as the number of bytes written. Data
        // longer than the recorded size makes uncompress fail, and shorter data is caught by the
        // comparison; either way the lookup ends without trying further candidates.
        uLongf expanded = static_cast<uLongf>(file->size);
        if (uncompress(reinterpret_cast<Bytef*>(body.data()), &expanded, file->compressed,
                       static_cast<uLong>(file->compressedSize)) != Z_OK ||
            expanded != file->size) {
            return std::nullopt;
        }
        // Taken from the candidate, not the request, so /notes answered by notes.html is sent as
        // HTML and gets the policy.
        QByteArray mediaType = mediaTypeFor(candidate);
        if (mediaType.startsWith("text/html")) {
            body = withContentPolicy(body, contentPolicy_);
        }
        return ServedFile{candidate, mediaType, body};
    }
    return std::nullopt;
}

// Ignores case and falls back to a generic binary type. The dot is part of each extension, so
// a.mjs does not match ".js" and the table's order does not matter.
QByteArray Bundle::mediaTypeFor(const QString& path) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".pdf", "application/pdf"},
    };
    QString lower = path.toLower();
    for (const auto& entry : kTypes) {
        if (lower.endsWith(QLatin1String(entry.extension))) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

QByteArray Bundle::withContentPolicy(const QByteArray& html, const QString& policy) {
    // Escaping turns double quotes into entities, so a quote in the policy cannot end the
    // attribute early.
    QByteArray escaped = policy.toHtmlEscaped().toUtf8();
    QByteArray tag = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
    // The policy must come before any script or style of the document to govern them.
    qsizetype headStart = html.indexOf("<head");
    if (headStart >= 0) {
        qsizetype headEnd = html.indexOf('>', headStart);
        if (headEnd >= 0) {
            QByteArray out = html;
            out.insert(headEnd + 1, tag);
            return out;
        }
    }
    // With no complete head tag, the policy goes in front of the whole text.
    return tag + html;
}

} // namespace tamble::host
