#pragma once

#include "core/base/result.hpp"
#include "core/format/markdown/document.hpp"
#include "core/format/markdown/vault_lookup.hpp"
#include "core/model/body.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format::markdown {

/// A file shown as a card in a body.
struct CardRef {
    std::string kind;      ///< drawing, sheet, pdf or file
    std::string vaultPath; ///< where the file is
    std::string mediaId;
    std::string label;
};

/// A body read in a vault.
struct ReadBody {
    Node doc;
    std::vector<CardRef> cards;
    /// Pictures of files in `assets/`, each placed inline in the note.
    std::vector<std::string> placedAssets;
    /// A link had to be mended; the note should be rewritten so it reads right elsewhere too.
    bool repaired = false;
};

/// Reads one body (a note's own text or an entry's) of a note in folder `noteDir`: cards,
/// pictures, note links and hashtags resolved against the vault.
ReadBody readBody(std::string_view text, std::string_view noteDir, const VaultLookup& vault);

/// What the media resolver knows of a card's media: its display name and vault path.
struct ResolvedMedia {
    std::string name;
    std::string vaultPath;
};
using MediaResolver =
    std::function<std::optional<ResolvedMedia>(const std::string& mediaId, const std::string& storageKey)>;

/// The text a note link names a note by (its file's stem, or its path without `.md` where the
/// stem is not unique), or nothing for a note the vault does not know.
using NoteTargetResolver = std::function<std::optional<std::string>(const std::string& noteId)>;

/// Writes one body into a note file `depth` folders deep, with cards and pictures as links
/// relative to the note, and note links whose title does not name their note as
/// `[[target|title]]`. Fails when a card's media is unknown; `onPlainText` is told when the
/// document could only be written as plain text.
base::Result<std::string> writeBody(const model::Body& body, int depth, const MediaResolver& resolveMedia,
                                    const std::function<void()>& onPlainText = {},
                                    const NoteTargetResolver& resolveNote = {});

/// The kind a linked file has as a card (drawing, sheet, pdf, file), "image", or "" for none.
std::string cardKindOf(std::string_view vaultPath, const VaultLookup& vault);

/// Percent escapes decoded where they spell UTF-8; others kept.
std::string decodeUrl(std::string_view url);

/// `target` resolved against folder `dir`: "." and empty segments skipped, ".." removing one
/// (never above the vault; `climbed` tells when it tried).
std::string resolveVaultPath(std::string_view dir, std::string_view target, bool* climbed = nullptr);

} // namespace tamble::format::markdown
