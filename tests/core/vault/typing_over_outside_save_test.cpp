#include "core/base/ids.hpp"
#include "core/model/body.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/outbox.hpp"
#include "core/vault/write_cycle.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tamble::vault {
namespace {

using ::testing::HasSubstr;
using testing::TempVault;

// Another program saves a note while the app's editor still has typing on its way: the typing
// arrives with the body it started from, after the disk's text has already replaced that body.
// Laying the typing over the model used to write the other program's paragraph out of the file.
TEST(TypingOverOutsideSave, the_file_keeps_the_outside_paragraph_and_the_typed_one) {
    TempVault vault;
    TempVault appData;
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    auto storage = model::LocalStorage::open(appData.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    outbox.setOwner(std::string(model::kLocalOwner));
    std::vector<std::string> log;

    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    VaultEngine engine(platform::Shell{fs, host}, store, vault.root());
    engine.onLog([&](const std::string& line) { log.push_back(line); });
    engine.open();
    engine.stopWatching();
    ASSERT_EQ(engine.status().state, VaultStatus::State::Ready);
    VaultWriter writer(engine, store, platform::Shell{fs, host});
    writer.onReconcile([&](std::vector<std::string> paths) { engine.reconcilePaths(paths); });

    const model::NotePtr opened = store.noteById("n-1");
    ASSERT_TRUE(opened && opened->content);
    const base::Json startedFrom{
        {"updatedAt", opened->updatedAt ? base::Json(*opened->updatedAt) : base::Json(nullptr)},
        {"content", opened->content->toJson()}};

    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n\nFrom the other editor.\n");
    engine.reconcilePaths({vault.path("Note.md")});
    ASSERT_THAT(store.noteById("n-1")->content->toJson().dump(), HasSubstr("From the other editor."));

    model::updateNoteContent(
        store, "n-1", model::Body::fromTree(model::textToDocument("First.\n\nTyped here.")), startedFrom);
    clock.advance(kWriteDebounceMs);

    // Both paragraphs were added after the same one; the typed one comes first.

    EXPECT_EQ(vault.read("Note.md"),
              "---\nid: n-1\n---\n\nFirst.\n\nTyped here.\n\nFrom the other editor.\n");
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("replaced from disk") != std::string::npos;
    })) << "nothing typed here was set aside: it is in the file";
}

} // namespace
} // namespace tamble::vault
