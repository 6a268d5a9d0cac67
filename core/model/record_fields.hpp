#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/body.hpp"
#include "core/model/enum_names.hpp"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A record lists its fields once, in a function template that takes the record and a visitor;
// FieldReader and FieldWriter are the two visitors, so reading and writing cannot drift apart and
// the JSON keys come out in the listed order.

namespace tamble::model {

/// A record with a JSON form: `fromJson` answers something that tests true when it read, and
/// `toJson` writes it back.
template <class R>
concept JsonRecord = requires(const base::Json& json, const R& record) {
    static_cast<bool>(R::fromJson(json));
    { record.toJson() } -> std::convertible_to<base::Json>;
};

/// Shared records from a JSON array; items that are not valid records are left out.
template <class R> std::vector<std::shared_ptr<const R>> readSharedRecords(const base::Json& array) {
    std::vector<std::shared_ptr<const R>> records;
    if (!array.is_array()) {
        return records;
    }
    for (const base::Json& item : array) {
        if (auto record = R::fromJson(item)) {
            records.push_back(std::make_shared<const R>(std::move(record).value()));
        }
    }
    return records;
}

/// The JSON array of shared records.
template <class R> base::Json writeSharedRecords(const std::vector<std::shared_ptr<const R>>& records) {
    base::Json array = base::Json::array();
    for (const auto& record : records) {
        array.push_back(record->toJson());
    }
    return array;
}

/// Fills a record from JSON leniently: a field of the wrong type reads as absent, and only a
/// missing required field makes the record unreadable.
class FieldReader {
  public:
    explicit FieldReader(const base::Json& json) : json_(json) {}

    /// Whether every required field was present.
    bool complete() const { return missing_.empty(); }
    /// The first required field that was missing.
    const std::string& missing() const { return missing_; }

    void required(std::string_view key, std::string& out) {
        if (auto value = base::readString(json_, key)) {
            out = std::move(*value);
        } else {
            noteMissing(key);
        }
    }
    template <class E, std::size_t N>
    void required(std::string_view key, E& out, const std::array<std::string_view, N>& names) {
        if (auto value = readEnum<E>(json_, key, names)) {
            out = *value;
        } else {
            noteMissing(key);
        }
    }

    /// Fields with a default keep it when the stored value is missing or of the wrong type.
    void field(std::string_view key, std::string& out) { out = base::readString(json_, key).value_or(out); }
    void field(std::string_view key, double& out) { out = base::readNumber(json_, key).value_or(out); }
    void field(std::string_view key, Body& out) {
        if (const auto raw = base::readAny(json_, key)) {
            out = Body::fromJson(*raw).value_or(out);
        }
    }

    /// A list of shared records (a note's children), always present, possibly empty.
    template <class R> void field(std::string_view key, std::vector<std::shared_ptr<const R>>& out) {
        out = readSharedRecords<R>(base::readAny(json_, key).value_or(base::Json()));
    }

    void field(std::string_view key, std::optional<std::string>& out) { out = base::readString(json_, key); }
    void field(std::string_view key, std::optional<double>& out) { out = base::readNumber(json_, key); }
    void field(std::string_view key, std::optional<long long>& out) { out = base::readInteger(json_, key); }
    void field(std::string_view key, std::optional<bool>& out) { out = base::readBool(json_, key); }
    void field(std::string_view key, std::optional<std::vector<std::string>>& out) {
        out = base::readStringList(json_, key);
    }
    void field(std::string_view key, std::optional<std::vector<int>>& out) {
        out = base::readIntegerList(json_, key);
    }
    /// Object-valued fields (properties, views, layout records); an empty object is absent.
    void field(std::string_view key, std::optional<base::Json>& out) {
        out = base::readNonEmptyObject(json_, key);
    }
    void field(std::string_view key, std::optional<std::optional<std::string>>& out) {
        out = base::readStringOrNull(json_, key);
    }
    void field(std::string_view key, std::optional<std::optional<double>>& out) {
        out = base::readNumberOrNull(json_, key);
    }
    /// A nested record (body, origin, rule …) that is absent when it does not read.
    template <JsonRecord R> void field(std::string_view key, std::optional<R>& out) {
        out.reset();
        if (const auto raw = base::readAny(json_, key)) {
            if (auto read = R::fromJson(*raw)) {
                out = std::move(read).value();
            }
        }
    }
    template <class E, std::size_t N>
    void field(std::string_view key, std::optional<E>& out, const std::array<std::string_view, N>& names) {
        out = readEnum<E>(json_, key, names);
    }

    /// A string whose empty value means cleared, so it reads as absent.
    void nonEmpty(std::string_view key, std::optional<std::string>& out) {
        out = base::readNonEmptyString(json_, key);
    }
    /// A string that is null when absent (and always written, as null or the string).
    void nullable(std::string_view key, std::optional<std::string>& out) {
        out = base::readStringOrNull(json_, key).value_or(std::nullopt);
    }

  private:
    void noteMissing(std::string_view key) {
        if (missing_.empty()) {
            missing_ = std::string(key);
        }
    }

    const base::Json& json_;
    std::string missing_;
};

/// Writes a record's fields to JSON, leaving out absent optional fields and empty lists and maps.
class FieldWriter {
  public:
    base::Json json = base::Json::object();

    void required(std::string_view key, const std::string& value) { json[std::string(key)] = value; }
    template <class E, std::size_t N>
    void required(std::string_view key, const E& value, const std::array<std::string_view, N>& names) {
        json[std::string(key)] = enumName(names, value);
    }

    void field(std::string_view key, const std::string& value) { json[std::string(key)] = value; }
    void field(std::string_view key, double value) { json[std::string(key)] = base::numberJson(value); }
    void field(std::string_view key, const Body& value) { json[std::string(key)] = value.toJson(); }

    template <class R>
    void field(std::string_view key, const std::vector<std::shared_ptr<const R>>& records) {
        json[std::string(key)] = writeSharedRecords(records);
    }

    template <class T> void field(std::string_view key, const std::optional<T>& value) {
        base::writeOptional(json, key, value);
    }
    template <JsonRecord R> void field(std::string_view key, const std::optional<R>& value) {
        if (value) {
            base::writeOptional(json, key, std::optional(value->toJson()));
        }
    }
    template <class E, std::size_t N>
    void field(std::string_view key, const std::optional<E>& value,
               const std::array<std::string_view, N>& names) {
        writeEnum(json, key, value, names);
    }

    void nonEmpty(std::string_view key, const std::optional<std::string>& value) {
        if (value && !value->empty()) {
            json[std::string(key)] = *value;
        }
    }
    void nullable(std::string_view key, const std::optional<std::string>& value) {
        json[std::string(key)] = value ? base::Json(*value) : base::Json(nullptr);
    }
};

/// Reads a record whose fields `describe` lists; fails naming the first missing required field.
template <class Record, class Describe>
base::Result<Record> readRecord(const base::Json& json, std::string_view what, Describe describe) {
    Record record;
    FieldReader reader(json);
    describe(record, reader);
    if (!reader.complete()) {
        return base::Error{std::string(what) + " without " + reader.missing()};
    }
    return record;
}

/// Writes a record whose fields `describe` lists.
template <class Record, class Describe> base::Json writeRecord(const Record& record, Describe describe) {
    FieldWriter writer;
    describe(record, writer);
    return std::move(writer.json);
}

} // namespace tamble::model
