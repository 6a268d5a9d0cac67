/*
 * Answers GET requests under the app's scheme with files looked up in the bundle, and fails the
 * job for other methods and unknown paths.
 */
#include "host/scheme_handler.hpp"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tamble::host {

void registerAppScheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

SchemeHandler::SchemeHandler(const Bundle& bundle, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), bundle_(bundle) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The path keeps its percent escapes and drops query and fragment, so `/a%20b?x=1` is looked
    // up as `/a%20b`.
    std::optional<ServedFile> file = bundle_.lookup(job->requestUrl().path(QUrl::FullyEncoded).toUtf8());
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer because the engine reads from it after this method returns; a local
    // buffer would be gone by then.
    auto* buffer = new QBuffer(job);
    buffer->setData(file->body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(file->mediaType, buffer);
}

} // namespace tamble::host
