/*
 * Evaluates the formulas of a CSV file and prints the resulting grid as CSV. The whole file is
 * parsed before the calculation, since a formula can refer to cells further down.
 */
#include "cli/sheet_command.hpp"

#include "cli/cli_commands.hpp"

#include "core/sheets/sheet_calc.hpp"
#include "core/vault/csv.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tamble::cli {

namespace {

constexpr int kFailure = 1;

} // namespace

int runSheetCommand(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "eval") {
        return printCommandUsage("sheet");
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tamble-cli sheet: cannot read %s\n", argv[2]);
        return kFailure;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const sheets::SheetCalc calc(vault::parseCsv(text));
    const std::string shown = vault::writeCsv(calc.shownGrid());
    // Writing by length keeps a zero byte in a cell from ending the output early. The closing line
    // break depends on there being text, so an empty grid prints nothing at all.
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    if (!shown.empty())
        std::fputc('\n', stdout);
    return 0;
}

} // namespace tamble::cli
