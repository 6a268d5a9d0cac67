// The store's cost per edit must not grow with the notebook: one entry changed among many copies
// only the path to it. Bytes allocated per operation are counted with a replaced operator new.

#include "core/model/clock.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/local_storage.hpp"
#include "core/model/outbox.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/store.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

// The replaced operator new below is malloc-based, which GCC cannot see when it pairs calls up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Counts every byte requested through the replaced operator new, and measures two things with the
// store: the bytes one entry edit allocates at three notebook sizes, and the time to set a
// property on 10,000 entries in one batch with an outbox attached. Both take their entries from
// storeWithEntries, which keeps one filled store per size.
std::atomic<std::size_t> allocatedBytes{0};

} // namespace

// Adds the size asked for, and the deletes never subtract it, so a difference between two readings
// includes temporaries already freed.
void* operator new(std::size_t size) {
    allocatedBytes += size;
    if (void* memory = std::malloc(size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace tamble::model {
namespace {

// The benchmark library may call a benchmark function several times while settling on an iteration
// count; the static map makes only the first call for a size pay for filling the store. Edits made
// by earlier calls stay in it.
Store& storeWithEntries(VirtualClock& clock, std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<Store>> stores;
    auto& store = stores[count];
    if (!store) {
        store = std::make_unique<Store>(clock);
        std::vector<EntryPtr> entries;
        for (std::size_t entryIdx = 0; entryIdx < count; ++entryIdx) {
            Entry entry;
            entry.id = "e" + std::to_string(entryIdx);
            entry.noteId = "n" + std::to_string(entryIdx % 100);
            entry.date = "2025-01-01";
            entries.push_back(std::make_shared<const Entry>(std::move(entry)));
        }
        store->setEntries(RecordList<Entry>(entries));
        // The result is dropped: this puts any work a first lookup does outside the measured
        // edits.
        store->entryById("e0");
    }
    return *store;
}

void updateOneEntryAmong(benchmark::State& state) {
    VirtualClock clock;
    Store& store = storeWithEntries(clock, static_cast<std::size_t>(state.range(0)));
    const std::string id = "e" + std::to_string(state.range(0) / 2);
    std::size_t bytes = 0;
    long long edits = 0;
    for (auto _ : state) {
        const std::size_t before = allocatedBytes;
        // The running number makes each text differ from the last, so every edit is a real change.
        // The Body is built between the two readings, so whatever it allocates counts as well.
        updateEntryContent(store, id, Body("edit " + std::to_string(edits++)));
        bytes += allocatedBytes - before;
    }
    state.counters["bytes_per_edit"] = static_cast<double>(bytes) / static_cast<double>(edits);
}
BENCHMARK(updateOneEntryAmong)->Arg(1000)->Arg(10000)->Arg(100000);

void enqueueAndCommitBatch(benchmark::State& state) {
    VirtualClock clock;
    const auto path = std::filesystem::temp_directory_path() / "tamble-model-bench.db";
    for (auto _ : state) {
        state.PauseTiming();
        // A database left by the previous iteration, or its write-ahead log and shared-memory
        // files, would carry old state into this one.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path.string() + suffix);
        }
        auto storage = std::move(LocalStorage::open(path.string())).value();
        Outbox outbox(*storage, clock);
        outbox.setOwner("user");
        // Declared after the outbox it points to, so it is destroyed first.
        Store store(clock, &outbox);
        store.setSignedIn("user");
        Store& source = storeWithEntries(clock, 10000);
        store.setEntries(source.entries());
        state.ResumeTiming();
        store.batchMutations([&] {
            for (int entryIdx = 0; entryIdx < 10000; ++entryIdx) {
                setEntryProperty(store, "e" + std::to_string(entryIdx), "p1", "High");
            }
        });
        benchmark::DoNotOptimize(outbox.queue().size());
    }
}
BENCHMARK(enqueueAndCommitBatch)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tamble::model

BENCHMARK_MAIN();
