#pragma once

#include "core/base/calendar_date.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::calendar {

/// The parts of a moment an English phrase can name.
enum class DatePart { Year, Month, Day, Weekday, Hour, Minute, Meridiem };
inline constexpr std::size_t kDatePartCount = 7;

/// The value the Meridiem part holds.
inline constexpr int kAm = 0;
inline constexpr int kPm = 1;

/// A local moment to the minute: the "now" that phrases such as "tomorrow" or "in 2 hours" count
/// from.
struct LocalMoment {
    base::CalendarDate date;
    int hour = 0;
    int minute = 0;

    /// Reads "YYYY-MM-DDTHH:MM" (a blank may stand for the "T"), or a date alone at midnight.
    static std::optional<LocalMoment> parse(std::string_view text);
    /// The machine's local time now.
    static LocalMoment localNow();
    /// The local moment of milliseconds since 1970 UTC, in the machine's time zone.
    static LocalMoment fromEpochMs(long long ms);
    /// "YYYY-MM-DDTHH:MM".
    std::string toString() const;

    friend bool operator==(const LocalMoment&, const LocalMoment&) = default;
};

/// One end of a date or time phrase: a value for every part, each either stated by the words or
/// only implied by the reader (from the reference moment or by a default). Hours are 0-23; the
/// meridiem is kAm or kPm; weekdays count from 0 for Sunday.
class DateComponents {
  public:
    int value(DatePart part) const { return values_[index(part)]; }
    bool isStated(DatePart part) const { return stated_[index(part)]; }
    /// Sets a part the words named.
    void state(DatePart part, int value);
    /// Sets a part the words left open; a stated part keeps its value.
    void imply(DatePart part, int value);

    base::CalendarDate date() const;
    base::TimeOfDay time() const { return {value(DatePart::Hour), value(DatePart::Minute)}; }
    /// Whether the words named a day, by number or by weekday ("the 2nd", "friday", "tomorrow").
    bool statesDay() const { return isStated(DatePart::Day) || isStated(DatePart::Weekday); }

    friend bool operator==(const DateComponents&, const DateComponents&) = default;

  private:
    static std::size_t index(DatePart part) { return static_cast<std::size_t>(part); }

    std::array<int, kDatePartCount> values_{};
    std::array<bool, kDatePartCount> stated_{};
};

/// How a date of two or three numbers ("6/3", "6/3/2025") is read: month first, as in the US, or
/// day first.
enum class NumericDateOrder { MonthFirst, DayFirst };

struct DateReaderOptions {
    LocalMoment now;
    NumericDateOrder order = NumericDateOrder::MonthFirst;
};

/// A date or time phrase found in a text: where it starts (a byte offset into the UTF-8 text), its
/// words as typed, and what its start and, for a range ("3-5pm", "Mon to Wed"), its end name.
struct DateExpression {
    std::size_t index = 0;
    std::string text;
    DateComponents start;
    std::optional<DateComponents> end;

    std::size_t endIndex() const { return index + text.size(); }
};

/// Every English date and time phrase of the text, in order and without overlaps: weekdays
/// ("fri", "next Friday"), days relative to now ("tomorrow", "in 3 weeks", "the 2nd"), month names
/// and numeric dates with or without a year, clock times ("3pm", "15:30", "half past 4", "noon",
/// "at 7"), and ranges of any of them ("3–5pm", "from 3 to 5", "Mon to Wed", "Dec 24 – Jan 2").
/// A phrase without a year is taken at its next coming date, a clock time without a day at its
/// next coming hour.
std::vector<DateExpression> readEnglishDates(std::string_view text, const DateReaderOptions& options);

/// What an event makes of one end of a phrase: without a stated hour it lasts the whole day, so the
/// time becomes 23:59; a stated hour from 1 to 7 without am or pm is afternoon (13 to 19), as
/// nobody books a meeting at 3 at night.
DateComponents adjustedForEvents(DateComponents components);

/// Whether the text is only an amount of time ("for 2 hours", "a few days", "within 3 wks"),
/// which says how long, not when.
bool isDuration(std::string_view text);

} // namespace tamble::calendar
