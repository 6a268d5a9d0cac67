#pragma once

#include "core/base/json.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamble::model {

/// Where an entry came from: the share sheet, the web clipper or a connected app.
struct Origin {
    /// "clipper", "mcp" or "share", optionally followed by ":" and a short detail.
    std::string via;
    /// The page shared or clipped (clipper and share only).
    std::optional<std::string> url;
    /// The sending application's name (for any other origin).
    std::optional<std::string> app;

    /// The origin cleaned to its stored form, or nothing when it breaks the rules and is dropped:
    /// an unknown `via`, a share without URL, an over-long URL.
    static std::optional<Origin> validate(const Origin& origin);

    /// The validated origin in a record's JSON; nothing when absent or invalid.
    static std::optional<Origin> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Origin&, const Origin&) = default;
};

/// The line shown under an entry saying where it came from, e.g. "Shared from example.com".
/// `personNames` are display names of known people: an app that claims one of them is not named.
std::string originCaption(const Origin& origin, std::span<const std::string> personNames = {});

} // namespace tamble::model
