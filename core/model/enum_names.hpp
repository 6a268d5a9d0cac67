#pragma once

#include "core/base/json.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tamble::model {

/// The stored name of an enumerator, taken from the table that lists names in enumerator order.
template <class E, std::size_t N>
std::string_view enumName(const std::array<std::string_view, N>& names, E value) {
    return names[static_cast<std::size_t>(value)];
}

/// The enumerator a stored name stands for, or nothing for a name the table does not hold.
template <class E, std::size_t N>
std::optional<E> enumFromName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t nameIdx = 0; nameIdx < N; ++nameIdx) {
        if (names[nameIdx] == name) {
            return static_cast<E>(nameIdx);
        }
    }
    return std::nullopt;
}

/// A field holding one of the table's names; a missing field or an unknown name reads as nothing.
template <class E, std::size_t N>
std::optional<E> readEnum(const base::Json& object, std::string_view key,
                          const std::array<std::string_view, N>& names) {
    const auto text = base::readString(object, key);
    return text ? enumFromName<E>(names, *text) : std::nullopt;
}

/// Writes the enumerator's name under the key, or nothing when the value is absent.
template <class E, std::size_t N>
void writeEnum(base::Json& object, std::string_view key, const std::optional<E>& value,
               const std::array<std::string_view, N>& names) {
    if (value) {
        object[std::string(key)] = enumName(names, *value);
    }
}

} // namespace tamble::model
