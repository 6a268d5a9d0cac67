/*
 * Gives the model tests a store that runs against a real outbox and SQLite file, along with short
 * builders for entries and notes. TempDatabase owns the path and the clean-up; ModelFixture builds
 * storage, outbox and store on top of it, signs a user in and gathers log lines and mutation
 * events for tests to read after their edits.
 */
#pragma once

#include "core/model/clock.hpp"
#include "core/model/local_storage.hpp"
#include "core/model/outbox.hpp"
#include "core/model/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tamble::model::testing {

/// A temporary SQLite file, removed with its WAL companions at the end of the test.
class TempDatabase {
  public:
    // Needs a running test, whose suite and test names go into the file name; the object's address
    // keeps two databases in one test apart. Files left by a run that never reached the destructor
    // are removed first.
    TempDatabase() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("tamble-model-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".db");
        removeFiles();
    }
    ~TempDatabase() { removeFiles(); }
    std::string path() const { return path_.string(); }

    std::unique_ptr<LocalStorage> open() const {
        auto storage = LocalStorage::open(path());
        EXPECT_TRUE(storage.ok()) << (storage.ok() ? "" : storage.error());
        return std::move(storage).value();
    }

  private:
    // Removing a file that does not exist is no error, so this also works before the database was
    // ever opened.
    void removeFiles() {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path_.string() + suffix);
        }
    }
    std::filesystem::path path_;
};

/// A store wired to a real outbox on a temporary database, signed in and on a virtual clock.
struct ModelFixture {
    // Member order matters: later members are built from earlier ones, and destruction runs in
    // reverse, so the storage is gone before the database files are removed.
    TempDatabase database;
    VirtualClock clock;
    std::unique_ptr<LocalStorage> storage = database.open();
    Outbox outbox{*storage, clock};
    Store store{clock, &outbox};
    std::vector<std::string> logLines;

    // The log callbacks capture this, so a fixture has to stay where it was built.
    explicit ModelFixture(std::string user = "user-1") {
        outbox.setOwner(user);
        store.setSignedIn(user);
        store.keepMutationLog();
        store.onLog([this](const std::string& line) { logLines.push_back(line); });
        outbox.onLog([this](const std::string& line) { logLines.push_back(line); });
    }

    /// The types of the logged events, in order.
    std::vector<std::string> eventTypes() const {
        std::vector<std::string> types;
        for (const auto& event : store.mutationEvents()) {
            types.emplace_back(event.typeName());
        }
        return types;
    }
};

inline Entry makeEntry(std::string id, std::string noteId, std::string date = "") {
    Entry entry;
    entry.id = std::move(id);
    entry.noteId = std::move(noteId);
    entry.date = std::move(date);
    return entry;
}

// Sets parentId and children independently: a parentId does not place the note below that parent,
// so nesting has to be passed in the parent's children.
inline NotePtr plainNote(std::string id, std::string title = "Note", NoteTree children = {},
                         std::optional<std::string> parentId = std::nullopt) {
    Note note;
    note.id = std::move(id);
    note.title = std::move(title);
    note.children = std::move(children);
    note.parentId = std::move(parentId);
    return makeNote(std::move(note));
}

} // namespace tamble::model::testing
