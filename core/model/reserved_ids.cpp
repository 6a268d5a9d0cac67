/*
 * Classifies note ids by their text alone, without looking up a note.
 */
#include "core/model/reserved_ids.hpp"

#include <algorithm>

namespace tamble::model {

bool isLocalRootId(std::string_view id) {
    // The bare prefix names no vault, so it does not count.
    return id.starts_with(kLocalRootPrefix) && id.size() > kLocalRootPrefix.size();
}

std::optional<std::string_view> vaultIdOfLocalRoot(std::string_view id) {
    // The returned view points into the characters of `id`.
    return isLocalRootId(id) ? std::optional(id.substr(kLocalRootPrefix.size())) : std::nullopt;
}

bool isVirtualRootId(std::string_view id) {
    return std::find(kVirtualRootIds.begin(), kVirtualRootIds.end(), id) != kVirtualRootIds.end() ||
           isLocalRootId(id);
}

} // namespace tamble::model
