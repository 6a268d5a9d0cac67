#pragma once

#include "core/model/store.hpp"

#include <string>
#include <string_view>

namespace tamble::model {

/// Copies an entry within its note as one batch: a new id, the source's live body, dates, times,
/// label, place, colour, task state, tags and values, listed right after the source. Answers the
/// copy's id, or the empty string when the entry is missing or a rule refused the copy.
std::string duplicateEntry(Store& store, std::string_view entryId);

} // namespace tamble::model
