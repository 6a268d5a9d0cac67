#include "core/vault/write_cycle.hpp"

#include "core/base/ids.hpp"
#include "core/model/body.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/operation_calls.hpp"
#include "core/model/outbox.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/tag_operations.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tamble::vault {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempVault;

// The disk, except that writes fail while `failing` is set, as on a full or read-only disk.
class FlakyDisk : public platform::DiskFileSystem {
  public:
    bool failing = false;
    platform::FsResult<platform::Done> writeText(const std::string& path, const std::string& text) override {
        if (failing) {
            return platform::FsError{"", "no space left on device", path};
        }
        return DiskFileSystem::writeText(path, text);
    }
    platform::FsResult<bool> replaceIfUnchanged(const std::string& path,
                                                const std::optional<std::string>& expected,
                                                const std::string& text) override {
        if (failing) {
            return platform::FsError{"", "no space left on device", path};
        }
        return DiskFileSystem::replaceIfUnchanged(path, expected, text);
    }
};

// A vault on disk opened into a model whose edits queue for it, with its writer attached.
class WriteCycleTest : public ::testing::Test {
  protected:
    void open() {
        outbox.setOwner(std::string(model::kLocalOwner));
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        engine->open();
        ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
        writer = std::make_unique<VaultWriter>(*engine, store, platform::Shell{fs, host});
        writer->onReconcile([this](std::vector<std::string> paths) {
            reconciled.insert(reconciled.end(), paths.begin(), paths.end());
        });
    }

    // From.md holds the entry `e-move`, To.md none.
    static constexpr const char* kMovingEntry = "\n---\n\n**2026-11-03** ^e-move\n\nMoving.\n";
    void openWithAnEntryToMove() {
        vault.write("From.md", std::string("---\nid: n-from\n---\n\nFrom.\n") + kMovingEntry);
        vault.write("To.md", "---\nid: n-to\n---\n\nTo.\n");
        open();
    }

    std::vector<model::OutboxEntry> queued() const {
        return outbox.entries(model::localSpace(engine->vaultId()));
    }
    std::string pathOf(const std::string& noteId) const { return engine->index().at(noteId); }
    std::size_t countLog(const std::string& text) const {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    void typeInto(const std::string& noteId, const std::string& text) {
        model::updateNoteContent(store, noteId, model::Body::fromTree(model::textToDocument(text)));
    }

    TempVault vault;
    TempVault appData;
    FlakyDisk fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    std::unique_ptr<model::LocalStorage> storage =
        model::LocalStorage::open(appData.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    std::unique_ptr<VaultEngine> engine;
    std::unique_ptr<VaultWriter> writer;
    std::vector<std::string> log;
    std::vector<std::string> reconciled;
};

// A test name from a case's description.
std::string caseName(std::string name) {
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

struct RenameCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::string noteId;
    std::string title;
    /// Note id → where its file is after the cycle.
    std::map<std::string, std::string> paths;
    std::vector<std::string> gone;
};

class WriteCycleRenames : public WriteCycleTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(WriteCycleRenames, moves_files_to_their_titles) {
    const RenameCase& scenario = GetParam();
    for (const auto& [path, text] : scenario.files) {
        vault.write(path, text);
    }
    open();
    model::updateNoteTitle(store, scenario.noteId, scenario.title);
    clock.advance(kWriteDebounceMs);

    EXPECT_TRUE(queued().empty());
    for (const auto& [noteId, path] : scenario.paths) {
        EXPECT_EQ(pathOf(noteId), path) << noteId;
        EXPECT_THAT(vault.read(path), HasSubstr("id: " + noteId)) << path;
    }
    for (const std::string& path : scenario.gone) {
        EXPECT_FALSE(vault.exists(path)) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteCycleRenames,
    ::testing::Values(RenameCase{"retitling a note renames its file",
                                 {{"Old.md", "---\nid: n-old\n---\n\nText.\n"}},
                                 "n-old",
                                 "New",
                                 {{"n-old", "New.md"}},
                                 {"Old.md"}},
                      RenameCase{"a folder note's rename moves the folder and every indexed path below it",
                                 {{"Trip/Trip.md", "---\nid: n-trip\n---\n\nPlans.\n"},
                                  {"Trip/Day one.md", "---\nid: n-day\n---\n\nBeach.\n"},
                                  {"Trip/Gear/Gear.md", "---\nid: n-gear\n---\n"},
                                  {"Trip/Gear/Tent.md", "---\nid: n-tent\n---\n\nPoles.\n"}},
                                 "n-trip",
                                 "Journey",
                                 {{"n-trip", "Journey/Journey.md"},
                                  {"n-day", "Journey/Day one.md"},
                                  {"n-gear", "Journey/Gear/Gear.md"},
                                  {"n-tent", "Journey/Gear/Tent.md"}},
                                 {"Trip"}},
                      RenameCase{"a name the title still explains is kept",
                                 {{"My note..md", "---\nid: n-mine\n---\n\nText.\n"}},
                                 "n-mine",
                                 "My note",
                                 {{"n-mine", "My note..md"}},
                                 {"My note.md"}}),
    [](const auto& info) { return caseName(info.param.what); });

TEST_F(WriteCycleTest, a_burst_of_edits_reaches_the_file_as_one_write_after_the_debounce) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    for (const char* text : {"Second.", "Third.", "Fourth."}) {
        typeInto("n-1", text);
        clock.advance(kWriteDebounceMs - 1);
    }
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("First."));
    EXPECT_EQ(countLog(": wrote Note.md"), 0u);

    clock.advance(1);
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Fourth."));
    EXPECT_EQ(countLog(": wrote Note.md"), 1u);
    EXPECT_TRUE(queued().empty());
}

// Each edit restarted the wait, so a person typing steadily (or an agent adding entries every
// few hundred milliseconds) never reached the file while other programs saved the same note.
TEST_F(WriteCycleTest, a_steady_stream_of_edits_is_written_within_the_longest_wait) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    const std::int64_t start = clock.nowMs();
    int edits = 0;
    while (countLog(": wrote Note.md") == 0 && clock.nowMs() - start < 10 * kWriteMaxWaitMs) {
        typeInto("n-1", "Edit " + std::to_string(++edits) + ".");
        clock.advance(kWriteDebounceMs / 2);
    }
    EXPECT_LE(clock.nowMs() - start, kWriteMaxWaitMs + kWriteDebounceMs / 2);
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Edit "));
    // The next edit starts a wait of its own.
    typeInto("n-1", "After.");
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("After."));
}

TEST_F(WriteCycleTest, a_note_changed_on_disk_is_read_not_written_over) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    typeInto("n-1", "Typed in tamble.");
    const std::string outside = "---\nid: n-1\n---\n\nWritten by another editor.\n";
    vault.write("Note.md", outside);
    clock.advance(kWriteDebounceMs);

    EXPECT_EQ(vault.read("Note.md"), outside);
    EXPECT_THAT(reconciled, Contains(vault.path("Note.md")));
    // The edit stays queued until the note can be written without losing either side.
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(countLog(": wrote Note.md"), 0u);
}

// A long note's body edits rewrite only their paragraph, cycle after cycle, and a save by another
// program in between holds the next edit instead of being patched over.
TEST_F(WriteCycleTest, a_long_note_edited_again_and_again_changes_only_the_edited_paragraphs) {
    std::string text = "---\nid: n-long\n---\n\n";
    base::Json blocks = base::Json::array();
    for (int idx = 0; idx < 500; ++idx) {
        const std::string line = "Paragraph " + std::to_string(idx) +
                                 " of a long note, long enough to count, and some more words.";
        text += line + "\n\n";
        blocks.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", line}}}}});
    }
    text.pop_back();
    ASSERT_GE(text.size(), kLayoutMinBytes);
    vault.write("Long.md", text);
    open();
    const auto edit = [&](int idx, const std::string& line) {
        blocks[static_cast<std::size_t>(idx)]["content"][0]["text"] = line;
        model::updateNoteContent(store, "n-long",
                                 model::Body::fromTree(base::Json{{"type", "doc"}, {"content", blocks}}));
        clock.advance(kWriteDebounceMs);
    };

    // The first edit writes the note whole and keeps its layout.
    edit(200, "Edited paragraph 200.");
    ASSERT_NE(engine->bodyLayout("n-long"), nullptr);

    for (const int idx : {7, 499, 0, 7}) {
        const std::string line = "Edited paragraph " + std::to_string(idx) + ".";
        const std::string before = vault.read("Long.md");
        const std::string old = blocks[static_cast<std::size_t>(idx)]["content"][0]["text"];
        edit(idx, line);
        std::string expected = before;
        expected.replace(expected.find(old + "\n"), old.size(), line);
        EXPECT_EQ(vault.read("Long.md"), expected) << idx;
        EXPECT_NE(engine->bodyLayout("n-long"), nullptr);
    }

    // Another program saves the note: the next edit is held for it to be read, not patched in.
    const std::string outside = vault.read("Long.md") + "\nAdded elsewhere.\n";
    vault.write("Long.md", outside);
    edit(3, "Edited after the outside save.");
    EXPECT_EQ(vault.read("Long.md"), outside);
    EXPECT_THAT(reconciled, Contains(vault.path("Long.md")));
}

// A new tag reaches the disk only with a note carrying it. Its creation was acknowledged even when
// that note's write was held, and a restart before the next write lost the tag.
TEST_F(WriteCycleTest, a_new_tag_stays_queued_until_a_note_carrying_it_is_written) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    ASSERT_TRUE(model::callOperation(store, "addTagToNote", {{"noteId", "n-1"}, {"name", "errands"}}).ok());
    vault.write("Note.md", "---\nid: n-1\n---\n\nWritten by another editor.\n");
    clock.advance(kWriteDebounceMs);
    const auto creations = [&] {
        const std::vector<model::OutboxEntry> entries = queued();
        return std::count_if(entries.begin(), entries.end(), [](const model::OutboxEntry& entry) {
            return entry.event->type == model::EventType::TagCreated;
        });
    };
    EXPECT_EQ(creations(), 1);

    // Once the note can be written, the tag is in its file and its creation leaves the queue.
    engine->reconcilePaths({vault.path("Note.md")});
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("errands"));
    EXPECT_EQ(creations(), 0);
}

// The move named only the entry's new note, so its old note's file kept a copy, read back later
// as a second entry with the same id.
TEST_F(WriteCycleTest, an_entry_moved_to_another_note_leaves_its_old_file_in_the_same_write) {
    vault.write("From.md", "---\nid: n-from\n---\n\nFrom.\n\n---\n\n**2026-11-03** ^e-move\n\nMoving.\n");
    vault.write("To.md", "---\nid: n-to\n---\n\nTo.\n");
    open();
    model::moveEntry(store, "e-move", "n-to");
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("To.md"), HasSubstr("Moving."));
    EXPECT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));
    EXPECT_TRUE(queued().empty());
}

// Retitling a note renamed its file and left the links to it naming the old file, which after a
// restart led nowhere.
TEST_F(WriteCycleTest, links_to_a_retitled_note_follow_its_new_name) {
    vault.write("Garden Plan.md", "---\nid: n-garden\n---\n\nBeds.\n");
    vault.write("Diary.md",
                "---\nid: n-diary\n---\n\nSee [[Garden Plan]] and [[Garden Plan|the garden]].\n\n---\n\n"
                "**2026-11-03** ^e-walk\n\nWalked past [[Garden Plan]].\n");
    // A link showing its own text keeps it; only the name it leads to changes.
    vault.write("Seeds.md", "---\nid: n-seeds\n---\n\nFor [[Garden Plan|the garden]].\n");
    open();
    model::updateNoteTitle(store, "n-garden", "Garden 2027");
    clock.advance(kWriteDebounceMs);

    EXPECT_EQ(pathOf("n-garden"), "Garden 2027.md");
    const std::string diary = vault.read("Diary.md");
    EXPECT_THAT(diary, HasSubstr("See [[Garden 2027]] and [[Garden 2027|the garden]]."));
    EXPECT_THAT(diary, HasSubstr("Walked past [[Garden 2027]]."));
    EXPECT_THAT(vault.read("Seeds.md"), HasSubstr("For [[Garden 2027|the garden]]."));
    EXPECT_TRUE(queued().empty());
}

struct MoveCase {
    const char* what;
    /// Note id → text typed into a note first, so that its edit comes first in the queue.
    std::vector<std::pair<std::string, std::string>> typed;
    /// Entry id → the note it moves to, in order.
    std::vector<std::pair<std::string, std::string>> moves;
    /// A file another editor saves before the cycle runs, so that its note's write is held.
    std::string savedOutside;
};

class WriteCycleMoves : public WriteCycleTest, public ::testing::WithParamInterface<MoveCase> {};

// Were the program stopped after any cycle, every moved entry is in some file: the file it left
// lets it go only once the file it went to holds it. In the end each is in its new file only.
TEST_P(WriteCycleMoves, a_moved_entry_is_always_in_some_file) {
    const MoveCase& scenario = GetParam();
    vault.write("X.md", "---\nid: n-x\n---\n\nX.\n\n---\n\n**2026-11-03** ^e-a\n\nEntry A.\n");
    vault.write("Y.md", "---\nid: n-y\n---\n\nY.\n\n---\n\n**2026-11-04** ^e-b\n\nEntry B.\n");
    vault.write("Z.md", "---\nid: n-z\n---\n\nZ.\n");
    open();
    for (const auto& [noteId, text] : scenario.typed) {
        typeInto(noteId, text);
    }
    for (const auto& [entryId, noteId] : scenario.moves) {
        model::moveEntry(store, entryId, noteId);
    }
    if (!scenario.savedOutside.empty()) {
        vault.write(scenario.savedOutside, vault.read(scenario.savedOutside) + "\nSaved outside.\n");
    }
    const std::vector<std::string> files{"X.md", "Y.md", "Z.md"};
    const auto holders = [&](const std::string& entryId) {
        return std::count_if(files.begin(), files.end(), [&](const std::string& path) {
            return vault.read(path).find("^" + entryId) != std::string::npos;
        });
    };
    clock.advance(kWriteDebounceMs);
    for (const auto& [entryId, noteId] : scenario.moves) {
        EXPECT_GE(holders(entryId), 1) << entryId;
    }
    EXPECT_EQ(queued().empty(), scenario.savedOutside.empty());

    if (!scenario.savedOutside.empty()) {
        engine->reconcilePaths({vault.path(scenario.savedOutside)});
        clock.advance(kWriteDebounceMs);
        clock.advance(kWriteDebounceMs);
        EXPECT_THAT(vault.read(scenario.savedOutside), HasSubstr("Saved outside."));
    }
    EXPECT_TRUE(queued().empty());
    for (const auto& [entryId, noteId] : scenario.moves) {
        EXPECT_THAT(vault.read(pathOf(noteId)), HasSubstr("^" + entryId)) << entryId;
        EXPECT_EQ(holders(entryId), 1) << entryId;
    }
    for (const auto& [noteId, text] : scenario.typed) {
        EXPECT_THAT(vault.read(pathOf(noteId)), HasSubstr(text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteCycleMoves,
    ::testing::Values(
        MoveCase{"a chain whose last file changed outside",
                 {{"n-x", "X edited."}},
                 {{"e-a", "n-y"}, {"e-b", "n-z"}},
                 "Z.md"},
        MoveCase{"a move whose new file changed outside", {{"n-x", "X edited."}}, {{"e-a", "n-y"}}, "Y.md"},
        MoveCase{"a chain written at once", {{"n-x", "X edited."}}, {{"e-a", "n-y"}, {"e-b", "n-z"}}, ""},
        MoveCase{"entries moved both ways", {}, {{"e-a", "n-y"}, {"e-b", "n-x"}}, ""}),
    [](const auto& info) { return caseName(info.param.what); });

// A new entry moved before its first write: its creation named only the note it was made in, so it
// left the queue with that note's write while the note it moved to was held, and a restart then
// lost the entry.
TEST_F(WriteCycleTest, a_new_entry_moved_before_its_write_stays_queued_until_its_note_is_written) {
    vault.write("X.md", "---\nid: n-x\n---\n\nX.\n");
    vault.write("Y.md", "---\nid: n-y\n---\n\nY.\n");
    open();
    model::EntryCreation creation;
    creation.noteId = "n-x";
    creation.date = "2026-11-05";
    creation.content = model::Body::fromTree(model::textToDocument("Made here."));
    const std::string entryId = model::createEntry(store, creation);
    ASSERT_FALSE(entryId.empty());
    model::moveEntry(store, entryId, "n-y");
    vault.write("Y.md", "---\nid: n-y\n---\n\nY, saved outside.\n");
    clock.advance(kWriteDebounceMs);

    const std::vector<model::OutboxEntry> waiting = queued();
    EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(), [](const model::OutboxEntry& entry) {
        return entry.event->type == model::EventType::EntryCreated;
    }));
    engine->reconcilePaths({vault.path("Y.md")});
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("Y.md"), HasSubstr("Made here."));
    EXPECT_THAT(vault.read("Y.md"), HasSubstr("saved outside"));
    EXPECT_TRUE(queued().empty());
}

// Stopped between a move's two writes, both files hold the entry; the next open gave the old
// file's copy an id of its own, and the entry showed twice.
TEST_F(WriteCycleTest, a_copy_a_move_left_behind_when_the_program_stopped_is_not_a_second_entry) {
    openWithAnEntryToMove();
    model::moveEntry(store, "e-move", "n-to");
    // The new file was written; the program stopped before the old one was.
    vault.write("To.md", std::string("---\nid: n-to\n---\n\nTo.\n") + kMovingEntry);
    writer.reset();
    engine.reset();

    model::Outbox queue{*storage, clock};
    queue.setOwner(std::string(model::kLocalOwner));
    model::Store reopened{clock, &queue};
    VaultEngine engineAgain(platform::Shell{fs, host}, reopened, vault.root());
    engineAgain.open();
    ASSERT_EQ(engineAgain.status().state, VaultStatus::State::Ready);
    const auto& entries = reopened.data().entries;
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const model::EntryPtr& one) {
                                return one->content.toJson().dump().find("Moving.") != std::string::npos;
                            }),
              1);
    ASSERT_NE(reopened.entryById("e-move"), nullptr);
    EXPECT_EQ(reopened.entryById("e-move")->noteId, "n-to");

    VaultWriter writerAgain(engineAgain, reopened, platform::Shell{fs, host});
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));
    EXPECT_THAT(vault.read("To.md"), HasSubstr("Moving."));

    // An editor that read the old file before saves it back with the copy: it stays a copy.
    vault.write("From.md",
                std::string("---\nid: n-from\n---\n\nFrom, saved by the editor.\n") + kMovingEntry);
    engineAgain.reconcilePaths({vault.path("From.md")});
    clock.advance(kWriteDebounceMs);
    EXPECT_EQ(reopened.entryById("e-move")->noteId, "n-to");
    EXPECT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));
    EXPECT_THAT(vault.read("To.md"), HasSubstr("Moving."));
}

// An editor that read a file before a moved entry left it saves it back with the entry: a stale
// copy, not the entry cut and pasted back, since the file it moved to still holds it. It was
// taken as moved back, and what the app did to the entry afterwards went with the copy.
TEST_F(WriteCycleTest, a_moved_entry_an_editor_saves_back_into_its_old_file_stays_where_it_moved) {
    openWithAnEntryToMove();
    const std::string before = vault.read("From.md");
    model::moveEntry(store, "e-move", "n-to");
    clock.advance(kWriteDebounceMs);
    ASSERT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));

    std::string stale = before;
    stale.replace(stale.find("From.\n"), 6, "From, saved by the editor.\n");
    vault.write("From.md", stale);
    engine->reconcilePaths({vault.path("From.md")});
    model::updateEntryContent(store, "e-move",
                              model::Body::fromTree(model::textToDocument("Moved, then edited.")));
    clock.advance(kWriteDebounceMs);
    clock.advance(kWriteDebounceMs);

    ASSERT_NE(store.entryById("e-move"), nullptr);
    EXPECT_EQ(store.entryById("e-move")->noteId, "n-to");
    EXPECT_THAT(vault.read("To.md"), HasSubstr("Moved, then edited."));
    EXPECT_THAT(vault.read("From.md"), HasSubstr("From, saved by the editor."));
    EXPECT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));
    EXPECT_EQ(std::count_if(store.data().entries.begin(), store.data().entries.end(),
                            [](const model::EntryPtr& one) { return one->id == "e-move"; }),
              1);
    EXPECT_TRUE(queued().empty());
}

// The same stale save, but the editor changed the entry's text too: both texts stay.
TEST_F(WriteCycleTest, a_moved_entry_an_editor_saves_back_changed_becomes_an_entry_of_its_own) {
    openWithAnEntryToMove();
    model::moveEntry(store, "e-move", "n-to");
    clock.advance(kWriteDebounceMs);

    vault.write("From.md",
                "---\nid: n-from\n---\n\nFrom.\n\n---\n\n**2026-11-03** ^e-move\n\nMoving, edited there.\n");
    engine->reconcilePaths({vault.path("From.md")});
    clock.advance(kWriteDebounceMs);

    EXPECT_EQ(store.entryById("e-move")->noteId, "n-to");
    EXPECT_THAT(vault.read("To.md"), HasSubstr("^e-move\n\nMoving.\n"));
    const std::string from = vault.read("From.md");
    EXPECT_THAT(from, HasSubstr("Moving, edited there."));
    EXPECT_THAT(from, Not(HasSubstr("^e-move")));
    EXPECT_EQ(store.entriesOfNote("n-from").size(), 1u);
}

// The vault read again while open (as when an agent declares a property) found a moved entry
// in its old file too, saved back by an editor, and made the copy a second entry.
TEST_F(WriteCycleTest, reading_the_vault_again_leaves_a_copy_saved_back_into_the_old_file_out) {
    openWithAnEntryToMove();
    model::moveEntry(store, "e-move", "n-to");
    clock.advance(kWriteDebounceMs);
    vault.write("From.md",
                std::string("---\nid: n-from\n---\n\nFrom, saved by the editor.\n") + kMovingEntry);
    engine->open();

    const auto& entries = store.data().entries;
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const model::EntryPtr& one) {
                                return one->content.toJson().dump().find("Moving.") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(store.entryById("e-move")->noteId, "n-to");
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("From.md"), HasSubstr("From, saved by the editor."));
    EXPECT_THAT(vault.read("From.md"), Not(HasSubstr("Moving.")));
}

// A renamed tag reached the files of notes carrying it in their frontmatter only: a note that
// named it in its text kept the old hashtag on disk.
TEST_F(WriteCycleTest, a_renamed_tag_reaches_the_hashtags_in_the_text) {
    vault.write("Plan.md", "---\nid: n-plan\n---\n\nPlan.\n");
    open();
    const std::string tagId = model::createTag(store, "seedlings");
    const base::Json hashtag{{"type", "hashtag"}, {"attrs", {{"tagId", tagId}, {"tagName", "seedlings"}}}};
    model::updateNoteContent(store, "n-plan",
                             model::Body::fromTree({{"type", "doc"},
                                                    {"content",
                                                     {{{"type", "paragraph"},
                                                       {"content",
                                                        {{{"type", "text"}, {"text", "Sow "}},
                                                         hashtag,
                                                         {{"type", "text"}, {"text", " today."}}}}}}}}));
    clock.advance(kWriteDebounceMs);
    ASSERT_THAT(vault.read("Plan.md"), HasSubstr("Sow #seedlings today."));

    model::renameTag(store, tagId, "sprouts");
    clock.advance(kWriteDebounceMs);
    EXPECT_THAT(vault.read("Plan.md"), HasSubstr("Sow #sprouts today."));
    EXPECT_TRUE(queued().empty());
}

TEST_F(WriteCycleTest, deleting_an_entry_keeps_the_previous_file_first) {
    const std::string before =
        "---\nid: n-1\n---\n\nIntro.\n\n---\n\n**2026-11-03** ^e-keep\n\nStays.\n\n---\n\n"
        "**2026-11-04** ^e-gone\n\nGoes.\n";
    vault.write("Note.md", before);
    open();
    const auto& entries = store.entriesOfNote("n-1");
    ASSERT_EQ(entries.size(), 2u);
    const auto gone = std::find_if(entries.begin(), entries.end(), [](const model::EntryPtr& entry) {
        return entry->content.toJson().dump().find("Goes") != std::string::npos;
    });
    ASSERT_NE(gone, entries.end());
    model::deleteEntry(store, {{(*gone)->id}});
    clock.advance(kWriteDebounceMs);

    EXPECT_THAT(vault.read("Note.md"), Not(HasSubstr("Goes.")));
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Stays."));
    EXPECT_EQ(vault.read(".trash/Note.md"), before);
    EXPECT_EQ(countLog("[local] kept .trash/Note.md before writing Note.md"), 1u);
    EXPECT_TRUE(queued().empty());
}

TEST_F(WriteCycleTest, a_property_rename_drops_the_old_key_from_every_note_that_has_it) {
    vault.write(
        ".tamble/properties.json",
        R"({"version": 1, "properties": [{"id": "p-stage", "name": "Stage", "type": "text", "sortOrder": 0}]})"
        "\n");
    vault.write("A.md", "---\nid: n-a\nStage: draft\n---\n\nA.\n");
    vault.write("B.md", "---\nid: n-b\nStage: done\nRating: 5\n---\n\nB.\n");
    const std::string untouched = "---\nid: n-c\n---\n\nC.\n";
    vault.write("C.md", untouched);
    vault.write("D.md", "---\nid: n-d\n---\n\nD.\n\n---\n\n**2026-11-03** ^e-d\nStage:: review\n\nEntry.\n");
    open();
    ASSERT_FALSE(model::updatePropertyDef(store, {"p-stage", std::string("Status")}).has_value());
    clock.advance(kWriteDebounceMs);

    // An entry's fields line is renamed too.
    EXPECT_THAT(vault.read("D.md"), HasSubstr("Status:: review"));
    EXPECT_THAT(vault.read("D.md"), Not(HasSubstr("Stage")));

    EXPECT_EQ(vault.read("A.md"), "---\nid: n-a\nStatus: draft\n---\n\nA.\n");
    EXPECT_EQ(vault.read("B.md"), "---\nid: n-b\nStatus: done\nRating: 5\n---\n\nB.\n");
    EXPECT_EQ(vault.read("C.md"), untouched);
    EXPECT_THAT(vault.read(".tamble/properties.json"), HasSubstr("\"Status\""));
    EXPECT_THAT(vault.read(".tamble/properties.json"), Not(HasSubstr("\"Stage\"")));
    EXPECT_TRUE(queued().empty());
}

TEST_F(WriteCycleTest, properties_an_agent_declares_between_cycles_are_taken_in) {
    vault.write("Note.md", "---\nid: n-1\nRating: 5\n---\n\nFirst.\n");
    open();
    typeInto("n-1", "Second.");
    clock.advance(kWriteDebounceMs);
    ASSERT_TRUE(vault.exists(".tamble/properties.json"));

    const std::string declared =
        R"({"version": 1, "properties": [{"id": "p-rating", "name": "Rating", "type": "number", "sortOrder": 0}]})"
        "\n";
    vault.write(".tamble/properties.json", declared);
    typeInto("n-1", "Third.");
    clock.advance(kWriteDebounceMs);

    EXPECT_EQ(countLog(".tamble/properties.json changed on disk — taken in, declaring Rating"), 1u);
    EXPECT_THAT(vault.read(".tamble/properties.json"), HasSubstr("\"Rating\""));
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Rating: 5"));
    // The note is read again, so the value it already had counts as the new declaration's.
    clock.advance(0);
    const model::NotePtr note = store.noteById("n-1");
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->properties.has_value());
    EXPECT_EQ(note->properties->value("p-rating", base::Json()), base::Json(5));
}

TEST_F(WriteCycleTest, a_failed_cycle_is_retried_with_back_off_and_recovers) {
    vault.write("Note.md", "---\nid: n-1\n---\n\nFirst.\n");
    open();
    typeInto("n-1", "Second.");
    fs.failing = true;
    clock.advance(kWriteDebounceMs);

    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued().front().attempts, 1);
    EXPECT_EQ(queued().front().lastError, "no space left on device");
    EXPECT_EQ(engine->status().state, VaultStatus::State::Error);

    // The second attempt waits 5 s, the third 10 s.
    clock.advance(writeRetryDelayMs(1) - 1);
    EXPECT_EQ(queued().front().attempts, 1);
    clock.advance(1);
    EXPECT_EQ(queued().front().attempts, 2);

    fs.failing = false;
    clock.advance(writeRetryDelayMs(2));
    EXPECT_TRUE(queued().empty());
    EXPECT_THAT(vault.read("Note.md"), HasSubstr("Second."));
    EXPECT_EQ(engine->status().state, VaultStatus::State::Ready);
}

TEST_F(WriteCycleTest, a_note_whose_new_text_lost_a_card_is_held_and_the_person_told_once) {
    vault.write("assets/Report.pdf", "%PDF-1.4\n");
    const std::string before = "---\nid: n-c\n---\n\n[Report.pdf](assets/Report.pdf)\n\nText.\n";
    vault.write("Cards.md", before);
    open();
    std::vector<SaveFailure> told;
    writer->onSaveFailure([&](const SaveFailure& failure) { told.push_back(failure); });
    for (const char* text : {"Only text.", "Still only text."}) {
        typeInto("n-c", text);
        clock.advance(kWriteDebounceMs);
    }

    EXPECT_EQ(vault.read("Cards.md"), before);
    EXPECT_THAT(told,
                ElementsAre(SaveFailure{"save “Cards”",
                                        "Its new text lost files its file holds, and nothing removed them — "
                                        "so its file was left as it was. Its changes are kept."}));
    EXPECT_EQ(countLog("[local] held: Cards.md: its body lacks 1 card the file holds, and nothing removed it "
                       "(assets/Report.pdf)"),
              2u);
    EXPECT_EQ(queued().size(), 1u);

    // Removing the card in the editor lets it go.
    writer->allowDrops("n-c", {"assets/Report.pdf"});
    writer->runNow();
    EXPECT_THAT(vault.read("Cards.md"), HasSubstr("Still only text."));
    EXPECT_TRUE(queued().empty());
}

// Regression: removing a card in the editor held its note for good, every later edit with it.
TEST_F(WriteCycleTest, an_edit_that_started_from_a_card_it_no_longer_shows_lets_the_card_go) {
    vault.write("assets/Report.pdf", "%PDF-1.4\n");
    vault.write("Cards.md", "---\nid: n-c\n---\n\n[Report.pdf](assets/Report.pdf)\n\nText.\n");
    open();
    const model::NotePtr note = store.noteById("n-c");
    ASSERT_TRUE(note && note->content && !note->content->isText());
    const base::Json shown = note->content->tree();
    ASSERT_NE(shown.dump().find("mediaId"), std::string::npos) << shown.dump();
    const base::Json base{{"updatedAt", nullptr}, {"content", shown}};
    model::updateNoteContent(store, "n-c", model::Body::fromTree(model::textToDocument("Text.")), base);
    clock.advance(kWriteDebounceMs);
    model::updateNoteContent(store, "n-c", model::Body::fromTree(model::textToDocument("Text and more.")),
                             base::Json{{"updatedAt", nullptr}, {"content", model::textToDocument("Text.")}});
    clock.advance(kWriteDebounceMs);

    EXPECT_EQ(countLog("[local] held:"), 0u);
    EXPECT_THAT(vault.read("Cards.md"), HasSubstr("Text and more."));
    EXPECT_THAT(vault.read("Cards.md"), Not(HasSubstr("Report.pdf")));
    EXPECT_TRUE(vault.exists("assets/Report.pdf")) << "the file stays until a sweep of unused files";
    EXPECT_TRUE(queued().empty());
}

TEST(WriteRetryDelay, doubles_from_five_seconds_up_to_a_minute) {
    const std::vector<std::pair<int, std::int64_t>> cases = {{1, 5'000},  {2, 10'000}, {3, 20'000},
                                                             {4, 40'000}, {5, 60'000}, {12, 60'000}};
    for (const auto& [attempts, delay] : cases) {
        EXPECT_EQ(writeRetryDelayMs(attempts), delay) << attempts;
    }
}

} // namespace
} // namespace tamble::vault
