#pragma once

#include "core/model/media.hpp"
#include "core/model/store.hpp"
#include "core/vault/path_plan.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tamble::vault {

class VaultEngine;

/// The notes of one vault as the model holds them now, ready to be laid out as files.
struct VaultNotes {
    PathPlanInput plan;
    /// Every note of the vault and every period body it holds.
    std::set<std::string> ids;
};

/// Gathers the vault's notes from the model: the children of its root note, the notes filed
/// under days, and (in the home vault while nobody is signed in) the period bodies it keeps.
VaultNotes vaultNotes(const model::Store& store, const VaultEngine& engine);

/// The media stored in the vault, in the model's order.
std::vector<model::MediaPtr> vaultMedia(const model::Store& store, const std::string& vaultId);

} // namespace tamble::vault
