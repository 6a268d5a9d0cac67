#pragma once

namespace tamble::cli {

/// `tamble-cli parse-event LINE [--now YYYY-MM-DDTHH:MM] [--day-first]`: the line read as a new
/// event (date, times, repeat, place, the recognised spans and the title left) as JSON, relative to
/// the machine's clock unless `--now` says otherwise. Span offsets count UTF-16 code units, as the
/// page does. argv[0] is "parse-event". Returns the exit code.
int runParseEventCommand(int argc, char** argv);

} // namespace tamble::cli
