/*
 * Checks how a vault's home and calendar flags are read from JSON, changed in JSON and stored in
 * .tamble/vault.json. The first two tests work on parsed values alone; the others go through a
 * file system and look at what is left on disk. The rule they share is that a home has the
 * calendar too, and that giving up the home leaves the calendar behind.
 */
#include "core/vault/vault_flags.hpp"

#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::vault::testing::TempVault;
using tamble::vault::testing::UnreadableFiles;

// Home wins over an explicit calendar of false, so {"home": true, "calendar": false} reads as both
// true. A flag must be a JSON boolean: the string "yes" and the number 1 read as false.
TEST(VaultFlags, reads_home_and_calendar) {
    struct Case {
        const char* json;
        bool home;
        bool calendar;
    } cases[] = {
        {R"({})", false, false},
        {R"({"calendar": true})", false, true},
        {R"({"home": true})", true, true},
        {R"({"home": true, "calendar": false})", true, true},
        {R"({"home": "yes", "calendar": 1})", false, false},
    };
    for (const Case& c : cases) {
        const VaultFlags flags = vaultFlagsOf(Json::parse(c.json));
        EXPECT_EQ(flags.home, c.home) << c.json;
        EXPECT_EQ(flags.calendar, c.calendar) << c.json;
    }
}

TEST(VaultFlags, home_changes_keep_the_calendar_and_other_keys) {
    struct Case {
        const char* before;
        bool isHome;
        const char* after;
    } cases[] = {
        {R"({})", true, R"({"home": true, "calendar": true})"},
        {R"({"theme": "dark"})", true, R"({"theme": "dark", "home": true, "calendar": true})"},
        {R"({"home": true, "calendar": true, "theme": "dark"})", false,
         R"({"calendar": true, "theme": "dark"})"},
        {R"({"home": true})", false, R"({"calendar": true})"},
        // A false home was never a home: the calendar is not given for it.
        {R"({"home": false})", false, R"({})"},
        {R"({"calendar": true})", false, R"({"calendar": true})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withHomeFlag(Json::parse(c.before), c.isHome), Json::parse(c.after)) << c.before;
    }
}

TEST(VaultFlags, moving_the_home_leaves_the_former_home_with_its_calendar) {
    TempVault vaultA;
    TempVault vaultB;
    tamble::platform::DiskFileSystem fs;
    ASSERT_TRUE(setHomeFlag(fs, vaultA.root(), true).ok());
    EXPECT_EQ(vaultA.read(".tamble/vault.json"),
              "{\n  \"version\": 1,\n  \"home\": true,\n  \"calendar\": true\n}\n");

    ASSERT_TRUE(setHomeFlag(fs, vaultB.root(), true).ok());
    // Each call takes one vault root, so a move is two calls: B gains the home, then A gives it
    // up. A's file goes from version, home and calendar to version and calendar.
    ASSERT_TRUE(setHomeFlag(fs, vaultA.root(), false).ok());
    const VaultFlags a = readVaultFlags(fs, vaultA.root());
    const VaultFlags b = readVaultFlags(fs, vaultB.root());
    EXPECT_FALSE(a.home);
    EXPECT_TRUE(a.calendar);
    EXPECT_TRUE(b.home);
    EXPECT_EQ(vaultA.read(".tamble/vault.json"), "{\n  \"version\": 1,\n  \"calendar\": true\n}\n");
}

TEST(VaultFlags, taking_away_a_home_never_held_writes_nothing) {
    TempVault vault;
    tamble::platform::DiskFileSystem fs;
    ASSERT_TRUE(setHomeFlag(fs, vault.root(), false).ok());
    EXPECT_FALSE(vault.exists(".tamble"));
}

TEST(VaultFlags, a_held_vault_file_is_not_written_over) {
    TempVault vault;
    vault.write(".tamble/vault.json", R"({"version": 1, "calendar": true})");
    UnreadableFiles fs;
    fs.unreadable.insert(vault.path(".tamble/vault.json"));
    EXPECT_EQ(readVaultFlags(fs, vault.root()).held, HoldReason::Unreadable);
    // Keys that can't be read can't be carried over into a new text, so the call must fail and
    // leave the file as it was.
    EXPECT_FALSE(setHomeFlag(fs, vault.root(), true).ok());
    EXPECT_EQ(vault.read(".tamble/vault.json"), R"({"version": 1, "calendar": true})");
}
