#pragma once

#include "core/base/json.hpp"
#include "core/format/note_file.hpp"

#include <string>
#include <string_view>

namespace tamble::format {

/// A parsed note as JSON: id, title, frontmatter data, body text and entries with their header
/// fields, fields and body text. What `tamble-cli note read` prints.
base::Json parsedNoteToJson(const ParsedNote& note);

/// A note and its entries ready for writeNoteFile, made from that JSON. Tags and properties are
/// named rather than declared, so tag names stand for tag ids and property values are written as
/// given; `fileStem` names the file the note is written to (else the title's file name), and
/// `identity` false writes a calendar period file (no `id`, no `title`).
struct NoteForWriting {
    model::Note note;
    std::vector<model::Entry> entries;
    NoteWriteOptions options;
    /// The property names the JSON carries, which the foreign-key merge treats as known.
    std::vector<std::string> propertyNames;
};
NoteForWriting noteForWriting(const base::Json& json);

/// The file text for that JSON: what `tamble-cli note write` prints.
std::string writeNoteJson(const base::Json& json);

} // namespace tamble::format
