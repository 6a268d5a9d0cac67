#pragma once

#include "core/model/body.hpp"

#include <cstddef>
#include <optional>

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

/// What a stretch of the base both sides changed differently becomes.
enum class ClashRule {
    /// Mine's blocks followed by theirs', so no one's text is lost from the body.
    KeepBoth,
    /// Theirs' blocks only: the caller keeps mine's version somewhere else.
    TheirsWin,
};

/// Merges what was typed here (mine) with what arrived from elsewhere (theirs), both grown from
/// base, block by block: a stretch only one side changed takes that side's blocks; where both
/// changed it differently, `rule` says what stays. Plain text bodies are taken in their document
/// form.
BodyMerge mergeBodies(const Body& base, const Body& mine, const Body& theirs,
                      ClashRule rule = ClashRule::KeepBoth);

/// Whether two bodies hold the same top-level blocks, ignoring how the text runs are split and
/// task item ids.
bool sameBlocks(const Body& a, const Body& b);

/// The body an incoming edit stores and the base its change event carries.
/// Whether a caller gave a usable base, {`updatedAt`, `content`}, with its text.
inline bool baseGiven(const std::optional<base::Json>& base) {
    return base && base->is_object() && base->contains("content");
}

struct ContentToStore {
    Body content;
    base::Json base;
    /// Whether the incoming text was merged into a body that had changed since its base.
    bool merged = false;
};

/// What to store when an editor's text arrives: `base` is the {`updatedAt`, `content`} the editor
/// started from (the present one when not given) and `present` the record's {`updatedAt`,
/// `content`} now. When the record's body is no longer the one the editor started from (the disk
/// or another edit changed it meanwhile), storing the incoming text as it is would erase that
/// change, so the three are merged; the merge is built on the present body, which becomes its base
/// for anyone merging it again.
ContentToStore contentToStore(const std::optional<base::Json>& base, const base::Json& present,
                              const Body& incoming);

} // namespace tamble::model
