#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// The label of a template made from an entry and a note that both lack a name.
inline constexpr std::string_view kUntitledTemplateLabel = "Untitled";

/// Minutes a template lasts when its entry has no time span.
inline constexpr double kDefaultTemplateDuration = 60;

/// An entry kept as a pattern for new entries.
struct Template {
    std::string id;
    std::string label{kUntitledTemplateLabel};
    std::string noteId;
    /// The entry used as the pattern.
    std::string entryId;
    /// Minutes the new entry lasts.
    double duration = kDefaultTemplateDuration;
    std::optional<std::string> icon;

    /// The template from JSON; fails without its id, note id or entry id.
    static base::Result<Template> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Template&, const Template&) = default;
};

} // namespace tamble::model
