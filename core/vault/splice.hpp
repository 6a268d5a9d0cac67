#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::vault {

/// Above this many cells (old blocks + 1) × (new blocks + 1) the blocks are not matched.
inline constexpr std::size_t kMaxSpliceCells = 4'000'000;

/// A Markdown body cut into its top-level blocks: where each stands in the body and what it reads
/// as (the block's tree, as JSON text). Blocks a picture split out of one paragraph share its range.
struct TopLevelBlocks {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<std::string> keys;
    /// Whether the text defines link references, which reach links anywhere in it.
    bool definesReferences = false;
};

/// The top-level blocks of an LF body without frontmatter; nothing when their ranges overlap.
std::optional<TopLevelBlocks> topLevelBlocks(std::string_view body);

/// A note's new text with its unchanged blocks in their old form.
struct Splice {
    std::string text;
    std::size_t changedBlocks = 0;
    std::size_t totalBlocks = 0;
};

/// The new text of a note with every top-level block that did not change kept exactly as the old
/// text wrote it (bullets, blank lines, heading styles), so editing one paragraph rewrites only
/// that paragraph. Nothing when the texts cannot be matched block by block, or when the spliced
/// text would not read back as the new one; the caller then writes the new text whole.
std::optional<Splice> preserveUnchanged(std::string_view oldText, std::string_view newText);

} // namespace tamble::vault
