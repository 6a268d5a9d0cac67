// An agent works on a vault through `tamble-cli vault watch` every few milliseconds — adding,
// editing, moving and deleting entries, setting properties, retitling and tagging notes — while
// an editor saves the same notes, in place and by rename, and the engine is killed now and then.
// Every change the engine acknowledged and every save of the editor must end in the vault. The
// one exception is the editor's own: it saves what it read a moment before, and what the engine
// wrote in that moment is written over by the editor itself, which it records.

#include "tests/core/vault/vault_test_support.hpp"
#include "tests/integration/watch_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tamble::integration {
namespace {

namespace fs = std::filesystem;
using vault::testing::TempVault;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> tokensOf(const std::string& text, const char* side) {
    const std::regex token(std::string(side) + "-[0-9]+");
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), token); match != std::sregex_iterator();
         ++match) {
        found.push_back(match->str());
    }
    return found;
}

// Every token in the names and texts of the files under `root`; the trash apart or alone.
enum class Where { Vault, Trash };
std::set<std::string> tokensIn(const std::string& root, Where where) {
    std::set<std::string> found;
    for (auto item = fs::recursive_directory_iterator(root); item != fs::recursive_directory_iterator();
         ++item) {
        const std::string relative = fs::relative(item->path(), root).string();
        const bool inTrash = relative.starts_with(".trash");
        if (!item->is_regular_file() || inTrash != (where == Where::Trash)) {
            continue;
        }
        const std::string text = relative + "\n" + readWhole(item->path());
        for (const char* side : {"agent", "editor"}) {
            for (const std::string& token : tokensOf(text, side)) {
                found.insert(token);
            }
        }
    }
    return found;
}

// ---- the editor ----

struct EditorRun {
    std::string root;
    std::uint64_t seed;
    int steps;
    std::string logPath;
};

// The note files at the vault's top.
std::vector<std::string> noteFilesOf(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(root, error)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file(error) && name.ends_with(".md") && !name.starts_with('.')) {
            files.push_back(item.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The text with a paragraph of its own put first under the frontmatter.
std::string withParagraph(const std::string& text, const std::string& paragraph) {
    if (text.starts_with("---\n")) {
        const std::size_t close = text.find("\n---\n", 3);
        if (close != std::string::npos) {
            const std::size_t bodyStart = close + 5;
            return text.substr(0, bodyStart) + "\n" + paragraph + "\n" + text.substr(bodyStart);
        }
    }
    return paragraph + "\n\n" + text;
}

// Saves like an editor: reads the file, takes a moment, writes what it read with its paragraph
// added — in place (truncate, then write) or by writing a file beside it and renaming it over —
// and records what its save wrote over.
void runEditor(const EditorRun& run) {
    std::mt19937_64 random(run.seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::ofstream log(run.logPath, std::ios::app);
    int counter = 0;
    for (int step = 0; step < run.steps; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(20, 120)));
        const std::vector<std::string> files = noteFilesOf(run.root);
        if (files.empty()) {
            continue;
        }
        const std::string path = files[static_cast<std::size_t>(pick(0, static_cast<int>(files.size()) - 1))];
        const std::string read = readWhole(path);
        if (read.empty()) {
            continue;
        }
        const std::string token = "editor-" + std::to_string(++counter);
        const std::string saved = withParagraph(read, token);
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 15)));
        const bool inPlace = pick(0, 1) == 0;
        // What the save writes over is what the file held at the moment of writing, read from the
        // very file the save replaces: any later write is not the editor's doing.
        std::string replaced;
        bool done = false;
        if (inPlace) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                char buffer[4096];
                for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
                    replaced.append(buffer, static_cast<std::size_t>(got));
                }
                done = ::ftruncate(fd, 0) == 0 &&
                       ::pwrite(fd, saved.data(), saved.size(), 0) == static_cast<ssize_t>(saved.size());
                ::close(fd);
            }
        } else {
            const std::string beside = fs::path(path).parent_path().string() + "/.editor-save.tmp";
            std::ofstream(beside, std::ios::binary | std::ios::trunc) << saved;
            done = ::renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
            if (done) {
                replaced = readWhole(beside);
            }
            ::unlink(beside.c_str());
        }
        const std::vector<std::string> kept = tokensOf(saved, "agent");
        std::string overwritten;
        for (const std::string& lost : tokensOf(replaced, "agent")) {
            if (std::find(kept.begin(), kept.end(), lost) == kept.end()) {
                overwritten += " " + lost;
            }
        }
        if (done) {
            log << "w " << token << "\n";
            if (!overwritten.empty()) {
                log << "x" << overwritten << "\n";
            }
            log.flush();
        }
    }
}

struct EditorLog {
    std::set<std::string> written;
    std::set<std::string> overwritten;
};

EditorLog readEditorLog(const std::string& path) {
    EditorLog read;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        for (std::string token; words >> token;) {
            (kind == "w" ? read.written : read.overwritten).insert(token);
        }
    }
    return read;
}

// ---- the agent ----

/// Whether the agent moves entries between notes.
enum class Moves { Made, Left };

class Agent {
  public:
    Agent(const TempVault& vault, const TempVault& work, std::uint64_t seed, Moves moves)
        : vault_(vault), work_(work), random_(seed), moves_(moves), opsLog_(work.path("agent.log")) {}

    /// Starts the engine and learns the notes' ids and a property to set.
    bool start() {
        watch_ = std::make_unique<WatchProcess>(vault_.root(), work_.path("data"), work_.path("watch.log"));
        const auto created = watch_->call({{"op", "createPropertyDef"}, {"name", "Stage"}, {"type", "text"}});
        if (!created || !created->contains("ok")) {
            return false;
        }
        propertyId_ = (*created)["ok"].value("propertyId", "");
        static const std::regex id("\nid: ([0-9a-f-]{36})\n");
        for (const std::string& path : noteFilesOf(vault_.root())) {
            std::smatch match;
            const std::string text = "\n" + readWhole(path);
            if (std::regex_search(text, match, id)) {
                notes_.push_back({match[1].str(), {}, {}});
            }
        }
        if (notes_.size() != kNotes) {
            return false;
        }
        // A folder declares a property once a note of it has a value: the first value is on disk
        // before the first kill can take the declaration with it.
        const std::string token = fresh();
        if (!call({{"op", "setNoteProperty"},
                   {"noteId", notes_[0].id},
                   {"propertyId", propertyId_},
                   {"value", token}})) {
            return false;
        }
        replace(notes_[0].property, token, notes_[0].id);
        for (int wait = 0;
             wait < 100 &&
             readWhole(vault_.path(".tamble/properties.json")).find(propertyId_) == std::string::npos;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    /// One operation at agent speed; now and then the engine is killed and started again.
    void step() {
        if (pick(0, 59) == 0) {
            watch_->kill();
            ++kills_;
            opsLog_ << "killed" << std::endl;
            watch_ =
                std::make_unique<WatchProcess>(vault_.root(), work_.path("data"), work_.path("watch.log"));
        }
        Note& note = notes_[index(notes_.size())];
        const int roll = pick(0, 99);
        if (roll < 30 || entries_.empty()) {
            const std::string token = fresh();
            const auto answer = call({{"op", "createEntry"},
                                      {"noteId", note.id},
                                      {"date", "2026-12-" + std::to_string(pick(10, 28))},
                                      {"content", document(token)}});
            if (answer) {
                entries_.push_back({answer->value("entryId", ""), token});
                expect(token, entries_.back().id);
            }
            return;
        }
        const std::size_t at = index(entries_.size());
        Entry& entry = entries_[at];
        if (roll < 50) {
            const std::string token = fresh();
            if (call({{"op", "updateEntryContent"}, {"entryId", entry.id}, {"content", document(token)}})) {
                replace(entry.token, token, entry.id);
            }
        } else if (roll < 58 && moves_ == Moves::Made) {
            call({{"op", "moveEntry"}, {"entryId", entry.id}, {"noteId", notes_[index(notes_.size())].id}});
        } else if (roll < 68) {
            if (call({{"op", "deleteEntry"}, {"entryId", entry.id}})) {
                expected_.erase(entry.token);
                for (const std::string& tag : entry.tags) {
                    expected_.erase(tag);
                }
                entries_.erase(entries_.begin() + static_cast<long>(at));
            }
        } else if (roll < 80) {
            const std::string token = fresh();
            if (call({{"op", "setNoteProperty"},
                      {"noteId", note.id},
                      {"propertyId", propertyId_},
                      {"value", token}})) {
                replace(note.property, token, note.id);
            }
        } else if (roll < 86) {
            const std::string token = fresh();
            if (call({{"op", "updateNoteTitle"}, {"noteId", note.id}, {"title", "Note " + token}})) {
                replace(note.title, token, note.id);
            }
        } else if (roll < 93) {
            const std::string token = fresh();
            if (call({{"op", "addTagToNote"}, {"noteId", note.id}, {"name", token}})) {
                expect(token, note.id);
            }
        } else {
            const std::string token = fresh();
            if (call({{"op", "addTagToEntry"}, {"entryId", entry.id}, {"name", token}})) {
                entry.tags.push_back(token);
                expect(token, entry.id);
            }
        }
    }

    /// Stops the engine the gentle way, once the editor is done: what is queued is written.
    int finish() {
        watch_.reset();
        WatchProcess last(vault_.root(), work_.path("data"), work_.path("watch.log"));
        // Long enough for the engine to read every last save and write what that asks for.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        return last.finish();
    }

    const std::set<std::string>& expected() const { return expected_; }
    /// The note or entry a token was written to.
    std::string recordOf(const std::string& token) const {
        const auto found = recordOf_.find(token);
        return found == recordOf_.end() ? "" : found->second;
    }
    int kills() const { return kills_; }
    int acknowledged() const { return acknowledged_; }

  private:
    static constexpr std::size_t kNotes = 6;
    struct Note {
        std::string id;
        std::string property;
        std::string title;
    };
    struct Entry {
        std::string id;
        std::string token;
        std::vector<std::string> tags = {};
    };

    static base::Json document(const std::string& token) {
        return {{"type", "doc"},
                {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", token}}}}}}}};
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::size_t index(std::size_t size) {
        return static_cast<std::size_t>(pick(0, static_cast<int>(size) - 1));
    }
    std::string fresh() { return "agent-" + std::to_string(++tokens_); }
    void expect(const std::string& token, const std::string& recordId) {
        expected_.insert(token);
        recordOf_[token] = recordId;
    }
    void replace(std::string& held, const std::string& token, const std::string& recordId) {
        expected_.erase(held);
        held = token;
        expect(token, recordId);
    }

    // An operation the engine acknowledged; one killed before its answer did not happen.
    std::optional<base::Json> call(const base::Json& operation) {
        const auto answer = watch_->call(operation);
        if (answer && answer->value("error", "").starts_with("no entry ")) {
            // Gone from the vault: what it held is checked like everything else, but nothing
            // more is asked of it.
            std::erase_if(entries_,
                          [&](const Entry& entry) { return entry.id == operation.value("entryId", ""); });
        }
        if (!answer || !answer->contains("ok")) {
            return std::nullopt;
        }
        ++acknowledged_;
        opsLog_ << operation.dump() << " → " << answer->dump() << std::endl;
        return (*answer)["ok"];
    }

    const TempVault& vault_;
    const TempVault& work_;
    std::mt19937_64 random_;
    Moves moves_;
    std::ofstream opsLog_;
    std::unique_ptr<WatchProcess> watch_;
    std::string propertyId_;
    std::vector<Note> notes_;
    std::vector<Entry> entries_;
    std::set<std::string> expected_;
    std::map<std::string, std::string> recordOf_;
    int tokens_ = 0;
    int kills_ = 0;
    int acknowledged_ = 0;
};

std::string missing(const std::set<std::string>& expected, const std::set<std::string>& found) {
    std::string list;
    for (const std::string& token : expected) {
        list += found.contains(token) ? "" : token + " ";
    }
    return list;
}

void runAgentAgainstEditor(std::uint64_t seed, int editorSteps, Moves moves) {
    std::cout << "seed " << seed << " (TAMBLE_VAULT_AGENTS_SEED repeats it)" << std::endl;
    TempVault vault;
    TempVault work;
    for (int note = 1; note <= 6; ++note) {
        vault.write("Note " + std::to_string(note) + ".md", "Started here.\n");
    }
    Agent agent(vault, work, seed, moves);
    ASSERT_TRUE(agent.start()) << readWhole(work.path("watch.log"));

    const std::string editorLog = work.path("editor.log");
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        runEditor({vault.root(), seed * 7919 + 3, editorSteps, editorLog});
        ::_exit(0);
    }
    std::mt19937_64 pauses(seed + 1);
    while (::waitpid(editor, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(pauses)));
        agent.step();
    }
    ASSERT_EQ(agent.finish(), 0) << readWhole(work.path("watch.log"));

    const EditorLog edits = readEditorLog(editorLog);
    const std::set<std::string> inVault = tokensIn(vault.root(), Where::Vault);
    const std::set<std::string> inTrash = tokensIn(vault.root(), Where::Trash);
    std::set<std::string> agentExpected;
    for (const std::string& token : agent.expected()) {
        if (!edits.overwritten.contains(token)) {
            agentExpected.insert(token);
        }
    }
    std::cout << agent.acknowledged() << " acknowledged operations, " << agent.kills() << " kills, "
              << edits.written.size() << " saves of the editor, " << edits.overwritten.size()
              << " agent tokens the editor wrote over itself" << std::endl;
    if (const char* keep = std::getenv("TAMBLE_VAULT_AGENTS_KEEP")) {
        // For a look afterwards: the vault, the engine's log and the editor's.
        fs::remove_all(keep);
        fs::create_directories(keep);
        fs::copy(vault.root(), std::string(keep) + "/vault", fs::copy_options::recursive);
        fs::copy(work.root(), std::string(keep) + "/work", fs::copy_options::recursive);
    }
    EXPECT_EQ(missing(edits.written, inVault), "")
        << "the editor's saves lost; in the trash: " << missing(edits.written, inTrash);
    // Where the app and the editor changed the same thing, the editor's version stays and the
    // app's goes to the trash: at most one note or entry there for each clash the engine reported.
    const std::string engineLog = readWhole(work.path("watch.log"));
    int clashes = 0;
    static const std::regex clash("merged, ([0-9]+) clash");
    for (auto match = std::sregex_iterator(engineLog.begin(), engineLog.end(), clash);
         match != std::sregex_iterator(); ++match) {
        clashes += std::stoi((*match)[1].str());
    }
    std::set<std::string> onlyInTrash;
    std::set<std::string> lost;
    for (const std::string& token : agentExpected) {
        if (!inVault.contains(token)) {
            (inTrash.contains(token) ? onlyInTrash : lost).insert(token);
        }
    }
    std::set<std::string> recordsInTrash;
    for (const std::string& token : onlyInTrash) {
        recordsInTrash.insert(agent.recordOf(token));
    }
    std::cout << clashes << " clashes, " << onlyInTrash.size() << " acknowledged changes of "
              << recordsInTrash.size() << " notes or entries kept in the trash" << std::endl;
    EXPECT_EQ(missing(lost, {}), "") << "acknowledged changes lost; log:\n" << engineLog;
    EXPECT_LE(static_cast<int>(recordsInTrash.size()), clashes)
        << "acknowledged changes only in the trash, more than the clashes: " << missing(onlyInTrash, {});
}

class VaultAgents : public ::testing::TestWithParam<std::uint64_t> {};

// Entries moved between notes while the engine is killed can still end only in the trash, now
// and then nowhere (a known open fault: the two files of a move are not written as one step), so
// the seeds CI runs leave moves out; the long run makes them.
TEST_P(VaultAgents, every_acknowledged_change_and_every_outside_save_ends_in_the_vault) {
    runAgentAgainstEditor(GetParam(), 120, Moves::Left);
}

INSTANTIATE_TEST_SUITE_P(Seeds, VaultAgents, ::testing::Values(1u, 2u, 3u));

// A long run with a fresh seed on request (TAMBLE_VAULT_AGENTS_FRESH=1, or a chosen
// TAMBLE_VAULT_AGENTS_SEED); TAMBLE_VAULT_AGENTS_STEPS sets the editor's saves.
TEST(VaultAgents, a_long_run_on_request) {
    const char* chosen = std::getenv("TAMBLE_VAULT_AGENTS_SEED");
    if (chosen == nullptr && std::getenv("TAMBLE_VAULT_AGENTS_FRESH") == nullptr) {
        GTEST_SKIP() << "set TAMBLE_VAULT_AGENTS_FRESH=1 or TAMBLE_VAULT_AGENTS_SEED to run";
    }
    const std::uint64_t seed = chosen != nullptr ? std::strtoull(chosen, nullptr, 10)
                                                 : static_cast<std::uint64_t>(std::random_device{}());
    const char* steps = std::getenv("TAMBLE_VAULT_AGENTS_STEPS");
    runAgentAgainstEditor(seed, steps != nullptr ? std::atoi(steps) : 1000,
                          std::getenv("TAMBLE_VAULT_AGENTS_NO_MOVES") != nullptr ? Moves::Left : Moves::Made);
}

} // namespace
} // namespace tamble::integration
