/*
 * Answers the body reader's questions about vault paths from an index of the media by storage key,
 * built once on construction; the disk is asked only about a path the index lacks. The index
 * points into the caller's media list and the root is held by reference, so both must outlive the
 * lookup, with the list left unchanged.
 */
#include "core/vault/model_lookup.hpp"

#include "core/vault/sidecar.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

ModelLookup::ModelLookup(platform::FileSystem& fs, const std::string& root, std::string vaultId,
                         const std::vector<model::Media>& media, std::set<std::string> sidecars)
    : fs_(fs), root_(root), vaultId_(std::move(vaultId)), sidecars_(std::move(sidecars)) {
    for (const model::Media& item : media) {
        if (!item.storageKey.empty()) {
            // When two media share a storage key the first one stays, as emplace does not replace.
            byPath_.emplace(item.storageKey, &item);
        }
    }
}

std::optional<ModelLookup::MediaEntry> ModelLookup::mediaEntry(std::string_view vaultPath) const {
    const auto found = byPath_.find(std::string(vaultPath));
    if (found == byPath_.end()) {
        return std::nullopt;
    }
    const model::Media& media = *found->second;
    const bool annotates = media.data && media.data->is_object() && media.data->contains("annotates");
    return MediaEntry{std::string(model::kMediaKindNames[static_cast<std::size_t>(media.kind)]), annotates};
}

bool ModelLookup::hasSidecar(std::string_view vaultPath) const {
    const auto found = byPath_.find(std::string(vaultPath));
    // A path with no media is looked up with an empty id.
    return vault::hasSidecar(sidecars_,
                             {found == byPath_.end() ? "" : found->second->id, std::string(vaultPath)});
}

bool ModelLookup::fileExists(std::string_view vaultPath) const {
    if (byPath_.contains(std::string(vaultPath))) {
        return true;
    }
    const auto present = fs_.exists(absolutePath(root_, vaultPath));
    // A check that fails counts as an absent file.
    return present && present.value();
}

} // namespace tamble::vault
