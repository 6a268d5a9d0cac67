#pragma once

#include "host/bundle.hpp"

#include <QWebEngineUrlSchemeHandler>

namespace tamble::host {

/// The scheme the bundle is served under in the window.
inline constexpr const char* kAppScheme = "tamble-app";
/// The address of the page the window opens.
inline constexpr const char* kAppStartUrl = "tamble-app://localhost/index.html";

/// Registers the app's scheme with the web engine; must run before the application object.
void registerAppScheme();

/// Answers the web view's requests under the app's scheme from the embedded bundle.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    SchemeHandler(const Bundle& bundle, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    const Bundle& bundle_;
};

} // namespace tamble::host
