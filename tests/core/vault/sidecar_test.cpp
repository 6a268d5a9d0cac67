/*
 * Checks the JSON sidecars kept in .tamble/media beside a vault's media files. A sidecar has two
 * possible names: the current one from the hash of the media file's path, and an older one from
 * its id. Reading prefers the path form and renames an older file to it, writing produces the path
 * form, and listing and removing deal with both. A sidecar that cannot be understood or is not
 * downloaded is reported as held, which is different from having none.
 */
#include "core/vault/sidecar.hpp"

#include "core/base/content_hash.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::model::MediaKind;
using tamble::vault::testing::TempVault;

namespace {

const SidecarOwner kDrawing{"lm-abc", "assets/Sketch.svg"};

// The hash covers the path's text, not the drawing's content, so editing the drawing does not
// change the name.
std::string pathFormName() {
    return tamble::base::contentHash(std::string_view("assets/Sketch.svg")) + ".json";
}

} // namespace

TEST(Sidecar, is_named_by_the_hash_of_the_nfc_path) {
    EXPECT_EQ(sidecarPath("assets/Sketch.svg"), ".tamble/media/" + pathFormName());
    // "é" composed and decomposed name the same file, so they share one sidecar.
    EXPECT_EQ(sidecarPath("assets/Caf\u00e9.svg"), sidecarPath("assets/Cafe\u0301.svg"));
}

TEST(Sidecar, older_names_only_for_plain_ids) {
    EXPECT_EQ(legacySidecarPath("lm-abc"), ".tamble/media/lm-abc.json");
    // The id becomes a file name, so an empty one, one starting with a dot or one with either kind
    // of slash gives no path at all; "../../x" would otherwise leave the folder.
    for (const char* id : {"", "..", "../../x", "a/b", ".hidden", "a\\b"}) {
        EXPECT_EQ(legacySidecarPath(id), std::nullopt) << id;
    }
}

TEST(Sidecar, the_older_form_is_renamed_when_read) {
    TempVault vault;
    vault.write(".tamble/media/lm-abc.json", R"({"version": 1, "data": {"layers": []}})");
    tamble::platform::DiskFileSystem fs;
    // The read itself changes the disk: with no path form present, it moves the older file to that
    // name.
    const SidecarRead read = readSidecar(fs, vault.root(), kDrawing);
    // Has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(read.sidecar);
    EXPECT_EQ((*read.sidecar)["data"], Json::parse(R"({"layers": []})"));
    EXPECT_FALSE(vault.exists(".tamble/media/lm-abc.json"));
    EXPECT_TRUE(vault.exists(sidecarPath(kDrawing.vaultPath)));
}

TEST(Sidecar, the_older_form_stays_when_the_path_form_exists) {
    TempVault vault;
    vault.write(".tamble/media/lm-abc.json", R"({"version": 1, "data": "old"})");
    vault.write(sidecarPath(kDrawing.vaultPath), R"({"version": 1, "data": "new"})");
    tamble::platform::DiskFileSystem fs;
    // With both present the path form wins, and the older file is neither merged nor removed.
    EXPECT_EQ((*readSidecar(fs, vault.root(), kDrawing).sidecar)["data"], "new");
    EXPECT_TRUE(vault.exists(".tamble/media/lm-abc.json"));
}

TEST(Sidecar, writes_the_path_form_and_lists_either_name) {
    TempVault vault;
    vault.write(".tamble/media/lm-old.json", "{}");
    // An unfinished temporary file; it must not turn up in the listing below.
    vault.write(".tamble/media/x.json.tamble-abc.tmp", "{}");
    tamble::platform::DiskFileSystem fs;
    ASSERT_TRUE(writeSidecar(fs, vault.root(), kDrawing, drawingSidecarJson({Json::object(), {}})).ok());
    // Fixes the exact layout: version first, two spaces of indent, a newline at the end, and no
    // "assets" key when there are none.
    EXPECT_EQ(vault.read(sidecarPath(kDrawing.vaultPath)), "{\n  \"version\": 1,\n  \"data\": {}\n}\n");

    const auto names = listSidecars(fs, vault.root());
    EXPECT_EQ(names, (std::set<std::string>{"lm-old.json", pathFormName()}));
    EXPECT_TRUE(hasSidecar(names, kDrawing));
    // Found by its id alone, since the set holds lm-old.json but no name made from this path.
    EXPECT_TRUE(hasSidecar(names, {"lm-old", "assets/Other.svg"}));
    EXPECT_FALSE(hasSidecar(names, {"lm-none", "assets/Other.svg"}));
}

// A sidecar that is not JSON may be half-written by another program: it is held, and a write
// waits rather than replacing it.
TEST(Sidecar, invalid_json_is_held_and_not_written_over) {
    TempVault vault;
    vault.write(sidecarPath(kDrawing.vaultPath), "{\"version\": 1, \"da");
    tamble::platform::DiskFileSystem fs;
    const SidecarRead read = readSidecar(fs, vault.root(), kDrawing);
    EXPECT_FALSE(read.sidecar);
    EXPECT_EQ(read.held, HoldReason::InvalidContent);
    EXPECT_FALSE(writeSidecar(fs, vault.root(), kDrawing, Json::object()).ok());
    EXPECT_EQ(vault.read(sidecarPath(kDrawing.vaultPath)), "{\"version\": 1, \"da");
}

TEST(Sidecar, a_placeholder_reads_as_not_downloaded) {
    TempVault vault;
    // A placeholder's name is the real name with a dot before it and .icloud after it.
    vault.write(".tamble/media/." + pathFormName() + ".icloud", "");
    tamble::platform::DiskFileSystem fs;
    EXPECT_EQ(readSidecar(fs, vault.root(), kDrawing).held, HoldReason::NotDownloaded);
    // Neither file nor placeholder exists, so nothing is held: the sidecar is simply absent.
    EXPECT_EQ(readSidecar(fs, vault.root(), {"lm-x", "assets/Missing.svg"}).held, std::nullopt);
}

TEST(Sidecar, removing_moves_both_names_to_the_trash) {
    TempVault vault;
    vault.write(".tamble/media/lm-abc.json", R"({"version": 1})");
    vault.write(sidecarPath(kDrawing.vaultPath), R"({"version": 1})");
    tamble::platform::DiskFileSystem fs;
    // Both names have to go in one call, since an older file left behind would be picked up by the
    // next read.
    ASSERT_TRUE(removeSidecars(fs, vault.root(), kDrawing).ok());
    EXPECT_FALSE(vault.exists(".tamble/media/lm-abc.json"));
    EXPECT_FALSE(vault.exists(sidecarPath(kDrawing.vaultPath)));
    EXPECT_TRUE(vault.exists(".trash/tamble-media/lm-abc.json"));
    EXPECT_TRUE(vault.exists(".trash/tamble-media/" + pathFormName()));

    // A second removal of the same names keeps the first ones.
    vault.write(".tamble/media/lm-abc.json", R"({"version": 1, "second": true})");
    // The name is taken in the trash by now, so the second file lands as lm-abc-1.json.
    ASSERT_TRUE(removeSidecars(fs, vault.root(), kDrawing).ok());
    EXPECT_EQ(vault.read(".trash/tamble-media/lm-abc.json"), R"({"version": 1})");
    EXPECT_EQ(vault.read(".trash/tamble-media/lm-abc-1.json"), R"({"version": 1, "second": true})");
}

TEST(Sidecar, drawing_sidecars_round_trip_and_drop_paths_outside_the_vault) {
    // Only lm-p can survive: lm-q climbs out of the vault and lm-r has a kind that is not known.
    const Json sidecar = Json::parse(R"({"version": 1, "data": {"layers": [1]}, "assets": {
        "lm-p": {"path": "assets/photo.png", "kind": "image"},
        "lm-q": {"path": "../../secret.png", "kind": "image"},
        "lm-r": {"path": "assets/a.pdf", "kind": "movie"}}})");
    const DrawingSidecar drawing = readDrawingSidecar(sidecar);
    EXPECT_EQ(drawing.data, Json::parse(R"({"layers": [1]})"));
    EXPECT_EQ(drawing.assets,
              (std::map<std::string, DrawingAsset>{{"lm-p", {"assets/photo.png", MediaKind::Image}}}));
    EXPECT_EQ(readDrawingSidecar(drawingSidecarJson(drawing)), drawing);
    EXPECT_EQ(drawingSidecarJson({}), Json::parse(R"({"version": 1, "data": null})"));
}
