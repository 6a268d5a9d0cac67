// module: calendar
// Reads any bytes as a line typed as an event: nothing may crash or run away, every span must lie
// in the line on whole characters and in order, and every date read must be a real date.
#include "core/base/calendar_date.hpp"
#include "core/calendar/event_text_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unicode/utf8.h>
#include <vector>

namespace {

// Where each character starts, reading as UTF-8 reads it: a byte that begins no valid character is
// one of its own.
std::vector<bool> characterStarts(std::string_view line) {
    std::vector<bool> starts(line.size() + 1, false);
    for (int32_t at = 0; at < static_cast<int32_t>(line.size());) {
        starts[static_cast<std::size_t>(at)] = true;
        UChar32 codePoint = 0;
        U8_NEXT(line.data(), at, static_cast<int32_t>(line.size()), codePoint);
    }
    starts[line.size()] = true;
    return starts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamble::calendar;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    EventTextOptions options;
    options.now = {{2025, 3, 12}, 10, 0};
    const EventReading reading = parseEventText(line, options);
    const std::vector<bool> starts = characterStarts(line);
    std::size_t previous = 0;
    for (const EventSpan& span : reading.spans) {
        if (span.start < previous || span.end < span.start || span.end > line.size() ||
            line.substr(span.start, span.end - span.start) != span.text || !starts[span.start] ||
            !starts[span.end]) {
            std::abort();
        }
        previous = span.start;
    }
    for (const auto& date : {reading.date, reading.dateEnd}) {
        if (date && !tamble::base::CalendarDate::parse(*date)) {
            std::abort();
        }
    }
    if (reading.date && reading.dateEnd && *reading.dateEnd <= *reading.date) {
        std::abort();
    }
    // The edge writes it whatever the bytes, invalid UTF-8 replaced.
    const auto json = eventReadingJson(reading, line, TextOffsets::Utf16, options.now.date)
                          .dump(-1, ' ', false, tamble::base::Json::error_handler_t::replace);
    if (json.empty()) {
        std::abort();
    }
    parseDateOnly(line, options.now);
    return 0;
}
