/*
 * Turns a repeat rule into the one-line heading of the repeat editor and converts the rule to and
 * from JSON. The heading is joined from a frequency phrase, a time part and a date part, and the
 * last two bring their own leading space, so an empty one leaves no gap. Dates and times stay
 * strings in the rule and are parsed on each call; text that does not parse drops its piece
 * instead of failing.
 */
#include "core/model/recurrence.hpp"

#include "core/base/date_names.hpp"
#include "core/model/record_fields.hpp"

#include <array>

namespace tamble::model {

using base::Json;

namespace {

// One field list serves both reading and writing, so a field added here takes part in both
// directions. It is generic because toJson passes a const rule, while reading has to fill one in.
constexpr auto describeRecurrence = [](auto& rule, auto& fields) {
    fields.required("freq", rule.freq, kRecurrenceFreqNames);
    fields.required("startDate", rule.startDate);
    fields.field("days", rule.days);
    fields.field("monthDays", rule.monthDays);
    fields.nonEmpty("until", rule.until);
    fields.nonEmpty("timeStart", rule.timeStart);
    fields.nonEmpty("timeEnd", rule.timeEnd);
    fields.field("isTask", rule.isTask);
};

// Indexed by weekday with 0 as Sunday, so the order must match the numbers in `days`.
constexpr std::array<std::string_view, 7> kTwoLetterDays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

// "9", "9:30" and the suffix "am" or "pm" of a time of day.
std::pair<std::string, std::string_view> clockTime(const base::TimeOfDay& time) {
    // Hours 0 and 12 both leave remainder 0 and must read 12: 0 gives 12am, 12 gives 12pm, 13
    // gives 1pm.
    const int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
    std::string text = std::to_string(hour);
    if (time.minute != 0) {
        // The extra zero keeps two digits: minute 5 gives ":05", minute 30 gives ":30".
        text += (time.minute < 10 ? ":0" : ":") + std::to_string(time.minute);
    }
    return {std::move(text), time.hour < 12 ? "am" : "pm"};
}

// " 9am", " 9 – 10am", or nothing without a readable start.
std::string timePart(const Recurrence& rule) {
    const std::string range = clockTimeRange(rule.timeStart, rule.timeEnd);
    return range.empty() ? range : " " + range;
}

// "Mar 3", with ", 2027" when the year is not this one.
std::string shortDate(const base::CalendarDate& date, const base::CalendarDate& today) {
    std::string text = std::string(base::shortMonthName(date.month)) + " " + std::to_string(date.day);
    return date.year == today.year ? text : text + ", " + std::to_string(date.year);
}

std::string datePart(const Recurrence& rule, const base::CalendarDate& today) {
    std::string text;
    const auto start = base::CalendarDate::parse(rule.startDate);
    // The null check comes first because an unreadable start date must not be dereferenced.
    if (start && *start != today) {
        text += " from " + shortDate(*start, today);
    }
    if (const auto until = rule.until ? base::CalendarDate::parse(*rule.until) : std::nullopt) {
        text += " until " + shortDate(*until, today);
    }
    return text;
}

} // namespace

std::string clockTimeRange(const std::optional<std::string>& timeStart,
                           const std::optional<std::string>& timeEnd) {
    const auto start = timeStart ? base::TimeOfDay::parse(*timeStart) : std::nullopt;
    // An end time without a readable start is ignored.
    if (!start) {
        return {};
    }
    const auto [startText, startSuffix] = clockTime(*start);
    const auto end = timeEnd ? base::TimeOfDay::parse(*timeEnd) : std::nullopt;
    if (!end) {
        return startText + std::string(startSuffix);
    }
    const auto [endText, endSuffix] = clockTime(*end);
    // From 09:00 to 10:30 both suffixes are "am", giving "9 – 10:30am"; from 11:00 to 13:00 they
    // differ, so both stay.
    return startText + (startSuffix == endSuffix ? "" : std::string(startSuffix)) + " – " + endText +
           std::string(endSuffix);
}

std::string recurrenceHeading(const std::optional<Recurrence>& rule, base::CalendarDate today) {
    if (!rule) {
        return "Repeat";
    }
    const auto start = base::CalendarDate::parse(rule->startDate);
    std::string text;
    switch (rule->freq) {
    case RecurrenceFreq::Daily:
        text = "Every day";
        break;
    case RecurrenceFreq::Weekly: {
        std::vector<int> days = rule->days.value_or(std::vector<int>{});
        // A weekly rule without listed days falls on the weekday of its start date.
        if (days.empty() && start) {
            days.push_back(start->weekday());
        }
        text = "Every ";
        for (std::size_t index = 0; index < days.size(); ++index) {
            if (days[index] >= 0 && days[index] < 7) {
                text += (index > 0 ? "/" : "") +
                        std::string(kTwoLetterDays[static_cast<std::size_t>(days[index])]);
            }
        }
        break;
    }
    case RecurrenceFreq::Monthly: {
        std::vector<int> days = rule->monthDays.value_or(std::vector<int>{});
        // Likewise, a monthly rule without listed days takes the start's day: a start on the 31st
        // reads "Every 31st".
        if (days.empty() && start) {
            days.push_back(start->day);
        }
        text = "Every ";
        // Only the first three days are named, in stored order; five days end in " +2".
        for (std::size_t index = 0; index < days.size() && index < 3; ++index) {
            text += (index > 0 ? "/" : "") + std::to_string(days[index]) +
                    std::string(base::ordinalSuffix(days[index]));
        }
        if (days.size() > 3) {
            text += " +" + std::to_string(days.size() - 3);
        }
        break;
    }
    }
    return text + timePart(*rule) + datePart(*rule, today);
}

base::Result<Recurrence> Recurrence::fromJson(const Json& json) {
    return readRecord<Recurrence>(json, "recurrence", describeRecurrence);
}

Json Recurrence::toJson() const {
    return writeRecord(*this, describeRecurrence);
}

} // namespace tamble::model
