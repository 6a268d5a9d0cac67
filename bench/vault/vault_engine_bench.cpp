// How quickly an open vault follows its folder, and what writing a small edit costs.
//
// (a) An outside program saves a note; how long until the model holds the new text: median and
//     90th percentile of 100 saves, against the 500 ms the engine waits for the folder to be quiet.
// (b) One paragraph edited in a 1 MB note: the write cycle that puts it on disk, against a plain
//     atomic write (temporary file, fsync, rename) of the same text, measured in turns.
//
//   tamble_vault_engine_bench [SAVES] [ROUNDS]

#include "core/model/note_operations.hpp"
#include "core/platform/disk_file_system.hpp"
#include "tests/integration/live_vault.hpp"
#include "tests/integration/vault_pictures.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tamble;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// A folder under the system's temporary folder, removed at the end.
struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/tmp/tamble-engine-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An editor's save: a temporary file renamed over the note.
void saveLikeAnEditor(const std::string& path, const std::string& text) {
    writeFile(path + ".editor-tmp", text);
    std::filesystem::rename(path + ".editor-tmp", path);
}

void outsideSaveLatency(int saves) {
    Scratch scratch;
    const std::string root = scratch.path + "/vault";
    std::filesystem::create_directories(root);
    constexpr int kNotes = 20;
    for (int note = 0; note < kNotes; ++note) {
        writeFile(root + "/Note " + std::to_string(note) + ".md",
                  "---\nid: bench-" + std::to_string(note) + "\n---\n\nFirst text.\n");
    }
    integration::LiveVault live(root, scratch.path + "/data");
    if (!live.ready()) {
        std::fprintf(stderr, "the vault did not open\n");
        std::exit(1);
    }
    std::vector<double> latencies;
    for (int save = 0; save < saves; ++save) {
        const int note = save % kNotes;
        const std::string id = "bench-" + std::to_string(note);
        const std::string token = "saved-" + std::to_string(save);
        const auto start = Clock::now();
        saveLikeAnEditor(root + "/Note " + std::to_string(note) + ".md",
                         "---\nid: " + id + "\n---\n\nText " + token + " from outside.\n");
        bool seen = false;
        while (!seen && msSince(start) < 10'000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            seen = live.onEngine([&] {
                const model::NotePtr held = live.store().noteById(id);
                return held && integration::bodyText(held->content).find(token) != std::string::npos;
            });
        }
        if (!seen) {
            std::fprintf(stderr, "save %d never reached the model\n", save);
            std::exit(1);
        }
        latencies.push_back(msSince(start));
    }
    const double median = percentile(latencies, 0.5);
    const double p90 = percentile(latencies, 0.9);
    std::printf("== outside save to model, %d saves of %d notes\n", saves, kNotes);
    std::printf("median %7.1f ms   p90 %7.1f ms   min %7.1f ms   max %7.1f ms\n", median, p90,
                percentile(latencies, 0), percentile(latencies, 1));
    std::printf("median / 500 ms quiet period: %.2fx   p90 / 500 ms: %.2fx\n", median / 500.0, p90 / 500.0);
}

// About 1 MB of paragraphs.
base::Json bigDocument(std::size_t* bytes) {
    base::Json blocks = base::Json::array();
    *bytes = 0;
    for (int paragraph = 0; *bytes < 1'000'000; ++paragraph) {
        std::string text = "Paragraph " + std::to_string(paragraph) + ":";
        while (text.size() < 190) {
            text += " the quick brown fox jumps over the lazy dog";
        }
        *bytes += text.size() + 2;
        blocks.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}});
    }
    return {{"type", "doc"}, {"content", blocks}};
}

void bigNoteEdit(int rounds) {
    Scratch scratch;
    const std::string root = scratch.path + "/vault";
    std::filesystem::create_directories(root);
    writeFile(root + "/Big.md", "---\nid: bench-big\n---\n\nStart.\n");
    integration::LiveVault live(root, scratch.path + "/data");
    if (!live.ready()) {
        std::fprintf(stderr, "the vault did not open\n");
        std::exit(1);
    }
    std::size_t bytes = 0;
    base::Json document = bigDocument(&bytes);
    // The first write puts the whole note on disk; the rounds then change one paragraph each.
    live.onEngine([&] {
        model::updateNoteContent(live.store(), "bench-big", model::Body::fromTree(document));
        live.runWriteCycleNow();
        return true;
    });
    const std::string notePath = root + "/Big.md";
    const std::string peerPath = scratch.path + "/peer.md";
    platform::DiskFileSystem disk;
    std::vector<double> cycles;
    std::vector<double> plain;
    const std::size_t paragraphs = document["content"].size();
    for (int round = 0; round < rounds; ++round) {
        // Let the watcher's echo of the last write pass before timing the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        auto& block = document["content"][static_cast<std::size_t>(round * 7919) % paragraphs];
        block["content"][0]["text"] = "Edited in round " + std::to_string(round) + ".";
        cycles.push_back(live.onEngine([&] {
            model::updateNoteContent(live.store(), "bench-big", model::Body::fromTree(document));
            const auto start = Clock::now();
            live.runWriteCycleNow();
            return msSince(start);
        }));
        std::ifstream in(notePath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto start = Clock::now();
        if (!disk.writeText(peerPath, text)) {
            std::fprintf(stderr, "the plain write failed\n");
            std::exit(1);
        }
        plain.push_back(msSince(start));
    }
    const double cycle = percentile(cycles, 0.5);
    const double write = percentile(plain, 0.5);
    std::printf("== one paragraph edited in a %.2f MB note, median of %d rounds\n",
                static_cast<double>(std::filesystem::file_size(notePath)) / 1e6, rounds);
    std::printf("write cycle          %8.2f ms\n", cycle);
    std::printf("plain atomic write   %8.2f ms   (temporary file, fsync, rename)\n", write);
    std::printf("cycle / plain write: %.2fx\n", cycle / write);
}

} // namespace

int main(int argc, char** argv) {
    const int saves = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    outsideSaveLatency(saves);
    bigNoteEdit(rounds);
    return 0;
}
