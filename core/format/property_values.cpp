/*
 * Carries property values between their raw form in a file and their stored form in a record. On
 * the way in, readPropertyValue turns a raw value into one that fits the type, and for the select
 * types resolveChoices then swaps names for choice ids, extending the definition where needed. On
 * the way out, propertiesForFile walks the definitions in order, propertyFileValue turns ids back
 * into names, and propertyFieldText flattens a result to one line. A value that does not fit is
 * answered with nothing rather than an error, so callers leave the property out.
 */
#include "core/format/property_values.hpp"

#include "core/base/color.hpp"
#include "core/base/unicode.hpp"
#include "core/format/number_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tamble::format {

using base::Json;
using model::PropertyType;

namespace {

// Frontmatter keys compared in lower case that the note reader claims for itself.
constexpr std::array<std::string_view, 11> kFrontmatterKeys = {"id",         "title",        "emoji", "color",
                                                               "showoncal",  "bookmarkedat", "tags",  "tag",
                                                               "recurrence", "view",         "links"};

// The text form of a raw scalar: a string as is, a number or boolean as its text.
std::optional<std::string> scalarText(const Json& raw) {
    // Null, arrays and objects match none of the branches and have no text. Integers are dumped
    // directly instead of passing through a double, which would lose digits of large ones.
    if (raw.is_string()) {
        return raw.get<std::string>();
    }
    if (raw.is_boolean()) {
        return raw.get<bool>() ? "true" : "false";
    }
    if (raw.is_number_integer()) {
        return raw.dump();
    }
    if (raw.is_number_float()) {
        return formatNumber(raw.get<double>());
    }
    return std::nullopt;
}

// Text made only of blanks counts as no value, the same as a raw value that has no text form.
std::optional<std::string> trimmedText(const Json& raw) {
    auto text = scalarText(raw);
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed(base::trimJs(*text));
    return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// Both sides are normalised before comparing, and the first match wins. The pointer leads into the
// definition's own list, so it must not be kept across an addition to that list.
const model::PropertyChoice* choiceByName(const model::PropertyDef& def, std::string_view name) {
    if (!def.options || !def.options->choices) {
        return nullptr;
    }
    const std::string wanted = normalizePropertyName(name);
    for (const auto& choice : *def.options->choices) {
        if (normalizePropertyName(choice.name) == wanted) {
            return &choice;
        }
    }
    return nullptr;
}

// Ids are compared exactly, unlike names. Anything that is not a string, or an id whose choice no
// longer exists, finds nothing.
const model::PropertyChoice* choiceById(const model::PropertyDef& def, const Json& id) {
    if (!id.is_string() || !def.options || !def.options->choices) {
        return nullptr;
    }
    for (const auto& choice : *def.options->choices) {
        if (choice.id == id.get_ref<const std::string&>()) {
            return &choice;
        }
    }
    return nullptr;
}

} // namespace

bool isReservedFrontmatterKey(std::string_view key) {
    // These two match only in this exact spelling, so "Source" is not reserved, whereas "Title"
    // is, through the lower-case comparison below.
    if (key == "source" || key == "calendarId") {
        return true;
    }
    // The key is lowered before the search, so entries of the table must themselves be in lower
    // case or they would never match.
    const std::string lower = base::toLower(key);
    return std::find(kFrontmatterKeys.begin(), kFrontmatterKeys.end(), lower) != kFrontmatterKeys.end();
}

PropertyNames::PropertyNames(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        normalised_.insert(normalizePropertyName(name));
    }
}

PropertyNames PropertyNames::any() {
    PropertyNames names;
    names.any_ = true;
    return names;
}

// A default-constructed set accepts no key, since the flag is off and the set is empty; with the
// flag on, the names are not looked at.
bool PropertyNames::contains(std::string_view key) const {
    return any_ || normalised_.contains(normalizePropertyName(key));
}

std::optional<Json> readPropertyValue(const Json& raw, PropertyType type) {
    switch (type) {
    case PropertyType::Text:
    case PropertyType::Url:
    case PropertyType::Select: {
        // Numbers and booleans are accepted here too: a raw 5 read as text becomes "5".
        auto text = trimmedText(raw);
        return text ? std::optional(Json(*text)) : std::nullopt;
    }
    case PropertyType::Number: {
        // A raw number is passed on unchanged, so an integer stays an integer; only text goes
        // through the parser.
        if (raw.is_number()) {
            const double value = raw.get<double>();
            return std::isfinite(value) ? std::optional(raw) : std::nullopt;
        }
        if (raw.is_string()) {
            if (auto value = parseNumberText(raw.get<std::string>())) {
                return base::numberJson(*value);
            }
        }
        return std::nullopt;
    }
    case PropertyType::Checkbox:
        // False reads as nothing, the same as an absent property. Text must be exactly "true",
        // with no trimming or other spelling.
        if ((raw.is_boolean() && raw.get<bool>()) || (raw.is_string() && raw.get<std::string>() == "true")) {
            return Json(true);
        }
        return std::nullopt;
    case PropertyType::Date: {
        auto text = trimmedText(raw);
        return text && model::isValidDateValue(*text) ? std::optional(Json(*text)) : std::nullopt;
    }
    case PropertyType::MultiSelect: {
        std::vector<std::string> pieces;
        // Items of a list are taken whole, commas included, and items without a text form, such as
        // nested lists, are skipped. Only a single scalar is split at commas.
        if (raw.is_array()) {
            for (const Json& item : raw) {
                if (auto text = scalarText(item)) {
                    pieces.push_back(*text);
                }
            }
        } else if (auto text = scalarText(raw)) {
            std::string_view rest = *text;
            for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
                 rest.remove_prefix(comma + 1)) {
                pieces.emplace_back(rest.substr(0, comma));
            }
            // The piece after the last comma, or the whole text when it has none.
            pieces.emplace_back(rest);
        }
        Json names = Json::array();
        std::unordered_set<std::string> seen;
        for (const auto& piece : pieces) {
            std::string name(base::trimJs(piece));
            // The first spelling of a repeated name is kept, in its original order: "a, b,,a"
            // gives the names a and b.
            if (!name.empty() && seen.insert(normalizePropertyName(name)).second) {
                names.push_back(std::move(name));
            }
        }
        return names.empty() ? std::nullopt : std::optional(names);
    }
    }
    return std::nullopt;
}

// Expects names as readPropertyValue answers them, trimmed and not blank. The definition may
// change during the call, so the caller has to keep it along with the value. A type other than the
// two select types, or names of the wrong shape, answers nothing and leaves the definition alone.
std::optional<Json> resolveChoices(model::PropertyDef& def, const Json& names,
                                   const std::function<std::string()>& mintId) {
    // Answers a copy of the id, not a pointer to the choice, because a later name may grow the
    // list and move its elements.
    const auto resolve = [&](const std::string& name) -> std::optional<std::string> {
        if (const auto* choice = choiceByName(def, name)) {
            return choice->id;
        }
        if (def.foreign.value_or(false)) {
            return std::nullopt;
        }
        if (!def.options) {
            def.options = model::PropertyOptions{};
        }
        auto& choices = def.options->choices;
        if (!choices) {
            choices.emplace();
        }
        // The colour index is the list's size before the addition, so the first choice gets index
        // 0, the next 1. An id is minted only here, when a choice is really added.
        model::PropertyChoice choice{
            mintId(), std::string(base::trimJs(name)),
            base::paletteColor(static_cast<long long>(choices->size()), base::kChoiceHueStep)};
        // Added at once, so the same name later in the list finds this choice instead of making a
        // second one.
        choices->push_back(choice);
        return choice.id;
    };
    if (def.type == PropertyType::Select && names.is_string()) {
        auto id = resolve(names.get<std::string>());
        return id ? std::optional(Json(*id)) : std::nullopt;
    }
    if (def.type == PropertyType::MultiSelect && names.is_array()) {
        Json ids = Json::array();
        for (const Json& name : names) {
            if (!name.is_string()) {
                continue;
            }
            auto id = resolve(name.get<std::string>());
            // A foreign definition may leave a name without an id. Ids are compared too, so that
            // each is stored once even if two names lead to the same choice.
            if (id && std::find(ids.begin(), ids.end(), Json(*id)) == ids.end()) {
                ids.push_back(*id);
            }
        }
        return ids.empty() ? std::nullopt : std::optional(ids);
    }
    return std::nullopt;
}

// Url and Select are never guessed, as a raw value does not tell them from plain text. The strings
// "true" and "12" stay Text, and so do null and objects.
PropertyType guessPropertyType(const Json& raw) {
    if (raw.is_array()) {
        return PropertyType::MultiSelect;
    }
    if (raw.is_number()) {
        return PropertyType::Number;
    }
    if (raw.is_boolean()) {
        return PropertyType::Checkbox;
    }
    // Trimmed before the check just as readPropertyValue does, so a value guessed to be a date
    // also reads as one.
    if (raw.is_string() && model::isValidDateValue(base::trimJs(raw.get<std::string>()))) {
        return PropertyType::Date;
    }
    return PropertyType::Text;
}

std::optional<Json> propertyFileValue(const Json& stored, const model::PropertyDef& def) {
    switch (def.type) {
    case PropertyType::Select: {
        const auto* choice = choiceById(def, stored);
        return choice ? std::optional(Json(choice->name)) : std::nullopt;
    }
    case PropertyType::MultiSelect: {
        Json names = Json::array();
        if (stored.is_array()) {
            // Names follow the stored order of the ids; an id without a choice is skipped and the
            // rest are still written.
            for (const Json& id : stored) {
                if (const auto* choice = choiceById(def, id)) {
                    names.push_back(choice->name);
                }
            }
        }
        return names.empty() ? std::nullopt : std::optional(names);
    }
    case PropertyType::Checkbox:
        return stored.is_boolean() && stored.get<bool>() ? std::optional(Json(true)) : std::nullopt;
    case PropertyType::Number:
        return stored.is_number() && std::isfinite(stored.get<double>()) ? std::optional(stored)
                                                                         : std::nullopt;
    case PropertyType::Text:
    case PropertyType::Url:
    case PropertyType::Date:
        break;
    }
    // Shared by the three text types, which leave the switch by break. The text is written as
    // stored, without trimming or checking a date again.
    return stored.is_string() && !stored.get_ref<const std::string&>().empty() ? std::optional(stored)
                                                                               : std::nullopt;
}

std::vector<std::pair<std::string, Json>> propertiesForFile(const model::PropertyValues& values,
                                                            const std::vector<model::PropertyDef>& defs) {
    std::vector<const model::PropertyDef*> ordered;
    for (const auto& def : defs) {
        ordered.push_back(&def);
    }
    // Sorts pointers, so the definitions are neither copied nor reordered for the caller; stable,
    // so equal sort orders keep their given order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* left, const auto* right) { return left->sortOrder < right->sortOrder; });
    std::vector<std::pair<std::string, Json>> pairs;
    if (!values.is_object()) {
        return pairs;
    }
    // Going through the definitions rather than the values gives the output its order and passes
    // over values stored under an unknown id.
    for (const auto* def : ordered) {
        const auto found = values.find(def->id);
        if (found == values.end()) {
            continue;
        }
        if (auto fileValue = propertyFileValue(*found, *def)) {
            pairs.emplace_back(def->name, std::move(*fileValue));
        }
    }
    return pairs;
}

std::string propertyFieldText(const Json& fileValue) {
    if (fileValue.is_array()) {
        std::string joined;
        for (const Json& item : fileValue) {
            // Each item goes through the same function, so the names a and b become "a,b", which
            // readPropertyValue splits again for a multi-select.
            joined += (joined.empty() ? "" : ",") + propertyFieldText(item);
        }
        return joined;
    }
    return scalarText(fileValue).value_or("");
}

} // namespace tamble::format
