#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tamble::host {

class LogFile;

/// The host's side of an orderly close: every way of ending the process is held, the page is
/// told "tamble://closing", and the process exits when the page answers `close_now` or, failing
/// that, when the ceiling passes. Exits happen exactly once.
class CloseHandshake : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kCeiling{2000};
    static constexpr const char* kEventName = "tamble://closing";

    /// `emitClosing` sends the event to the page and answers an error text on failure (empty
    /// on success); `hasWindow` tells whether the main window exists; `exitApp` ends the event
    /// loop with a status and may be called from any thread.
    CloseHandshake(LogFile& log, std::function<QString()> emitClosing, std::function<bool()> hasWindow,
                   std::function<void(int)> exitApp, std::chrono::milliseconds ceiling = kCeiling);
    ~CloseHandshake() override;

    /// Starts the handshake; `reason` only appears in log lines.
    void begin(const QString& reason);

    /// The page has flushed: exit now.
    void closeNow();

    /// Whether a close or exit request must be held and turned into `begin` (false once exiting).
    bool shouldIntercept() const { return !done_->load(); }

    bool asked() const { return asked_.load(); }
    bool done() const { return done_->load(); }

  private:
    void finish(const QString& reason);
    void startCeiling();

    LogFile& log_;
    std::function<QString()> emitClosing_;
    std::function<bool()> hasWindow_;
    std::function<void(int)> exitApp_;
    std::chrono::milliseconds ceiling_;
    std::atomic<bool> asked_{false};
    // Shared with the ceiling thread, which may wake after this object is gone.
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tamble::host
