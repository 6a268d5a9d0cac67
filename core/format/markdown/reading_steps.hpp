#pragma once

#include <cstddef>
#include <cstdint>

namespace tamble::format::markdown {

/// Steps the reader has taken on this thread: characters its scans looked at, rules it tried,
/// delimiter openers it walked past, bytes it copied. Tests compare the count across input sizes
/// to show that reading takes work in proportion to the text; each loop adds its count once, so
/// keeping it costs next to nothing.
inline thread_local std::uint64_t readingSteps = 0;

inline void countSteps(std::size_t steps) {
    readingSteps += steps;
}

/// Counts the steps of one scan in a local and adds them up when the scan ends, so a loop over
/// characters pays a register increment per step, not a thread-local one.
struct ScanSteps {
    std::size_t count = 0;

    ScanSteps() = default;
    ScanSteps(const ScanSteps&) = delete;
    ScanSteps& operator=(const ScanSteps&) = delete;
    ~ScanSteps() { readingSteps += count; }
};

} // namespace tamble::format::markdown
