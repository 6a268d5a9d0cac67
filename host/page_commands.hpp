#pragma once

#include "host/host_commands.hpp"

#include <QStringList>

#include <functional>
#include <optional>

namespace tamble::host {

class LogFile;

/// What the page's own commands act on, supplied by the host's start-up.
struct PageHooks {
    /// The page has flushed; the close handshake may end the process.
    std::function<void()> closeNow;
    /// Restart the application after an orderly close.
    std::function<void()> relaunch;
    /// Sets the web view's zoom factor; answers the failure's text.
    std::function<std::optional<QString>(double)> setZoom;
    /// The deep-link URLs the application was opened with so far.
    std::function<QStringList()> openedUrls;
};

/// Registers the commands the page uses to talk about itself: `close_now`, `relaunch`,
/// `set_zoom`, `log` and `deep_link_get_current`.
void registerPageCommands(HostCommands& commands, LogFile& log, PageHooks hooks);

/// The strings as a JSON array.
Json stringsToJson(const QStringList& strings);

} // namespace tamble::host
