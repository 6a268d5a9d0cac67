#pragma once

#include <string>

namespace tamble::cli {

/// `tamble-cli vault watch DIR [--data FOLDER]`: opens the vault and keeps it open, logging each
/// reconcile and write to standard error; reads operations as JSON lines on standard input
/// (`{"op": "updateEntryContent", "entryId": …, "content": …}`) and answers each with one JSON
/// line. Ends on end of input or a signal, writing what is pending first.
int runVaultWatch(const std::string& root, const std::string& dataFolder);

/// The command line's own data folder, apart from the app's: `$XDG_DATA_HOME/tamble-cli`.
std::string defaultCliDataFolder();

} // namespace tamble::cli
