/*
 * Checks how a sheet is put together from two files: a CSV with the cells and a JSON sidecar with
 * cells, colours and the hash of the CSV it belongs to. While the hash fits, the sidecar's data is
 * used whole; once it does not, the CSV gives the cells and the sidecar only the colours.
 * sheetFromSources is tested on values in memory, writeSheet and readSheet on a temporary vault.
 */
#include "core/vault/sheet.hpp"

#include "core/base/content_hash.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::vault::testing::TempVault;

namespace {

const SidecarOwner kSheet{"lm-sheet", "assets/Budget.csv"};

// Stores the hash of the given text, so a case that passes a text other than its own CSV plays an
// edit made elsewhere.
Json sidecarFor(std::string_view csv, const char* data) {
    return Json{{"version", 1}, {"csvHash", tamble::base::contentHash(csv)}, {"data", Json::parse(data)}};
}

} // namespace

TEST(Sheet, takes_cells_and_colours_from_csv_and_sidecar) {
    const char* data =
        R"({"grid": [["a", "b"], ["c", "d"]], "colors": [["#ff0000", null], [null, "#00ff00"]]})";
    // A nullopt source is a file that does not exist. The first case uses the CSV "x", unlike the
    // sidecar's grid, to show that a matching hash keeps the CSV's cells out. In the second, the
    // short row "g" is filled up to three cells and the new cells get no colour.
    struct Case {
        const char* name;
        std::optional<std::string> csv;
        std::optional<Json> sidecar;
        SheetData sheet;
    } cases[] = {
        {"hash matches: the sidecar's data whole",
         "x",
         sidecarFor("x", data),
         {{{"a", "b"}, {"c", "d"}}, {{"#ff0000", std::nullopt}, {std::nullopt, "#00ff00"}}}},
        {"csv edited elsewhere: colours kept by position",
         "a,b,e\nc,d,f\ng",
         sidecarFor("a,b\nc,d", data),
         {{{"a", "b", "e"}, {"c", "d", "f"}, {"g", "", ""}},
          {{"#ff0000", std::nullopt, std::nullopt},
           {std::nullopt, "#00ff00", std::nullopt},
           {std::nullopt, std::nullopt, std::nullopt}}}},
        {"no csv: the sidecar's data",
         std::nullopt,
         sidecarFor("", data),
         {{{"a", "b"}, {"c", "d"}}, {{"#ff0000", std::nullopt}, {std::nullopt, "#00ff00"}}}},
        {"no sidecar", "1,2", std::nullopt, {{{"1", "2"}}, {{std::nullopt, std::nullopt}}}},
        {"neither", std::nullopt, std::nullopt, {}},
        {"colours that are no colour are none",
         "a",
         sidecarFor("", R"({"colors": [["red"]]})"),
         {{{"a"}}, {{std::nullopt}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheetFromSources(c.csv, c.sidecar), c.sheet) << c.name;
    }
}

TEST(Sheet, writes_csv_then_sidecar_with_its_hash_and_reads_back) {
    TempVault vault;
    tamble::platform::DiskFileSystem fs;
    const SheetData sheet{{{"Item", "Cost, EUR"}, {"Tea", "3"}},
                          {{"#112233", std::nullopt}, {std::nullopt, std::nullopt}}};
    ASSERT_TRUE(writeSheet(fs, vault.root(), kSheet, sheet).ok());
    const std::string csv = vault.read("assets/Budget.csv");
    EXPECT_EQ(csv, "Item,\"Cost, EUR\"\nTea,3");
    const auto sidecar = Json::parse(vault.read(sidecarPath(kSheet.vaultPath)));
    // The hash is taken from the text as it lies on the disk, otherwise the next read would treat
    // the sheet as edited.
    EXPECT_EQ(sidecar["csvHash"], tamble::base::contentHash(std::string_view(csv)));
    EXPECT_EQ(readSheet(fs, vault.root(), kSheet).sheet, sheet);

    // Another program adds a row above: the colour stays on the first cell, not on "Item".
    vault.write("assets/Budget.csv", "Header\nItem,\"Cost, EUR\"\nTea,3");
    // The stored hash no longer fits, so cells come from the CSV and colours are laid on by row
    // and column.
    const SheetRead edited = readSheet(fs, vault.root(), kSheet);
    EXPECT_EQ(edited.sheet.grid[0][0], "Header");
    EXPECT_EQ(edited.sheet.colors[0][0], "#112233");
    EXPECT_EQ(edited.sheet.colors[1][0], std::nullopt);
}

TEST(Sheet, a_held_sidecar_stops_the_write_before_the_csv) {
    TempVault vault;
    vault.write("assets/Budget.csv", "old");
    vault.write(sidecarPath(kSheet.vaultPath), R"({"version": 3})");
    tamble::platform::DiskFileSystem fs;
    EXPECT_EQ(readSheet(fs, vault.root(), kSheet).held, HoldReason::NewerVersion);
    EXPECT_FALSE(writeSheet(fs, vault.root(), kSheet, {{{"new"}}, {{std::nullopt}}}).ok());
    // The old text proves the order: the sidecar is checked before the CSV is touched.
    EXPECT_EQ(vault.read("assets/Budget.csv"), "old");
}

TEST(Sheet, refuses_paths_outside_the_vault) {
    TempVault vault;
    tamble::platform::DiskFileSystem fs;
    EXPECT_FALSE(writeSheet(fs, vault.root(), {"lm-x", "../outside.csv"}, {{{"a"}}, {{std::nullopt}}}).ok());
    // The CSV has its own hold field, apart from the sidecar's, and a refused path is reported
    // there instead of as an empty sheet.
    EXPECT_EQ(readSheet(fs, vault.root(), {"lm-x", "../outside.csv"}).csvHeld, HoldReason::Unreadable);
}
