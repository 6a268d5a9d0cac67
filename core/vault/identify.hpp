#pragma once

#include "core/platform/shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamble::vault {

/// A note file read from disk, to be given an id it can keep.
struct IdentifyRequest {
    std::string relPath;
    std::string absPath;
    /// The text as read.
    std::string text;
    /// The frontmatter id the text carries, if any.
    std::optional<std::string> fileId;
    /// The vault path of another file that already holds `fileId`, if any.
    std::optional<std::string> claimedBy;
    std::string vaultId;
    /// Called, not copied: a minting function may keep a count.
    const std::function<std::string()>& mintId;
};

/// What identifying a note file decided.
struct Identified {
    std::string id;
    /// The text now on disk (the read text, or the one with the id written in).
    std::string text;
    bool idWritten = false;
    /// The note's entry ids were renewed too: the text must be read again.
    bool reidentified = false;
    /// The file changed between the read and the write; it is identified by its path for now.
    bool changedMeanwhile = false;
    /// The file was empty: identified by its path, nothing written. An editor saving in place
    /// empties a file before writing it again, and an id written then would take the file from it.
    bool empty = false;
    std::vector<std::string> warnings;
    std::vector<std::string> logLines;
};

/// Gives a note file its id: its own when no other file holds it and it is no calendar id;
/// otherwise a fresh one written in (entry ids renewed for a copy), and an id minted and written
/// into a file without one. Every write is a compare-and-write; a file whose frontmatter is not
/// valid YAML, that changed meanwhile or that is empty is identified by its path and left as it is.
Identified identifyNoteFile(platform::FileSystem& fs, const IdentifyRequest& request);

} // namespace tamble::vault
