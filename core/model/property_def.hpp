#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The type of a property, which fixes how its values are stored.
enum class PropertyType { Text, Number, Select, MultiSelect, Date, Checkbox, Url };
inline constexpr std::array<std::string_view, 7> kPropertyTypeNames = {
    "text", "number", "select", "multi_select", "date", "checkbox", "url"};

/// One choice of a select or multi-select property.
struct PropertyChoice {
    std::string id;
    std::string name;
    std::string color;

    friend bool operator==(const PropertyChoice&, const PropertyChoice&) = default;
};

/// Type-specific settings of a property definition.
struct PropertyOptions {
    /// The choices of a select type, in display order.
    std::optional<std::vector<PropertyChoice>> choices;
    /// Number display settings ({format, unit, decimals}), kept as JSON.
    std::optional<base::Json> number;
    /// Date settings ({time}), kept as JSON.
    std::optional<base::Json> date;

    /// The options from JSON; nothing when no known option is set.
    static std::optional<PropertyOptions> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const PropertyOptions&, const PropertyOptions&) = default;
};

/// A property definition: a typed field named once for the whole account.
struct PropertyDef {
    std::string id;
    std::string name;
    PropertyType type = PropertyType::Text;
    double sortOrder = 0;
    std::optional<PropertyOptions> options;
    /// True for a definition owned by another user, seen through a shared note.
    std::optional<bool> foreign;
    std::optional<std::string> ownerId;

    /// The definition from JSON; fails without an id, a name or a known type.
    static base::Result<PropertyDef> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const PropertyDef&, const PropertyDef&) = default;
};

} // namespace tamble::model
