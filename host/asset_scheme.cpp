/*
 * Lets the page load local files through asset URLs, limited to what the scope grants.
 * registerAssetScheme declares the scheme at startup; later each request reaches requestStarted,
 * which turns the URL into a path through assetPathFor and streams the file. The handler keeps a
 * reference to the scope, so the scope must outlive it.
 */
#include "host/asset_scheme.hpp"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tamble::host {

void registerAssetScheme() {
    QWebEngineUrlScheme scheme(kAssetScheme);
    // Host syntax means URLs carry a host but no port, which matches the "localhost" check in
    // assetPathFor.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<QString> assetPathFor(const QUrl& url, const FsScope& assetScope) {
    if (url.scheme() != QLatin1String(kAssetScheme) || url.host() != QLatin1String("localhost")) {
        return std::nullopt;
    }
    // The path is taken still encoded so that only the separator slash is removed:
    // /%2Fhome%2Fa.png becomes %2Fhome%2Fa.png, then /home/a.png.
    QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    if (encoded.startsWith('/')) {
        encoded.remove(0, 1);
    }
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    // The file served is the real one, checked after following every link.
    return assetScope.resolve(path);
}

AssetSchemeHandler::AssetSchemeHandler(const FsScope& assetScope, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assetScope_(assetScope) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::optional<QString> path = assetPathFor(job->requestUrl(), assetScope_);
    if (!path) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (!QFileInfo(*path).isFile()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the file, so it stays open while the engine reads from it and is freed with the
    // job, on the failure path below as well.
    auto* file = new QFile(*path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    static const QMimeDatabase mimeTypes;
    job->reply(mimeTypes.mimeTypeForFile(*path).name().toUtf8(), file);
}

} // namespace tamble::host
