/*
 * Joins a fixed list of directives with the origins from the build settings into a single policy
 * string, ready to be carried by a document.
 */
#include "host/content_policy.hpp"

#include "host/build_settings.hpp"

#include <QStringList>

namespace tamble::host {

QString contentSecurityPolicy() {
    // This and bridgeForms each hold two sources separated by a space, so one placeholder below
    // expands to both.
    const QString assetForms = QStringLiteral("asset: http://asset.localhost");
    const QString bridgeForms = QStringLiteral("ipc: http://ipc.localhost");
    const QString cloud = QString::fromUtf8(build::kCloudOrigin);
    // Each arg call fills its placeholders in argument order, so a new origin needs both a number
    // in the text and an argument at the matching place.
    QStringList directives = {
        QStringLiteral("default-src 'self'"),
        QStringLiteral("base-uri 'self'"),
        QStringLiteral("script-src 'self' 'wasm-unsafe-eval'"),
        QStringLiteral("style-src 'self' 'unsafe-inline'"),
        QStringLiteral("font-src 'self' data:"),
        QStringLiteral("frame-src 'self' blob:"),
        QStringLiteral("worker-src 'self' blob:"),
        QStringLiteral("object-src 'none'"),
        QStringLiteral("img-src 'self' data: blob: %1 %2 %3")
            .arg(assetForms, cloud, QString::fromUtf8(build::kGoogleImagesOrigin)),
        QStringLiteral("media-src 'self' blob: %1 %2").arg(assetForms, cloud),
        QStringLiteral("connect-src 'self' blob: %1 %2 %3 %4 %5 %6 %7 %8")
            .arg(assetForms, bridgeForms, cloud, QString::fromUtf8(build::kCloudWssOrigin),
                 QString::fromUtf8(build::kStorageOrigin), QString::fromUtf8(build::kAnalyticsOrigin),
                 QString::fromUtf8(build::kAnalyticsAssetsOrigin),
                 QString::fromUtf8(build::kGoogleApisOrigin)),
    };
    // The policy syntax separates directives with semicolons; no directive may contain one itself.
    return directives.join(QStringLiteral("; "));
}

} // namespace tamble::host
