#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"

#include <string_view>

namespace tamble::model {

/// The note tree as the interface draws it: every note with the fields a tree row shows and its
/// children nested, without bodies or property values.
base::Json noteTreeSummary(const Store& store);

/// One note with its body and its entries in the order they are shown:
/// `{note: {…, childIds}, entries: […], handOrder, listsDay}`. A day's note lists every entry
/// covering its day (`listsDay`). Repeats nobody wrote in are left out, but for `shownEntryId`, a
/// repeat opened to be written in. An error for an unknown note.
base::Result<base::Json> noteWithEntries(const Store& store, std::string_view noteId,
                                         std::string_view shownEntryId = {});

/// Every tag, and every property definition, as JSON arrays.
base::Json tagList(const Store& store);
base::Json propertyDefList(const Store& store);

/// The ids of the notes a change event touches: the note it names, or the note of the entry it
/// names (as the entry is now, or as the event says for one that is gone).
std::vector<std::string> notesTouchedBy(const Store& store, const ChangeEvent& event);

} // namespace tamble::model
