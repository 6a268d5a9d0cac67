#pragma once

#include "core/base/calendar_date.hpp"
#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// How often a recurrence repeats.
enum class RecurrenceFreq { Daily, Weekly, Monthly };
inline constexpr std::array<std::string_view, 3> kRecurrenceFreqNames = {"daily", "weekly", "monthly"};

/// A note's repeat rule; its occurrences are generated entries.
struct Recurrence {
    RecurrenceFreq freq = RecurrenceFreq::Weekly;
    std::string startDate;
    /// Weekdays (0 = Sunday) a weekly rule falls on.
    std::optional<std::vector<int>> days;
    /// Days of the month (1-31) a monthly rule falls on.
    std::optional<std::vector<int>> monthDays;
    /// The last date that may hold an occurrence.
    std::optional<std::string> until;
    std::optional<std::string> timeStart;
    std::optional<std::string> timeEnd;
    std::optional<bool> isTask;

    /// The rule from JSON; fails without a known `freq` or a `startDate`.
    static base::Result<Recurrence> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Recurrence&, const Recurrence&) = default;
};

/// A time or a time range on a 12-hour clock as the calendar writes it: "9am", "9:30am", "9 – 10am"
/// (the first suffix dropped when both are the same), "11am – 1pm"; empty without a readable start.
std::string clockTimeRange(const std::optional<std::string>& timeStart,
                           const std::optional<std::string>& timeEnd);

/// The heading of a note's repeat editor: "Every Mo/We 6pm from Dec 1", "Every day 9 – 10am",
/// "Every 1st/15th/28th +1 until Mar 3, 2027"; "Repeat" without a rule. A start on `today` is not
/// named, and a year only when it is not `today`'s.
std::string recurrenceHeading(const std::optional<Recurrence>& rule, base::CalendarDate today);

} // namespace tamble::model
