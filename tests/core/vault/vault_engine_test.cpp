#include "core/vault/vault_engine.hpp"

#include "core/base/ids.hpp"
#include "core/format/agent_guide.hpp"
#include "core/model/body_merge.hpp"
#include "core/model/change_event.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/outbox.hpp"
#include "core/model/tag_operations.hpp"
#include "core/vault/agent_guide_files.hpp"
#include "core/vault/vault_flags.hpp"
#include "core/vault/vault_list.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tamble::vault {
namespace {

using ::testing::Contains;
using testing::FixtureVault;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempVault;

// The application's data folder with its SQLite file.
struct AppData {
    TempVault folder;
    std::unique_ptr<model::LocalStorage> storage =
        model::LocalStorage::open(folder.path("tamble.db")).value();
};

struct Harness {
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    AppData data;
    model::Outbox outbox{*data.storage, clock};
    model::Store store{clock, &outbox};
    std::vector<std::string> log;

    std::unique_ptr<VaultEngine> engine(const std::string& root) {
        auto engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, root);
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        return engine;
    }
};

std::string bodyText(const model::Note& note) {
    return note.content ? note.content->toJson().dump() : "";
}

TEST(VaultEngine, opening_puts_the_vault_under_its_root_and_the_periods_on_the_calendar) {
    FixtureVault vault("calendar");
    Harness harness;
    auto engine = harness.engine(vault.root());
    engine->open();

    ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
    EXPECT_EQ(engine->status().notes, 7u);
    const std::string vaultId = base::vaultIdForPath(vault.root());
    EXPECT_EQ(harness.store.homeVault(), vaultId);
    const model::NotePtr root = harness.store.noteById(base::localRootNoteId(vaultId));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->title, "Local");
    EXPECT_EQ(root->children.size(), 3u);
    EXPECT_THAT(bodyText(*harness.store.noteById("time-2026-11-03")), HasSubstr("A busy day."));
    const model::NotePtr lunch = harness.store.noteById("note-lunch");
    ASSERT_NE(lunch, nullptr);
    EXPECT_EQ(lunch->parentId, "time-2026-11-03");
    EXPECT_EQ(harness.store.localFolderOf("note-lunch"), vaultId);
    EXPECT_EQ(harness.store.localFolderOf("note-top"), vaultId);
    EXPECT_THAT(harness.log, Contains(HasSubstr("[local] Calendar/2026/W46.md: not a day")));

    // Reading again replaces the vault's records rather than adding to them.
    const std::size_t notes = harness.store.data().notes.size();
    engine->open();
    EXPECT_EQ(harness.store.data().notes.size(), notes);
    EXPECT_EQ(harness.store.noteById("time-2026-11-03")->children.size(), 1u);
}

TEST(VaultEngine, queued_edits_are_laid_over_the_files_and_their_notes_kept_before_the_first_write) {
    FixtureVault vault("cards");
    Harness harness;
    const std::string vaultId = base::vaultIdForPath(vault.root());
    harness.store.setHomeVault(vaultId);
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    harness.outbox.enqueue(
        model::events::noteFieldUpdated("note-other", {{"content", "typed before the quit"}}),
        model::localSpace(vaultId));
    auto engine = harness.engine(vault.root());
    engine->open();

    EXPECT_EQ(harness.store.noteById("note-other")->content, model::Body("typed before the quit"));
    EXPECT_THAT(engine->keepBeforeWrite(), Contains("note-other"));
    EXPECT_EQ(harness.store.data().media.size(), 3u);
    EXPECT_EQ(harness.store.data().placements.size(), 3u);

    engine->close();
    EXPECT_EQ(harness.store.noteById(base::localRootNoteId(vaultId)), nullptr);
    EXPECT_TRUE(harness.store.data().media.empty());
    EXPECT_TRUE(harness.store.data().placements.empty());
}

// A body edit queued before the program stopped replaced the whole body at the next open, so
// what another program added to the file meanwhile was only in the trash.
TEST(VaultEngine, a_queued_body_edit_and_an_outside_change_made_while_stopped_are_both_kept) {
    TempVault vault;
    vault.write("Plan.md", "---\nid: note-plan\n---\n\nFirst.\n\nSecond.\n\nAdded outside.\n");
    Harness harness;
    const std::string vaultId = base::vaultIdForPath(vault.root());
    harness.store.setHomeVault(vaultId);
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    const auto paragraphs = [](std::vector<std::string> texts) {
        base::Json content = base::Json::array();
        for (const std::string& text : texts) {
            content.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}});
        }
        return base::Json{{"type", "doc"}, {"content", content}};
    };
    harness.outbox.enqueue(
        model::events::noteFieldUpdated(
            "note-plan", {{"content", paragraphs({"First, typed here.", "Second."})}},
            base::Json{{"updatedAt", nullptr}, {"content", paragraphs({"First.", "Second."})}}),
        model::localSpace(vaultId));
    auto engine = harness.engine(vault.root());
    engine->open();

    const model::NotePtr note = harness.store.noteById("note-plan");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(model::sameBlocks(*note->content, model::Body::fromTree(paragraphs(
                                                      {"First, typed here.", "Second.", "Added outside."}))));
}

// An entry edited in the app and deleted from its file by another program while the app was
// stopped: the edit could be laid over nothing, stayed queued for good and was never seen again.
TEST(VaultEngine, an_edit_queued_for_an_entry_deleted_while_stopped_is_kept_in_the_trash) {
    TempVault vault;
    vault.write("Plan.md", "---\nid: note-plan\n---\n\nThe entry was here.\n");
    Harness harness;
    const std::string vaultId = base::vaultIdForPath(vault.root());
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    const std::string space = model::localSpace(vaultId);
    harness.outbox.enqueue(
        model::events::entryFieldUpdated("entry-gone", {{"content", "Typed before the stop."}}), space);
    // Regression: a tag added to the entry was acknowledged and kept nowhere.
    model::Tag tag;
    tag.id = "tag-ideas";
    tag.name = "trip-ideas";
    harness.outbox.enqueue(model::events::tagCreated(tag), space);
    harness.outbox.enqueue(model::events::tagSet(model::RecordKind::Entry, "entry-gone", "tag-ideas", true),
                           space);
    // An entry created before the stop and not written yet is not gone from the disk.
    model::Entry fresh;
    fresh.id = "entry-fresh";
    fresh.noteId = "note-plan";
    fresh.date = "2026-12-24";
    harness.outbox.enqueue(model::events::entryCreated(fresh), space);
    harness.outbox.enqueue(model::events::entryFieldUpdated("entry-fresh", {{"content", "Not written yet."}}),
                           space);
    // A tag alone, whose creation already reached the vault's tags: the kept copy names it too.
    vault.write(".tamble/tags.json",
                R"({"version": 1, "tags": [{"id": "tag-kept", "name": "kept-before", "color": "#ff0000"}]})");
    harness.outbox.enqueue(model::events::tagSet(model::RecordKind::Entry, "entry-tagged", "tag-kept", true),
                           space);
    auto engine = harness.engine(vault.root());
    engine->open();

    for (const model::OutboxEntry& left : harness.outbox.entries(space)) {
        EXPECT_NE(left.event->text("entryId"), "entry-gone") << left.event->toJson().dump();
    }
    std::string trashed;
    for (const auto& item : std::filesystem::directory_iterator(vault.path(".trash"))) {
        trashed += vault.read(".trash/" + item.path().filename().string());
    }
    EXPECT_THAT(trashed, HasSubstr("Typed before the stop."));
    EXPECT_THAT(trashed, HasSubstr("trip-ideas"));
    EXPECT_THAT(trashed, HasSubstr("kept-before"));
    EXPECT_THAT(trashed, ::testing::Not(HasSubstr("Not written yet.")));
    EXPECT_THAT(harness.log, Contains(HasSubstr("[merge] entry:entry-gone: merged, 1 clash(es)")));
    EXPECT_THAT(harness.log, ::testing::Not(Contains(HasSubstr("[merge] entry:entry-fresh"))));
}

// A tag the vault lists keeps its id at the next open though no file names it yet: a change
// queued before a stop that put it on an entry still names it.
TEST(VaultEngine, a_listed_tag_keeps_its_id_for_the_changes_queued_before_a_stop) {
    TempVault vault;
    vault.write("Plan.md", "---\nid: note-plan\n---\n\nPlan.\n\n---\n\n**2026-12-24** ^entry-1\n\nPack.\n");
    vault.write(".tamble/tags.json",
                R"({"version": 1, "tags": [{"id": "tag-ideas", "name": "ideas", "color": "#ff0000"}]})");
    Harness harness;
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    harness.outbox.enqueue(model::events::tagSet(model::RecordKind::Entry, "entry-1", "tag-ideas", true),
                           model::localSpace(base::vaultIdForPath(vault.root())));
    auto engine = harness.engine(vault.root());
    engine->open();

    const model::TagPtr tag = harness.store.tagById("tag-ideas");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->name, "ideas");
    const model::EntryPtr entry = harness.store.entryById("entry-1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tags.value_or(std::vector<std::string>()), std::vector<std::string>{"tag-ideas"});
}

TEST(VaultEngine, a_folder_that_is_gone_reports_where_to_look_and_leaves_no_records) {
    FixtureVault vault("folder_notes");
    Harness harness;
    auto engine = harness.engine(vault.root());
    engine->open();
    ASSERT_NE(harness.store.noteById("note-work"), nullptr);

    std::filesystem::rename(vault.root(), vault.root() + "-moved");
    engine->open();
    std::filesystem::rename(vault.root() + "-moved", vault.root());
    EXPECT_EQ(engine->status().state, VaultStatus::State::Error);
    EXPECT_EQ(engine->status().message,
              "This folder isn’t at this path any more — moved or renamed? Close it, then "
              "open it from where it is now.");
    EXPECT_EQ(harness.store.noteById("note-work"), nullptr);
}

TEST(VaultEngine, held_registries_are_asked_for_again_every_ten_seconds) {
    FixtureVault vault("cards");
    std::filesystem::rename(vault.path(".tamble/tags.json"), vault.path(".tamble/.tags.json.icloud"));
    Harness harness;
    auto engine = harness.engine(vault.root());
    engine->open();
    ASSERT_EQ(engine->heldRegistries().size(), 1u);
    EXPECT_THAT(harness.log,
                Contains(HasSubstr("1 registry file(s) couldn’t be read — held, not written over, "
                                   "asked again: tags.json")));

    harness.clock.advance(kHeldRegistryRetryMs);
    EXPECT_EQ(engine->heldRegistries().size(), 1u);
    std::filesystem::rename(vault.path(".tamble/.tags.json.icloud"), vault.path(".tamble/tags.json"));
    harness.clock.advance(kHeldRegistryRetryMs);
    EXPECT_TRUE(engine->heldRegistries().empty());
    EXPECT_TRUE(engine->ledger().contains(".tamble/tags.json"));
}

TEST(VaultList, keeps_folders_by_id_and_takes_in_the_older_single_entry) {
    AppData data;
    data.storage->set("local-vault-root", "\"/home/ana/Notes\"");
    VaultList list(*data.storage);
    const std::vector<VaultListItem> expected = {
        {base::vaultIdForPath("/home/ana/Notes"), "/home/ana/Notes"}};
    EXPECT_EQ(list.items(), expected);
    EXPECT_FALSE(data.storage->get("local-vault-root").has_value());

    ASSERT_TRUE(list.add("/home/ana/Notes").ok());
    ASSERT_TRUE(list.add("/home/ana/Work").ok());
    EXPECT_EQ(list.items().size(), 2u);
    list.remove(expected[0].id);
    EXPECT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items()[0].path, "/home/ana/Work");
}

TEST(Vaults, the_first_folder_becomes_the_home_and_the_home_can_move) {
    TempVault first;
    TempVault second;
    first.write("A.md", "a\n");
    second.write("B.md", "b\n");
    Harness harness;
    Vaults vaults({harness.fs, harness.host}, harness.store, *harness.data.storage);

    const auto firstId = vaults.openPath(first.root());
    ASSERT_TRUE(firstId.ok());
    EXPECT_TRUE(readVaultFlags(harness.fs, first.root()).home);
    const auto secondId = vaults.openPath(second.root());
    ASSERT_TRUE(secondId.ok());
    EXPECT_FALSE(readVaultFlags(harness.fs, second.root()).home);
    EXPECT_EQ(harness.store.noteById(base::localRootNoteId(secondId.value()))->title,
              "Local · " + std::filesystem::path(second.root()).filename().string());

    ASSERT_FALSE(vaults.setHomeVault(secondId.value()).has_value());
    const VaultFlags former = readVaultFlags(harness.fs, first.root());
    EXPECT_FALSE(former.home);
    EXPECT_TRUE(former.calendar);
    EXPECT_TRUE(readVaultFlags(harness.fs, second.root()).home);

    vaults.closeVault(firstId.value());
    EXPECT_EQ(vaults.items().size(), 1u);
    EXPECT_EQ(harness.store.noteById(base::localRootNoteId(firstId.value())), nullptr);
}

TEST(Vaults, an_edit_in_the_model_reaches_the_file_after_the_pause) {
    FixtureVault vault("folder_notes");
    Harness harness;
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    Vaults vaults({harness.fs, harness.host}, harness.store, *harness.data.storage);
    ASSERT_TRUE(vaults.openPath(vault.root()).ok());
    model::updateNoteContent(harness.store, "note-launch", model::Body("Launch on Friday."));
    EXPECT_EQ(vault.read("Projects/Launch.md"), "---\nid: note-launch\n---\n\nLaunch plan.\n");
    harness.clock.advance(1000);
    EXPECT_EQ(vault.read("Projects/Launch.md"), "---\nid: note-launch\n---\n\nLaunch on Friday.\n");
}

// A note made under a day, as a new event is, is written into that day's folder, beside the notes
// the vault already filed on days.
TEST(Vaults, a_note_made_under_a_day_is_written_into_the_days_folder) {
    FixtureVault vault("calendar");
    Harness harness;
    harness.outbox.setOwner(std::string(model::kLocalOwner));
    Vaults vaults({harness.fs, harness.host}, harness.store, *harness.data.storage);
    ASSERT_TRUE(vaults.openPath(vault.root()).ok());
    const std::string noteId = model::createNote(harness.store, {"time-2026-11-05"});
    model::createEntry(harness.store, {noteId, std::nullopt, "2026-11-05"});
    model::updateNoteTitle(harness.store, noteId, "Dentist");
    model::updateNoteContent(harness.store, "note-lunch", model::Body("Lunch moved to noon."));
    harness.clock.advance(1000);
    EXPECT_THAT(vault.read("Calendar/2026/11/2026-11-05/Dentist.md"), HasSubstr("**2026-11-05**"));
    EXPECT_THAT(vault.read("Calendar/2026/11/2026-11-03/Lunch.md"), HasSubstr("Lunch moved to noon."));
    EXPECT_THAT(harness.log, Not(Contains(HasSubstr("nowhere to write"))));
}

// The disk, except that the first read of one file finds it half saved by another program.
class CaughtMidSave : public platform::DiskFileSystem {
  public:
    explicit CaughtMidSave(std::string path) : path_(std::move(path)) {}

    platform::FsResult<std::string> readText(const std::string& path) override {
        if (path == path_ && !caught_) {
            caught_ = true;
            return std::string("Half");
        }
        return DiskFileSystem::readText(path);
    }

  private:
    std::string path_;
    bool caught_ = false;
};

// An editor that saves a file just as the app is about to replace it; the program stops before
// it gets to write that file at all (each later try fails).
class SavedJustBefore : public platform::DiskFileSystem {
  public:
    SavedJustBefore(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}

    platform::FsResult<bool> replaceIfUnchanged(const std::string& path,
                                                const std::optional<std::string>& expected,
                                                const std::string& text) override {
        if (path == path_) {
            if (saved_) {
                return platform::FsError{"", "stopped", path};
            }
            saved_ = true;
            EXPECT_TRUE(DiskFileSystem::writeText(path, text_).ok());
        }
        return DiskFileSystem::replaceIfUnchanged(path, expected, text);
    }

  private:
    std::string path_;
    std::string text_;
    bool saved_ = false;
};

// One run of the program on the application's data folder; destroying it without a pause is a
// kill: what was queued stays in the SQLite file.
struct ProgramRun {
    model::VirtualClock clock;
    model::Outbox outbox;
    model::Store store{clock, &outbox};
    platform::HostSeam host;
    Vaults vaults;

    ProgramRun(model::LocalStorage& storage, platform::FileSystem& fs, const std::string& root)
        : outbox(storage, clock), vaults({fs, host}, store, storage) {
        outbox.setOwner(std::string(model::kLocalOwner));
        EXPECT_TRUE(vaults.openPath(root).ok());
    }
};

// A note whose file was caught mid-save at the open was known by its path until it was read
// again; the changes queued for it before the stop were never laid over it, and its next write
// took them out of the queue.
TEST(VaultEngine, changes_queued_before_a_stop_reach_a_note_caught_mid_save_at_the_next_open) {
    TempVault vault;
    const std::string entry = "\n---\n\n**2026-11-03** ^e-sow\n\nSow.\n";
    vault.write("Plan.md", "---\nid: note-plan\n---\n\nFirst.\n" + entry);
    AppData data;
    {
        platform::DiskFileSystem fs;
        ProgramRun before(*data.storage, fs, vault.root());
        model::addTagToNote(before.store, "note-plan", model::createTag(before.store, "garden"));
        model::updateNoteContent(before.store, "note-plan", model::Body("First, typed here."));
        model::updateEntryContent(before.store, "e-sow", model::Body("Sow the beans."));
    }
    CaughtMidSave fs(vault.root() + "/Plan.md");
    ProgramRun after(*data.storage, fs, vault.root());
    model::addTagToNote(after.store, "note-plan", model::createTag(after.store, "seeds"));
    after.clock.advance(3000);

    // The half-saved read held no entries: that was no deletion, and the entry's edit waited.
    EXPECT_EQ(vault.read("Plan.md"), "---\nid: note-plan\ntags:\n  - garden\n  - seeds\n---\n\nFirst, typed "
                                     "here.\n\n---\n\n**2026-11-03** ^e-sow\n\nSow the beans.\n");
    EXPECT_TRUE(after.outbox.entries(model::localSpace(base::vaultIdForPath(vault.root()))).empty());
    for (const auto& kept : std::filesystem::directory_iterator(vault.path(".trash"))) {
        EXPECT_THAT(vault.read(".trash/" + kept.path().filename().string()),
                    Not(HasSubstr("Sow the beans.")));
    }
}

// Two notes, the first holding the entry `e-move` that the tests move to the second.
const std::string kMovingEntry = "\n---\n\n**2026-11-03** ^e-move\n\nMoving.\n";

void writeMoveNotes(TempVault& vault, const std::string& from, const std::string& to) {
    vault.write(from, "---\nid: n-from\n---\n\nFrom.\n" + kMovingEntry);
    vault.write(to, "---\nid: n-to\n---\n\nTo.\n");
}

// After a restart both files held a moved entry: an editor had saved the old file back as it
// read it before the move. The first file read kept the id, so the stale copy became the entry
// and the entry as the app had it got an id of its own.
TEST(VaultEngine, after_a_restart_a_moved_entry_stays_where_it_moved_though_its_old_file_holds_it_again) {
    TempVault vault;
    const std::string& entry = kMovingEntry;
    writeMoveNotes(vault, "A from.md", "B to.md");
    AppData data;
    platform::DiskFileSystem fs;
    {
        ProgramRun before(*data.storage, fs, vault.root());
        model::moveEntry(before.store, "e-move", "n-to");
        model::updateEntryContent(before.store, "e-move", model::Body("Moving, edited after the move."));
        before.clock.advance(3000);
        ASSERT_THAT(vault.read("B to.md"), HasSubstr("Moving, edited after the move."));
    }
    vault.write("A from.md", "---\nid: n-from\n---\n\nFrom, saved by the editor.\n" + entry);
    ProgramRun after(*data.storage, fs, vault.root());

    const model::EntryPtr moved = after.store.entryById("e-move");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->noteId, "n-to");
    EXPECT_THAT(moved->content.toJson().dump(), HasSubstr("Moving, edited after the move."));
    // The old text in the old file is an entry of its own, so both texts stay.
    EXPECT_EQ(after.store.entriesOfNote("n-from").size(), 1u);
}

// A move queued at a stop reaches both files at the next open, with no edit to start the write;
// an editor then saves the old file back as it read it before the move, and the entry is edited
// and its note retitled before another stop that leaves both queued.
TEST(VaultEngine, an_edit_queued_at_a_stop_reaches_a_moved_entry_whose_old_file_holds_it_again) {
    TempVault vault;
    const std::string& entry = kMovingEntry;
    writeMoveNotes(vault, "Z from.md", "B to.md");
    AppData data;
    platform::DiskFileSystem fs;
    {
        ProgramRun first(*data.storage, fs, vault.root());
        model::moveEntry(first.store, "e-move", "n-to");
    }
    {
        ProgramRun before(*data.storage, fs, vault.root());
        ASSERT_NE(before.store.entryById("e-move"), nullptr);
        EXPECT_EQ(before.store.entryById("e-move")->noteId, "n-to");
        before.clock.advance(3000);
        ASSERT_THAT(vault.read("B to.md"), HasSubstr("^e-move"));
        ASSERT_THAT(vault.read("Z from.md"), Not(HasSubstr("^e-move")));
        vault.write("Z from.md", "---\nid: n-from\n---\n\nFrom, saved by the editor.\n" + entry);
        model::updateEntryContent(before.store, "e-move", model::Body("Moving, edited before the stop."));
        model::updateNoteTitle(before.store, "n-to", "C to");
    }
    ProgramRun after(*data.storage, fs, vault.root());
    // The editor saves the old file once more, still with its stale copy.
    vault.write("Z from.md",
                "---\nid: n-from\n---\n\nFrom, saved again.\n\nFrom, saved by the editor.\n" + entry);
    VaultEngine* engine = after.vaults.engine(base::vaultIdForPath(vault.root()));
    ASSERT_NE(engine, nullptr);
    engine->reconcilePaths({vault.path("Z from.md")});
    after.clock.advance(3000);

    const model::EntryPtr moved = after.store.entryById("e-move");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->noteId, "n-to");
    EXPECT_THAT(moved->content.toJson().dump(), HasSubstr("Moving, edited before the stop."));
    EXPECT_THAT(vault.read("C to.md"), HasSubstr("Moving, edited before the stop."));
    EXPECT_THAT(vault.read("Z from.md"), Not(HasSubstr("^e-move")));
}

// A tagged entry moved away: the write of its new note reached the disk, the write of its old one
// was held by an editor's save there, and the program stopped. The next open gave the old file's
// stale copy an id of its own, but the file still carried the shared one, and the editor's next
// save there read as the entry moved back, its tag lost.
TEST(VaultEngine, a_moved_entry_keeps_its_tag_when_its_old_file_was_not_written_before_a_stop) {
    TempVault vault;
    const std::string& entry = kMovingEntry;
    writeMoveNotes(vault, "Z from.md", "A to.md");
    AppData data;
    platform::DiskFileSystem fs;
    {
        SavedJustBefore editor(vault.path("Z from.md"),
                               "---\nid: n-from\n---\n\nFrom.\n\nSaved by the editor.\n" + entry);
        ProgramRun before(*data.storage, editor, vault.root());
        model::addTagToEntry(before.store, "e-move", model::createTag(before.store, "garden"));
        model::moveEntry(before.store, "e-move", "n-to");
        before.clock.advance(400);
        ASSERT_THAT(vault.read("A to.md"), HasSubstr("#garden ^e-move"));
        ASSERT_THAT(vault.read("Z from.md"), HasSubstr("^e-move"));
    }
    ProgramRun after(*data.storage, fs, vault.root());

    // The editor saves the old file once more, its stale copy still in it.
    vault.write("Z from.md", "---\nid: n-from\n---\n\nFrom.\n\nSaved by the editor.\n\nAgain.\n" + entry);
    after.vaults.engine(base::vaultIdForPath(vault.root()))->reconcilePaths({vault.path("Z from.md")});
    after.clock.advance(3000);

    const model::EntryPtr moved = after.store.entryById("e-move");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->noteId, "n-to");
    EXPECT_EQ(moved->tags.value_or(std::vector<std::string>()).size(), 1u);
    EXPECT_THAT(vault.read("A to.md"), HasSubstr("#garden ^e-move"));
    // The stale copy is an entry of its own there now, under an id of its own.
    EXPECT_THAT(vault.read("Z from.md"), HasSubstr("Again."));
    EXPECT_THAT(vault.read("Z from.md"), Not(HasSubstr("^e-move")));
}

// A move queued at a stop, both notes retitled too, and the old note's file caught mid-save by
// the next open: that file was known by its path until read again, and laying the queue over it
// then moved the entry out of the note read and into nothing — in no file, not in the model.
TEST(VaultEngine, a_move_queued_at_a_stop_survives_an_open_that_catches_the_old_file_mid_save) {
    TempVault vault;
    writeMoveNotes(vault, "Z from.md", "B to.md");
    AppData data;
    {
        platform::DiskFileSystem fs;
        ProgramRun before(*data.storage, fs, vault.root());
        before.clock.advance(3000);
        model::updateNoteTitle(before.store, "n-from", "Y from");
        model::moveEntry(before.store, "e-move", "n-to");
        model::updateNoteTitle(before.store, "n-to", "C to");
    }
    CaughtMidSave fs(vault.path("Z from.md"));
    ProgramRun after(*data.storage, fs, vault.root());
    after.clock.advance(3000);

    const model::EntryPtr moved = after.store.entryById("e-move");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->noteId, "n-to");
    EXPECT_THAT(vault.read("C to.md"), HasSubstr("^e-move\n\nMoving."));
    EXPECT_THAT(vault.read("Y from.md"), Not(HasSubstr("^e-move")));
    EXPECT_TRUE(after.outbox.entries(model::localSpace(base::vaultIdForPath(vault.root()))).empty());
}

// An empty file at the open may be an editor's save in progress: no id is written into it.
TEST(VaultEngine, the_open_writes_no_id_into_an_empty_file) {
    TempVault vault;
    vault.write("Empty.md", "");
    Harness harness;
    auto engine = harness.engine(vault.root());
    engine->open();
    ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);
    EXPECT_EQ(vault.read("Empty.md"), "");
    EXPECT_EQ(engine->status().notes, 1u);
    EXPECT_EQ(engine->status().idsWritten, 0u);
}

// A vault keeps the guide's topics current at every open; the page is the person's and is left
// as it stands, and a vault without the topic folder is never given one.
TEST(VaultEngine, opening_brings_the_agent_topics_up_to_date_only_where_they_are) {
    struct Case {
        const char* what;
        bool guideAdded;
        bool topicFolderDeleted;
        std::vector<std::string> edited;
        std::optional<std::string> logLine;
        bool topicsAfter;
    };
    const std::vector<Case> cases{
        {"never added", false, false, {}, std::nullopt, false},
        {"added, nothing edited", true, false, {}, std::nullopt, true},
        {"a topic edited by hand",
         true,
         false,
         {"files.md"},
         ": 1 agent topic file(s) brought up to date",
         true},
        {"two topics edited",
         true,
         false,
         {"notes.md", "calendar.md"},
         ": 2 agent topic file(s) brought up to date",
         true},
        {"topic folder deleted", true, true, {}, std::nullopt, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempVault vault;
        vault.write("Trip.md", "---\nid: note-trip\n---\n\nTen days.\n");
        Harness harness;
        if (test.guideAdded) {
            ASSERT_EQ(addAgentGuide(harness.fs, vault.root(), "Notes").outcome,
                      AgentGuideAdded::Outcome::Written);
            vault.write("AGENTS.md", vault.read("AGENTS.md") + "\nMy own rule.\n");
        }
        if (test.topicFolderDeleted) {
            std::filesystem::remove_all(vault.path(".tamble/agents"));
        }
        for (const std::string& file : test.edited) {
            vault.write(".tamble/agents/" + file, "edited by hand\n");
        }
        auto engine = harness.engine(vault.root());
        engine->open();
        ASSERT_EQ(engine->status().state, VaultStatus::State::Ready);

        const auto logged = std::find_if(harness.log.begin(), harness.log.end(), [](const std::string& line) {
            return line.find("agent topic") != std::string::npos;
        });
        if (test.logLine) {
            ASSERT_NE(logged, harness.log.end());
            EXPECT_EQ(*logged, "[local] " + engine->name() + *test.logLine);
        } else {
            EXPECT_EQ(logged, harness.log.end());
        }
        EXPECT_EQ(vault.exists(".tamble/agents"), test.topicsAfter);
        for (const format::AgentTopic& topic : format::agentTopics()) {
            if (test.topicsAfter) {
                EXPECT_EQ(vault.read(".tamble/agents/" + std::string(topic.file)), topic.text);
            }
        }
        if (test.guideAdded) {
            EXPECT_THAT(vault.read("AGENTS.md"), HasSubstr("My own rule."));
            EXPECT_THAT(vault.read("AGENTS.md"),
                        HasSubstr(format::agentGuidePage(format::GuideVariant::ForVault)));
        }
    }
}

} // namespace
} // namespace tamble::vault
