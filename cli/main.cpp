// tamble-cli: the notebook engine without a window, for scripts, agents and tests.

#include "cli/cal_command.hpp"
#include "cli/db_command.hpp"
#include "cli/event_command.hpp"
#include "cli/export_command.hpp"
#include "cli/md_command.hpp"
#include "cli/note_command.hpp"
#include "cli/sheet_command.hpp"
#include "cli/vault_command.hpp"
#include "core/base/content_hash.hpp"
#include "core/base/version.hpp"

#include <cstdio>
#include <string_view>

namespace {

constexpr int kUsageError = 2;

int printUsage() {
    std::fprintf(stderr, "usage: tamble-cli --version | hash TEXT | md … | note … | vault … | cal … | db … | "
                         "export DIR [NOTE] OUT.zip | parse-event LINE | sheet eval FILE.csv\n");
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", tamble::base::kProductName, tamble::base::kVersion);
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "hash") {
        std::printf("%s\n", tamble::base::contentHash(std::string_view(argv[2])).c_str());
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "md") {
        return tamble::cli::runMdCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "note") {
        return tamble::cli::runNoteCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "cal") {
        return tamble::cli::runCalCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "db") {
        return tamble::cli::runDbCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "parse-event") {
        return tamble::cli::runParseEventCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "export") {
        return tamble::cli::runExportCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "sheet") {
        return tamble::cli::runSheetCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "vault") {
        return tamble::cli::runVaultCommand(argc - 1, argv + 1);
    }
    return printUsage();
}
