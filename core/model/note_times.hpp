#pragma once

#include "core/model/store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// When a note was last edited, as lists sorted by recency see it: the latest of its `updatedAt`,
/// its entries' `updatedAt`, and the moments this device logged changes to it or its entries.
/// Nothing when none of those is known.
std::optional<std::string> noteEditedAt(const Store& store, std::string_view noteId);

/// When a note was made: the later of its `createdAt` and the moment this device logged making it.
std::optional<std::string> noteCreatedAt(const Store& store, std::string_view noteId);

} // namespace tamble::model
