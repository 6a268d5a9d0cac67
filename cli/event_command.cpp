/*
 * Reads one line of text as a calendar event and prints the reading as JSON. The options are
 * gathered first, in any order around the line, because the reading depends on the reference time
 * and the order of day and month.
 */
#include "cli/event_command.hpp"

#include "cli/cli_commands.hpp"

#include "core/calendar/event_text_json.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::cli {

namespace {

constexpr int kUsageError = 2;

int usage() {
    return printCommandUsage("parse-event");
}

} // namespace

int runParseEventCommand(int argc, char** argv) {
    std::optional<std::string> line;
    calendar::EventTextOptions options;
    // The clock is only the default; a later --now replaces it, which makes the output repeatable.
    options.now = calendar::LocalMoment::localNow();
    for (int idx = 1; idx < argc; ++idx) {
        const std::string_view argument = argv[idx];
        // A --now at the end, with no value after it, fails this test and ends in the usage
        // message, as its leading dashes keep it from being taken for the line.
        if (argument == "--now" && idx + 1 < argc) {
            const auto now = calendar::LocalMoment::parse(argv[++idx]);
            if (!now) {
                std::fprintf(stderr, "not a local time (YYYY-MM-DDTHH:MM): %s\n", argv[idx]);
                return kUsageError;
            }
            options.now = *now;
        } else if (argument == "--day-first") {
            options.dateOrder = calendar::NumericDateOrder::DayFirst;
        } else if (!line && !argument.starts_with("--")) {
            // Only one argument can be the line, so text with spaces has to be quoted: a second
            // bare word leads to the usage message.
            line = std::string(argument);
        } else {
            return usage();
        }
    }
    if (!line) {
        return usage();
    }
    const calendar::EventReading reading = calendar::parseEventText(*line, options);
    // A line of bytes that are not UTF-8 is still printed, with U+FFFD for what cannot be read.
    const std::string json =
        calendar::eventReadingJson(reading, *line, calendar::TextOffsets::Utf16, options.now.date)
            .dump(2, ' ', false, base::Json::error_handler_t::replace);
    std::printf("%s\n", json.c_str());
    return 0;
}

} // namespace tamble::cli
