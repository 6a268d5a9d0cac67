#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// The name a collection gets when made without one.
inline constexpr std::string_view kDefaultCollectionName = "New collection";

/// A folder of file cards; collections nest.
struct Collection {
    std::string id;
    std::string ownerId;
    std::string name{kDefaultCollectionName};
    /// The enclosing collection, or nothing (stored as null) at the top.
    std::optional<std::string> parentId;
    /// The number of collections there were when it was made.
    double sortOrder = 0;
    std::optional<std::string> color;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    /// The collection from JSON; fails without an id.
    static base::Result<Collection> fromJson(const base::Json& json);
    /// The JSON form; `parentId` is always written, null at the top.
    base::Json toJson() const;

    friend bool operator==(const Collection&, const Collection&) = default;
};

} // namespace tamble::model
