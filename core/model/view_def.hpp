#pragma once

#include "core/base/json.hpp"

namespace tamble::model {

/// A database view of a note (layout, scope, columns …) in its stored JSON form, which other
/// programs read too; ViewDefinition (view_definition.hpp) is its typed reading.
using ViewDef = base::Json;

} // namespace tamble::model
