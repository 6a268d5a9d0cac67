// `tamble-cli vault watch` killed at random moments while it writes: after every kill each note
// file holds a whole text (its old one or a new one), the outbox still holds every acknowledged
// change that is not in the files, and the next start writes them.

#include "core/base/ids.hpp"
#include "core/base/json.hpp"
#include "core/format/note_file.hpp"
#include "core/model/clock.hpp"
#include "core/model/local_storage.hpp"
#include "core/model/outbox.hpp"
#include "tests/core/vault/vault_test_support.hpp"
#include "tests/integration/watch_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <random>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tamble::integration {
namespace {

using vault::testing::TempVault;

// What the acknowledged operations say each note and entry holds now.
struct EntryState {
    std::string id;
    // Oldest first, so the last one is the current text. The earlier ones are kept because a kill
    // can leave a file with an intermediate text. An entry is created with one token, so this list
    // is not empty.
    std::vector<std::string> tokens;
    // A deleted entry stays in the list, so the checks can still see that its text has gone.
    bool deleted = false;
};
struct NoteState {
    std::string id;
    std::string title;
    // Stays empty until the first content update, since a note is created with a title alone. The
    // checks test for that before asking for the last token.
    std::vector<std::string> tokens;
    std::vector<EntryState> entries;
};

base::Json document(const std::string& token) {
    return {{"type", "doc"},
            {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", token}}}}}}}};
}

std::string readWhole(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are, which the comparison before and after a kill
    // depends on. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The note files of the vault (its trash and metadata left out), by vault path.
std::map<std::string, std::string> noteFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto item = std::filesystem::recursive_directory_iterator(root);
         item != std::filesystem::recursive_directory_iterator(); ++item) {
        const std::string name = item->path().filename().string();
        if (item->is_directory() && name.starts_with('.')) {
            // Skipping the folder's own entry would not be enough: the iterator would still go
            // into it, and trashed notes would count as notes of the vault.
            item.disable_recursion_pending();
            continue;
        }
        if (item->is_regular_file() && name.ends_with(".md")) {
            files[std::filesystem::relative(item->path(), root).string()] = readWhole(item->path());
        }
    }
    return files;
}

bool contains(const std::string& text, const std::string& token) {
    // Tokens end in "-end", so one never stands inside another.
    return text.find(token) != std::string::npos;
}

class CrashRun {
  public:
    explicit CrashRun(std::uint64_t seed) : random_(seed) {}

    // Every round works on the same vault and data folder, so each new process starts from what
    // the killed one left, and the notes recorded so far must hold across all rounds.
    void run(int kills) {
        for (int kill = 0; kill < kills; ++kill) {
            // Taken before the process starts, because even its start may write changes left
            // queued by the previous round.
            const std::map<std::string, std::string> before = noteFiles(vault_.root());
            {
                WatchProcess watch(vault_.root(), data_.root(), work_.path("watch.log"));
                const int operations = pick(1, 10);
                for (int op = 0; op < operations; ++op) {
                    operate(watch);
                }
                // Around the end of the writer's pause most of the time, so the kill lands in a
                // write cycle; sometimes anywhere before it.
                const int pauseMs = pick(0, 2) == 0 ? pick(0, 380) : pick(380, 520);
                // One time in three the pause is 0 to 380 ms, otherwise 380 to 520.
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                watch.kill();
            }
            checkAfterKill(before, kill);
            // An ASSERT in a helper returns from that helper alone, so the run has to ask here.
            // Going on would pile later failures on the first and change the files it was about.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        // The last process gets no new operations and is left to finish, so whatever was still
        // queued has to be written by it.
        WatchProcess last(vault_.root(), data_.root(), work_.path("watch.log"));
        ASSERT_EQ(last.finish(), 0) << readWhole(work_.path("watch.log"));
        checkAllWritten();
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // The ending makes a cut visible: "w-c-12-end" broken off as "w-c-1" is no token at all, where
    // a bare number would have passed for another one.
    std::string token() { return "w-c-" + std::to_string(++tokens_) + "-end"; }
    std::string title() { return "c-n" + std::to_string(++titles_); }
    // The list must not be empty. The reference holds until the list grows, which is why operate()
    // returns right after adding a note.
    template <class Item> Item& any(std::vector<Item>& items) {
        return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
    }

    // Waits for the answer and requires an "ok" in it. Callers record a change after this returns,
    // so the states describe what the process acknowledged.
    void call(WatchProcess& watch, const base::Json& operation, base::Json* answer = nullptr) {
        const auto reply = watch.call(operation);
        ASSERT_TRUE(reply && reply->contains("ok"))
            << operation.dump() << " → " << (reply ? reply->dump() : "nothing");
        if (answer != nullptr) {
            *answer = (*reply)["ok"];
        }
    }

    void operate(WatchProcess& watch) {
        const int roll = pick(0, 99);
        // The first three operations create notes. After that the widths are 15 for a new note, 35
        // for its text, 8 for its title, 17 for a new entry, 18 for an entry's text and 7 for a
        // delete. A note without entries gets one instead of the last two.
        if (roll < 15 || notes_.size() < 3) {
            NoteState note;
            note.title = title();
            base::Json created;
            call(watch, {{"op", "createNote"}, {"title", note.title}}, &created);
            note.id = created.value("noteId", "");
            notes_.push_back(note);
            return;
        }
        NoteState& note = any(notes_);
        if (roll < 50) {
            const std::string fresh = token();
            call(watch, {{"op", "updateNoteContent"}, {"noteId", note.id}, {"content", document(fresh)}});
            note.tokens.push_back(fresh);
        } else if (roll < 58) {
            const std::string renamed = title();
            call(watch, {{"op", "updateNoteTitle"}, {"noteId", note.id}, {"title", renamed}});
            // The old title is dropped: the checks accept the latest one as the file's name or in
            // the queue.
            note.title = renamed;
        } else if (roll < 75 || note.entries.empty()) {
            const std::string fresh = token();
            base::Json created;
            call(watch, {{"op", "createEntry"}, {"noteId", note.id}, {"content", document(fresh)}}, &created);
            note.entries.push_back({created.value("entryId", ""), {fresh}, false});
        } else {
            EntryState& entry = any(note.entries);
            // Picking a deleted entry uses up the operation without sending anything.
            if (entry.deleted) {
                return;
            }
            if (roll < 93) {
                const std::string fresh = token();
                call(watch,
                     {{"op", "updateEntryContent"}, {"entryId", entry.id}, {"content", document(fresh)}});
                entry.tokens.push_back(fresh);
            } else {
                call(watch, {{"op", "deleteEntry"}, {"entryId", entry.id}});
                entry.deleted = true;
            }
        }
    }

    const NoteState* noteWithId(const std::string& id) const {
        for (const NoteState& note : notes_) {
            if (note.id == id) {
                return &note;
            }
        }
        return nullptr;
    }

    // The queued events of the vault's space, as text, read from the data folder the killed
    // process left.
    std::string queuedText() const {
        auto storage = model::LocalStorage::open(data_.path("tamble.db"));
        if (!storage) {
            // With no store to open, nothing counts as queued, so after a kill the files must hold
            // every change themselves.
            return "";
        }
        model::VirtualClock clock;
        model::Outbox outbox(*storage.value(), clock);
        outbox.setOwner(std::string(model::kLocalOwner));
        std::string text;
        for (const model::OutboxEntry& entry :
             outbox.entries(model::localSpace(base::vaultIdForPath(vault_.root())))) {
            // One event per line as JSON. The checks search this text for tokens, ids and quoted
            // titles instead of interpreting each kind of event.
            text += entry.event->toJson().dump() + "\n";
        }
        return text;
    }

    // Works in two passes. The first goes over the files, tests each changed one for wholeness and
    // notes which file belongs to which note. The second goes over the acknowledged state and
    // looks for each change in that file or in the queue.
    void checkAfterKill(const std::map<std::string, std::string>& before, int kill) {
        SCOPED_TRACE("after kill " + std::to_string(kill + 1));
        static const std::regex wholeToken("^w-c-[0-9]+-end$");
        std::map<std::string, std::string> textOfNote;
        std::map<std::string, std::string> pathOfNote;
        for (const auto& [path, text] : noteFiles(vault_.root())) {
            SCOPED_TRACE(path + ":\n" + text);
            const auto old = before.find(path);
            // A file with the same bytes as before the round is a whole old text and skips the
            // tests below. It is still recorded, since the second pass would otherwise take its
            // note for unwritten. A file without an id goes under its path.
            if (old != before.end() && old->second == text) {
                const format::ParsedNote parsed =
                    format::readNoteFile(text, {format::PropertyNames::any(), ""});
                textOfNote[parsed.id.value_or(path)] = text;
                pathOfNote[parsed.id.value_or(path)] = path;
                continue;
            }
            // A new text is whole: it parses, names a note the operations made, and holds only
            // whole tokens of that note and its entries.
            ASSERT_TRUE(text.ends_with("\n"));
            const format::ParsedNote parsed = format::readNoteFile(text, {format::PropertyNames::any(), ""});
            ASSERT_TRUE(parsed.frontmatter && parsed.id);
            const NoteState* note = noteWithId(*parsed.id);
            ASSERT_NE(note, nullptr) << "a file that is no note of the vault";
            textOfNote[note->id] = text;
            pathOfNote[note->id] = path;
            // Holds every token the note and its entries ever had, as the kill may have come after
            // any of the writes. A token of another note is refused.
            std::set<std::string> own(note->tokens.begin(), note->tokens.end());
            for (const EntryState& entry : note->entries) {
                own.insert(entry.tokens.begin(), entry.tokens.end());
            }
            for (const format::ParsedEntry& entry : parsed.entries) {
                EXPECT_TRUE(entry.header.id) << "an entry header without its id";
            }
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // Each token is a paragraph of its own, so a line beginning like one must be
                // exactly one.
                if (line.starts_with("w-c-")) {
                    EXPECT_TRUE(std::regex_match(line, wholeToken) && own.contains(line))
                        << "not a whole token: " << line;
                }
            }
        }

        // Every acknowledged change is in the files or still queued.
        const std::string queued = queuedText();
        for (const NoteState& note : notes_) {
            SCOPED_TRACE("note " + note.id + " " + note.title);
            const auto file = textOfNote.find(note.id);
            if (file == textOfNote.end()) {
                // A missing file is accepted as long as some queued event names the note.
                EXPECT_TRUE(contains(queued, note.id)) << "a new note neither written nor queued";
                continue;
            }
            const std::string& text = file->second;
            // Just the latest token is required, because each update replaces the whole text.
            if (!note.tokens.empty()) {
                EXPECT_TRUE(contains(text, note.tokens.back()) || contains(queued, note.tokens.back()));
            }
            // The quotes matter: without them "c-n1" would also be found in "c-n12". The path has
            // no folder part, so the file must lie at the top of the vault.
            EXPECT_TRUE(pathOfNote[note.id] == note.title + ".md" ||
                        contains(queued, "\"" + note.title + "\""))
                << "the title is neither the file's name nor queued";
            for (const EntryState& entry : note.entries) {
                if (entry.deleted) {
                    // A delete carries no token to look for, so the queue is searched for the
                    // entry's id instead.
                    EXPECT_TRUE(!contains(text, entry.tokens.back()) || contains(queued, entry.id));
                } else {
                    EXPECT_TRUE(contains(text, entry.tokens.back()) || contains(queued, entry.tokens.back()))
                        << "entry " << entry.id;
                }
            }
        }
    }

    void checkAllWritten() {
        // An empty queue alone would not show that the changes arrived, so the files are compared
        // as well.
        EXPECT_EQ(queuedText(), "");
        const std::map<std::string, std::string> files = noteFiles(vault_.root());
        for (const NoteState& note : notes_) {
            SCOPED_TRACE("note " + note.id + " " + note.title);
            // Looked up by name, so every rename must have reached the disk. Titles come from a
            // counter and do not clash.
            const auto file = files.find(note.title + ".md");
            ASSERT_NE(file, files.end());
            const std::string& text = file->second;
            EXPECT_TRUE(contains(text, "id: " + note.id));
            if (!note.tokens.empty()) {
                EXPECT_TRUE(contains(text, note.tokens.back()));
            }
            for (const EntryState& entry : note.entries) {
                // One comparison covers both cases: a live entry's latest token must be there, a
                // deleted one's must not.
                EXPECT_EQ(contains(text, entry.tokens.back()), !entry.deleted) << "entry " << entry.id;
            }
        }
    }

    std::mt19937_64 random_;
    TempVault vault_;
    // Holds the database with the outbox, apart from the vault, so it outlives each killed process
    // and is not taken for a part of the notes.
    TempVault data_;
    TempVault work_;
    std::vector<NoteState> notes_;
    // Not reset between rounds, so a token found in a file points to one single write of the whole
    // run.
    int tokens_ = 0;
    int titles_ = 0;
};

TEST(VaultCrash, every_kill_leaves_whole_files_and_the_queue_and_the_next_start_writes_the_rest) {
    const char* chosen = std::getenv("TAMBLE_VAULT_CRASH_SEED");
    const std::uint64_t seed = chosen != nullptr ? std::strtoull(chosen, nullptr, 10)
                                                 : static_cast<std::uint64_t>(std::random_device{}());
    // Printed and flushed before the run starts. The seed repeats the choice of operations and
    // pauses; where exactly a kill lands still depends on the machine's timing.
    std::cout << "seed " << seed << " (TAMBLE_VAULT_CRASH_SEED repeats it)" << std::endl;
    // Thirty rounds of at most ten operations, so up to 300 changes, followed by the final start.
    CrashRun(seed).run(30);
}

} // namespace
} // namespace tamble::integration
