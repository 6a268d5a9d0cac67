#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Runs a note or entry operation by its name with its arguments as a JSON object, the way the
/// page, scripts and agents ask for them: `{"op": "updateEntryContent", "entryId": …, "content": …}`.
/// Answers what the operation gives back (`{"noteId": …}` for a new note, `{}` otherwise), the
/// notice a rule left, or the error for an unknown name or missing argument.
base::Result<base::Json> callOperation(Store& store, std::string_view name, const base::Json& args);

/// The names callOperation knows.
std::vector<std::string> operationNames();

} // namespace tamble::model
