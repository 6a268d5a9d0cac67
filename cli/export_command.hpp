#pragma once

namespace tamble::cli {

/// `tamble-cli export DIR [NOTE] OUT.zip` writes the vault at DIR, or the note NOTE (its file's
/// path in the vault, or its id) with everything under it, as a zip archive laid out as a vault.
/// argv[0] is "export". Returns the exit code.
int runExportCommand(int argc, char** argv);

} // namespace tamble::cli
