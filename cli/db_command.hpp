#pragma once

namespace tamble::cli {

/// `tamble-cli db DIR "Note title" [--json]`: the note's view in force as the app would show it
/// today: its rows in order with their titles or labels and its shown columns, under the groups
/// when it is grouped, as a text table; with `--json` as the page receives it. argv[0] is "db".
/// Returns the exit code.
int runDbCommand(int argc, char** argv);

} // namespace tamble::cli
