#include "host/close_handshake.hpp"

#include "host/log_file.hpp"

#include <thread>

namespace tamble::host {

namespace {

const QString kSource = QStringLiteral("tamble");

} // namespace

CloseHandshake::CloseHandshake(LogFile& log, std::function<QString()> emitClosing,
                               std::function<bool()> hasWindow, std::function<void(int)> exitApp,
                               std::chrono::milliseconds ceiling)
    : log_(log), emitClosing_(std::move(emitClosing)), hasWindow_(std::move(hasWindow)),
      exitApp_(std::move(exitApp)), ceiling_(ceiling) {}

CloseHandshake::~CloseHandshake() = default;

void CloseHandshake::begin(const QString& reason) {
    if (asked_.exchange(true)) {
        log_.write(kSource, LogLevel::Info,
                   QStringLiteral("[closing] requested again (%1); already asking the page").arg(reason));
        return;
    }
    log_.write(kSource, LogLevel::Info,
               QStringLiteral("[closing] requested (%1); asking the page").arg(reason));
    if (!hasWindow_()) {
        log_.write(kSource, LogLevel::Info, QStringLiteral("[closing] no main window; exiting now"));
        finish(QStringLiteral("no window"));
        return;
    }
    QString failure = emitClosing_();
    if (!failure.isEmpty()) {
        log_.write(kSource, LogLevel::Warn,
                   QStringLiteral("[closing] emit failed (%1); exiting now").arg(failure));
        finish(QStringLiteral("emit failed"));
        return;
    }
    log_.write(kSource, LogLevel::Info,
               QStringLiteral("[closing] emitted %1").arg(QLatin1String(kEventName)));
    startCeiling();
}

void CloseHandshake::startCeiling() {
    try {
        // The thread only sleeps, then looks at the done flag; it is detached so a process that
        // exits earlier never waits for it.
        std::thread([this, done = done_, ceiling = ceiling_] {
            std::this_thread::sleep_for(ceiling);
            // Every exit sets the flag first, so a set flag means this object may be gone.
            if (done->load()) {
                return;
            }
            double seconds = std::chrono::duration<double>(ceiling).count();
            log_.write(kSource, LogLevel::Warn,
                       QStringLiteral("[closing] ceiling: the page didn't answer within %1s; exiting")
                           .arg(seconds, 0, 'g', 3));
            finish(QStringLiteral("ceiling"));
        }).detach();
    } catch (const std::system_error&) {
        // Without a ceiling nothing could end a stuck page, so end now.
        finish(QStringLiteral("no ceiling thread"));
    }
}

void CloseHandshake::closeNow() {
    log_.write(kSource, LogLevel::Info, QStringLiteral("[closing] close_now: the page has flushed"));
    finish(QStringLiteral("close_now"));
}

void CloseHandshake::finish(const QString& reason) {
    if (done_->exchange(true)) {
        return;
    }
    log_.write(kSource, LogLevel::Info, QStringLiteral("[closing] exiting (%1)").arg(reason));
    exitApp_(0);
}

} // namespace tamble::host
