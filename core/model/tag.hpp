#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <optional>
#include <string>

namespace tamble::model {

/// A named, coloured label that notes, entries and cards carry and bodies name as hashtags.
struct Tag {
    std::string id;
    /// The normalised name, without "#".
    std::string name;
    std::optional<std::string> color;
    /// True for a tag owned by another user, seen through a shared note; it cannot be changed here.
    std::optional<bool> foreign;

    /// The tag from JSON; fails without an id or a name.
    static base::Result<Tag> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Tag&, const Tag&) = default;
};

} // namespace tamble::model
