/*
 * Carries a line's reading out to JSON, and the options for a reading in from it. On the way out,
 * the fields found are copied under their keys, the byte offsets of the spans pass through one
 * counter that can turn them into UTF-16 units, and a short hint built from the same reading goes
 * in last. On the way in, the options start at their defaults, a key that is present replaces its
 * default, and the first bad value ends the work with an error.
 */
#include "core/calendar/event_text_json.hpp"

#include "core/base/unicode.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/recurrence.hpp"

#include <array>
#include <string>
#include <vector>

namespace tamble::calendar {

using base::Json;

namespace {

// Indexed by the value of SpanKind, so the names must keep the order its values are declared in:
// SpanKind::Place is 2 and gives "place".
constexpr std::array<std::string_view, 3> kKindNames = {"repeat", "when", "place"};
// Indexed by SpanGives in the same way; a value added at its end without a name here would be
// looked up past the array.
constexpr std::array<std::string_view, 5> kGivesNames = {"repeat", "until", "date", "time", "location"};

// Byte offsets turned into the page's UTF-16 ones, counting from the last offset asked for, so a
// line's spans are counted in one pass.
class OffsetCounter {
  public:
    OffsetCounter(std::string_view line, TextOffsets offsets) : line_(line), offsets_(offsets) {}

    // Adds the UTF-16 length of the text between the last offset and this one to the running
    // count. In "Café at 5", where é takes two bytes but one unit, byte 6 (the "a" of "at")
    // becomes 5.
    std::size_t operator()(std::size_t byte) {
        if (offsets_ == TextOffsets::Bytes) {
            return byte;
        }
        // An offset before the last one is counted afresh from the start of the line; without this
        // the subtraction below would wrap round and the count would run on to the line's end.
        if (byte < byte_) {
            byte_ = 0;
            units_ = 0;
        }
        units_ += base::utf16Length(line_.substr(byte_, byte - byte_));
        byte_ = byte;
        return units_;
    }

  private:
    // Only a view, so the line must outlive the counter.
    std::string_view line_;
    TextOffsets offsets_;
    // These two name the same place in the line, in bytes and in UTF-16 units, and must change
    // together.
    std::size_t byte_ = 0;
    std::size_t units_ = 0;
};

} // namespace

// A repeat is said instead of the date, never beside it; the times follow either one or stand
// alone.
std::string eventReadingHint(const EventReading& reading, base::CalendarDate today) {
    std::vector<std::string> parts;
    if (reading.repeat) {
        // The rule as it will be made: from the event's date, its times said apart.
        model::Recurrence rule = *reading.repeat;
        // With no date read, the heading is worked out as if the repeat began today.
        rule.startDate = reading.date.value_or(today.toString());
        parts.push_back(model::recurrenceHeading(rule, today));
    } else if (reading.date) {
        // A span of dates is passed as one value, its two ends joined by a slash.
        parts.push_back(model::formatDateValue(
            reading.dateEnd ? *reading.date + "/" + *reading.dateEnd : *reading.date, today));
    }
    if (const std::string times = model::clockTimeRange(reading.timeStart, reading.timeEnd); !times.empty()) {
        parts.push_back(times);
    }
    // Tested before the place is added, so that a place alone gives no hint.
    if (parts.empty()) {
        return {};
    }
    if (reading.location) {
        parts.push_back(*reading.location);
    }
    std::string hint;
    for (const std::string& part : parts) {
        hint += (hint.empty() ? "" : " · ") + part;
    }
    return hint;
}

// The spans must have been measured in this same line, as their offsets are counted through it.
Json eventReadingJson(const EventReading& reading, std::string_view line, TextOffsets offsets,
                      base::CalendarDate today) {
    Json json = Json::object();
    base::writeOptional(json, "date", reading.date);
    base::writeOptional(json, "dateEnd", reading.dateEnd);
    base::writeOptional(json, "timeStart", reading.timeStart);
    base::writeOptional(json, "timeEnd", reading.timeEnd);
    if (reading.repeat) {
        Json repeat = reading.repeat->toJson();
        // The caller gives the rule the event's date as its start.
        repeat.erase("startDate");
        json["repeat"] = std::move(repeat);
    }
    base::writeOptional(json, "location", reading.location);
    OffsetCounter offset(line, offsets);
    Json spans = Json::array();
    for (const EventSpan& span : reading.spans) {
        // Stays an empty list for a span that gave nothing, so the key is there for every span.
        Json gives = Json::array();
        for (SpanGives given : span.gives) {
            gives.push_back(kGivesNames[static_cast<std::size_t>(given)]);
        }
        // Taken before the end, so that the counter moves forward and the end adds only the span's
        // own text.
        const std::size_t start = offset(span.start);
        spans.push_back({{"start", start},
                         {"end", offset(span.end)},
                         {"text", span.text},
                         {"kind", kKindNames[static_cast<std::size_t>(span.kind)]},
                         {"gives", std::move(gives)}});
    }
    json["spans"] = std::move(spans);
    json["title"] = reading.title;
    if (std::string hint = eventReadingHint(reading, today); !hint.empty()) {
        json["hint"] = std::move(hint);
    }
    return json;
}

// For the keys at the top level null means the same as absent, and unknown keys are passed over.
base::Result<EventTextOptions> eventTextOptionsFromJson(const Json& json, const LocalMoment& defaultNow) {
    EventTextOptions options;
    options.now = defaultNow;
    if (!json.is_object()) {
        return base::Error{"the options must be an object"};
    }
    if (const auto now = json.find("now"); now != json.end() && !now->is_null()) {
        // A value that is not a string ends up empty like one that fails to parse, so one check
        // covers both.
        const auto moment = now->is_string() ? LocalMoment::parse(now->get<std::string>()) : std::nullopt;
        if (!moment) {
            return base::Error{"now must be a local time (YYYY-MM-DDTHH:MM)"};
        }
        options.now = *moment;
    }
    if (const auto accept = json.find("accept"); accept != json.end() && !accept->is_null()) {
        if (!accept->is_object()) {
            return base::Error{"accept must be an object of true or false values"};
        }
        // Each key is paired with the field it sets: {"time": false} switches off times and leaves
        // the other three on.
        for (auto [key, field] :
             {std::pair{"date", &options.accept.date}, std::pair{"time", &options.accept.time},
              std::pair{"repeat", &options.accept.repeat}, std::pair{"location", &options.accept.location}}) {
            // Unlike the top-level keys, a null here is refused, as it is not a boolean.
            if (const auto value = accept->find(key); value != accept->end()) {
                if (!value->is_boolean()) {
                    return base::Error{std::string("accept.") + key + " must be true or false"};
                }
                *field = value->get<bool>();
            }
        }
    }
    if (const auto ignore = json.find("ignore"); ignore != json.end() && !ignore->is_null()) {
        if (!ignore->is_array()) {
            return base::Error{"ignore must be a list of texts"};
        }
        for (const Json& text : *ignore) {
            if (!text.is_string()) {
                return base::Error{"ignore must be a list of texts"};
            }
            options.ignore.push_back(text.get<std::string>());
        }
    }
    if (const auto anchor = json.find("anchor"); anchor != json.end() && !anchor->is_null()) {
        // An absent anchor never gets this far, so an empty result here means a bad value.
        options.anchor =
            anchor->is_string() ? base::CalendarDate::parse(anchor->get<std::string>()) : std::nullopt;
        if (!options.anchor) {
            return base::Error{"anchor must be a date (YYYY-MM-DD)"};
        }
    }
    // The pair type is spelled out because each lambda has its own type; as function pointers both
    // fit one list.
    for (auto [key, apply] :
         {std::pair<const char*, void (*)(EventTextOptions&, bool)>{
              "scheduled", [](EventTextOptions&into,
                              bool value) { into.scheduled = value ? Scheduled::Yes : Scheduled::No; }},
          std::pair<const char*, void (*)(EventTextOptions&, bool)>{
              "dayFirst", [](EventTextOptions&into, bool value) {
                  into.dateOrder = value ? NumericDateOrder::DayFirst : NumericDateOrder::MonthFirst;
              }}}) {
        if (const auto value = json.find(key); value != json.end() && !value->is_null()) {
            if (!value->is_boolean()) {
                return base::Error{std::string(key) + " must be true or false"};
            }
            apply(options, value->get<bool>());
        }
    }
    return options;
}

} // namespace tamble::calendar
