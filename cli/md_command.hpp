#pragma once

namespace tamble::cli {

/// `tamble-cli md parse FILE` (document tree as JSON), `md write FILE.json` (Markdown text) and
/// `md tokens FILE` (token stream with line maps). argv[0] is "md". Returns the exit code.
int runMdCommand(int argc, char** argv);

} // namespace tamble::cli
