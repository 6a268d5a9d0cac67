#pragma once

#include "core/model/store.hpp"
#include "core/model/view_definition.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What a database row shows.
enum class RowKind { Entry, Note, Media };
inline constexpr std::array<std::string_view, 3> kRowKindNames = {"entry", "note", "media"};

/// The bit of a row kind, for the kinds a column applies to.
constexpr unsigned rowKindBit(RowKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

std::string rowId(RowKind kind, std::string_view recordId);

/// One row of a database view: an entry, a note or a card, as gathered for the view's note.
struct ViewRow {
    RowKind kind = RowKind::Entry;
    EntryPtr entry;
    NotePtr note;
    MediaPtr media;
    /// False for an item shown through a link rather than by the note's scope.
    bool own = true;
    LinkPtr link;
    /// For a card: the note it was found in.
    std::optional<std::string> in;

    const std::string& recordId() const;
    /// "entry:", "note:" or "media:" and the record's id.
    std::string id() const { return rowId(kind, recordId()); }
    /// The record's property values.
    const std::optional<PropertyValues>& properties() const;
};

/// The row id of a record: its kind's name, ":" and its id.
std::string rowId(RowKind kind, std::string_view recordId);

/// The kind and record id a row id names, or nothing for a text that is no row id.
std::optional<std::pair<RowKind, std::string>> parseRowId(std::string_view id);

/// The rows of a note's view by its scope, each record once, then the items linked into the note
/// (not own). Entries made by a repeat that nobody wrote in are left out, as the note leaves them
/// out.
std::vector<ViewRow> gatherRows(const Store& store, const Note& note, const ViewScope& scope);

/// Whether the viewer may change the note (and so its shared view): the note is their own.
bool mayEditNote(const Store& store, std::string_view noteId);

} // namespace tamble::model
