#pragma once

#include "core/base/json.hpp"

namespace tamble::model {

/// A database view of a note (layout, scope, columns …), carried as its JSON form until the view
/// engine gives it a typed shape.
using ViewDef = base::Json;

} // namespace tamble::model
