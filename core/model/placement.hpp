#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// The kind of record a card is placed in.
enum class ContainerType { Note, Entry, Drawing, Pdf, Image };
inline constexpr std::array<std::string_view, 5> kContainerTypeNames = {"note", "entry", "drawing", "pdf",
                                                                        "image"};

/// Whether a card stands in the container's text or is attached beside it.
enum class PlacementKind { Inline, Dock };
inline constexpr std::array<std::string_view, 2> kPlacementKindNames = {"inline", "dock"};

/// Where a card stands: one card may be placed in many containers.
struct Placement {
    std::string id;
    std::string mediaId;
    ContainerType containerType = ContainerType::Note;
    std::string containerId;
    /// Owner of the container; the empty string when unknown.
    std::string containerUserId;
    PlacementKind kind = PlacementKind::Inline;
    std::optional<base::Json> geometry;
    std::optional<double> sortOrder;

    /// The placement from JSON; fails without ids or with an unknown container type or kind.
    static base::Result<Placement> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Placement&, const Placement&) = default;
};

} // namespace tamble::model
