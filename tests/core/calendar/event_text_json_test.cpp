// The reading of a line at the edges: its JSON, with offsets counted as the page counts them, and
// the options the page sends.
#include "core/calendar/event_text_json.hpp"

#include <gtest/gtest.h>

namespace tamble::calendar {
namespace {

using base::Json;

// The same day as the now of wednesdayMorning(). The JSON and hint builders take today as an
// argument of their own, so the two have to be kept in step by hand: moving one alone would read a
// line on one day and sum it up on another.
constexpr base::CalendarDate kToday{2025, 3, 12};

// 12 March 2025 is a Wednesday, so "tomorrow" reads as the 13th and "Mon to Wed" as the 17th to
// the 19th. Options not set here keep their defaults.
EventTextOptions wednesdayMorning() {
    EventTextOptions options;
    options.now = {{2025, 3, 12}, 10, 0};
    return options;
}

TEST(EventTextJson, counts_span_offsets_in_utf16_units_for_the_page) {
    // "é" and "ë" are two bytes and one unit, the emoji four bytes and two units.
    const std::string line = "Café 🎉 tomorrow at 3pm @ Zoë's";
    const EventReading reading = parseEventText(line, wednesdayMorning());
    const Json json = eventReadingJson(reading, line, TextOffsets::Utf16, kToday);
    // Comparing the dumped text pins the order of the keys and the absence of others as well as
    // the values: a line with no end and no repeat writes no dateEnd, timeEnd or repeat.
    EXPECT_EQ(json.dump(),
              R"({"date":"2025-03-13","timeStart":"15:00","location":"Zoë's","spans":[)"
              R"({"start":8,"end":23,"text":"tomorrow at 3pm","kind":"when","gives":["date","time"]},)"
              R"({"start":26,"end":31,"text":"Zoë's","kind":"place","gives":["location"]}],)"
              R"("title":"Café 🎉","hint":"March 13th, 2025 · 3pm · Zoë's"})");
    const Json bytes = eventReadingJson(reading, line, TextOffsets::Bytes, kToday);
    // In bytes "Café " takes 6 and the emoji with its blank 5, so "tomorrow" starts at 11 instead
    // of 8. The second span ends at 35 instead of 31, as the "ë" in the place adds one more byte.
    EXPECT_EQ(bytes["spans"][0]["start"], 11);
    EXPECT_EQ(bytes["spans"][1]["end"], 35);
}

TEST(EventTextJson, writes_the_repeat_without_a_start_date) {
    const std::string line = "Yoga every mon & wed at 7 until 2025-06-30";
    // The repeat object holds the frequency, days and until; the first day stands outside it as
    // "date". Days count from Sunday as 0, so mon and wed are 1 and 3, and the first day is the
    // 12th because that Wednesday already matches.
    const Json json =
        eventReadingJson(parseEventText(line, wednesdayMorning()), line, TextOffsets::Utf16, kToday);
    EXPECT_EQ(json.dump(),
              R"({"date":"2025-03-12","timeStart":"19:00",)"
              R"("repeat":{"freq":"weekly","days":[1,3],"until":"2025-06-30"},"spans":[)"
              R"({"start":5,"end":20,"text":"every mon & wed","kind":"repeat","gives":["repeat"]},)"
              R"({"start":21,"end":25,"text":"at 7","kind":"when","gives":["time"]},)"
              R"({"start":26,"end":42,"text":"until 2025-06-30","kind":"when","gives":["until"]}],)"
              R"("title":"Yoga","hint":"Every Mo/We until Jun 30 · 7pm"})");
}

// The palette's few words: the repeat as its editor heads it, else the date as a date field shows
// it, then the times and the place.
TEST(EventTextJson, sums_a_reading_up_for_the_palette) {
    // A repeating line shows its rule and leaves its first date out, unless the line states a
    // start as "from the 14th" does. A meridiem shared by both times is written once ("3 – 5pm"),
    // while differing ones are both written ("11am – 1pm").
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Lunch with Sam tomorrow at noon at Blue Cafe", "March 13th, 2025 · 12pm · Blue Cafe"},
        {"Gym every mon, wed and fri at 7", "Every Mo/We/Fr · 7pm"},
        {"Gym every mon, wed and fri at 7 from the 14th", "Every Mo/We/Fr from Mar 14 · 7pm"},
        {"Standup daily at 9:15 until june 30", "Every day until Jun 30 · 9:15am"},
        {"Trip Mon to Wed", "March 17th - 19th, 2025"},
        {"Dentist 3-5pm @ Dr Lee's", "3 – 5pm · Dr Lee's"},
        {"Lunch from 11 to 1", "11am – 1pm"},
        {"Meet at the station", ""},
    };
    for (const auto& [line, hint] : cases) {
        EXPECT_EQ(eventReadingHint(parseEventText(line, wednesdayMorning()), kToday), hint) << line;
    }
    const std::string quiet = "Meet at the station";
    // With no date or time the station gives no location, so the hint is empty and its key is left
    // out instead of being written as "".
    EXPECT_FALSE(
        eventReadingJson(parseEventText(quiet, wednesdayMorning()), quiet, TextOffsets::Utf16, kToday)
            .contains("hint"));
}

TEST(EventTextJson, reads_the_options_the_page_sends) {
    // Differs from the "now" of the JSON below in day and hour, so the checks can tell a value
    // that was sent from the fallback.
    const LocalMoment clock{{2025, 1, 1}, 8, 0};
    const auto options = eventTextOptionsFromJson(Json::parse(R"({"now": "2025-03-12T10:30",
        "accept": {"time": false, "location": false}, "ignore": ["friday"], "anchor": "2025-03-20",
        "scheduled": true, "dayFirst": true})"),
                                                  clock);
    // ASSERT ends the test here, since the checks below read value(), which needs a successful
    // result.
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options.value().now, (LocalMoment{{2025, 3, 12}, 10, 30}));
    // "accept" names time and location alone; the parts it leaves out, date and repeat, stay
    // switched on.
    EXPECT_TRUE(options.value().accept.date);
    EXPECT_FALSE(options.value().accept.time);
    EXPECT_TRUE(options.value().accept.repeat);
    EXPECT_FALSE(options.value().accept.location);
    EXPECT_EQ(options.value().ignore, std::vector<std::string>{"friday"});
    EXPECT_EQ(options.value().anchor, (base::CalendarDate{2025, 3, 20}));
    EXPECT_EQ(options.value().scheduled, Scheduled::Yes);
    EXPECT_EQ(options.value().dateOrder, NumericDateOrder::DayFirst);

    // No key is required: an empty object succeeds, takes the clock as now and leaves the anchor
    // unset.
    const auto defaults = eventTextOptionsFromJson(Json::object(), clock);
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults.value().now, clock);
    EXPECT_FALSE(defaults.value().anchor);
    EXPECT_EQ(defaults.value().scheduled, Scheduled::No);
}

TEST(EventTextJson, refuses_options_of_the_wrong_kind) {
    const LocalMoment clock{{2025, 1, 1}, 8, 0};
    // Each row breaks one key, and the error names it, down to "accept.date" for a nested one.
    // "2025-02-30" has the right shape but is no day of the calendar, [1] is a list with a wrong
    // element, and the number 1 does not pass for true.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"now": "tomorrow"})", "now must be a local time (YYYY-MM-DDTHH:MM)"},
        {R"({"accept": true})", "accept must be an object of true or false values"},
        {R"({"accept": {"date": "no"}})", "accept.date must be true or false"},
        {R"({"ignore": "friday"})", "ignore must be a list of texts"},
        {R"({"ignore": [1]})", "ignore must be a list of texts"},
        {R"({"anchor": "2025-02-30"})", "anchor must be a date (YYYY-MM-DD)"},
        {R"({"scheduled": 1})", "scheduled must be true or false"},
        {R"({"dayFirst": "yes"})", "dayFirst must be true or false"},
    };
    for (const auto& [json, error] : cases) {
        const auto options = eventTextOptionsFromJson(Json::parse(json), clock);
        ASSERT_FALSE(options.ok()) << json;
        EXPECT_EQ(options.error(), error);
    }
}

} // namespace
} // namespace tamble::calendar
