#pragma once

#include "host/configuration.hpp"

#include <QMainWindow>
#include <QWebEnginePage>

#include <functional>

class QWebChannel;
class QWebEngineView;

namespace tamble::host {

class LogFile;

/// Whether the window may show a URL itself, hand it to the system, or refuse it.
enum class NavigationVerdict { Show, OpenExternally, Refuse };

/// The rule for every navigation: only the bundle is shown; web, mail and phone links go to
/// the system's handlers; anything else is refused.
NavigationVerdict navigationVerdict(const QUrl& url, bool isMainFrame);

/// The page of the main window: keeps navigation inside the bundle and forwards the page's
/// warnings and errors to the log.
class AppPage : public QWebEnginePage {
    Q_OBJECT
  public:
    AppPage(QWebEngineProfile* profile, LogFile& log, QObject* parent = nullptr);

    /// Once the page forwards its own warnings and errors, the console is no longer copied.
    void setPageForwardsLog(bool forwards) { pageForwardsLog_ = forwards; }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

  private:
    LogFile& log_;
    bool pageForwardsLog_ = false;
};

/// The one window, labelled "main", showing the bundle's index page.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(const HostConfiguration& config, QWebEngineProfile* profile, QWebChannel* channel,
               LogFile& log);

    QWebEngineView* view() const { return view_; }
    AppPage* page() const { return page_; }

    /// Decides about every close request of the window: answer true to let it close, false to
    /// hold it (the close handshake then ends the process itself).
    void onCloseRequested(std::function<bool()> allowClose) { allowClose_ = std::move(allowClose); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWebEngineView* view_;
    AppPage* page_;
    std::function<bool()> allowClose_;
};

} // namespace tamble::host
