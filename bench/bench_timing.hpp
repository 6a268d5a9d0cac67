#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace tamble::bench {

/// The middle of the measured values, steadier than their mean when another program takes the
/// machine for a moment.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The median time of a piece of work over some rounds, in milliseconds.
template <class Work> double medianMs(int rounds, Work&& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

} // namespace tamble::bench
