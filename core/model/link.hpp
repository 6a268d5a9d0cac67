#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// The kind of item a link shows.
enum class LinkItemType { Note, Entry, Media };
inline constexpr std::array<std::string_view, 3> kLinkItemTypeNames = {"note", "entry", "media"};

/// An item (note, entry or card) shown inside a note other than its own.
struct Link {
    std::string id;
    /// The note that shows the item.
    std::string noteId;
    std::string userId;
    LinkItemType itemType = LinkItemType::Note;
    std::string itemId;
    std::string itemUserId;
    double sortOrder = 0;
    /// Layout of the item inside the note, kept as JSON.
    std::optional<base::Json> arrangement;
    std::string createdBy;
    std::string createdAt;
    std::optional<std::string> updatedAt;

    /// The link from JSON; fails without ids or with an unknown item type.
    static base::Result<Link> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Link&, const Link&) = default;
};

} // namespace tamble::model
