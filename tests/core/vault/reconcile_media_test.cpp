/*
 * Checks how an open vault follows media files that change outside it. The fixture opens an engine
 * on a small vault, stops its watcher, and lets each test alter files and then report the paths
 * itself; results are read from the store by an id made from vault id and path. A sheet has two
 * files, the CSV and a sidecar with its colours and the hash of the CSV it was saved for, which
 * tells whether the two belong together.
 */
#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/model/outbox.hpp"
#include "core/vault/sheet.hpp"
#include "core/vault/vault_engine.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tamble::vault {
namespace {

using base::Json;
using testing::TempVault;

constexpr const char* kColours =
    R"({"grid": [["a", "b"], ["1", "2"]], "colors": [["#ff0000", null], [null, "#0000ff"]]})";

// A vault with a note showing a sheet, a PDF and a picture, plus a picture no note shows, opened
// into a model; files then change behind its back.
class ReconcileMediaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vault.write("Cards.md", "---\nid: n-cards\n---\n\n[Budget.csv](assets/Budget.csv)\n\n"
                                "[Report.pdf](assets/Report.pdf)\n");
        vault.write("assets/Budget.csv", "a,b\n1,2");
        vault.write(
            sidecarPath("assets/Budget.csv"),
            Json{{"version", 1}, {"csvHash", base::contentHash("a,b\n1,2")}, {"data", Json::parse(kColours)}}
                .dump());
        vault.write("assets/Report.pdf", "%PDF-1.4\n");
        vault.write("assets/Loose.png", "png");
        outbox.setOwner(std::string(model::kLocalOwner));
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->open();
        // With the watcher stopped, changes reach the engine through changed(), so no background
        // event can run ahead of a test's own report.
        engine->stopWatching();
        ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
    }

    void changed(std::initializer_list<std::string> paths) {
        std::vector<std::string> absolute;
        for (const std::string& path : paths) {
            absolute.push_back(vault.path(path));
        }
        engine->reconcilePaths(absolute);
    }
    model::MediaPtr mediaAt(const std::string& path) const {
        // The id depends on the path, so a renamed file is a different medium; an id the store
        // lacks gives a null pointer.
        return store.mediaById(base::localMediaId(engine->vaultId(), path));
    }

    TempVault vault;
    TempVault data;
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    // The database lives in the second temporary folder, so it is not among the files of the
    // vault. Declaration order matters: the outbox uses storage and clock, the store uses the
    // outbox, and the engine comes last so that it is destroyed first.
    std::unique_ptr<model::LocalStorage> storage = model::LocalStorage::open(data.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    std::unique_ptr<VaultEngine> engine;
};

TEST_F(ReconcileMediaTest, a_csv_edited_outside_reloads_its_sheet_with_the_colours_kept_by_cell) {
    const std::string csv = "a,b,c\n10,2,3";
    vault.write("assets/Budget.csv", csv);
    changed({"assets/Budget.csv"});

    const model::MediaPtr sheet = mediaAt("assets/Budget.csv");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->data.has_value());
    EXPECT_EQ((*sheet->data)["grid"], Json::parse(R"([["a", "b", "c"], ["10", "2", "3"]])"));
    // Colours stay with their row and column: red at 0,0 and blue at 1,1 remain, and the new third
    // column gets null, giving 2 by 3 like the grid.
    EXPECT_EQ((*sheet->data)["colors"], Json::parse(R"([["#ff0000", null, null], [null, "#0000ff", null]])"));
    // The sidecar now describes this CSV, so the next read takes the sheet whole.
    const Json sidecar = Json::parse(vault.read(sidecarPath("assets/Budget.csv")));
    EXPECT_EQ(sidecar["csvHash"], base::contentHash(csv));
    EXPECT_EQ(sidecar["data"], *sheet->data);

    // Reported again unchanged, the sheet is not read again.
    changed({"assets/Budget.csv"});
    EXPECT_EQ(mediaAt("assets/Budget.csv"), sheet);
}

TEST_F(ReconcileMediaTest, media_files_added_removed_and_renamed_outside_follow_the_disk) {
    ASSERT_NE(mediaAt("assets/Loose.png"), nullptr);
    vault.write("assets/Scan.pdf", "%PDF-1.4\n");
    vault.write("Trips/Ticket.pdf", "%PDF-1.4\n");
    std::filesystem::remove(vault.path("assets/Loose.png"));
    std::filesystem::remove(vault.path("assets/Report.pdf"));
    // Trips is reported as a folder, and the PDF inside it must be found from that.
    changed({"assets/Scan.pdf", "Trips", "assets/Loose.png", "assets/Report.pdf"});

    ASSERT_NE(mediaAt("assets/Scan.pdf"), nullptr);
    EXPECT_EQ(mediaAt("assets/Scan.pdf")->kind, model::MediaKind::Pdf);
    ASSERT_NE(mediaAt("Trips/Ticket.pdf"), nullptr);
    EXPECT_EQ(mediaAt("assets/Loose.png"), nullptr);
    // A file a note still shows keeps its card, so the note loses nothing.
    EXPECT_NE(mediaAt("assets/Report.pdf"), nullptr);

    std::filesystem::rename(vault.path("Trips/Ticket.pdf"), vault.path("Trips/Boarding pass.pdf"));
    // Old and new path are reported together; the entry under the old id goes, and a new one takes
    // its name from the new file.
    changed({"Trips/Ticket.pdf", "Trips/Boarding pass.pdf"});
    EXPECT_EQ(mediaAt("Trips/Ticket.pdf"), nullptr);
    ASSERT_NE(mediaAt("Trips/Boarding pass.pdf"), nullptr);
    EXPECT_EQ(mediaAt("Trips/Boarding pass.pdf")->name, "Boarding pass.pdf");
}

TEST_F(ReconcileMediaTest, a_sheet_with_an_unreadable_sidecar_is_held_and_a_placeholder_is_not_downloaded) {
    vault.write("assets/Plan.csv", "x,y");
    vault.write(sidecarPath("assets/Plan.csv"), "{ not json");
    // The picture gives way to a .icloud placeholder. Unlike the deletion in the test before, its
    // entry stays and the file is counted as not downloaded.
    std::filesystem::rename(vault.path("assets/Loose.png"), vault.path("assets/.Loose.png.icloud"));
    changed({"assets/Plan.csv", "assets/Loose.png", "assets/.Loose.png.icloud"});

    ASSERT_NE(mediaAt("assets/Plan.csv"), nullptr);
    // The grid still comes from the CSV. The sidecar that can't be parsed is left byte for byte
    // and the sheet is listed as held, so whatever the sidecar contains is not overwritten.
    EXPECT_EQ((*mediaAt("assets/Plan.csv")->data)["grid"], Json::parse(R"([["x", "y"]])"));
    EXPECT_TRUE(engine->heldMedia().contains("assets/Plan.csv"));
    EXPECT_EQ(vault.read(sidecarPath("assets/Plan.csv")), "{ not json");
    EXPECT_NE(mediaAt("assets/Loose.png"), nullptr);
    EXPECT_EQ(engine->status().notDownloaded, 1u);
}

} // namespace
} // namespace tamble::vault
