/*
 * Runs the closing handshake with counting callbacks in place of a real page, window and process
 * exit. The callbacks report that the page was asked, whether a window exists, and that the
 * process would end. A test calls begin, then lets closeNow, the ceiling or an immediate exit
 * finish the handshake. It then compares the counters with the text left in the log.
 */
#include "host/close_handshake.hpp"
#include "host/log_file.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tamble::host;
using namespace std::chrono_literals;

namespace {

// The callbacks capture this, so the harness has to outlive the handshake. Declaring it first in a
// test ensures that, as locals are destroyed in reverse order.
struct Harness {
    QTemporaryDir dir;
    // Built from dir.path(), so dir has to be declared above it.
    LogFile log{dir.path()};
    std::atomic<int> emits{0};
    std::atomic<int> exits{0};
    bool window = true;
    QString emitFailure;

    // The default ceiling is far longer than a test runs, so an exit seen under it comes from
    // closeNow or from begin itself.
    std::unique_ptr<CloseHandshake> make(std::chrono::milliseconds ceiling = 60s) {
        return std::make_unique<CloseHandshake>(
            log,
            [this] {
                ++emits;
                // The default QString reports that the event went out; text in it is the reason it
                // didn't.
                return emitFailure;
            },
            [this] { return window; }, [this](int) { ++exits; }, ceiling);
    }

    QString logText() {
        QFile file(log.currentPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for an event that another thread causes, without asserting on how long it took.
    bool waitFor(const std::function<bool()>& done) {
        // At most 500 sleeps of 10 ms, so about five seconds before giving up.
        for (int attempt = 0; attempt < 500 && !done(); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
        // Asked once more, so an event during the last sleep still counts.
        return done();
    }
};

} // namespace

TEST(CloseHandshake, asks_the_page_once_and_exits_once_on_close_now) {
    Harness h;
    auto closing = h.make();
    EXPECT_TRUE(closing->shouldIntercept());
    closing->begin(QStringLiteral("window close"));
    closing->begin(QStringLiteral("exit requested"));
    EXPECT_EQ(h.emits, 1);
    EXPECT_EQ(h.exits, 0);
    closing->closeNow();
    closing->closeNow();
    EXPECT_EQ(h.exits, 1);
    // After the exit has started, a further close has to go through instead of being held back
    // again.
    EXPECT_FALSE(closing->shouldIntercept());
    const QString text = h.logText();
    for (const char* line : {"[closing] requested (window close); asking the page",
                             "[closing] requested again (exit requested); already asking the page",
                             "[closing] emitted tamble://closing",
                             "[closing] close_now: the page has flushed", "[closing] exiting (close_now)"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    }
}

TEST(CloseHandshake, exits_at_the_ceiling_when_the_page_never_answers) {
    Harness h;
    auto closing = h.make(30ms);
    closing->begin(QStringLiteral("window close"));
    ASSERT_TRUE(h.waitFor([&] { return h.exits.load() == 1; }));
    EXPECT_TRUE(h.logText().contains(QStringLiteral("[closing] ceiling: the page didn't answer within")));
    EXPECT_TRUE(h.logText().contains(QStringLiteral("[closing] exiting (ceiling)")));
    closing->closeNow(); // a late answer changes nothing
    EXPECT_EQ(h.exits, 1);
}

TEST(CloseHandshake, exits_at_once_without_a_window_or_when_the_event_cannot_be_sent) {
    Harness noWindow;
    noWindow.window = false;
    auto first = noWindow.make();
    first->begin(QStringLiteral("exit requested"));
    // No waiting here: begin has to exit before it returns.
    EXPECT_EQ(noWindow.exits, 1);
    EXPECT_EQ(noWindow.emits, 0);
    EXPECT_TRUE(noWindow.logText().contains(QStringLiteral("[closing] no main window; exiting now")));

    Harness failing;
    failing.emitFailure = QStringLiteral("page gone");
    auto second = failing.make();
    second->begin(QStringLiteral("window close"));
    EXPECT_EQ(failing.exits, 1);
    EXPECT_TRUE(failing.logText().contains(QStringLiteral("[closing] emit failed (page gone); exiting now")));
}
