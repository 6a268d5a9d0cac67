#pragma once

#include "host/fs_scope.hpp"

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace tamble::host {

/// The scheme the page shows vault files (pictures, PDFs) by path with.
inline constexpr const char* kAssetScheme = "asset";

/// Registers the asset scheme with the web engine; must run before the application object.
void registerAssetScheme();

/// The file an asset URL names when it lies inside the asset grant: the URL's path is the
/// file's absolute path percent-encoded as one component.
std::optional<QString> assetPathFor(const QUrl& url, const FsScope& assetScope);

/// Serves files inside the asset grant to the web view; anything else is refused.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    AssetSchemeHandler(const FsScope& assetScope, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    const FsScope& assetScope_;
};

} // namespace tamble::host
