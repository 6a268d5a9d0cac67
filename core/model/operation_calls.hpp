#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Runs a note, entry, tag or property operation (or the undo key) by its name with its arguments
/// as a JSON object, the way the page, scripts and agents ask for them: `{"op": "updateEntryContent",
/// "entryId": …, "content": …}`. Every argument is checked for its type before anything runs, and
/// the operation runs as one batch. Answers what the operation gives back (`{"noteId": …}`,
/// `{"entryId": …}`, `{"tagId": …}`, `{"propertyId": …}` for a new record, `{}` otherwise) with the
/// notice a rule left, or the error for an unknown name, a bad argument or a refused change.
base::Result<base::Json> callOperation(Store& store, std::string_view name, const base::Json& args);

/// The names callOperation knows.
std::vector<std::string> operationNames();

} // namespace tamble::model
