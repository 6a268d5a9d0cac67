#pragma once

#include "core/model/property_def.hpp"
#include "core/model/store.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

inline constexpr std::string_view kMergeRefusedMessage = "Only two of the same type merge";

/// The colour of the choice at an index of a definition's choices (the palette at 37° steps).
std::string choiceColor(std::size_t index);

/// Creates a definition, or answers the id of the own one with that name; the empty string for a
/// refused name.
std::string createPropertyDef(Store& store, std::string_view name, PropertyType type,
                              std::optional<PropertyOptions> options = std::nullopt);

/// A change to a definition: only the given fields; `options` holding nothing removes them.
struct PropertyDefChange {
    std::string id;
    std::optional<std::string> name = std::nullopt;
    std::optional<PropertyType> type = std::nullopt;
    std::optional<std::optional<PropertyOptions>> options = std::nullopt;
    std::optional<double> sortOrder = std::nullopt;
};

/// Applies the change. Answers the reason when a name was refused ("… is already a property"),
/// else nothing; a change that leaves no field does nothing.
std::optional<std::string> updatePropertyDef(Store& store, const PropertyDefChange& change);

/// Adds definitions declared by a folder whose cleaned name is valid and whose name and id are new.
void registerPropertyDefs(Store& store, const std::vector<PropertyDef>& defs);

/// Deletes a definition and clears every value of it; answers the notice ("Status deleted · 3 deleted").
std::string deletePropertyDef(Store& store, std::string_view id);

/// Changes an own definition's type and converts every value; answers the notice.
std::string changePropertyType(Store& store, std::string_view id, PropertyType type,
                               const std::function<std::string(std::size_t)>& colorForIndex = choiceColor);

/// The counts a type change would produce, for the preview sentence.
struct TypeChangeOutcome {
    long long values = 0;
    long long cleared = 0;
    long long cut = 0;
};
TypeChangeOutcome previewTypeChange(const Store& store, std::string_view id, PropertyType type);

/// Merges `from` into `to` (both own, different, same type); false when refused, with the notice set.
bool mergePropertyDefs(Store& store, std::string_view from, std::string_view to);

/// Removes a choice from an own select definition and from every value.
void deletePropertyChoice(Store& store, std::string_view id, std::string_view choiceId);

/// Points every use of `from` at `to`, for a definition the server knows under another id.
void remapPropertyDef(Store& store, std::string_view from, std::string_view to);

/// Sets or (with null, "", [] or false) clears one value.
void setNoteProperty(Store& store, std::string_view noteId, std::string_view propertyId,
                     const base::Json& value);
void setNoteProperties(Store& store, std::string_view noteId, const base::Json& properties);
void setEntryProperty(Store& store, std::string_view entryId, std::string_view propertyId,
                      const base::Json& value);
/// A card's value, set from the table; it also stamps the card's update time.
void setMediaProperty(Store& store, std::string_view mediaId, std::string_view propertyId,
                      const base::Json& value);

/// How many records hold a value of the definition.
struct PropertyUsage {
    long long notes = 0;
    long long entries = 0;
    long long media = 0;
};
PropertyUsage propertyUsage(const Store& store, std::string_view id);

/// Why a value cannot be stored under the definition ("the value of Status must be a Select value
/// (select)"), or nothing when it can; empty values always can, since they clear.
std::optional<std::string> propertyValueProblem(const PropertyDef& def, const base::Json& value);

/// Whether a value counts as none: null, an empty string or list, or an unchecked box.
bool isEmptyPropertyValue(const base::Json& value);

} // namespace tamble::model
