#pragma once

namespace tamble::cli {

/// `tamble-cli cal month DIR YYYY-MM`, `cal week DIR YYYY-MM-DD` and `cal day DIR YYYY-MM-DD`, each
/// with `--json` and the week ones with `--week-start N` (0 Sunday, the default, 1 Monday, other
/// Saturday): the days the calendar view shows, with every entry and repeat on them and their
/// notes' titles, as the app would show them today. argv[0] is "cal". Returns the exit code.
int runCalCommand(int argc, char** argv);

} // namespace tamble::cli
