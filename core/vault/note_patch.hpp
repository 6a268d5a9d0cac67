#pragma once

#include "core/base/content_hash.hpp"

#include "core/model/entry.hpp"
#include "core/model/link.hpp"
#include "core/model/note.hpp"
#include "core/vault/note_render.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::vault {

/// Where a note's own body stands in its file, block by block, as tamble last wrote it: lets the
/// next edit of that body replace in the file only the blocks that changed, without reading or
/// writing the rest of a long note again.
struct BodyLayout {
    /// The hash of the file text this describes, and the note version and entries that text holds.
    std::string fileHash;
    /// That text itself: a file found holding exactly it needs no hashing to be known unchanged.
    std::shared_ptr<const std::string> text;
    /// The hash's state at the start of each block of that text, in order: the hash of a text
    /// that begins the same way goes on from the last of them before the first difference.
    std::vector<std::pair<std::size_t, base::ContentHashState>> hashSteps;
    model::NotePtr note;
    std::vector<std::shared_ptr<const model::Entry>> entries;
    /// The frontmatter the writer made for that version, and the digest of the vault's names the
    /// text was written with.
    std::string frontmatter;
    std::uint64_t contextDigest = 0;
    /// Where the text after the frontmatter begins.
    std::size_t bodyStart = 0;
    /// Every top-level block after the frontmatter, the entries' included: where it stands in the
    /// file text and a digest of what it reads as.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<std::uint64_t> keys;
    /// For each top-level block of the note's body, the first of the file's blocks it wrote; one
    /// more at the end, where the body's blocks stop.
    std::vector<std::size_t> firstBlock;
};

/// The hash of `text`, the file `layout` describes, filling in the layout's hash steps (its text is
/// the caller's to fill in); taken from the first difference with the text of `before` (the layout
/// of what the file held) onwards only.
std::string hashWritten(BodyLayout& layout, const BodyLayout* before, std::string_view text);

/// Notes whose file is at least this long keep a layout once written.
inline constexpr std::size_t kLayoutMinBytes = 32 * 1024;

/// A digest of everything in the context that changes how a body or an entry is written: note
/// paths, media names, tag names and property definitions.
std::uint64_t contextDigest(const RenderContext& context);

/// The layout of `text`, the file of `note` at `relPath` just written: nothing when its blocks are
/// not, block for block, what the body's blocks are written as, or when it defines link
/// references (which reach every block). The caller fills in the hash, the versions and the digest.
std::optional<BodyLayout> layoutOf(std::string_view text, const model::Note& note,
                                   const std::vector<model::Link>& links, const std::string& relPath,
                                   bool isPeriodBody, const RenderContext& context);

/// A note file with only the blocks of its body that changed written again.
struct PatchedNote {
    std::string text;
    /// The layout of the new text, hash, versions and digest still to fill in.
    BodyLayout layout;
    /// The old text the new blocks replaced, and those blocks (a JSON array), for checking what
    /// cards went.
    std::string replaced;
    base::Json blocks = base::Json::array();
};

/// The file text of `note`, whose file is `oldText` as `layout` describes it, when only the
/// note's body changed: the old text with the blocks that changed written anew (kept as the old
/// text had them wherever their content did not change). Nothing when anything else changed, or
/// when the new blocks would not read back on their own among their neighbours; the caller then
/// writes the whole note.
std::optional<PatchedNote> patchNoteFile(const BodyLayout& layout, const model::Note& note,
                                         const std::vector<model::Link>& links, const std::string& relPath,
                                         bool isPeriodBody, std::string_view oldText,
                                         const RenderContext& context);

} // namespace tamble::vault
