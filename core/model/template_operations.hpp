#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"

#include <string_view>

namespace tamble::model {

/// Makes an entry a template, announced as templateCreated: a new id, the entry's note, its label
/// (else the note's title, else "Untitled"; a label that only says the entry's date counts as none) and its
/// length (the minutes from its start to its end when it has both, else 60). An entry that is a template
/// already answers the one it has.
[[nodiscard]] base::Result<Template> makeTemplate(Store& store, std::string_view entryId);

/// Turns an entry back from a template: its templates go, each announced as templateDeleted.
/// Answers how many went.
std::size_t removeTemplate(Store& store, std::string_view entryId);

/// The templates whose entry is still there, as the sidebar lists them: {id, entryId, noteId,
/// label, entryLabel, duration, noteTitle, color}, where entryLabel is the label an entry made
/// from it takes (the entry's own when it names it, else none) and color the note's.
base::Json templateList(const Store& store);

} // namespace tamble::model
