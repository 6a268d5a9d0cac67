// module: sheets
// Reads any bytes as a sheet's CSV and evaluates it: nothing may crash or hang, the kept values
// equal each formula evaluated alone (where that finishes within its read budget), and editing
// the first cell to an empty text and back leaves every shown value as it was.
#include "core/sheets/sheet_calc.hpp"
#include "core/vault/csv.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "sheet_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamble::sheets;
    // Evaluating alone walks every chain; past a few hundred cells that is the fuzzer's time, not a finding.
    if (size > 2000)
        return 0;
    const auto grid = tamble::vault::parseCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    SheetCalc calc(grid);
    const auto shown = calc.shownGrid();
    for (std::size_t row_idx = 0; row_idx < grid.size(); ++row_idx)
        for (std::size_t col_idx = 0; col_idx < grid[row_idx].size(); ++col_idx) {
            const auto value = evaluateCellAlone(
                grid, {static_cast<std::int32_t>(col_idx), static_cast<std::int32_t>(row_idx)});
            if (value)
                check(shownResult(*value) == shown[row_idx][col_idx],
                      "a kept value equals the formula alone");
        }
    const std::string first = grid[0][0];
    calc.setCell({0, 0}, "");
    calc.setCell({0, 0}, first);
    check(calc.shownGrid() == shown, "an edit undone shows the sheet as before");
    return 0;
}
