/*
 * Keeps one vault open and serves operations read as JSON lines from standard input until the
 * input ends or SIGINT or SIGTERM arrives. The calling thread reads lines and prints answers,
 * while onEngine hands the work on the store, engine and writer to the loop's thread and waits for
 * it. A request is therefore answered before the next line is read. The writer exists only after a
 * successful open, and at the end it is drained before the engine closes and the loop stops.
 */
#include "cli/vault_watch.hpp"

#include "core/base/ids.hpp"
#include "core/model/local_storage.hpp"
#include "core/model/operation_calls.hpp"
#include "core/model/outbox.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/vault/vault_engine.hpp"
#include "core/vault/write_cycle.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace tamble::cli {

namespace {

// The signal handler does nothing but set this flag; nextLine looks at it between waits, so the
// shutdown itself runs as ordinary code.
std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested = true;
}

// Blocks until the work has run, which is why the lambda may capture the caller's locals and the
// promise by reference. The work has to return a value, because its result is passed to set_value.
template <class Work> auto onEngine(platform::EngineLoop& loop, Work work) {
    std::promise<decltype(work())> answer;
    loop.post([&] { answer.set_value(work()); });
    return answer.get_future().get();
}

// Reads one line of standard input, giving up when a stop is asked for; nothing at the end.
std::optional<std::string> nextLine() {
    std::string line;
    while (!stopRequested) {
        // The wait ends after 200 ms at the latest, so a stop is noticed even when no input comes.
        // A timeout or an interrupted poll goes round again; any other poll error ends the input.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 200);
        if (ready < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (ready <= 0) {
            continue;
        }
        // Reading one byte at a time leaves the rest in the descriptor, where poll can see it; a
        // buffered read could hold back a whole line that poll no longer reports.
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        // A last line without a newline is still returned, and the next call then reports the end.
        // An empty line comes back as an empty string, which is not the end.
        if (got <= 0) {
            return line.empty() ? std::nullopt : std::optional(line);
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return std::nullopt;
}

// The note or entry an operation names that the model does not hold. Creating an entry with an
// id of its own names no existing entry.
std::optional<std::string> missingRecord(const model::Store& store, const base::Json& args) {
    // The entry is looked up before the note, so a request naming both reports the missing entry.
    // Ids that are absent or not strings are left for callOperation to deal with.
    if (const auto entryId = args.find("entryId");
        entryId != args.end() && entryId->is_string() && !store.entryById(entryId->get<std::string>())) {
        return "no entry " + entryId->get<std::string>() +
               " — deleted, or dropped by a save of its note's file";
    }
    if (const auto noteId = args.find("noteId");
        noteId != args.end() && noteId->is_string() && !store.noteById(noteId->get<std::string>())) {
        return "no note " + noteId->get<std::string>();
    }
    return std::nullopt;
}

} // namespace

std::string defaultCliDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset; without HOME as well, the folder is made under the
    // current directory.
    const std::string base = dataHome != nullptr && *dataHome != '\0' ? dataHome
                             : home != nullptr                        ? std::string(home) + "/.local/share"
                                                                      : ".";
    return base + "/tamble-cli";
}

int runVaultWatch(const std::string& root, const std::string& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    auto storage = model::LocalStorage::open(dataFolder + "/tamble.db");
    if (!storage) {
        std::fprintf(stderr, "cannot open %s/tamble.db: %s\n", dataFolder.c_str(), storage.error().c_str());
        return 1;
    }
    // Set before the vault opens, so a signal during the open is remembered: nextLine then returns
    // nothing at once and the normal closing steps run.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    platform::DiskFileSystem fs;
    platform::HostSeam noHost;
    platform::EngineLoop loop;
    model::Outbox outbox(*storage.value(), loop);
    model::Store store(loop, &outbox);
    vault::VaultEngine engine({fs, noHost}, store, root);
    std::unique_ptr<vault::VaultWriter> writer;
    const auto print = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    // The opening is one piece of work on the engine thread. The log handler is in place before
    // open so that its lines are printed, and the writer is made only in the Ready state, so a
    // false result means there is no writer to drain.
    const bool ready = onEngine(loop, [&] {
        outbox.setOwner(std::string(model::kLocalOwner));
        engine.onLog(print);
        engine.keepMovesIn(*storage.value());
        engine.open();
        if (engine.status().state != vault::VaultStatus::State::Ready) {
            return false;
        }
        writer = std::make_unique<vault::VaultWriter>(engine, store, platform::Shell{fs, noHost});
        writer->onReconcile([&engine](std::vector<std::string> paths) { engine.reconcilePaths(paths); });
        writer->onSaveFailure([&print](const vault::SaveFailure& failure) {
            print("[notice] " + failure.action + ": " + failure.description);
        });
        writer->runNow();
        return true;
    });
    if (!ready) {
        std::fprintf(stderr, "%s\n", engine.status().message.c_str());
        loop.stop();
        return 1;
    }
    std::fprintf(stderr, "[local] %s: watching %s\n", engine.name().c_str(), root.c_str());

    while (const auto line = nextLine()) {
        if (line->find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // Parsing without exceptions turns bad JSON into a discarded value, so a malformed line
        // gets an error answer and the watch goes on.
        const base::Json request = base::Json::parse(*line, nullptr, false);
        base::Json answer;
        if (request.is_discarded() || !request.is_object() || !request.contains("op") ||
            !request["op"].is_string()) {
            answer = {{"error", "each line must be a JSON object with an \"op\""}};
        } else {
            answer = onEngine(loop, [&] {
                base::Json args = request;
                // A new note without a parent goes into the watched folder.
                if (args["op"] == "createNote" && !args.contains("parentId")) {
                    args["parentId"] = base::localRootNoteId(engine.vaultId());
                }
                // An agent told "ok" for a change to a note or entry that is gone (deleted, or
                // dropped by another program's save) would count a change that went nowhere.
                if (const auto missing = missingRecord(store, args)) {
                    return base::Json{{"error", *missing}};
                }
                const auto result = model::callOperation(store, args["op"].get<std::string>(), args);
                return result ? base::Json{{"ok", result.value()}} : base::Json{{"error", result.error()}};
            });
        }
        std::printf("%s\n", answer.dump().c_str());
        // Flushed after each answer, since output to a pipe is buffered and a program waiting for
        // its answer would otherwise hang.
        std::fflush(stdout);
    }

    // What is still queued is written before the vault closes.
    onEngine(loop, [&] {
        // The writer works on the engine and store, so it is emptied while the engine is open and
        // destroyed before either of them.
        writer->drain();
        engine.close();
        writer.reset();
        return true;
    });
    loop.stop();
    return 0;
}

} // namespace tamble::cli
