#pragma once

#include "core/format/markdown/vault_lookup.hpp"
#include "core/model/media.hpp"
#include "core/platform/shell.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamble::vault {

/// What the body reader needs to find the cards a note's file holds, answered from the model's
/// media and the vault's sidecars. Note links and tags are left unresolved.
class ModelLookup : public format::markdown::VaultLookup {
  public:
    ModelLookup(platform::FileSystem& fs, const std::string& root, std::string vaultId,
                const std::vector<model::Media>& media, std::set<std::string> sidecars);

    std::string vaultId() const override { return vaultId_; }
    std::optional<MediaEntry> mediaEntry(std::string_view vaultPath) const override;
    bool hasSidecar(std::string_view vaultPath) const override;
    bool fileExists(std::string_view vaultPath) const override;
    std::optional<std::string> noteIdForTarget(std::string_view) const override { return std::nullopt; }
    std::optional<TagInfo> tag(std::string_view) const override { return std::nullopt; }

  private:
    platform::FileSystem& fs_;
    const std::string& root_;
    std::string vaultId_;
    std::set<std::string> sidecars_;
    std::unordered_map<std::string, const model::Media*> byPath_;
};

} // namespace tamble::vault
