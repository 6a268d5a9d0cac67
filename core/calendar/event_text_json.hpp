#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/calendar/event_text.hpp"

#include <string_view>

namespace tamble::calendar {

/// How span offsets are counted in JSON: bytes of the UTF-8 line, or UTF-16 code units, the
/// units the page's strings are indexed in.
enum class TextOffsets { Bytes, Utf16 };

/// The reading in a few words, as the command palette offers it: the repeat as its editor heads
/// it ("Every Mo/We/Fr") or the date as a date field shows it ("January 6th, 2027"), the times
/// ("12pm", "3 – 5pm") and the place, joined by " · "; empty unless a date, time or repeat was read.
std::string eventReadingHint(const EventReading& reading, base::CalendarDate today);

/// A reading of `line` as JSON: `date`, `dateEnd`, `timeStart`, `timeEnd`, `repeat` (a recurrence
/// without `startDate`), `location`, each only when present, then `spans` ({`start`, `end`,
/// `text`, `kind`: "repeat", "when" or "place", `gives`: any of "repeat", "until", "date", "time",
/// "location"}), `title`, and `hint` (see eventReadingHint) when it is not empty.
base::Json eventReadingJson(const EventReading& reading, std::string_view line, TextOffsets offsets,
                            base::CalendarDate today);

/// The options of a reading from JSON: `now` ("YYYY-MM-DDTHH:MM", else `defaultNow`), `accept`
/// ({`date`, `time`, `repeat`, `location`}: each true unless false), `ignore` (texts), `anchor`
/// ("YYYY-MM-DD"), `scheduled` and `dayFirst` (true or false). A value of the wrong kind fails with
/// a sentence saying which.
base::Result<EventTextOptions> eventTextOptionsFromJson(const base::Json& json,
                                                        const LocalMoment& defaultNow);

} // namespace tamble::calendar
