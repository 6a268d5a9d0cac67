#pragma once

#include "core/format/markdown/vault_lookup.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/note_patch.hpp"
#include "core/vault/note_render.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tamble::vault {

/// One note to put in its file.
struct NoteToWrite {
    const model::Note& note;
    const std::vector<model::Entry>& entries;
    const std::vector<model::Link>& links;
    std::string relPath;
    bool isPeriodBody = false;
    /// The hash of the text last read or written there; a file that differs changed on disk.
    std::optional<std::string> expectedHash = std::nullopt;
    /// Cards the file holds may go only when allowed: the vault paths and media ids the person
    /// removed, and media deleted anywhere.
    bool checkDrops = true;
    std::set<std::string> allowedDrops = {};
    /// Keeps the file's previous text (in the vault's trash) before it is written over; answers
    /// where it went. Empty: nothing is kept.
    std::function<std::optional<std::string>(const std::string& relPath)> keepPrevious = {};
    /// The file's text, just read and found to hash as `expectedHash`: not read again. The file is
    /// still only replaced while it holds exactly this text.
    std::optional<std::string> currentText = std::nullopt;
    /// Where the note's body stands in the file, when tamble wrote the file as it is and only the
    /// body may have changed since: only the blocks that changed are then written again.
    const BodyLayout* layout = nullptr;
    /// A file at least this long comes back with its layout once written.
    std::size_t layoutFrom = kLayoutMinBytes;
};

/// Why a note was not written. Every kind but Failed holds the note: its changes stay queued.
struct NoteWriteRefusal {
    enum class Kind { UnresolvedMedia, DroppedMedia, ChangedOnDisk, NotDownloaded, Failed };
    Kind kind = Kind::Failed;
    std::string message;
};

/// What writing a note did.
struct NoteWritten {
    /// The text now on disk.
    std::string text;
    /// False when the file already held that text.
    bool wrote = false;
    /// Where the previous text was kept, when it was.
    std::optional<std::string> keptAt;
    /// Where the body stands in the text now, for a file long enough to keep it; versions and
    /// digest still to fill in, and its text and hash unless `hash` is given.
    std::optional<BodyLayout> layout;
    /// The text's content hash, when the write worked it out (with the layout's hash steps).
    std::optional<std::string> hash;
};

/// Writes a note into its file with the smallest change its new content allows: foreign
/// frontmatter keys and unchanged blocks stay as they were, nothing is written when nothing
/// changed, never over a file that changed on disk, and never when the new text would lose a card
/// the file holds or name a file this vault does not have. `vault` answers for reading the file's
/// cards.
std::variant<NoteWritten, NoteWriteRefusal> writeNote(platform::FileSystem& fs, const std::string& root,
                                                      const NoteToWrite& note, const RenderContext& context,
                                                      const format::markdown::VaultLookup& vault);

} // namespace tamble::vault
