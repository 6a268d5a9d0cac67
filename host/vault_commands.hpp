#pragma once

#include "host/app_folders.hpp"
#include "host/fs_scope.hpp"
#include "host/host_commands.hpp"

namespace tamble::host {

/// Registers `ensure_default_vault` and `allow_vault`: finding the default vault folder and
/// granting a vault folder to the page.
void registerVaultCommands(HostCommands& commands, const AppFolders& folders, FsScope& scope,
                           FsScope& assetScope);

/// Registers the commands on things inside the vault: `allow_vault_file`, `reveal_path`,
/// `show_in_files`, `trash_vault` and `empty_trash_dir`.
void registerVaultItemCommands(HostCommands& commands, FsScope& scope);

/// Registers `reveal_logs` and `read_log_tail`.
void registerLogCommands(HostCommands& commands, const AppFolders& folders);

/// Registers `app_info`: the application's name and version.
void registerAppInfoCommand(HostCommands& commands);

} // namespace tamble::host
