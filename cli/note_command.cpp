/*
 * Converts a note file to JSON and such JSON back to file text. Reading takes a path and options
 * that decide which property names are recognised, while writing works from standard input to
 * standard output and takes no arguments.
 */
#include "cli/note_command.hpp"

#include "cli/cli_commands.hpp"

#include "core/format/note_json.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::cli {

namespace {

constexpr int kFailure = 1;

int usage() {
    return printCommandUsage("note");
}

// Empty parts are kept and nothing is trimmed: "a,,b" gives "a", "" and "b", and an empty list
// gives one empty name. Without a comma, find returns npos and substr takes all that is left.
std::vector<std::string> splitNames(std::string_view list) {
    std::vector<std::string> names;
    while (true) {
        const std::size_t comma = list.find(',');
        names.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) {
            return names;
        }
        list.remove_prefix(comma + 1);
    }
}

int readCommand(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::filesystem::path path(argv[1]);
    format::NoteReadOptions options;
    // Only an exact ".md" ending is dropped: "Plan.md" gives "Plan", but "Plan.txt" stays
    // "Plan.txt".
    options.filenameStem = path.extension() == ".md" ? path.stem().string() : path.filename().string();
    for (int argIdx = 2; argIdx < argc; ++argIdx) {
        const std::string_view arg = argv[argIdx];
        if (arg == "--any-property") {
            // Each of the two options replaces the names set before it, so the last one given
            // counts.
            options.propertyNames = format::PropertyNames::any();
        } else if (arg == "--properties" && argIdx + 1 < argc) {
            options.propertyNames = format::PropertyNames(splitNames(argv[++argIdx]));
        } else {
            return usage();
        }
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return kFailure;
    }
    std::ostringstream text;
    // An empty file makes this insertion set the fail bit of the string stream, but str() still
    // returns the empty text, so it is read as an empty note file.
    text << stream.rdbuf();
    std::printf("%s\n", format::parsedNoteToJson(format::readNoteFile(text.str(), options)).dump(2).c_str());
    return 0;
}

int writeCommand() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // Parsing without exceptions gives a discarded value for malformed input, which is reported
    // like any JSON that is not an object.
    const auto json = base::Json::parse(input, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        std::fprintf(stderr, "standard input is not a JSON object\n");
        return kFailure;
    }
    std::fputs(format::writeNoteJson(json).c_str(), stdout);
    return 0;
}

} // namespace

// The argument count is checked strictly for write, so a file name given to it prints the usage
// and does not leave the command waiting for input.
int runNoteCommand(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "read") {
        return readCommand(argc - 1, argv + 1);
    }
    if (argc == 2 && std::string_view(argv[1]) == "write") {
        return writeCommand();
    }
    return usage();
}

} // namespace tamble::cli
