#pragma once

#include "core/base/calendar_date.hpp"
#include "core/calendar/english_dates.hpp"
#include "core/model/recurrence.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::calendar {

/// Which readings a typed line may give; each is taken unless switched off (the add form switches
/// one off once the person sets that field by hand).
struct AcceptedReadings {
    bool date = true;
    bool time = true;
    bool repeat = true;
    bool location = true;
};

/// Whether the caller already has a date for the event, so that a place is read even from a line
/// that names no day, time or repeat.
enum class Scheduled { No, Yes };

struct EventTextOptions {
    /// The moment the line is read relative to.
    LocalMoment now;
    AcceptedReadings accept;
    /// Pieces of text the person has said are not meant as a date, time, repeat or place; compared
    /// trimmed, lower-cased and with white space collapsed.
    std::vector<std::string> ignore;
    /// The day from which a repeat's first day is sought; today when absent.
    std::optional<base::CalendarDate> anchor;
    Scheduled scheduled = Scheduled::No;
    NumericDateOrder dateOrder = NumericDateOrder::MonthFirst;
};

/// What a recognised piece of a line is.
enum class SpanKind { Repeat, When, Place };
/// What a recognised piece supplied to the reading.
enum class SpanGives { Repeat, Until, Date, Time, Location };

/// A recognised piece of the line, by byte offsets into it. A span that gives nothing (a text
/// the person ignored, a duration, a second date) is still reported, so the page can mark it.
struct EventSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    SpanKind kind = SpanKind::When;
    std::vector<SpanGives> gives;

    friend bool operator==(const EventSpan&, const EventSpan&) = default;
};

/// A line read as an event: each field only when found and accepted. `repeat` has no start date;
/// the caller gives it the event's date.
struct EventReading {
    std::optional<std::string> date;
    std::optional<std::string> dateEnd;
    std::optional<std::string> timeStart;
    std::optional<std::string> timeEnd;
    std::optional<model::Recurrence> repeat;
    std::optional<std::string> location;
    /// Every recognised piece, in order of position.
    std::vector<EventSpan> spans;
    /// The line without the pieces that gave something.
    std::string title;
};

/// Reads a line typed as a new event ("Lunch with Sam tomorrow at noon at Blue Cafe"): its repeat,
/// date or dates, times and place, and the title left when they are taken out.
EventReading parseEventText(std::string_view line, const EventTextOptions& options);

/// A date field's value read from typed text: a date, or a span of dates.
struct DateOnly {
    std::string date;
    std::optional<std::string> dateEnd;

    friend bool operator==(const DateOnly&, const DateOnly&) = default;
};

/// Reads text typed into a date field ("next friday", "june 3 to june 9"): nothing unless the
/// text is a date and nothing else.
std::optional<DateOnly> parseDateOnly(std::string_view text, const LocalMoment& now,
                                      NumericDateOrder order = NumericDateOrder::MonthFirst);

} // namespace tamble::calendar
