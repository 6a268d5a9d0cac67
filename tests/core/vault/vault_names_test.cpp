/*
 * Checks the rules for names and paths inside a vault, then the sweep that moves leftover
 * temporary files into .trash. The name tests are plain tables of inputs and expected answers. The
 * sweep test builds a vault on disk, gives its files chosen ages against a fixed clock, and checks
 * both the reported moves and the files themselves.
 */
#include "core/vault/temp_files.hpp"
#include "core/vault/vault_names.hpp"

#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace tamble::vault;
using tamble::vault::testing::TempVault;

// Case matters here: assets is reserved and skipped, Assets is an ordinary folder. Skipped is the
// wider set, as .git is passed over without being reserved.
TEST(VaultNames, reserved_and_skipped_names) {
    struct Case {
        const char* name;
        bool reserved;
        bool skipped;
    } cases[] = {
        {".tamble", true, true},  {".trash", true, true},  {"assets", true, true},     {".git", false, true},
        {"Assets", false, false}, {"Trips", false, false}, {"Calendar", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isReservedFolderName(c.name), c.reserved) << c.name;
        EXPECT_EQ(isSkippedByScan(c.name), c.skipped) << c.name;
    }
}

TEST(VaultNames, safe_vault_paths) {
    struct Case {
        const char* path;
        std::optional<std::string> safe;
    } cases[] = {
        {"Notes/Trip.md", "Notes/Trip.md"},
        {"Notes\\Trip.md", "Notes/Trip.md"},
        {"a//b/", "a/b"},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"a/../../b", std::nullopt},
        {"..", std::nullopt},
        {"./a", std::nullopt},
        {"a\\..\\..\\b", std::nullopt},
    };
    // Backslashes count as separators, so "a\..\..\b" is refused just like "a/../../b". Doubled
    // and trailing slashes are dropped, but a "." or ".." part is refused rather than resolved.
    for (const Case& c : cases) {
        EXPECT_EQ(safeVaultPath(c.path), c.safe) << c.path;
    }
    // The length is given by hand because a plain C string would end at the NUL and arrive as the
    // harmless "a".
    EXPECT_EQ(safeVaultPath(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(VaultNames, placeholders_and_temporary_files) {
    EXPECT_EQ(placeholderName("Trip.md"), ".Trip.md.icloud");
    EXPECT_EQ(realNameOfPlaceholder(".Trip.md.icloud"), "Trip.md");
    // A placeholder name must stand for one plain file beside it, never the folder or its parent.
    for (const char* name : {"Trip.md", "...icloud", "....icloud", ".icloud"}) {
        // Without the leading dot and the .icloud ending, "...icloud" leaves "." and "....icloud"
        // leaves "..", while ".icloud" leaves no name at all.
        EXPECT_EQ(realNameOfPlaceholder(name), std::nullopt) << name;
    }
    for (const char* name : {"Trip.md.tamble-loyw3v28.tmp", "a.json.TOVAK-1.TMP"}) {
        EXPECT_TRUE(isTempFile(name)) << name;
    }
    for (const char* name : {"Trip.md", "x.tamble-.tmp", "x.tamble-a_b.tmp", "x.tmp"}) {
        EXPECT_FALSE(isTempFile(name)) << name;
    }
}

namespace {

void setMtime(const std::string& path, std::int64_t mtimeMs) {
    const timeval times[2] = {{mtimeMs / 1000, 0}, {mtimeMs / 1000, 0}};
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

} // namespace

TEST(TempFiles, sweeps_only_stale_temporary_files_into_the_trash) {
    TempVault vault;
    const std::int64_t now = 1'800'000'000'000;
    vault.write("Trip.md.tamble-abc.tmp", "stale");
    vault.write(".trash/Trip.md.tamble-abc.tmp", "swept by an earlier open");
    vault.write(".tamble/tags.json.tamble-def.tmp", "stale");
    vault.write("assets/x.png.tamble-ghi.tmp", "fresh");
    vault.write("Trip.md", "note");
    // The ages are 61, 600 and 59 seconds, so the limit lies between 59 and 61. Trip.md is 600
    // seconds old as well, but its name is not a temporary one.
    setMtime(vault.path("Trip.md.tamble-abc.tmp"), now - 61'000);
    setMtime(vault.path(".tamble/tags.json.tamble-def.tmp"), now - 600'000);
    setMtime(vault.path("assets/x.png.tamble-ghi.tmp"), now - 59'000);
    setMtime(vault.path("Trip.md"), now - 600'000);

    std::vector<std::string> folders = metadataSweepFolders();
    folders.insert(folders.begin(), "");
    tamble::platform::DiskFileSystem fs;
    const TempSweep sweep = sweepTempFiles(fs, vault.root(), folders, now);
    EXPECT_EQ(sweep.moved,
              (std::vector<std::string>{"Trip.md.tamble-abc.tmp", ".tamble/tags.json.tamble-def.tmp"}));
    EXPECT_TRUE(sweep.failures.empty());
    EXPECT_EQ(vault.read(".trash/Trip.md.tamble-abc.tmp"), "swept by an earlier open");
    // The name was already taken in .trash, so the newcomer gets -1 before its last extension and
    // the earlier file survives.
    EXPECT_EQ(vault.read(".trash/Trip.md.tamble-abc-1.tmp"), "stale");
    EXPECT_TRUE(vault.exists(".trash/tags.json.tamble-def.tmp"));
    EXPECT_TRUE(vault.exists("assets/x.png.tamble-ghi.tmp"));
    EXPECT_TRUE(vault.exists("Trip.md"));
    EXPECT_EQ(tempSweepWarning(2), "2 temp file(s) an earlier run left behind moved to .trash/");
}
