#include "host/main_window.hpp"

#include "host/log_file.hpp"
#include "host/scheme_handler.hpp"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tamble::host {

namespace {

// Catches pages the web view wants to open in a new window and hands their address on.
class PopupCatcher : public QWebEnginePage {
  public:
    explicit PopupCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (navigationVerdict(url, true) == NavigationVerdict::OpenExternally) {
            QDesktopServices::openUrl(url);
        }
        deleteLater();
        return false;
    }
};

} // namespace

NavigationVerdict navigationVerdict(const QUrl& url, bool isMainFrame) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(kAppScheme) && url.host() == QLatin1String("localhost")) {
        return NavigationVerdict::Show;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) {
        return NavigationVerdict::OpenExternally;
    }
    // Frames the page builds itself from blobs (previews) stay inside the page.
    if (!isMainFrame && (scheme == QLatin1String("blob") || url.toString() == QLatin1String("about:blank"))) {
        return NavigationVerdict::Show;
    }
    return NavigationVerdict::Refuse;
}

AppPage::AppPage(QWebEngineProfile* profile, LogFile& log, QObject* parent)
    : QWebEnginePage(profile, parent), log_(log) {}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    switch (navigationVerdict(url, isMainFrame)) {
    case NavigationVerdict::Show:
        return true;
    case NavigationVerdict::OpenExternally:
        QDesktopServices::openUrl(url);
        return false;
    case NavigationVerdict::Refuse:
        log_.write(QStringLiteral("tamble"), LogLevel::Warn,
                   QStringLiteral("refused navigation to %1").arg(url.toDisplayString()));
        return false;
    }
    return false;
}

QWebEnginePage* AppPage::createWindow(WebWindowType) {
    return new PopupCatcher(profile(), this);
}

void AppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
    // Errors before the page's own forwarding is up (a script that fails to load) still
    // reach the log this way.
    if (level == InfoMessageLevel || pageForwardsLog_) {
        return;
    }
    log_.write(QStringLiteral("webview"), level == ErrorMessageLevel ? LogLevel::Error : LogLevel::Warn,
               QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
}

MainWindow::MainWindow(const HostConfiguration& config, QWebEngineProfile* profile, QWebChannel* channel,
                       LogFile& log)
    : view_(new QWebEngineView(this)), page_(nullptr) {
    setObjectName(config.window.label);
    setWindowTitle(config.window.title);
    resize(config.window.innerSize);
    setMinimumSize(config.window.minimumInnerSize);
    page_ = new AppPage(profile, log, view_);
    page_->setWebChannel(channel);
    // The page's Copy commands write the clipboard themselves; only the app's own bundle runs in it.
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    view_->setPage(page_);
    // Once the bundle has loaded, the page forwards its own warnings and errors; until then
    // (a script that fails to load) the console is copied into the log here.
    connect(page_, &QWebEnginePage::loadFinished, page_, [page = page_](bool ok) {
        if (ok) {
            page->setPageForwardsLog(true);
        }
    });
    setCentralWidget(view_);
    view_->load(QUrl(QString::fromLatin1(kAppStartUrl)));
}

} // namespace tamble::host

namespace tamble::host {

void MainWindow::closeEvent(QCloseEvent* event) {
    if (allowClose_ && !allowClose_()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tamble::host
