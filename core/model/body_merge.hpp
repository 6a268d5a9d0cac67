#pragma once

#include "core/model/body.hpp"

#include <cstddef>

namespace tamble::model {

/// Above this many cells (base blocks + 1) × (side blocks + 1) in either matching table, the two
/// sides are not matched block by block but kept whole, one after the other.
inline constexpr std::size_t kMaxMergeCells = 4'000'000;

/// What a three-way merge of two bodies grown from one base gives.
struct BodyMerge {
    /// The merged body: one side as given when only the other side kept the base's blocks,
    /// otherwise a document (one empty paragraph when no block is left).
    Body doc;
    /// How many stretches of the base both sides changed differently; each keeps both versions.
    int clashes = 0;
    bool theirsChanged = false;
    bool mineChanged = false;
};

/// Merges what was typed here (mine) with what arrived from elsewhere (theirs), both grown from
/// base, block by block: a stretch only one side changed takes that side's blocks; where both
/// changed it differently, mine's blocks are followed by theirs', so no one's text is lost. Plain
/// text bodies are taken in their document form.
BodyMerge mergeBodies(const Body& base, const Body& mine, const Body& theirs);

/// Whether two bodies hold the same top-level blocks, ignoring how the text runs are split and
/// task item ids.
bool sameBlocks(const Body& a, const Body& b);

} // namespace tamble::model
