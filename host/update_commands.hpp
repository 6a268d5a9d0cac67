#pragma once

#include "host/host_commands.hpp"
#include "host/updater.hpp"

namespace tamble::host {

/// Registers `updater_check` (null, or the newer release's `version`, `notes` and `pubDate`)
/// and `updater_download_and_install` (null once the release found by the last check is
/// installed). Both wait for the network in a nested event loop, so the window stays live.
void registerUpdateCommands(HostCommands& commands, Updater& updater);

} // namespace tamble::host
