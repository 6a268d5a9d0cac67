#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/body.hpp"
#include "core/model/origin.hpp"
#include "core/model/property_def.hpp"
#include "core/model/recurrence.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What one argument of an operation called by name must hold.
enum class ArgKind {
    Text,
    /// A date "YYYY-MM-DD", or the empty string for none.
    Date,
    /// A time of day "HH:MM".
    Time,
    /// A body: plain text or a document tree.
    Body,
    Flag,
    /// A finite number.
    Number,
    /// A whole number of zero or more.
    Index,
    TextList,
    Object,
    /// Any JSON value, null included (a property value, where null clears it).
    Any,
    /// An object from note or entry ids to bodies.
    BodyMap,
    /// A repeat rule, or null for none.
    Recurrence,
    /// A property type by its stored name.
    PropertyType,
    /// Property options, or null for none.
    PropertyOptions,
    Origin,
};

/// Whether a call may leave the argument out. A null counts as left out, except for the kinds
/// where null is a value of its own (Any, Recurrence, PropertyOptions).
enum class ArgNeed { Required, Optional };

/// One argument an operation reads.
struct ArgSpec {
    std::string_view key;
    ArgKind kind = ArgKind::Text;
    ArgNeed need = ArgNeed::Required;
};

/// Checks a call's arguments against what the operation reads: every required argument present,
/// every given one of its kind. Answers the error ("title must be a string"), or nothing when the
/// call may run.
std::optional<std::string> checkArguments(const base::Json& args, std::span<const ArgSpec> specs);

/// One call's arguments, read after checkArguments accepted them, so no reader can meet a value of
/// the wrong type: a missing or null argument reads as its empty value or nothing.
class OperationArgs {
  public:
    explicit OperationArgs(const base::Json& json) : json_(json) {}

    /// Whether the argument is there, null included.
    bool has(std::string_view key) const;
    /// Whether the argument is there and not null.
    bool given(std::string_view key) const;

    std::string text(std::string_view key) const { return optionalText(key).value_or(""); }
    std::optional<std::string> optionalText(std::string_view key) const;
    bool flag(std::string_view key) const { return optionalFlag(key).value_or(false); }
    std::optional<bool> optionalFlag(std::string_view key) const;
    double number(std::string_view key) const { return optionalNumber(key).value_or(0); }
    std::optional<double> optionalNumber(std::string_view key) const;
    std::size_t index(std::string_view key) const;
    std::vector<std::string> textList(std::string_view key) const {
        return optionalTextList(key).value_or(std::vector<std::string>{});
    }
    std::optional<std::vector<std::string>> optionalTextList(std::string_view key) const;
    /// The value as given (objects and Any); null when missing.
    base::Json value(std::string_view key) const;
    std::optional<base::Json> optionalObject(std::string_view key) const;
    Body body(std::string_view key) const { return optionalBody(key).value_or(Body()); }
    std::optional<Body> optionalBody(std::string_view key) const;
    std::map<std::string, Body, std::less<>> bodyMap(std::string_view key) const;
    std::optional<Recurrence> recurrence(std::string_view key) const;
    PropertyType propertyType(std::string_view key) const {
        return optionalPropertyType(key).value_or(PropertyType::Text);
    }
    std::optional<PropertyType> optionalPropertyType(std::string_view key) const;
    std::optional<PropertyOptions> propertyOptions(std::string_view key) const;
    std::optional<Origin> origin(std::string_view key) const;

  private:
    const base::Json* find(std::string_view key) const;
    const base::Json& json_;
};

class Store;

/// An operation callable by name: the arguments it reads (checked before it runs, so a bad call
/// changes nothing) and what it does, answering JSON or the error.
struct Operation {
    std::vector<ArgSpec> args;
    std::function<base::Result<base::Json>(Store&, const OperationArgs&)> run;
};

/// Operations by name.
using OperationTable = std::map<std::string, Operation, std::less<>>;

} // namespace tamble::model
