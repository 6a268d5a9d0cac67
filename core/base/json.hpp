#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::base {

/// JSON that keeps its keys in insertion order, so what we write reads like what the page writes.
using Json = nlohmann::ordered_json;

/// A number as the page would write it: an integer when it has no fraction, else a double.
Json numberJson(double value);

/// Readers that take one field of a JSON object leniently: a missing field or a value of the wrong
/// type reads as nothing, so one bad key never costs the whole record.
std::optional<std::string> readString(const Json& object, std::string_view key);
/// A string field that also reads as nothing when empty: a cleared value is not stored.
std::optional<std::string> readNonEmptyString(const Json& object, std::string_view key);
std::optional<double> readNumber(const Json& object, std::string_view key);
std::optional<long long> readInteger(const Json& object, std::string_view key);
std::optional<bool> readBool(const Json& object, std::string_view key);

/// The strings of a list field, other items skipped; nothing when absent or left empty.
std::optional<std::vector<std::string>> readStringList(const Json& object, std::string_view key);

/// The integers of a list field, other items skipped; nothing when absent or left empty.
std::optional<std::vector<int>> readIntegerList(const Json& object, std::string_view key);

/// An object field that holds at least one key; nothing otherwise.
std::optional<Json> readNonEmptyObject(const Json& object, std::string_view key);

/// The field's value whatever its type; nothing when absent.
std::optional<Json> readAny(const Json& object, std::string_view key);

/// A field that may hold a string or null: absent gives nothing, null gives an empty inner value.
std::optional<std::optional<std::string>> readStringOrNull(const Json& object, std::string_view key);

/// A field that may hold a number or null, read like readStringOrNull.
std::optional<std::optional<double>> readNumberOrNull(const Json& object, std::string_view key);

/// Writers that leave a field out when there is nothing to store; empty lists and objects count as
/// nothing, since the model never stores them.
void writeOptional(Json& object, std::string_view key, const std::optional<std::string>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<double>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<long long>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<bool>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<Json>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<std::vector<std::string>>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<std::vector<int>>& value);
void writeOptional(Json& object, std::string_view key,
                   const std::optional<std::optional<std::string>>& value);
void writeOptional(Json& object, std::string_view key, const std::optional<std::optional<double>>& value);

/// A list that is nothing when empty, the form optional lists take in records.
template <class T> std::optional<std::vector<T>> nonEmpty(std::vector<T> items) {
    return items.empty() ? std::nullopt : std::optional(std::move(items));
}

} // namespace tamble::base
