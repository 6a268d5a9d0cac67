/*
 * Converts property definitions and their options between JSON and records. Plain fields go
 * through field lists shared by reader and writer, while the choices list is read and written by
 * hand. Reading is strict for a definition's id, name and type but lenient for choices.
 */
#include "core/model/property_def.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Choices are left out here: readChoices and toJson handle them, since a bad choice is skipped on
// its own.
constexpr auto describeOptions = [](auto& options, auto& fields) {
    fields.field("number", options.number);
    fields.field("date", options.date);
};

constexpr auto describeDef = [](auto& def, auto& fields) {
    fields.required("id", def.id);
    fields.required("name", def.name);
    fields.required("type", def.type, kPropertyTypeNames);
    fields.field("sortOrder", def.sortOrder);
    fields.field("options", def.options);
    fields.field("foreign", def.foreign);
    fields.field("ownerId", def.ownerId);
};

std::optional<std::vector<PropertyChoice>> readChoices(const Json& options) {
    const auto choices = base::readAny(options, "choices");
    if (!choices || !choices->is_array()) {
        return std::nullopt;
    }
    std::vector<PropertyChoice> kept;
    for (const Json& choice : *choices) {
        const auto id = base::readString(choice, "id");
        const auto name = base::readString(choice, "name");
        // A choice without an id or name is dropped and the rest stay; a missing colour becomes
        // the empty string.
        if (id && name) {
            kept.push_back({*id, *name, base::readString(choice, "color").value_or("")});
        }
    }
    return base::nonEmpty(std::move(kept));
}

} // namespace

std::optional<PropertyOptions> PropertyOptions::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // The unchecked value() relies on describeOptions having no required field and on the object
    // test above.
    auto options = readRecord<PropertyOptions>(json, "options", describeOptions).value();
    options.choices = readChoices(json);
    if (!options.choices && !options.number && !options.date) {
        return std::nullopt;
    }
    return options;
}

Json PropertyOptions::toJson() const {
    Json json = Json::object();
    if (choices && !choices->empty()) {
        Json list = Json::array();
        for (const PropertyChoice& choice : *choices) {
            list.push_back(Json{{"id", choice.id}, {"name", choice.name}, {"color", choice.color}});
        }
        json["choices"] = std::move(list);
    }
    // The field list has no "choices" key, so merging it in leaves the list written above intact.
    json.update(writeRecord(*this, describeOptions));
    return json;
}

base::Result<PropertyDef> PropertyDef::fromJson(const Json& json) {
    return readRecord<PropertyDef>(json, "property definition", describeDef);
}

Json PropertyDef::toJson() const {
    return writeRecord(*this, describeDef);
}

} // namespace tamble::model
