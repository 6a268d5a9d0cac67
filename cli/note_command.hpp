#pragma once

namespace tamble::cli {

/// `tamble-cli note read FILE [--properties a,b | --any-property]` prints the parsed note as JSON;
/// `tamble-cli note write` reads that JSON on standard input and prints the file text. argv[0] is
/// "note". Returns the exit code.
int runNoteCommand(int argc, char** argv);

} // namespace tamble::cli
