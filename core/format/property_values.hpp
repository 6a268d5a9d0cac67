#pragma once

#include "core/base/json.hpp"
#include "core/model/property_def.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/property_values.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tamble::format {

// Property names are compared and refused by the model's rules (normalizePropertyName,
// cleanPropertyName, propertyNameProblem); the file format uses the same ones.
using model::normalizePropertyName;

/// Whether a frontmatter key is one the file format reads itself and so is never a property.
bool isReservedFrontmatterKey(std::string_view key);

/// Which keys of a frontmatter block or fields paragraph count as property values: the declared
/// names (compared normalised), or every key.
class PropertyNames {
  public:
    PropertyNames() = default;
    /// The declared names, in any form; they are normalised here.
    explicit PropertyNames(const std::vector<std::string>& names);
    /// Every key counts as a property.
    static PropertyNames any();

    bool acceptsAny() const { return any_; }
    bool contains(std::string_view key) const;

  private:
    bool any_ = false;
    std::unordered_set<std::string> normalised_;
};

/// A raw value from frontmatter (any YAML value) or from a fields line (text), read as a type.
/// Select types answer choice names (a text for select, a list of texts for multi-select, repeats
/// removed); resolveChoices turns them into choice ids. Nothing when the value does not read.
std::optional<base::Json> readPropertyValue(const base::Json& raw, model::PropertyType type);

/// The choice ids of names read for a select property, adding a choice for each name the
/// definition lacks (its colour from the palette, step 37). A foreign definition gains no choices,
/// and names it lacks are dropped. Answers the value to store (nothing when no name resolved).
std::optional<base::Json> resolveChoices(model::PropertyDef& def, const base::Json& names,
                                         const std::function<std::string()>& mintId);

/// The type given to a property first met in a file without a declaration, from its raw value.
model::PropertyType guessPropertyType(const base::Json& raw);

/// A stored value as a file writes it, or nothing when it writes nothing: select as the choice's
/// name, multi-select as the list of names that resolve, checkbox only when true, number as a
/// number, text, url and date as non-empty text.
std::optional<base::Json> propertyFileValue(const base::Json& stored, const model::PropertyDef& def);

/// A record's values as the pairs a file writes: keyed by the definition's name, in ascending
/// sort order; values of unknown definitions and values that write nothing are left out.
std::vector<std::pair<std::string, base::Json>>
propertiesForFile(const model::PropertyValues& values, const std::vector<model::PropertyDef>& defs);

/// A file value on one line, as a fields paragraph holds it: a list joined by "," and true as
/// "true".
std::string propertyFieldText(const base::Json& fileValue);

} // namespace tamble::format
