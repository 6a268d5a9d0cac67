#pragma once

#include "host/fs_scope.hpp"
#include "host/host_commands.hpp"

namespace tamble::host {

/// Registers the page's file-system service: reading, writing, listing, renaming and
/// making folders inside the scope. Removal, copying and truncation by path are refused.
void registerFileCommands(HostCommands& commands, const FsScope& scope);

} // namespace tamble::host
