// Full-text search over a generated vault, against ripgrep listing the files that hold the same
// words in the same run.
//
// The vault (10,000 notes by default) is opened into the model as the app opens it; the index is
// built once (timed on its own), then each query is timed as the app runs it: the index brought up
// to the model (nothing changed) and the FTS5 query with snippets. The peer lists the files that
// hold the query's first word (`rg -l -i -F`), warm, the way a second search finds the disk. A
// query of several words asks ripgrep for its rarest word only, which flatters the peer.
//
//   tamble_search_bench [NOTES] [ROUNDS]

#include "core/vault/search_index.hpp"
#include "tests/integration/live_vault.hpp"
#include "vault_generator.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tamble;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/tmp/tamble-search-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

// How long ripgrep takes to list the files holding the word, and how many it lists.
std::pair<double, int> ripgrep(const std::string& word, const std::string& root) {
    const std::string command = "rg -l -i -F --no-messages -- '" + word + "' '" + root + "' | wc -l";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    int files = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%d", &files) != 1) {
        files = -1;
    }
    const int status = pipe ? ::pclose(pipe) : -1;
    const double ms = msSince(start);
    return {ms, status == 0 ? files : -1};
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t notes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    if (std::system("rg --version > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "ripgrep (rg) is the peer and is not installed: apt-get install ripgrep\n");
        return 1;
    }
    Scratch scratch;
    const std::string root = scratch.path + "/vault";
    std::string error;
    bench::VaultShape shape;
    shape.noteCount = notes;
    shape.totalBytes = notes * 5'000;
    if (!bench::generateVault(root, shape, error)) {
        std::fprintf(stderr, "could not generate the vault: %s\n", error.c_str());
        return 1;
    }
    integration::LiveVault live(root, scratch.path + "/data");
    if (!live.ready()) {
        std::fprintf(stderr, "the vault did not open\n");
        return 1;
    }
    auto opened = vault::SearchIndex::open(scratch.path + "/data/search.db");
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    vault::SearchIndex& index = *opened.value();
    const auto building = Clock::now();
    const auto built = live.onEngine([&] { return index.refresh(live.store()); });
    const double buildMs = msSince(building);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return 1;
    }
    std::printf("%zu notes; index built in %.0f ms (%d notes indexed), once per start at most\n", notes,
                buildMs, built.value());

    const std::vector<std::string> queries = {"garden", "meeting notes", "quarterly", "recipe", "zzyzx"};
    std::vector<double> ours;
    std::vector<double> peers;
    for (const std::string& query : queries) {
        std::vector<double> times;
        std::size_t hits = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            const auto found = live.onEngine([&] { return index.search(live.store(), query, 50); });
            times.push_back(msSince(start));
            hits = found ? found.value().size() : 0;
        }
        const std::string word = query.substr(0, query.find(' '));
        std::vector<double> peerTimes;
        int files = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto [ms, listed] = ripgrep(word, root);
            peerTimes.push_back(ms);
            files = listed;
        }
        ours.push_back(median(times));
        peers.push_back(median(peerTimes));
        std::printf("  %-16s tamble %6.1f ms (%zu hits shown)   rg %6.1f ms (%d files)   ratio %.2f\n",
                    query.c_str(), ours.back(), hits, peers.back(), files, ours.back() / peers.back());
    }
    std::printf(
        "median over the queries: tamble %.1f ms, rg %.1f ms, ratio %.2f (goal: at most 50 ms and 2.0)\n",
        median(ours), median(peers), median(ours) / median(peers));
    return 0;
}
