#pragma once

namespace tamble::cli {

/// `tamble-cli vault scan DIR [--json]` (opens a folder as a vault without an account and prints
/// what it read) and `vault check DIR` (reports, per note file, what re-saving it unedited would
/// change, without writing anything). argv[0] is "vault". Returns the exit code.
int runVaultCommand(int argc, char** argv);

} // namespace tamble::cli
