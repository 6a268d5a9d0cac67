#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tamble::format {

/// A frontmatter's YAML cut at its top-level keys, so keys can be kept, dropped or replaced as
/// written, comments and layout included.
struct YamlChunks {
    struct Chunk {
        std::string key;
        /// From the start of the key's line to where the next key's line starts.
        std::string text;
    };
    /// Blank and comment lines before the first key.
    std::string header;
    std::vector<Chunk> chunks;
    /// Blank and comment lines after the last value.
    std::string footer;
};

/// The text with a line break at its end, unless it is empty or has one: how YAML chunks are joined.
std::string withFinalBreak(std::string_view text);

/// Cuts YAML (ending in a line break) into header, chunks and footer. Nothing unless it parses
/// as one block mapping with scalar keys, each at the start of its line, and no `---` marker.
std::optional<YamlChunks> cutYamlChunks(std::string_view yaml);

/// The keys the note writer owns, normalised: the reserved frontmatter keys plus the given
/// property names (declared ones, and in a write after a rename or deletion the old name).
std::unordered_set<std::string> knownFrontmatterKeys(const std::vector<std::string>& propertyNames);

/// Told why a merge kept no foreign keys.
using MergeFallbackObserver = std::function<void(std::string_view reason)>;

/// The text to write when `newText` replaces `oldText`: the new text with the old frontmatter's
/// foreign keys (those not in `knownKeys`, compared normalised) kept as written, with the old
/// comment header and footer. Whenever keeping them cannot be done safely and checked, the new
/// text as it is.
std::string mergeForeignKeys(std::string_view oldText, std::string_view newText,
                             const std::unordered_set<std::string>& knownKeys,
                             const MergeFallbackObserver& onFallback = {});

/// The result of dropping frontmatter keys.
struct DroppedKeys {
    std::string text;
    int dropped = 0;
};

/// The text without the frontmatter keys whose normalised names are in `keys`; the whole block
/// goes when nothing is left. Nothing when the frontmatter cannot be cut.
std::optional<DroppedKeys> dropFrontmatterKeys(std::string_view text,
                                               const std::unordered_set<std::string>& keys);

/// The text with `id: <id>` as the first frontmatter key (a frontmatter made when there is none).
/// Nothing when the frontmatter is not valid YAML or holds something other than a mapping. An
/// existing `id` key is replaced rather than repeated, as a repeated key makes the YAML invalid.
std::optional<std::string> insertNoteId(std::string_view text, std::string_view id);

/// A copied file made a new note: its frontmatter id becomes `newId`, and every entry id outside
/// fenced code (header ids and legacy marker ids) a fresh id from `mintId`, except recurrence
/// occurrence ids, which name a day and not an entry.
std::optional<std::string> reidentifyCopy(std::string_view text, std::string_view newId,
                                          const std::function<std::string()>& mintId);

} // namespace tamble::format
