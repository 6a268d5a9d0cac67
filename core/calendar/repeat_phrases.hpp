#pragma once

#include "core/model/recurrence.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tamble::calendar {

/// A rule a repeat phrase names: how often, and on which days when it says (weekdays, 0 for
/// Sunday, for a weekly rule; days of the month for a monthly one), sorted and without repeats.
struct RepeatRule {
    model::RecurrenceFreq freq = model::RecurrenceFreq::Weekly;
    std::vector<int> days;

    friend bool operator==(const RepeatRule&, const RepeatRule&) = default;
};

/// A phrase of a line that says how an event repeats, by byte offsets into the line. `rule` is
/// empty for phrases recognised but not kept as a rule: repeats a note's rule cannot hold ("every
/// other week", "yearly", "every march") and days of the month past 31.
struct RepeatPhrase {
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<RepeatRule> rule;
};

/// Every repeat phrase of the line, in order, none overlapping another: "every day", "daily",
/// "every weekday", "weekends", "every mon, wed and fri", "every friday to monday", "on tuesdays",
/// "weekly", "monthly on the 1st and 15th", "the 3rd of every month", "every 15th". Where two
/// phrases overlap, the one that starts first wins, then the longer one.
std::vector<RepeatPhrase> findRepeatPhrases(std::string_view line);

} // namespace tamble::calendar
