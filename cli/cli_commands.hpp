#pragma once

#include <span>
#include <string_view>

namespace tamble::cli {

/// One command of `tamble-cli`: how it is called, what it does and an example, beside the function
/// that runs it, so the help, the usage lines and the dispatch are one list.
struct CliCommand {
    std::string_view name;
    /// The ways to call it, one per line, each without the leading `tamble-cli `.
    std::string_view usage;
    /// One line for the list of commands.
    std::string_view summary;
    /// What it reads, prints and writes, for `help COMMAND`.
    std::string_view details;
    /// A command line to copy, starting with `tamble-cli`.
    std::string_view example;
    /// Runs it; argv[0] is the command's name. Returns the exit code.
    int (*run)(int argc, char** argv);
};

/// Every command, in the order the help lists them.
std::span<const CliCommand> cliCommands();

/// The command of that name, or null.
const CliCommand* findCliCommand(std::string_view name);

/// Prints the command's usage lines to standard error and returns the usage exit code.
int printCommandUsage(std::string_view name);

/// Prints the usage of every command to standard error and returns the usage exit code.
int printAllUsage();

} // namespace tamble::cli
