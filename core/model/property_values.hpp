#pragma once

#include "core/base/json.hpp"

#include <optional>

namespace tamble::model {

/// Property values of a record: a JSON object from property definition id to value, kept in the
/// order the values were set. An empty map is never stored.
using PropertyValues = base::Json;

/// The property map of a record's JSON, or nothing when it is absent, not an object, or empty.
inline std::optional<PropertyValues> readPropertyValues(const base::Json& object) {
    return base::readNonEmptyObject(object, "properties");
}

/// Whether a record holds at least one property value.
inline bool hasProperties(const std::optional<PropertyValues>& properties) {
    return properties && properties->is_object() && !properties->empty();
}

} // namespace tamble::model
