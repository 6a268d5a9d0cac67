/*
 * Checks that text settled while files are read reaches the disk with no edit behind it, and that
 * a closing writer and a folder's day notes leave the files as they should be. Each test puts raw
 * files in a temporary vault, opens it into a store through the engine, then changes files or the
 * model and compares what is on disk. Time moves only through the virtual clock, so a test decides
 * which waiting writes fall due.
 */
#include "core/format/entry_header.hpp"
#include "core/model/body.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/outbox.hpp"
#include "core/vault/write_cycle.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tamble::vault {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempVault;

// Files whose reading mended something are written back without an edit of their own.
class WriteBackTest : public ::testing::Test {
  protected:
    void open() {
        outbox.setOwner(std::string(model::kLocalOwner));
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        engine->open();
        // With the watcher stopped, changes a test makes on disk are taken in when it calls
        // reconcilePaths, not at some moment of the system's choosing.
        engine->stopWatching();
        ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
        writer = std::make_unique<VaultWriter>(*engine, store, platform::Shell{fs, host});
        // Paths the writer wants read again go straight back to the engine, closing the loop
        // between the two.
        writer->onReconcile([this](std::vector<std::string> paths) { engine->reconcilePaths(paths); });
    }

    TempVault vault;
    TempVault appData;
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    // Members are built in this order because each needs those above it: the database lies in
    // appData, outside the vault, the outbox uses storage and clock, and the store feeds the
    // outbox.
    std::unique_ptr<model::LocalStorage> storage =
        model::LocalStorage::open(appData.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    std::unique_ptr<VaultEngine> engine;
    std::unique_ptr<VaultWriter> writer;
    std::vector<std::string> log;
};

TEST_F(WriteBackTest, asset_links_mended_at_the_open_are_written_back_at_once) {
    vault.write("assets/pic.png", "png");
    vault.write("Trips/Plan.md", "---\nid: n-plan\n---\n\n![](assets/pic.png)\n\nPack.\n");
    open();
    // Advancing by zero runs only what is already due, so a write that waited for the debounce
    // would fail the checks below.
    clock.advance(0);

    // The link was written from the vault's root; seen from Trips/, the same picture is one folder
    // up, hence ../assets/pic.png.
    EXPECT_THAT(vault.read("Trips/Plan.md"), HasSubstr("![](../assets/pic.png)"));
    EXPECT_THAT(vault.read("Trips/Plan.md"), HasSubstr("Pack."));
    EXPECT_TRUE(engine->writeBacks().empty());
}

TEST_F(WriteBackTest, entry_ids_minted_by_a_reconcile_reach_the_file_at_once) {
    vault.write("Log.md", "---\nid: n-log\n---\n\nIntro.\n");
    open();
    // The added entry has a date line without a ^id, so the reconcile has to give it one.
    vault.write("Log.md", "---\nid: n-log\n---\n\nIntro.\n\n---\n\n**2026-11-03**\n\nAdded by an agent.\n");
    engine->reconcilePaths({vault.path("Log.md")});
    ASSERT_EQ(store.entriesOfNote("n-log").size(), 1u);
    const std::string entryId = store.entriesOfNote("n-log").front()->id;
    clock.advance(0);

    const std::string text = vault.read("Log.md");
    // The id in the file is derived from the note's id and the entry's, so the expected text is
    // computed rather than spelled out.
    EXPECT_THAT(text, HasSubstr("**2026-11-03** ^" + format::entryFileId("n-log", entryId) + "\n"));
    EXPECT_THAT(text, HasSubstr("Added by an agent."));
    EXPECT_TRUE(engine->writeBacks().empty());
}

TEST_F(WriteBackTest, a_closing_vault_drains_what_waits_and_says_so_only_then) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    writer->drain();
    EXPECT_THAT(log, Not(Contains(HasSubstr("[closing]"))));

    // The clock stands still after this edit, so its write is still waiting and only the drain can
    // bring it to the file.
    model::updateNoteContent(store, "n-1",
                             model::Body::fromTree(model::textToDocument("Typed before closing.")));
    writer->drain();
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Typed before closing."));
    EXPECT_FALSE(writer->scheduled());
    const std::string prefix = "[closing] folder " + engine->name() + ": drained in ";
    ASSERT_THAT(log, Contains(HasSubstr(prefix)));
    const auto line = std::find_if(log.begin(), log.end(),
                                   [&](const std::string& text) { return text.starts_with(prefix); });
    // Only the ends of the line are compared, as the time between them varies.
    EXPECT_TRUE(line->ends_with(" ms"));
}

TEST_F(WriteBackTest,
       day_notes_of_a_folder_that_is_not_the_home_stay_files_and_the_person_is_told_once_each) {
    vault.write(".tamble/vault.json", "{\"version\": 1, \"calendar\": true}\n");
    open();
    std::vector<VaultNotice> told;
    engine->onNotice([&](const VaultNotice& notice) { told.push_back(notice); });
    const std::string day = "---\nmood: calm\n---\n\nWalked.\n";
    vault.write("Calendar/2026/11/2026-11-03.md", day);
    vault.write("Calendar/2026/11/2026-11-04.md", "Rained.\n");
    // Both files go in one call, so the single notice expected below counts 2; the later call for
    // the first file must add none.
    engine->reconcilePaths(
        {vault.path("Calendar/2026/11/2026-11-03.md"), vault.path("Calendar/2026/11/2026-11-04.md")});
    vault.write("Calendar/2026/11/2026-11-03.md", "Walked far.\n");
    engine->reconcilePaths({vault.path("Calendar/2026/11/2026-11-03.md")});
    // A full debounce passes so that a queued write would show; the exact comparisons then prove
    // that no id was added.
    clock.advance(kWriteDebounceMs);

    const std::string untouched = "The calendar shows your home folder’s days. The files are untouched.";
    EXPECT_EQ(told, (std::vector<VaultNotice>{
                        {"2 day notes in " + engine->name() + " stayed as files", untouched}}));
    EXPECT_EQ(vault.read("Calendar/2026/11/2026-11-03.md"), "Walked far.\n");
    EXPECT_EQ(vault.read("Calendar/2026/11/2026-11-04.md"), "Rained.\n");
}

} // namespace
} // namespace tamble::vault
