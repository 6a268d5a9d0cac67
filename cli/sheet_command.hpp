#pragma once

namespace tamble::cli {

/// `tamble-cli sheet eval FILE.csv`: the sheet's computed grid as CSV, every formula cell
/// replaced by what it shows. argv[0] is "sheet". Returns the exit code.
int runSheetCommand(int argc, char** argv);

} // namespace tamble::cli
