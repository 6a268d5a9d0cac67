// How fast a sheet follows an edit: 10,000 rows of item, price, quantity, a line total, a running
// total down the sheet, a label by size, and a sum and a mean over all line totals. One price is
// changed and what reads it is recalculated (the line, the running totals from there down, the
// label, the sum and the mean), against evaluating the whole sheet again from its texts.
//
//   tamble_sheet_bench [ROUNDS]

#include "bench/bench_timing.hpp"
#include "core/sheets/sheet_calc.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tamble;
using bench::medianMs;

volatile std::size_t sink = 0;

constexpr int kRows = 10'000;

std::vector<std::vector<std::string>> generatedSheet() {
    std::vector<std::vector<std::string>> grid;
    grid.push_back({"Item", "Price", "Qty", "Line", "Running", "Size", "Sum", "Mean"});
    for (int row = 2; row <= kRows + 1; ++row) {
        const std::string at = std::to_string(row);
        grid.push_back({"Item " + at, std::to_string(row % 97) + ".25", std::to_string(row % 7 + 1),
                        "=B" + at + "*C" + at, row == 2 ? "=D2" : "=E" + std::to_string(row - 1) + "+D" + at,
                        "=IF(D" + at + ">300,\"large\",\"small\")", "", ""});
    }
    const std::string last = std::to_string(kRows + 1);
    grid[1][6] = "=SUM(D2:D" + last + ")";
    grid[1][7] = "=ROUND(AVERAGE(D2:D" + last + "), 2)";
    return grid;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const auto grid = generatedSheet();

    const double fullMs = medianMs(rounds, [&] {
        sheets::SheetCalc calc(grid);
        sink = sink + calc.shownText({6, 1}).size();
    });
    std::printf("sheet of %d rows evaluated from its texts: %.3f ms\n", kRows, fullMs);

    sheets::SheetCalc calc(grid);
    struct Edit {
        const char* name;
        std::int32_t row;
    };
    for (const Edit edit : {Edit{"first", 1}, Edit{"middle", kRows / 2}, Edit{"last", kRows}}) {
        int round = 0;
        std::size_t recalculated = 0;
        const double editMs = medianMs(rounds, [&] {
            // A price that differs every round, so every dependant really changes.
            const auto changed = calc.setCell({1, edit.row}, std::to_string(round++ % 50) + ".5");
            recalculated = changed.size();
            sink = sink + calc.shownText({6, 1}).size();
        });
        std::printf("%-6s price changed: %zu formulas recalculated in %.3f ms (%.1f%% of a full evaluation), "
                    "sum now %s\n",
                    edit.name, recalculated, editMs, 100 * editMs / fullMs, calc.shownText({6, 1}).c_str());
    }
    return 0;
}
