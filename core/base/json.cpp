/*
 * Reads single fields out of JSON objects and writes optional ones back. The readers share one
 * lookup that answers null for a missing key or a value that is no object, then check the type
 * before converting, so a mismatch yields nothing instead of an nlohmann exception. The writers
 * mirror them by adding a key just when there is something to store. Doubles go out through
 * numberJson, which gives whole numbers an integer form.
 */
#include "core/base/json.hpp"

#include <cmath>

namespace tamble::base {

namespace {

// Integers beyond 2^53 are not exact in the page either, so they stay doubles.
constexpr double kMaxExactInteger = 9007199254740992.0;

// The pointer leads into the object itself, so it holds only until the object is changed or
// destroyed.
const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

bool isEmptyContainer(const Json& value) {
    return (value.is_object() || value.is_array()) && value.empty();
}

} // namespace

Json numberJson(double value) {
    // The finite and range tests guard the cast, which is undefined for values a long long cannot
    // hold. 3.0 becomes 3, while 2.5 and infinity stay doubles.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kMaxExactInteger) {
        return static_cast<long long>(value);
    }
    return value;
}

std::optional<std::string> readString(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<std::string> readNonEmptyString(const Json& object, std::string_view key) {
    auto text = readString(object, key);
    return text && !text->empty() ? text : std::nullopt;
}

std::optional<double> readNumber(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

std::optional<long long> readInteger(const Json& object, std::string_view key) {
    // Going through a double lets a value written as 3.0 read as 3. NaN fails the trunc
    // comparison, as it differs from itself, and infinity fails the range test.
    const auto number = readNumber(object, key);
    if (!number || std::trunc(*number) != *number || std::fabs(*number) > kMaxExactInteger) {
        return std::nullopt;
    }
    return static_cast<long long>(*number);
}

std::optional<bool> readBool(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

std::optional<std::vector<std::string>> readStringList(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    for (const Json& item : *value) {
        if (item.is_string()) {
            items.push_back(item.get<std::string>());
        }
    }
    // A list whose items were all skipped ends as nothing, just like an absent one.
    return nonEmpty(std::move(items));
}

std::optional<std::vector<int>> readIntegerList(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<int> items;
    for (const Json& item : *value) {
        // A float counts as an integer when it has no fraction: 4.0 is taken as 4, 4.5 is skipped.
        if (item.is_number_integer() ||
            (item.is_number_float() && std::trunc(item.get<double>()) == item.get<double>())) {
            items.push_back(static_cast<int>(item.get<double>()));
        }
    }
    return nonEmpty(std::move(items));
}

std::optional<Json> readNonEmptyObject(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    return value && value->is_object() && !value->empty() ? std::optional(*value) : std::nullopt;
}

// A stored null comes back as a present value holding null, unlike a missing key.
std::optional<Json> readAny(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::optional<std::string>> readStringOrNull(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (value && value->is_null()) {
        // This empty optional becomes the value of the outer one, so the caller sees a field that
        // is present but null.
        return std::optional<std::string>();
    }
    if (value && value->is_string()) {
        return std::optional(value->get<std::string>());
    }
    // A value of any other type reads the same as a missing field.
    return std::nullopt;
}

std::optional<std::optional<double>> readNumberOrNull(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (value && value->is_null()) {
        return std::optional<double>();
    }
    if (value && value->is_number()) {
        return std::optional(value->get<double>());
    }
    return std::nullopt;
}

// Nothing to write leaves the object untouched: a key already there keeps its old value and is not
// erased. An empty string is still a value and is written.
void writeOptional(Json& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<double>& value) {
    if (value) {
        // Through numberJson, so 2.0 is stored as the integer 2.
        object[std::string(key)] = numberJson(*value);
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<long long>& value) {
    if (value) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<bool>& value) {
    if (value) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<Json>& value) {
    // A null taken in by readAny is dropped here, while false, 0 and an empty string are kept.
    if (value && !value->is_null() && !isEmptyContainer(*value)) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<std::vector<std::string>>& value) {
    if (value && !value->empty()) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<std::vector<int>>& value) {
    if (value && !value->empty()) {
        object[std::string(key)] = *value;
    }
}

void writeOptional(Json& object, std::string_view key,
                   const std::optional<std::optional<std::string>>& value) {
    if (value) {
        // An empty inner value is written as an explicit null, so it survives a round trip through
        // readStringOrNull. Both branches are made Json to give the conditional one type.
        object[std::string(key)] = *value ? Json(**value) : Json(nullptr);
    }
}

void writeOptional(Json& object, std::string_view key, const std::optional<std::optional<double>>& value) {
    if (value) {
        object[std::string(key)] = *value ? numberJson(**value) : Json(nullptr);
    }
}

} // namespace tamble::base
