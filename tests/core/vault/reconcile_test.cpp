#include "core/vault/reconcile.hpp"

#include "core/base/ids.hpp"
#include "core/model/change_event.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/outbox.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/vault/vault_engine.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace tamble::vault {
namespace {

using ::testing::Contains;
using testing::FixtureVault;
using ::testing::HasSubstr;
using testing::TempVault;

// The folder_notes fixture opened into a model, ready for changes made behind its back.
class ReconcileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        outbox.setOwner(std::string(model::kLocalOwner));
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        engine->open();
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

    std::string bodyOf(const std::string& id) const {
        const model::NotePtr note = store.noteById(id);
        return note && note->content ? note->content->toJson().dump() : "";
    }

    std::vector<std::string> trashFiles() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(vault.path(".trash"))) {
            for (const auto& entry : std::filesystem::directory_iterator(vault.path(".trash"))) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    FixtureVault vault{"folder_notes"};
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    model::VirtualClock clock;
    TempVault data;
    std::unique_ptr<model::LocalStorage> storage = model::LocalStorage::open(data.path("tamble.db")).value();
    model::Outbox outbox{*storage, clock};
    model::Store store{clock, &outbox};
    std::unique_ptr<VaultEngine> engine;
    std::vector<std::string> log;
};

// A note edited outside went to the end of its siblings until the next start.
TEST_F(ReconcileTest, a_note_edited_outside_keeps_its_place_among_its_siblings) {
    // Every note's id in pre-order: the tree's shape and each level's order.
    const auto order = [&] {
        std::vector<std::string> ids;
        const std::function<void(const model::NoteTree&)> walk = [&](const model::NoteTree& level) {
            for (const model::NotePtr& note : level) {
                ids.push_back(note->id);
                walk(note->children);
            }
        };
        walk(store.notes());
        return ids;
    };
    const std::vector<std::string> before = order();
    const std::map<std::string, std::string> index = engine->index();
    for (const auto& [noteId, path] : index) {
        vault.write(path, vault.read(path) + "\nEdited outside.\n");
        changed({path});
        EXPECT_EQ(order(), before) << path;
    }
}

TEST_F(ReconcileTest, an_outside_save_changes_that_note_and_its_own_echo_changes_nothing) {
    const model::NotePtr inboxBefore = store.noteById("note-launch");
    const model::NotePtr workBefore = store.noteById("note-work");
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch moved to Friday.\n");
    changed({"Projects/Launch.md"});
    EXPECT_THAT(bodyOf("note-launch"), HasSubstr("Launch moved to Friday."));
    EXPECT_EQ(store.noteById("note-work"), workBefore);
    EXPECT_NE(store.noteById("note-launch"), inboxBefore);

    const model::NotePtr after = store.noteById("note-launch");
    changed({"Projects/Launch.md"});
    EXPECT_EQ(store.noteById("note-launch"), after);
}

TEST_F(ReconcileTest, a_new_folder_gets_its_own_note_and_its_files_ids) {
    vault.write("Plans/Roadmap.md", "Ship it.\n");
    changed({"Plans"});
    const std::string folderText = vault.read("Plans/Plans.md");
    ASSERT_THAT(folderText, HasSubstr("id: "));
    const std::string roadmapText = vault.read("Plans/Roadmap.md");
    ASSERT_THAT(roadmapText, HasSubstr("id: "));
    const std::string folderId = engine->index().begin()->first;
    std::string roadmapId;
    std::string plansId;
    for (const auto& [id, path] : engine->index()) {
        if (path == "Plans/Roadmap.md") {
            roadmapId = id;
        } else if (path == "Plans/Plans.md") {
            plansId = id;
        }
    }
    ASSERT_FALSE(roadmapId.empty());
    ASSERT_FALSE(plansId.empty());
    EXPECT_EQ(store.noteById(roadmapId)->parentId, plansId);
    EXPECT_EQ(store.noteById(plansId)->parentId, base::localRootNoteId(engine->vaultId()));
    EXPECT_EQ(store.noteById(plansId)->children.size(), 1u);
}

TEST_F(ReconcileTest, a_folder_deleted_outside_leaves_the_model_and_its_notes_go_to_the_trash) {
    std::filesystem::remove_all(vault.path("Projects"));
    changed({"Projects"});
    EXPECT_EQ(store.noteById("note-projects"), nullptr);
    EXPECT_EQ(store.noteById("note-launch"), nullptr);
    EXPECT_FALSE(engine->index().contains("note-launch"));
    const auto kept = trashFiles();
    EXPECT_THAT(kept, Contains("Launch.md"));
    EXPECT_THAT(kept, Contains("Projects.md"));
}

TEST_F(ReconcileTest, a_copied_file_gets_a_fresh_id_and_a_renamed_one_keeps_its_own) {
    vault.write("Copy.md", vault.read("Work/Work.md"));
    changed({"Copy.md"});
    EXPECT_NE(store.noteById("note-work"), nullptr);
    EXPECT_EQ(engine->index().at("note-work"), "Work/Work.md");
    EXPECT_THAT(vault.read("Copy.md"), ::testing::Not(HasSubstr("id: note-work")));
    EXPECT_THAT(log, Contains("[local] Copy.md: a copy of Work/Work.md — given its own id"));

    std::filesystem::rename(vault.path("Projects/Launch.md"), vault.path("Projects/Go live.md"));
    changed({"Projects/Launch.md", "Projects/Go live.md"});
    ASSERT_NE(store.noteById("note-launch"), nullptr);
    EXPECT_EQ(store.noteById("note-launch")->title, "Go live");
    EXPECT_EQ(engine->index().at("note-launch"), "Projects/Go live.md");
    EXPECT_TRUE(trashFiles().empty());
}

TEST_F(ReconcileTest, when_both_sides_changed_the_disk_wins_and_the_app_version_is_kept) {
    model::updateNoteContent(store, "note-work", model::Body("typed in the app"));
    vault.write("Work/Work.md", "---\nid: note-work\n---\n\nTyped in another editor.\n");
    changed({"Work/Work.md"});
    EXPECT_THAT(bodyOf("note-work"), HasSubstr("Typed in another editor."));
    EXPECT_THAT(trashFiles(), Contains("Work.md"));
    EXPECT_THAT(log, Contains(HasSubstr("1 note(s) replaced from disk — the app’s version is in .trash/")));
}

// A note deleted outside with an edit still queued left the edit in the queue for good: nothing
// would write it, and the queue never drained.
TEST_F(ReconcileTest, edits_queued_for_a_note_deleted_outside_leave_the_queue_with_its_kept_version) {
    const std::string space = model::localSpace(engine->vaultId());
    outbox.enqueue(model::events::noteFieldUpdated("note-launch", {{"content", "typed in the app"}}), space);
    outbox.enqueue(model::events::noteFieldUpdated("note-work", {{"content", "typed elsewhere"}}), space);
    std::filesystem::remove(vault.path("Projects/Launch.md"));
    changed({"Projects/Launch.md"});
    EXPECT_EQ(store.noteById("note-launch"), nullptr);
    EXPECT_THAT(trashFiles(), Contains("Launch.md"));
    ASSERT_EQ(outbox.entries(space).size(), 1u);
    EXPECT_EQ(outbox.entries(space).front().event->recordKey(), "note-work");
}

// An entry moved in the app is in its old note's file and its new note's file until both are
// written; when both files were read together, the new note's copy lost the entry's id, and the
// app's later edits of the entry went nowhere.
TEST_F(ReconcileTest, an_entry_id_two_files_hold_stays_with_the_note_the_app_has_it_under) {
    const std::string entry = "\n---\n\n**2026-12-13** ^e-moved\n\nMoved entry.\n";
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch.\n" + entry);
    changed({"Projects/Launch.md"});
    ASSERT_NE(store.entryById("e-moved"), nullptr);
    model::moveEntry(store, "e-moved", "note-work");
    // The new note's file has the entry; the old one's still has it too.
    vault.write("Work/Work.md", "---\nid: note-work\n---\n\nWork.\n" + entry);
    changed({"Work/Work.md"});
    // Both are saved again and read in one pass, the old note's first.
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch, edited.\n" + entry);
    vault.write("Work/Work.md", "---\nid: note-work\n---\n\nWork, edited.\n" + entry);
    changed({"Projects/Launch.md", "Work/Work.md"});
    ASSERT_NE(store.entryById("e-moved"), nullptr);
    EXPECT_EQ(store.entryById("e-moved")->noteId, "note-work");
    // The copy left in the old file is that file's old place, not a second entry.
    const auto& entries = store.data().entries;
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const model::EntryPtr& entry) {
                                return entry->content.toJson().dump().find("Moved entry.") !=
                                       std::string::npos;
                            }),
              1);
}

// An entry moved in the app and edited outside at its old place before that file was written
// again: the old note's read took the entry back while the new note kept it, so the model held
// two entries with one id, and edits of either went to whichever a lookup found first.
TEST_F(ReconcileTest, an_entry_moved_here_and_edited_there_stays_one_entry_and_the_edit_is_kept) {
    const std::string header = "\n---\n\n**2026-12-13** ^e-moved\n\n";
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch.\n" + header + "Moved entry.\n");
    changed({"Projects/Launch.md"});
    ASSERT_NE(store.entryById("e-moved"), nullptr);
    model::moveEntry(store, "e-moved", "note-work");
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch.\n" + header +
                                          "Moved entry, edited at its old place.\n");
    changed({"Projects/Launch.md"});

    const auto& entries = store.data().entries;
    const auto sameId = std::count_if(entries.begin(), entries.end(),
                                      [](const model::EntryPtr& entry) { return entry->id == "e-moved"; });
    EXPECT_EQ(sameId, 1);
    ASSERT_NE(store.entryById("e-moved"), nullptr);
    EXPECT_EQ(store.entryById("e-moved")->noteId, "note-work");
    const auto edited = std::find_if(entries.begin(), entries.end(), [](const model::EntryPtr& entry) {
        return entry->content.toJson().dump().find("edited at its old place") != std::string::npos;
    });
    ASSERT_NE(edited, entries.end());
    EXPECT_EQ((*edited)->noteId, "note-launch");
}

// Cut from one file and pasted into another in an editor, the new file saved first: the entry
// keeps its id and is filed under the note it was pasted into, once.
TEST_F(ReconcileTest, an_entry_moved_between_files_outside_keeps_its_id_under_its_new_note) {
    const std::string entry = "\n---\n\n**2026-12-13** ^e-pasted\n\nPasted entry.\n";
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch.\n" + entry);
    changed({"Projects/Launch.md"});
    ASSERT_NE(store.entryById("e-pasted"), nullptr);
    vault.write("Work/Work.md", "---\nid: note-work\n---\n\nWork.\n" + entry);
    changed({"Work/Work.md"});

    const auto& entries = store.data().entries;
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const model::EntryPtr& item) { return item->id == "e-pasted"; }),
              1);
    ASSERT_NE(store.entryById("e-pasted"), nullptr);
    EXPECT_EQ(store.entryById("e-pasted")->noteId, "note-work");
}

// A folder made outside with no note in it yet was left out of the model, while the next open
// made it a notebook: the model and a fresh read of the folder disagreed.
TEST_F(ReconcileTest, a_new_empty_folder_becomes_a_notebook_as_the_open_makes_it) {
    std::filesystem::create_directories(vault.path("Someday"));
    changed({"Someday"});
    ASSERT_TRUE(std::filesystem::exists(vault.path("Someday/Someday.md")));
    const std::string text = vault.read("Someday/Someday.md");
    const std::string id = text.substr(text.find("id: ") + 4, 36);
    ASSERT_NE(store.noteById(id), nullptr);
    EXPECT_EQ(store.noteById(id)->title, "Someday");
}

// A note read under its path id for a while (its file changed while the open read it) lost the
// entries the queue was still to write into it; the queue then dropped them once the note was
// written without them.
TEST_F(ReconcileTest, an_entry_whose_creation_is_queued_but_missing_from_the_model_is_put_back) {
    model::Entry entry;
    entry.id = "e-queued";
    entry.noteId = "note-work";
    entry.date = "2026-12-13";
    entry.content = model::Body("Still to be written.");
    const std::string space = model::localSpace(engine->vaultId());
    outbox.enqueue(model::events::entryCreated(entry), space);
    // What the app did to it afterwards, still queued too, comes back with it.
    outbox.enqueue(model::events::entryFieldUpdated("e-queued", {{"label", "Renamed later"}}), space);
    outbox.enqueue(model::events::tagSet(model::RecordKind::Entry, "e-queued", "tag-later", true), space);
    ASSERT_EQ(store.entryById("e-queued"), nullptr);
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nLaunch moved.\n");
    changed({"Projects/Launch.md"});
    const model::EntryPtr back = store.entryById("e-queued");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->noteId, "note-work");
    EXPECT_EQ(back->label, "Renamed later");
    EXPECT_EQ(back->tags, std::vector<std::string>{"tag-later"});
}

// An editor saving in place empties the file before writing it again. Read in that moment, the
// note's file seemed emptied; an id written into it then took the file from the editor, whose
// save went to the replaced file, and the note's text was gone.
TEST_F(ReconcileTest, a_note_file_found_empty_is_read_again_before_it_counts_as_emptied) {
    const std::string before = vault.read("Projects/Launch.md");
    const std::string body = bodyOf("note-launch");
    vault.write("Projects/Launch.md", "");
    changed({"Projects/Launch.md"});
    EXPECT_EQ(vault.read("Projects/Launch.md"), "");
    EXPECT_EQ(bodyOf("note-launch"), body);
    EXPECT_TRUE(trashFiles().empty());

    // The editor's save lands: read as any outside save.
    vault.write("Projects/Launch.md", before + "\nSaved by the editor.\n");
    changed({"Projects/Launch.md"});
    clock.advance(kWatchBatchMs);
    EXPECT_THAT(bodyOf("note-launch"), HasSubstr("Saved by the editor."));
    EXPECT_TRUE(trashFiles().empty());
}

TEST_F(ReconcileTest, a_note_file_still_empty_a_moment_later_was_emptied) {
    vault.write("Projects/Launch.md", "");
    changed({"Projects/Launch.md"});
    ASSERT_NE(store.noteById("note-launch"), nullptr);
    clock.advance(kWatchBatchMs);
    EXPECT_EQ(store.noteById("note-launch"), nullptr);
    EXPECT_EQ(vault.read("Projects/Launch.md"), "");
}

TEST_F(ReconcileTest, a_deleted_folder_note_is_written_back_and_keeps_its_children) {
    std::filesystem::remove(vault.path("Projects/projects.md"));
    changed({"Projects/projects.md"});
    EXPECT_EQ(vault.read("Projects/projects.md"), "---\nid: note-projects\n---\n");
    ASSERT_NE(store.noteById("note-projects"), nullptr);
    EXPECT_EQ(store.noteById("note-launch")->parentId, "note-projects");
    EXPECT_EQ(store.noteById("note-projects")->children.size(), 1u);
    EXPECT_THAT(trashFiles(), Contains("Projects.md"));
}

TEST_F(ReconcileTest, a_file_that_became_a_placeholder_stays_and_counts_as_not_downloaded) {
    std::filesystem::rename(vault.path("Projects/Launch.md"), vault.path("Projects/.Launch.md.icloud"));
    changed({"Projects/Launch.md", "Projects/.Launch.md.icloud"});
    EXPECT_NE(store.noteById("note-launch"), nullptr);
    EXPECT_EQ(engine->status().notDownloaded, 1u);
}

TEST(VaultRelative, maps_reported_paths_to_vault_paths) {
    const struct {
        const char* path;
        std::optional<std::string> expected;
    } cases[] = {
        {"/v/Notes/A.md", "Notes/A.md"},         {"/v/Notes/.A.md.icloud", "Notes/A.md"},
        {"/v/assets/pic.png", "assets/pic.png"}, {"/v/assets/sub/pic.png", std::nullopt},
        {"/v/.tamble/tags.json", std::nullopt},  {"/v/.hidden/A.md", std::nullopt},
        {"/v/Work/assets/A.md", std::nullopt},   {"/elsewhere/A.md", std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(vaultRelative("/v", test.path), test.expected) << test.path;
    }
    EXPECT_EQ(registryOf("/v", "/v/.tamble/properties.json"), Registry::Properties);
    EXPECT_EQ(registryOf("/v", "/v/Sub/.tamble/properties.json"), std::nullopt);
}

// Runs work on the engine thread and waits for its answer.
template <class Work> auto onEngine(platform::EngineLoop& loop, Work work) {
    std::promise<decltype(work())> answer;
    loop.post([&] { answer.set_value(work()); });
    return answer.get_future().get();
}

TEST(VaultWatch, an_outside_write_reaches_the_model_through_the_watcher) {
    FixtureVault vault("folder_notes");
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    platform::EngineLoop loop;
    model::Store store(loop);
    VaultEngine engine(platform::Shell{fs, host}, store, vault.root());
    onEngine(loop, [&] {
        engine.open();
        return true;
    });
    vault.write("Projects/Launch.md", "---\nid: note-launch\n---\n\nSeen by the watcher.\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = onEngine(loop, [&] {
            const model::NotePtr note = store.noteById("note-launch");
            return note && note->content &&
                   note->content->toJson().dump().find("Seen by the watcher.") != std::string::npos;
        });
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(seen);
    onEngine(loop, [&] {
        engine.close();
        return true;
    });
    loop.stop();
}

} // namespace
} // namespace tamble::vault
