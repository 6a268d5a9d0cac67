#pragma once

#include "core/base/json.hpp"
#include "core/format/entry_blocks.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/property_values.hpp"
#include "core/model/body.hpp"
#include "core/model/entry.hpp"
#include "core/model/note.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::format {

/// How a note file is read.
struct NoteReadOptions {
    /// Which frontmatter keys and field keys count as properties.
    PropertyNames propertyNames;
    /// The title when the frontmatter has none: the file name without `.md`.
    std::string filenameStem;
};

/// A note file as read.
struct ParsedNote {
    std::optional<std::string> id;
    /// The frontmatter title when present (even empty), else the file name stem.
    std::string title;
    /// Nothing when the file has no frontmatter or its YAML is invalid.
    std::optional<FrontmatterData> frontmatter;
    /// The note's own text, trimmed.
    std::string body;
    std::vector<ParsedEntry> entries;
};

/// Reads a note file: CRLF is taken as LF, the frontmatter is read, and the rest is cut into the
/// note's text and its entries.
ParsedNote readNoteFile(std::string_view text, const NoteReadOptions& options);

/// The name of a tag id, or nothing for a tag that is unknown.
using TagNameLookup = std::function<std::optional<std::string>(std::string_view tagId)>;
/// A record's property values as the (name, file value) pairs to write, in order.
using PropertyPairsLookup =
    std::function<std::vector<std::pair<std::string, base::Json>>(const model::PropertyValues&)>;
/// The Markdown text of a body: the note's own (`entry` null) or an entry's. An empty document
/// gives the empty string.
using BodySerializer = std::function<std::string(const model::Body&, const model::Entry* entry)>;

/// How a note file is written.
struct NoteWriteOptions {
    TagNameLookup tagName;
    PropertyPairsLookup properties;
    /// The note's `links` items, already as wikilink strings.
    std::vector<std::string> links;
    /// The file name stem the note is written under; `title` is written when it differs.
    std::string fileStem;
    /// False for calendar period files, which carry neither `id` nor `title`.
    bool writeIdentity = true;
    BodySerializer serializeBody;
};

/// The text of a body when no Markdown serialiser is given: plain text as it is; for a document
/// tree the text of its blocks, one paragraph each.
std::string plainBodyText(const model::Body& body);

/// Runs of three or more line breaks made two, except inside fenced code, whose blank lines are
/// the code's own: collapsing them would change the code at every save.
std::string collapseBlankLines(const std::string& text);

/// The frontmatter fields the writer writes for a note.
FrontmatterData noteFrontmatter(const model::Note& note, const NoteWriteOptions& options);

/// One entry's block: a blank line, `---`, a blank line, the header, the fields and the body.
std::string writeEntryBlock(const model::Entry& entry, std::string_view noteId,
                            const NoteWriteOptions& options);

/// A whole note file: frontmatter, the note's text, then its entries in display order, with runs
/// of blank lines collapsed and exactly one final line break.
std::string writeNoteFile(const model::Note& note, const std::vector<model::Entry>& entries,
                          const NoteWriteOptions& options);

} // namespace tamble::format
