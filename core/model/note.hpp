#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/body.hpp"
#include "core/model/property_values.hpp"
#include "core/model/record_source.hpp"
#include "core/model/recurrence.hpp"
#include "core/model/view_def.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamble::model {

struct Note;

/// A shared, immutable note: changed trees share every subtree that did not change, so readers
/// can tell what changed by comparing pointers.
using NotePtr = std::shared_ptr<const Note>;

/// A list of sibling notes in display order; the top level of the notebook is one.
using NoteTree = std::vector<NotePtr>;

/// A notebook: one node of the note tree.
struct Note {
    std::string id;
    std::string title;
    NoteTree children;
    std::optional<std::string> parentId;
    std::optional<std::string> color;
    std::optional<std::string> emoji;
    std::optional<Body> content;
    std::optional<Recurrence> recurrence;
    std::optional<PropertyValues> properties;
    /// The view everyone who sees the note shares.
    std::optional<ViewDef> viewDef;
    /// This user's own view, which wins over viewDef.
    std::optional<ViewDef> viewOverride;
    std::optional<std::vector<std::string>> tags;
    /// Milliseconds since the epoch when pinned to the top level; an inner nothing stores null
    /// (unpinned), which differs from never having been pinned.
    std::optional<std::optional<double>> bookmarkedAt;
    std::optional<bool> showOnCal;
    std::optional<RecordSource> source;
    std::optional<std::string> calendarId;
    std::optional<long long> version;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;
    /// For a note filed on a day note: the vault it lives in.
    std::optional<std::string> vaultId;

    /// The note and its subtree from JSON; fails without an id. Children that fail are left out.
    static base::Result<Note> fromJson(const base::Json& json);
    /// The JSON form with its children; `children` is always written, empty or not.
    base::Json toJson() const;
};

/// A shared note made from a value.
inline NotePtr makeNote(Note note) {
    return std::make_shared<const Note>(std::move(note));
}

/// A tree from a JSON array of notes; entries that are no valid note are left out.
NoteTree noteTreeFromJson(const base::Json& json);

/// The JSON array of a tree.
base::Json noteTreeToJson(const NoteTree& tree);

/// Whether a note is worth keeping as it is: it has content, children or property values.
bool hasSubstance(const Note& note);

/// Whether a day note needs a file of its own: it has content or property values.
bool dayHasFile(const Note& note);

} // namespace tamble::model
