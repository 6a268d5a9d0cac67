/*
 * Exposes the updater's callback-based steps as commands that return an answer directly. Each
 * command starts a step and runs a nested event loop until the callback stores its outcome. Both
 * commands share the release remembered by the last successful check, so an install normally needs
 * no second check.
 */
#include "host/update_commands.hpp"

#include <QEventLoop>
#include <QPointer>

#include <memory>

namespace tamble::host {

namespace {

// Runs an asynchronous updater step to its end. The state is shared with the callback so
// that a loop left early (the application quitting) leaves nothing dangling behind it.
template <class T> std::optional<T> waitFor(const std::function<void(std::function<void(T)>)>& start) {
    auto outcome = std::make_shared<std::optional<T>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    start([outcome, waiting](T value) {
        outcome->emplace(std::move(value));
        if (waiting) {
            waiting->quit();
        }
    });
    // The callback may already have run inside `start`, for example when no endpoint is
    // configured. A `quit` before `exec` has no effect, so entering the loop then would wait with
    // nothing left to end it.
    if (!*outcome) {
        loop.exec();
    }
    // Empty means the loop ended before the callback ran, which callers report as an interruption.
    return *outcome;
}

using CheckOutcome = base::Result<std::optional<Release>>;

std::optional<CheckOutcome> checkNow(Updater& updater) {
    return waitFor<CheckOutcome>([&updater](auto done) { updater.check(std::move(done)); });
}

const QString kInterrupted = QStringLiteral("the update was interrupted");

} // namespace

void registerUpdateCommands(HostCommands& commands, Updater& updater) {
    // The release the page was last told about, which download-and-install then fetches.
    auto found = std::make_shared<std::optional<Release>>();

    commands.add(QStringLiteral("updater_check"), [&updater, found](const Json&) {
        std::optional<CheckOutcome> outcome = checkNow(updater);
        if (!outcome) {
            return Answer::fail(kInterrupted);
        }
        if (!*outcome) {
            return Answer::fail(QString::fromStdString(outcome->error()));
        }
        *found = outcome->value();
        // A check that finds nothing newer also clears the remembered release, while a failed
        // check returns earlier and leaves it in place.
        if (!*found) {
            return Answer::ok();
        }
        const Release& release = **found;
        return Answer::ok(Json{{"version", release.version.toStdString()},
                               {"notes", release.notes.toStdString()},
                               {"pubDate", release.pubDate.toStdString()}});
    });

    commands.add(QStringLiteral("updater_download_and_install"), [&updater, found](const Json&) {
        // Work on a copy: the fallback check below fills in only this local value, and `found`
        // stays as the last `updater_check` left it.
        std::optional<Release> release = *found;
        if (!release) {
            std::optional<CheckOutcome> outcome = checkNow(updater);
            if (!outcome) {
                return Answer::fail(kInterrupted);
            }
            if (!*outcome) {
                return Answer::fail(QString::fromStdString(outcome->error()));
            }
            release = outcome->value();
        }
        if (!release) {
            return Answer::fail(QStringLiteral("no newer release is available"));
        }
        using InstallOutcome = std::optional<std::string>;
        std::optional<InstallOutcome> failure = waitFor<InstallOutcome>(
            [&updater, &release](auto done) { updater.downloadAndInstall(*release, std::move(done)); });
        // Two layers of optional: an empty outer one means interrupted, an empty inner one means
        // installed, and a text inside is the reason the install failed.
        if (!failure) {
            return Answer::fail(kInterrupted);
        }
        if (*failure) {
            return Answer::fail(QString::fromStdString(**failure));
        }
        return Answer::ok();
    });
}

} // namespace tamble::host
