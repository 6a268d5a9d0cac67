#pragma once

#include "core/model/store.hpp"

#include <string>
#include <vector>

namespace tamble::model {

/// One log line per entry id that occurs twice when the cloud's entries and the open folders'
/// entries are combined. Both copies stay in the model; the line is how such a fault gets found.
std::vector<std::string> duplicateEntryIdReports(const std::vector<EntryPtr>& combined);

} // namespace tamble::model
