// tamble-cli: the notebook engine without a window, for scripts, agents and tests.

#include "cli/cli_commands.hpp"

int main(int argc, char** argv) {
    if (argc >= 2) {
        if (const tamble::cli::CliCommand* command = tamble::cli::findCliCommand(argv[1])) {
            return command->run(argc - 1, argv + 1);
        }
    }
    return tamble::cli::printAllUsage();
}
