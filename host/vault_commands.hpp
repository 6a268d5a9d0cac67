#pragma once

#include "host/app_folders.hpp"
#include "host/chosen_folders.hpp"
#include "host/fs_scope.hpp"
#include "host/host_commands.hpp"

namespace tamble::host {

/// Grants a vault folder to the page: the folder with its metadata and trash folders in the
/// file-system scope, the folder in the asset scope.
void grantVault(FsScope& scope, FsScope& assetScope, const QString& folder);

/// Registers `ensure_default_vault` and `allow_vault`: finding the default vault folder and
/// granting a vault folder to the page, which only a folder the person chose can be.
void registerVaultCommands(HostCommands& commands, const AppFolders& folders, FsScope& scope,
                           FsScope& assetScope, const ChosenFolders& chosen);

/// Registers the commands on things inside the vault: `allow_vault_file`, `reveal_path`,
/// `show_in_files`, `trash_vault` and `empty_trash_dir`.
void registerVaultItemCommands(HostCommands& commands, FsScope& scope);

/// Registers `reveal_logs` and `read_log_tail`.
void registerLogCommands(HostCommands& commands, const AppFolders& folders);

/// Registers `app_info`: the application's name and version.
void registerAppInfoCommand(HostCommands& commands);

} // namespace tamble::host
