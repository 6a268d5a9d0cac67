/*
 * Checks the JSON arguments of an operation called by name and then reads them as typed values.
 * checkArguments goes through the operation's specs and lets kindProblem judge each value, giving
 * back one message or nothing. OperationArgs afterwards reads the same JSON by key without
 * reporting errors, so what it cannot read comes back as nothing or an empty value. The two halves
 * share isTextList and the fromJson functions, which keeps what is accepted and what is readable
 * in step.
 */
#include "core/model/operation_arguments.hpp"

#include "core/base/calendar_date.hpp"
#include "core/model/enum_names.hpp"

#include <cmath>

namespace tamble::model {

namespace {

// Kinds whose null is a value the operation reads (a cleared property, a removed rule).
bool nullIsValue(ArgKind kind) {
    return kind == ArgKind::Any || kind == ArgKind::Recurrence || kind == ArgKind::PropertyOptions;
}

bool isTextList(const base::Json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const auto& item : value) {
        if (!item.is_string()) {
            return false;
        }
    }
    return true;
}

bool isBodyMap(const base::Json& value) {
    if (!value.is_object()) {
        return false;
    }
    for (const auto& [id, body] : value.items()) {
        if (!Body::fromJson(body)) {
            return false;
        }
    }
    return true;
}

std::string propertyTypeList() {
    std::string list;
    for (const auto name : kPropertyTypeNames) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// What is wrong with a given, non-null value of a kind; nothing when it is right.
std::optional<std::string> kindProblem(const base::Json& value, ArgKind kind) {
    switch (kind) {
    case ArgKind::Text:
        return value.is_string() ? std::nullopt : std::optional<std::string>("must be a string");
    case ArgKind::Date:
        // The empty string passes as no date, and the readers hand it on as it is, so an operation
        // may have to tell it from a left-out date.
        return value.is_string() && (value.get<std::string>().empty() ||
                                     base::CalendarDate::parse(value.get<std::string>()))
                   ? std::nullopt
                   : std::optional<std::string>("must be a date YYYY-MM-DD");
    case ArgKind::Time:
        return value.is_string() && base::TimeOfDay::parse(value.get<std::string>())
                   ? std::nullopt
                   : std::optional<std::string>("must be a time HH:MM");
    case ArgKind::Body:
        return Body::fromJson(value) ? std::nullopt
                                     : std::optional<std::string>("must be text or a document");
    case ArgKind::Flag:
        return value.is_boolean() ? std::nullopt : std::optional<std::string>("must be true or false");
    case ArgKind::Number:
        return value.is_number() && std::isfinite(value.get<double>())
                   ? std::nullopt
                   : std::optional<std::string>("must be a number");
    case ArgKind::Index:
        // The unsigned test comes first, so a value too large for long long is not turned negative
        // by the second test. A value of 2.0 is floating-point and is refused.
        return value.is_number_unsigned() || (value.is_number_integer() && value.get<long long>() >= 0)
                   ? std::nullopt
                   : std::optional<std::string>("must be a whole number of 0 or more");
    case ArgKind::TextList:
        return isTextList(value) ? std::nullopt : std::optional<std::string>("must be a list of strings");
    case ArgKind::Object:
    case ArgKind::Origin:
    case ArgKind::PropertyOptions:
        return value.is_object() ? std::nullopt : std::optional<std::string>("must be an object");
    case ArgKind::Any:
        return std::nullopt;
    case ArgKind::BodyMap:
        return isBodyMap(value) ? std::nullopt : std::optional<std::string>("must map ids to bodies");
    case ArgKind::Recurrence: {
        const auto rule = Recurrence::fromJson(value);
        return rule ? std::nullopt : std::optional("must be a repeat rule or null: " + rule.error());
    }
    case ArgKind::PropertyType:
        return value.is_string() && enumFromName<PropertyType>(kPropertyTypeNames, value.get<std::string>())
                   ? std::nullopt
                   : std::optional("must be one of " + propertyTypeList());
    }
    // Each kind returns from the switch above, so this line serves no listed kind.
    return std::nullopt;
}

} // namespace

// Reports only the first problem, in the order of the specs. Keys that no spec names are ignored.
std::optional<std::string> checkArguments(const base::Json& args, std::span<const ArgSpec> specs) {
    for (const ArgSpec& spec : specs) {
        const auto found = args.find(std::string(spec.key));
        if (found == args.end()) {
            // Even where null is a value of its own the key must be there: setNoteProperty passes
            // this check with a null value but not without the key.
            if (spec.need == ArgNeed::Required) {
                return "missing or invalid argument: " + std::string(spec.key);
            }
            continue;
        }
        // A null stands for a left-out argument where it is not a value of its own.
        if (found->is_null() && !nullIsValue(spec.kind) && spec.need == ArgNeed::Optional) {
            continue;
        }
        // Has to come before kindProblem, which would refuse a null for PropertyOptions as not
        // being an object. A null for a required Text is not caught here and fails there as not
        // being a string.
        if (found->is_null() && nullIsValue(spec.kind)) {
            continue;
        }
        if (const auto problem = kindProblem(*found, spec.kind)) {
            return std::string(spec.key) + " " + *problem;
        }
    }
    return std::nullopt;
}

// The pointer leads into the JSON the reader was made with and is good only while that JSON lives
// unchanged.
const base::Json* OperationArgs::find(std::string_view key) const {
    const auto found = json_.find(std::string(key));
    return found == json_.end() ? nullptr : &*found;
}

// True for a null too, which lets updatePropertyDef tell options set to null from options left
// out.
bool OperationArgs::has(std::string_view key) const {
    return find(key) != nullptr;
}

bool OperationArgs::given(std::string_view key) const {
    const base::Json* value = find(key);
    return value && !value->is_null();
}

std::optional<std::string> OperationArgs::optionalText(std::string_view key) const {
    return base::readString(json_, key);
}

std::optional<bool> OperationArgs::optionalFlag(std::string_view key) const {
    return base::readBool(json_, key);
}

std::optional<double> OperationArgs::optionalNumber(std::string_view key) const {
    return base::readNumber(json_, key);
}

// Missing, negative and fractional values read as 0, the same as a given 0, so a caller that must
// tell them apart asks has or given.
std::size_t OperationArgs::index(std::string_view key) const {
    const base::Json* value = find(key);
    return value && value->is_number_integer() && value->get<long long>() >= 0 ? value->get<std::size_t>()
                                                                               : 0;
}

// Nothing for a missing list, an empty vector for an empty one. A single item that is not a string
// makes the whole list read as nothing.
std::optional<std::vector<std::string>> OperationArgs::optionalTextList(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value || !isTextList(*value)) {
        return std::nullopt;
    }
    return value->get<std::vector<std::string>>();
}

// A copy, so it stays usable after the reader is gone. A missing key and a given null both come
// back as null.
base::Json OperationArgs::value(std::string_view key) const {
    const base::Json* value = find(key);
    return value ? *value : base::Json();
}

std::optional<base::Json> OperationArgs::optionalObject(std::string_view key) const {
    const base::Json* value = find(key);
    return value && value->is_object() ? std::optional(*value) : std::nullopt;
}

std::optional<Body> OperationArgs::optionalBody(std::string_view key) const {
    const base::Json* value = find(key);
    return value ? Body::fromJson(*value) : std::nullopt;
}

// Leaves out a body that cannot be read and keeps the others, where isBodyMap refuses the whole
// map; after checkArguments the two agree.
std::map<std::string, Body, std::less<>> OperationArgs::bodyMap(std::string_view key) const {
    std::map<std::string, Body, std::less<>> bodies;
    if (const base::Json* value = find(key); value && value->is_object()) {
        for (const auto& [id, body] : value->items()) {
            if (auto read = Body::fromJson(body)) {
                bodies.emplace(id, std::move(*read));
            }
        }
    }
    return bodies;
}

// Missing, null and unreadable values give nothing. The parse error is dropped here because
// kindProblem has already put it in its message.
std::optional<Recurrence> OperationArgs::recurrence(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    auto rule = Recurrence::fromJson(*value);
    return rule ? std::optional(std::move(rule).value()) : std::nullopt;
}

std::optional<PropertyType> OperationArgs::optionalPropertyType(std::string_view key) const {
    return readEnum<PropertyType>(json_, key, kPropertyTypeNames);
}

std::optional<PropertyOptions> OperationArgs::propertyOptions(std::string_view key) const {
    const base::Json* value = find(key);
    return value && value->is_object() ? PropertyOptions::fromJson(*value) : std::nullopt;
}

std::optional<Origin> OperationArgs::origin(std::string_view key) const {
    const base::Json* value = find(key);
    return value && value->is_object() ? Origin::fromJson(*value) : std::nullopt;
}

} // namespace tamble::model
