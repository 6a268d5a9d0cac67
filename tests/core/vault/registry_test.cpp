/*
 * Checks how registry files in .tamble/ are turned into JSON and back: which texts are accepted,
 * the exact form written, when an optional registry is written and what happens to a file that
 * can't be used. A read gives an object, a reason to hold the file, or neither when the file is
 * missing. The caller passes that reason on to the write, which is refused while one is set. Text
 * rules are tested on plain strings, file rules in a temporary vault, and the last test covers the
 * messages about .tamble/ folders in subfolders.
 */
#include "core/vault/registry.hpp"

#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::vault::testing::TempVault;
using tamble::vault::testing::UnreadableFiles;

// The version is judged as a number: 1.0 equals 1 and is read, while 1.5 and 2 are above 1 and
// count as newer. Zero, a string, a missing version, a non-object, cut-off JSON and empty text are
// all invalid content. In each case there is either an object or a hold reason, not both.
TEST(Registry, reads_only_version_one_objects_and_holds_the_rest) {
    struct Case {
        const char* text;
        bool read;
        std::optional<HoldReason> held;
    } cases[] = {
        {R"({"version": 1, "tags": []})", true, std::nullopt},
        {R"({"version": 1.0})", true, std::nullopt},
        {R"({"version": 2, "properties": []})", false, HoldReason::NewerVersion},
        {R"({"version": 1.5})", false, HoldReason::NewerVersion},
        {R"({"version": 0})", false, HoldReason::InvalidContent},
        {R"({"version": "1"})", false, HoldReason::InvalidContent},
        {R"({"tags": []})", false, HoldReason::InvalidContent},
        {R"([1])", false, HoldReason::InvalidContent},
        {R"({"version": 1, )", false, HoldReason::InvalidContent},
        {"", false, HoldReason::InvalidContent},
    };
    for (const Case& c : cases) {
        const RegistryText read = readRegistry(c.text);
        EXPECT_EQ(read.object.has_value(), c.read) << c.text;
        EXPECT_EQ(read.held, c.held) << c.text;
    }
}

TEST(Registry, writes_version_first_two_space_indent_final_line_break) {
    // The version is given as 7 and after the tags, yet the output starts with version 1: the
    // writer sets both the value and the place itself.
    const Json object = {{"tags", Json::array({Json{{"name", "Trip"}}})}, {"version", 7}};
    EXPECT_EQ(writeRegistry(object), "{\n  \"version\": 1,\n  \"tags\": [\n    {\n      \"name\": \"Trip\"\n"
                                     "    }\n  ]\n}\n");
    EXPECT_EQ(writeRegistry(registryEnvelope(Registry::Index, Json::object())),
              "{\n  \"version\": 1,\n  \"notes\": {}\n}\n");
}

TEST(Registry, names_its_files_and_content_keys) {
    EXPECT_EQ(registryPath(Registry::Properties), ".tamble/properties.json");
    EXPECT_EQ(registryPath(Registry::Vault), ".tamble/vault.json");
    EXPECT_EQ(registryContentKey(Registry::Index), "notes");
    const Json tags = registryEnvelope(Registry::Tags, Json::array());
    EXPECT_EQ(registryContent(tags, Registry::Tags), Json::array());
    // A missing content key gives nullopt, which differs from the empty array above: absent
    // content isn't the same as empty content.
    EXPECT_EQ(registryContent(Json{{"version", 1}}, Registry::Views), std::nullopt);
}

// Templates and Views are skipped when empty, unless the file already existed, as the second
// Templates case shows: an emptied registry must still replace its old file. The Collections cases
// follow home alone: false blocks even filled content, true writes even empty content. Tags is
// written although empty and new.
TEST(Registry, writes_optional_registries_only_when_due) {
    struct Case {
        Registry registry;
        bool empty;
        bool existed;
        bool home;
        bool write;
    } cases[] = {
        {Registry::Templates, true, false, true, false},  {Registry::Templates, true, true, false, true},
        {Registry::Templates, false, false, false, true}, {Registry::Views, true, false, false, false},
        {Registry::Views, false, false, false, true},     {Registry::Collections, false, true, false, false},
        {Registry::Collections, true, false, true, true}, {Registry::Tags, true, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldWriteRegistry(c.registry, c.empty, c.existed, c.home), c.write)
            << registryFileName(c.registry);
    }
}

// A properties.json from a newer build must survive an open by this one: it reads as absent, but
// writing the registry back is refused until it reads as version 1.
TEST(Registry, newer_properties_file_is_held_and_never_written_over) {
    TempVault vault;
    std::ifstream in("fixtures/vault/newer_registry/.tamble/properties.json");
    const std::string newer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fixture that can't be opened would give an empty string, so the test stops here; the path
    // is relative to the working directory.
    ASSERT_FALSE(newer.empty());
    vault.write(".tamble/properties.json", newer);

    tamble::platform::DiskFileSystem fs;
    const RegistryFile file = readRegistryFile(fs, vault.root(), Registry::Properties);
    EXPECT_FALSE(file.object);
    EXPECT_EQ(file.held, HoldReason::NewerVersion);
    // A held file still counts as existing and has its text hashed, which sets it apart from a
    // missing one.
    EXPECT_TRUE(file.existed);
    EXPECT_FALSE(file.textHash.empty());

    // The envelope itself is valid, so it is the hold reason in the last argument that makes this
    // write fail.
    const auto written = writeRegistryFile(fs, vault.root(), Registry::Properties,
                                           registryEnvelope(Registry::Properties, Json::array()), file.held);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(vault.read(".tamble/properties.json"), newer);
}

TEST(Registry, holds_unreadable_and_not_downloaded_files_and_reads_missing_as_absent) {
    TempVault vault;
    vault.write(".tamble/tags.json", R"({"version": 1, "tags": []})");
    // The placeholder iCloud leaves for a file that isn't downloaded. There is no media.json
    // beside it, and the read must report that as held, not as absent.
    vault.write(".tamble/.media.json.icloud", "");
    UnreadableFiles fs;
    // The text of tags.json is valid, so the hold can come from the failed read alone.
    fs.unreadable.insert(vault.path(".tamble/tags.json"));

    const RegistryFile tags = readRegistryFile(fs, vault.root(), Registry::Tags);
    EXPECT_EQ(tags.held, HoldReason::Unreadable);
    EXPECT_EQ(tags.error, "permission denied");
    const RegistryFile media = readRegistryFile(fs, vault.root(), Registry::Media);
    EXPECT_EQ(media.held, HoldReason::NotDownloaded);
    const RegistryFile views = readRegistryFile(fs, vault.root(), Registry::Views);
    // No hold for a missing file, so a first write of it isn't blocked.
    EXPECT_FALSE(views.held);
    EXPECT_FALSE(views.existed);
    EXPECT_FALSE(views.object);
}

TEST(Registry, writing_creates_the_metadata_folder) {
    TempVault vault;
    tamble::platform::DiskFileSystem fs;
    // The new vault has no .tamble/ yet, so the write has to create the folder; nullopt means
    // nothing holds the registry.
    ASSERT_TRUE(writeRegistryFile(fs, vault.root(), Registry::Index,
                                  registryEnvelope(Registry::Index, Json{{"n1", "Trip.md"}}), std::nullopt)
                    .ok());
    const RegistryFile index = readRegistryFile(fs, vault.root(), Registry::Index);
    ASSERT_TRUE(index.object);
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(registryContent(*index.object, Registry::Index), (Json{{"n1", "Trip.md"}}));
}

TEST(Registry, tells_of_subfolder_metadata_folders) {
    EXPECT_EQ(nestedRegistryLogLine("Notes", "Work"),
              "[local] Notes: Work/.tamble/ is not read \u2014 tamble reads only Notes/.tamble/; declare "
              "properties there");
    const NestedRegistryNotice one = nestedRegistryNotice("Notes", {"Work"});
    EXPECT_EQ(one.title, "A subfolder\u2019s .tamble/ isn\u2019t read");
    EXPECT_EQ(one.description,
              "tamble reads only Notes/.tamble/. Move what Work/.tamble/ declares there, then delete it.");
    // With more than one subfolder the title gives the count and only the first name, here 2 and
    // Work/, with an ellipsis for the rest.
    EXPECT_EQ(nestedRegistryNotice("Notes", {"Work", "Home"}).title,
              "2 subfolders\u2019 .tamble/ (Work/, \u2026)");
}
