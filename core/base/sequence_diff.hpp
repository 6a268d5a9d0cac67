#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tamble::base {

/// A pair of equal elements, one from each sequence, that a diff keeps in place.
struct MatchedPair {
    std::size_t left = 0;
    std::size_t right = 0;
};

/// The elements two sequences share, in order, as few insertions and deletions apart as Myers'
/// greedy algorithm finds: pairs (index in `left`, index in `right`). Nothing when more than
/// `maxEdits` insertions and deletions would be needed, so that two unrelated texts cost a bounded
/// amount of work (the search keeps about maxEdits² counters).
template <class Sequence>
std::optional<std::vector<MatchedPair>> matchSequences(const Sequence& left, const Sequence& right,
                                                       std::size_t maxEdits) {
    const std::size_t leftSize = left.size();
    const std::size_t rightSize = right.size();
    std::size_t head = 0;
    while (head < leftSize && head < rightSize && left[head] == right[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < leftSize - head && tail < rightSize - head &&
           left[leftSize - 1 - tail] == right[rightSize - 1 - tail]) {
        ++tail;
    }
    const auto n = static_cast<std::int64_t>(leftSize - head - tail);
    const auto m = static_cast<std::int64_t>(rightSize - head - tail);
    std::vector<MatchedPair> pairs;
    pairs.reserve(std::min(leftSize, rightSize));
    for (std::size_t idx = 0; idx < head; ++idx) {
        pairs.push_back({idx, idx});
    }
    const auto same = [&](std::int64_t x, std::int64_t y) {
        return left[head + static_cast<std::size_t>(x)] == right[head + static_cast<std::size_t>(y)];
    };

    if (n > 0 || m > 0) {
        const std::int64_t limit = std::min<std::int64_t>(n + m, static_cast<std::int64_t>(maxEdits));
        // frontier[k + limit + 1]: the furthest x reached on diagonal k = x - y.
        std::vector<std::int64_t> frontier(static_cast<std::size_t>(2 * limit + 3), 0);
        const auto at = [&](std::int64_t k) -> std::int64_t& {
            return frontier[static_cast<std::size_t>(k + limit + 1)];
        };
        // rounds[d] holds the frontier after round d, diagonals -d..d, for walking back.
        std::vector<std::vector<std::int64_t>> rounds;
        std::int64_t found = -1;
        for (std::int64_t d = 0; d <= limit && found < 0; ++d) {
            for (std::int64_t k = -d; k <= d; k += 2) {
                std::int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
                std::int64_t y = x - k;
                while (x < n && y < m && same(x, y)) {
                    ++x;
                    ++y;
                }
                at(k) = x;
                if (x >= n && y >= m) {
                    found = d;
                }
            }
            rounds.emplace_back(frontier.begin() + (limit + 1 - d), frontier.begin() + (limit + 2 + d));
        }
        if (found < 0) {
            return std::nullopt;
        }
        std::vector<MatchedPair> middle;
        std::int64_t x = n;
        std::int64_t y = m;
        for (std::int64_t d = found; d > 0; --d) {
            const std::vector<std::int64_t>& before = rounds[static_cast<std::size_t>(d - 1)];
            const auto prior = [&](std::int64_t k) { return before[static_cast<std::size_t>(k + d - 1)]; };
            const std::int64_t k = x - y;
            const std::int64_t priorK = (k == -d || (k != d && prior(k - 1) < prior(k + 1))) ? k + 1 : k - 1;
            const std::int64_t priorX = prior(priorK);
            const std::int64_t priorY = priorX - priorK;
            const std::int64_t startX = priorK == k + 1 ? priorX : priorX + 1;
            const std::int64_t startY = startX - k;
            while (x > startX && y > startY) {
                --x;
                --y;
                middle.push_back({static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
            }
            x = priorX;
            y = priorY;
        }
        while (x > 0 && y > 0) {
            --x;
            --y;
            middle.push_back({static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        }
        for (auto pair = middle.rbegin(); pair != middle.rend(); ++pair) {
            pairs.push_back({pair->left + head, pair->right + head});
        }
    }
    for (std::size_t idx = 0; idx < tail; ++idx) {
        pairs.push_back({leftSize - tail + idx, rightSize - tail + idx});
    }
    return pairs;
}

} // namespace tamble::base
