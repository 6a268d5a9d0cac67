#pragma once

#include "host/app_folders.hpp"
#include "host/fs_scope.hpp"
#include "host/host_commands.hpp"

namespace tamble::host {

/// Registers `ensure_default_vault` and `allow_vault`: finding the default vault folder and
/// granting a vault folder to the page.
void registerVaultCommands(HostCommands& commands, const AppFolders& folders, FsScope& scope,
                           FsScope& assetScope);

/// Registers `app_info`: the application's name and version.
void registerAppInfoCommand(HostCommands& commands);

} // namespace tamble::host
