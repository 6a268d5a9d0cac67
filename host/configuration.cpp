/*
 * Builds the host's fixed settings as one value, either directly in makeConfiguration or through
 * buildConfigurationOnThread, which runs that same function on a short-lived thread and waits for
 * it. Nothing is kept between calls, so each call builds a fresh copy. Failure on the thread
 * reaches the caller as an empty optional, never as an exception from the builder.
 */
#include "host/configuration.hpp"

#include "core/base/version.hpp"
#include "host/content_policy.hpp"

#include <QThread>

#include <exception>

namespace tamble::host {

namespace {

constexpr uint kConfigurationStackBytes = 8u * 1024u * 1024u;

} // namespace

HostConfiguration makeConfiguration() {
    HostConfiguration config;
    config.productName = QString::fromUtf8(base::kProductName);
    config.version = QString::fromUtf8(base::kVersion);
    config.bundleId = QString::fromUtf8(base::kBundleId);
    config.window = WindowSettings{QStringLiteral("main"), QStringLiteral("index.html"),
                                   QStringLiteral("tamble"), QSize(1280, 820), QSize(900, 600)};
    config.contentPolicy = contentSecurityPolicy();
    config.fileOperations = {
        QStringLiteral("exists"),    QStringLiteral("mkdir"),          QStringLiteral("read_dir"),
        QStringLiteral("read_file"), QStringLiteral("read_text_file"), QStringLiteral("rename"),
        QStringLiteral("stat"),      QStringLiteral("write_file"),     QStringLiteral("write_text_file")};
    return config;
}

std::optional<HostConfiguration> buildConfigurationOnThread() {
    std::optional<HostConfiguration> result;
    bool failed = false;
    // The structure is large in the platform this was first written for; building it on
    // a thread with a generous stack keeps the main thread's stack out of it.
    QThread* thread = QThread::create([&] {
        // An exception must not leave the thread's function, where no caller could catch it, so it
        // is turned into a flag.
        try {
            result = makeConfiguration();
        } catch (const std::exception&) {
            failed = true;
        }
    });
    thread->setStackSize(kConfigurationStackBytes);
    thread->start();
    // The lambda writes result and failed by reference, so both may be read, and the thread
    // deleted, only after this wait.
    bool finished = thread->wait();
    delete thread;
    if (!finished || failed) {
        return std::nullopt;
    }
    return result;
}

} // namespace tamble::host
