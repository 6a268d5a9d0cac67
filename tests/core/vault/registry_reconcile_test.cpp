/*
 * Tests that a registry file in .tamble/ rewritten by another program is taken into the open model
 * and survives the app's own next write. Each test puts files in a temporary vault, opens it, then
 * mixes outside writes with note edits and checks the model, the file text and the log. An outside
 * write reaches the engine either as a reported path or through the writer, which hands over files
 * it finds changed. The clock is virtual, so the debounced write and the retry of a held registry
 * run when a test advances it.
 */
#include "core/base/ids.hpp"
#include "core/model/body.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/outbox.hpp"
#include "core/vault/write_cycle.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tamble::vault {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempVault;

// A vault opened with its writer, the writer's reads of changed files going to the engine as in
// the application.
class RegistryReconcileTest : public ::testing::Test {
  protected:
    // Called by each test after it has written its starting files, since the engine reads the
    // folder here; a SetUp would run too early.
    void open() {
        outbox.setOwner(std::string(model::kLocalOwner));
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        engine->open();
        // From here real file events can't race with the test: the engine learns of an outside
        // write when a test reports it or the writer comes across it.
        engine->stopWatching();
        ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
        writer = std::make_unique<VaultWriter>(*engine, store, platform::Shell{fs, host});
        writer->onReconcile([this](std::vector<std::string> paths) { engine->reconcilePaths(paths); });
    }

    // Another program writes a registry and the watcher reports it.
    void agentWrites(const std::string& path, const std::string& text) {
        vault.write(path, text);
        engine->reconcilePaths({vault.path(path)});
    }
    // Moves the clock past the write debounce, so the write cycle has run by the time this returns
    // and the files can be checked at once.
    void typeInto(const std::string& noteId, const std::string& text) {
        model::updateNoteContent(store, noteId, model::Body::fromTree(model::textToDocument(text)));
        clock.advance(kWriteDebounceMs);
    }
    // Matches part of a line and counts over the whole test, so 1 also proves that a message
    // wasn't repeated by a later cycle.
    std::size_t countLog(const std::string& text) const {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Compares names exactly, case included; null when no tag has the name.
    model::TagPtr tagNamed(const std::string& name) const {
        for (const model::TagPtr& tag : store.data().tags) {
            if (tag->name == name) {
                return tag;
            }
        }
        return nullptr;
    }

    TempVault vault;
    TempVault appData;
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    // Declaration order matters: the outbox is built from the storage and the clock, and the store
    // from the clock and the outbox. Destruction runs in reverse, so the writer goes before the
    // engine it refers to.
    std::unique_ptr<model::LocalStorage> storage =
        model::LocalStorage::open(appData.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    std::unique_ptr<VaultEngine> engine;
    std::unique_ptr<VaultWriter> writer;
    std::vector<std::string> log;
};

TEST_F(RegistryReconcileTest,
       properties_an_agent_declares_between_cycles_reach_the_model_and_stay_in_the_file) {
    vault.write("Note.md", "---\nid: n-1\nPriority: High\n---\n\nFirst.\n");
    open();
    // This first cycle creates properties.json, so the agent's write below replaces a file the app
    // already has on disk.
    typeInto("n-1", "Second.");
    ASSERT_TRUE(vault.exists(".tamble/properties.json"));

    agentWrites(
        ".tamble/properties.json",
        R"({"version": 1, "properties": [{"id": "p-priority", "name": "Priority", "type": "select", )"
        R"("sortOrder": 0, "options": {"choices": [{"id": "c-high", "name": "High", "color": "#c00"}]}}]})"
        "\n");
    EXPECT_EQ(countLog(".tamble/properties.json changed on disk — taken in, declaring Priority"), 1u);
    ASSERT_NE(store.propertyDefById("p-priority"), nullptr);
    // The new name makes the vault be read again, so the note's value is the declaration's choice.
    const model::NotePtr note = store.noteById("n-1");
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->properties.has_value());
    // The front matter's "High" matches the name of a declared choice, so the model now holds that
    // choice's id, c-high.
    EXPECT_EQ(note->properties->value("p-priority", base::Json()), base::Json("c-high"));
    EXPECT_TRUE(engine->heldRegistries().empty());

    // Another cycle after the merge: no refusal may be logged, the agent's choice must still be in
    // the file, and c-high must go back into the note as its name, High.
    typeInto("n-1", "Third.");
    EXPECT_EQ(countLog("changed on disk since tamble read it"), 0u);
    EXPECT_THAT(vault.read(".tamble/properties.json"), HasSubstr("\"c-high\""));
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Priority: High"));
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Third."));
}

TEST_F(RegistryReconcileTest, a_tag_registry_changed_outside_is_merged_not_held) {
    vault.write("Note.md", "---\nid: n-1\ntags: [urgent]\n---\n\nFirst.\n");
    open();
    const model::TagPtr before = tagNamed("urgent");
    ASSERT_NE(before, nullptr);

    // "Urgent" differs from the note's tag in case and carries another id, so this tests both
    // matching by name and which id is kept.
    agentWrites(".tamble/tags.json", R"({"version": 1, "tags": [{"id": "t-file", "name": "Urgent"}, )"
                                     R"({"id": "t-later", "name": "Later"}]})"
                                     "\n");
    EXPECT_TRUE(engine->heldRegistries().empty());
    EXPECT_EQ(countLog(": read tags.json — merged"), 1u);
    // The file's id wins for the tag both know; the one only the file knows joins lower-cased.
    ASSERT_NE(tagNamed("urgent"), nullptr);
    EXPECT_EQ(tagNamed("urgent")->id, "t-file");
    // The note's reference has to follow the tag to its new id, or it would point at a tag that no
    // longer exists.
    EXPECT_EQ(store.noteById("n-1")->tags, std::vector<std::string>{"t-file"});
    ASSERT_NE(tagNamed("later"), nullptr);
    EXPECT_EQ(tagNamed("later")->id, "t-later");

    typeInto("n-1", "Second.");
    EXPECT_EQ(countLog("changed on disk since tamble read it"), 0u);
    EXPECT_THAT(vault.read(".tamble/tags.json"), HasSubstr("\"t-file\""));
}

TEST_F(RegistryReconcileTest, a_registry_refused_by_the_writer_is_read_and_merged_not_held) {
    vault.write("Note.md", "---\nid: n-1\ntags: [urgent]\n---\n\nFirst.\n");
    open();
    typeInto("n-1", "Second.");
    ASSERT_TRUE(vault.exists(".tamble/tags.json"));

    // Changed while nothing watched: the writer finds it changed and must not write over it.
    vault.write(".tamble/tags.json", R"({"version": 1, "tags": [{"id": "t-file", "name": "urgent"}]})"
                                     "\n");
    // In this one cycle the writer refuses tags.json and passes its path to the engine, which
    // merges it before typeInto returns.
    typeInto("n-1", "Third.");
    EXPECT_EQ(
        countLog("[local] tags.json: changed on disk since tamble read it — read first, not written over"),
        1u);
    EXPECT_TRUE(engine->heldRegistries().empty());
    EXPECT_EQ(tagNamed("urgent")->id, "t-file");

    // The count stays at 1: after the merge the writer accepts the file's text as known and
    // doesn't refuse again.
    typeInto("n-1", "Fourth.");
    EXPECT_EQ(countLog("changed on disk since tamble read it"), 1u);
    EXPECT_THAT(vault.read(".tamble/tags.json"), HasSubstr("\"t-file\""));
}

TEST_F(RegistryReconcileTest, a_registry_that_cannot_be_read_is_held_with_its_reason_until_it_can) {
    vault.write("Board.md", "---\nid: n-board\n---\n\nCards.\n");
    open();
    agentWrites(".tamble/views.json", "{ half written");
    ASSERT_EQ(engine->heldRegistries().size(), 1u);
    EXPECT_EQ(engine->heldRegistries().front().registry, Registry::Views);
    EXPECT_EQ(engine->heldRegistries().front().reason, HoldReason::InvalidContent);

    // Written without being reported, so it is the timed retry that has to find the repaired file
    // and release the hold.
    vault.write(".tamble/views.json", R"({"version": 1, "views": {"n-board": {"layout": "board"}}})"
                                      "\n");
    clock.advance(kHeldRegistryRetryMs);
    EXPECT_TRUE(engine->heldRegistries().empty());
    EXPECT_EQ(countLog(": read views.json — merged, held writes released"), 1u);
    ASSERT_TRUE(store.noteById("n-board")->viewDef.has_value());
    EXPECT_EQ(store.noteById("n-board")->viewDef->value("layout", ""), "board");
}

} // namespace
} // namespace tamble::vault
