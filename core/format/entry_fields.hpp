#pragma once

#include "core/format/property_values.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamble::format {

/// What an entry's fields paragraph (`key:: value` lines) carries.
struct EntryFields {
    std::optional<std::string> location;
    std::optional<std::string> color;
    std::optional<std::string> source;
    bool generated = false;
    /// Property values by key as written (trimmed), as text, in line order.
    std::vector<std::pair<std::string, std::string>> properties;

    friend bool operator==(const EntryFields&, const EntryFields&) = default;
};

/// The fields of a paragraph, or nothing when any line is no `key:: value` line or any key is
/// neither reserved (`location`, `color`, `source`, `generated`) nor a property name.
std::optional<EntryFields> readFields(std::string_view paragraph, const PropertyNames& propertyNames);

/// The lines `key:: value` for the pairs, line breaks in values written as `&#10;`; no final
/// line break. The empty string for no pairs.
std::string writeFields(const std::vector<std::pair<std::string, std::string>>& pairs);

/// The pairs a fields paragraph writes for the reserved fields, in their order.
std::vector<std::pair<std::string, std::string>> reservedFieldPairs(const EntryFields& fields);

} // namespace tamble::format
