#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/body.hpp"
#include "core/model/origin.hpp"
#include "core/model/property_values.hpp"
#include "core/model/record_source.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// Why a mirrored calendar event may not be edited here.
enum class GcalLock { Read, Guests, Organizer };
inline constexpr std::array<std::string_view, 3> kGcalLockNames = {"read", "guests", "organizer"};

/// An item inside a note: a dated event, a task, or an undated section.
struct Entry {
    std::string id;
    std::string noteId;
    /// "YYYY-MM-DD", or the empty string for an undated entry.
    std::string date;
    /// The last day of a span, inclusive.
    std::optional<std::string> dateEnd;
    std::optional<std::string> timeStart;
    /// Only meaningful together with timeStart.
    std::optional<std::string> timeEnd;
    std::optional<std::string> label;
    Body content;
    std::optional<bool> isTask;
    std::optional<bool> isCompleted;
    std::optional<std::string> location;
    std::optional<std::string> color;
    std::optional<RecordSource> source;
    std::optional<GcalLock> gcalLock;
    std::optional<Origin> origin;
    /// Made by a recurrence rather than by someone writing.
    std::optional<bool> generated;
    std::optional<double> sortOrder;
    std::optional<long long> version;
    std::optional<std::vector<std::string>> tags;
    std::optional<PropertyValues> properties;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    /// The entry from JSON; fails without an id or a note id. A missing body reads as empty text
    /// and an origin that breaks its rules is dropped.
    static base::Result<Entry> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Entry&, const Entry&) = default;
};

} // namespace tamble::model
