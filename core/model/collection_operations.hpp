#pragma once

#include "core/model/store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

struct CollectionCreation {
    std::string ownerId;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> parentId = std::nullopt;
};
/// Makes a collection, last among all; `collectionCreated`.
Collection createCollection(Store& store, const CollectionCreation& creation);

/// Renames and/or recolours a collection.
void updateCollection(Store& store, std::string_view collectionId, std::optional<std::string> name,
                      std::optional<std::string> color = std::nullopt);

/// Puts a collection under another (nothing: the top level); refused when that would put it
/// inside itself, and a no-op when the parent is unchanged.
bool moveCollection(Store& store, std::string_view collectionId, std::optional<std::string> parentId);

/// Deletes a collection and every collection under it; their cards stay, in no collection.
void deleteCollection(Store& store, std::string_view collectionId);

/// Files a card in a collection (nothing: in none).
void setMediaCollection(Store& store, std::string_view mediaId, std::optional<std::string> collectionId);

} // namespace tamble::model
