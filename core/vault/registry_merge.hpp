#pragma once

#include "core/base/json.hpp"
#include "core/model/store.hpp"
#include "core/vault/registry.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// What merging a registry read from disk did to the model.
struct RegistryMerge {
    /// The whole vault is to be read again: `vault.json` changed, or `properties.json` declared
    /// names the model did not know, whose values wait in the notes' frontmatter.
    bool rereadVault = false;
    /// Names of the declarations `properties.json` added.
    std::vector<std::string> declared;
};

/// Where a merge applies: the vault whose media, notes and queued events it touches.
struct MergeTarget {
    std::string vaultId;
    /// The home vault while nobody is signed in, the only one whose collections are taken.
    bool homeWithoutAccount = false;
};

/// The log line for a `properties.json` taken in after another program changed it, naming the
/// declarations it added.
std::string propertiesTakenInLogLine(std::string_view vaultName, const std::vector<std::string>& declared);

/// Registers the declarations of a `properties.json` array whose names the model does not know;
/// answers their names.
std::vector<std::string> declareAdded(model::Store& store, const base::Json& declarations);

/// Merges a registry another program wrote into the model without replacing what the app has:
/// tags named like an app tag re-point that tag to the file's id (queued events follow) and
/// unknown tags are added; media take the file's name where theirs is only the file name, and
/// fill in what they lack; unknown templates and (home vault only) collections are added; notes
/// without a view take the file's; new declarations are registered. `object` is the registry's
/// version-1 object.
RegistryMerge mergeRegistry(model::Store& store, const MergeTarget& target, Registry registry,
                            const base::Json& object);

} // namespace tamble::vault
