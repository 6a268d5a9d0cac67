#pragma once

#include "host/host_commands.hpp"

#include <QString>

namespace tamble::host {

/// Registers the share inbox commands over the inbox root (the application data folder):
/// `inbox_list`, `inbox_read_file`, `inbox_remove`, `inbox_reveal`, `inbox_write_tags`.
void registerInboxCommands(HostCommands& commands, QString inboxRoot);

/// Whether the text is a deposit id: 1 to 128 ASCII letters, digits, "-" or "_".
bool isDepositId(const QString& id);

} // namespace tamble::host
