// Reading a typed line as an event: every field and span of the reading, in one table of the
// lines that matter, each read relative to its own "now".
#include "core/calendar/event_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamble::calendar {
namespace {

// "weekly 1,3,5 until 2025-06-30".
std::string describeRepeat(const model::Recurrence& repeat) {
    // The enum's value is the index into the names, so the names must stand in the order of the
    // enumerators.
    std::string text(model::kRecurrenceFreqNames[static_cast<std::size_t>(repeat.freq)]);
    // Weekdays are printed if the repeat has them, else days of the month. The frequency tells the
    // two apart: in "weekly 2,4" the numbers are Tuesday and Thursday, in "monthly 2,16" they are
    // dates. A repeat with neither prints its frequency alone, as "Sync weekly" does.
    const auto& days = repeat.days ? repeat.days : repeat.monthDays;
    // Testing days first keeps an unset list from being dereferenced. The first number follows a
    // blank and the later ones a comma, so {1, 3, 5} adds " 1,3,5".
    for (std::size_t day_idx = 0; days && day_idx < days->size(); ++day_idx) {
        text += (day_idx == 0 ? " " : ",") + std::to_string((*days)[day_idx]);
    }
    if (repeat.until) {
        text += " until " + *repeat.until;
    }
    return text;
}

// "date=2025-03-13; timeStart=12:00; location=Blue Cafe": the fields found, in their order.
std::string describeFields(const EventReading& reading) {
    // The order of this list is the order the table's texts must follow. The repeat is wrapped in
    // an optional so that both branches have one type, and an unset repeat is skipped like any
    // other unset field.
    std::vector<std::pair<std::string_view, std::optional<std::string>>> fields = {
        {"date", reading.date},
        {"dateEnd", reading.dateEnd},
        {"timeStart", reading.timeStart},
        {"timeEnd", reading.timeEnd},
        {"repeat", reading.repeat ? std::optional(describeRepeat(*reading.repeat)) : std::nullopt},
        {"location", reading.location}};
    std::string text;
    for (const auto& [name, value] : fields) {
        if (value) {
            // The separator depends on whether something was already written, not on the position
            // in the list. A reading with a time and no date therefore starts with "timeStart="
            // and has no stray "; ". Nothing found gives "", which is what the table holds for
            // "Run every other day".
            text += (text.empty() ? "" : "; ") + std::string(name) + "=" + *value;
        }
    }
    return text;
}

// `when@15 "tomorrow at noon" date,time | …`: each span's kind, byte offset, text and what it
// gave ("-" for nothing).
std::string describeSpans(const EventReading& reading) {
    // Both lists are indexed by the enumerators' values without a bounds check. A new kind of span
    // or a new thing a span can give needs its word here, at the same position as in its enum.
    static constexpr std::string_view kKinds[] = {"repeat", "when", "place"};
    static constexpr std::string_view kGives[] = {"repeat", "until", "date", "time", "location"};
    std::string text;
    for (const EventSpan& span : reading.spans) {
        std::string gives;
        for (SpanGives given : span.gives) {
            // One span can give several things: "tomorrow at noon" is a single phrase that gives
            // "date,time". They are joined in the order the reading holds them, so that order is
            // part of what the table checks.
            gives += (gives.empty() ? "" : ",") + std::string(kGives[static_cast<std::size_t>(given)]);
        }
        // Only the start is printed; the end of a span is checked in the test's loop, by cutting
        // the span's text out of the line again.
        text += (text.empty() ? "" : " | ") + std::string(kKinds[static_cast<std::size_t>(span.kind)]) + "@" +
                std::to_string(span.start) + " \"" + span.text + "\" " + (gives.empty() ? "-" : gives);
    }
    return text;
}

// What a case changes of the options a line is read with.
struct Tweaks {
    // With the default initializers a row names just what it changes: {.accept = {.time = false}}
    // leaves the other parts of accept and the other options as they were. Designated initializers
    // must follow the order of declaration, so moving a member here can stop rows from compiling.
    AcceptedReadings accept{};
    // Setting a phrase aside can cost more than its own fields. With "tomorrow at noon" ignored,
    // "Lunch tomorrow at noon at Blue Cafe" loses its location too, since no date or time is left
    // to make it an event. Ignoring "blue cafe" costs the location alone.
    std::vector<std::string> ignore{};
    // The day a repeat's first date is looked for from, in place of now. 20 March 2025 is a
    // Thursday, so "every mon, wed and fri" starts on Friday the 21st instead of on Wednesday the
    // 12th.
    std::optional<base::CalendarDate> anchor{};
    // A place gives a location once the line has a date or a time, or when this is Yes. "Meet at
    // the station" has neither, so by default its span gives nothing and the words stay in the
    // title; with Yes the location is read and the title shrinks to "Meet".
    Scheduled scheduled = Scheduled::No;
};

// One row of the table. The texts are views of string literals, which live as long as the program,
// so the rows can hold them without copies.
struct EventCase {
    std::string_view line;
    // A local time as LocalMoment::parse takes it. The same line can appear with two of them:
    // "every mon, wed and fri" read on Wednesday the 12th starts that day, read on Thursday the
    // 13th it starts on Friday the 14th.
    std::string_view now;
    // Written exactly as describeFields prints it, with "" for a line that gives no field.
    std::string_view fields;
    // Written exactly as describeSpans prints it. A phrase that was recognised but gave nothing is
    // still listed, with "-", so these rows also show what the reader saw and did not use.
    std::string_view spans;
    // What is left of the line once the phrases that gave something are taken out, along with the
    // small words that tie them in, such as the "by" of "by friday". Phrases that gave nothing
    // stay, so "Closed until friday" keeps its wording. A line that is nothing but a date keeps it
    // as its title, as "tomorrow" does.
    std::string_view title;
    // Defaulted, so that a row without it is read with the default options and its own now.
    Tweaks tweaks{};
};

// Three texts are compared for each row, so a change in the reader shows up as a changed field, a
// changed span or a changed title. The three depend on each other: a span marked "-" adds no field
// and leaves its words in the title. A new row has to fill in all three.
TEST(EventText, reads_every_field_and_span_of_a_line) {
    // Bare hours depend on their phrase: "at 7" is 19:00 and "at 9:15" is 09:15, while "from 7 to
    // 9" stays in the morning. An end before its start moves by half a day if its meridiem was not
    // stated, so "from 11 to 1" ends at 13:00; "10pm-2am" states both and loses its end. Monthly
    // days take the next one due: on 12 March "the 2nd and 16th" starts on the 16th, and "the 1st"
    // on 1 April. A repeat beside a span of days gives nothing, as "june 3 to june 9 every week"
    // shows.
    const EventCase cases[] = {
        // The examples every reading of a line must get right.
        {"Lunch with Sam tomorrow at noon at Blue Cafe", "2025-03-12T10:00",
         "date=2025-03-13; timeStart=12:00; location=Blue Cafe",
         "when@15 \"tomorrow at noon\" date,time | place@35 \"Blue Cafe\" location", "Lunch with Sam"},
        {"Gym every mon, wed and fri at 7", "2025-03-12T10:00",
         "date=2025-03-12; timeStart=19:00; repeat=weekly 1,3,5",
         "repeat@4 \"every mon, wed and fri\" repeat | when@27 \"at 7\" time", "Gym"},
        {"Gym every mon, wed and fri at 7", "2025-03-13T10:00",
         "date=2025-03-14; timeStart=19:00; repeat=weekly 1,3,5",
         "repeat@4 \"every mon, wed and fri\" repeat | when@27 \"at 7\" time", "Gym"},
        {"Standup every weekday until june 30", "2025-03-12T10:00",
         "date=2025-03-12; repeat=weekly 1,2,3,4,5 until 2025-06-30",
         "repeat@8 \"every weekday\" repeat | when@22 \"until june 30\" until", "Standup"},
        {"Trip june 3 to june 9 every week", "2025-03-12T10:00", "date=2025-06-03; dateEnd=2025-06-09",
         "when@5 \"june 3 to june 9\" date | repeat@22 \"every week\" -", "Trip every week"},
        {"Look at the stars tonight", "2025-03-12T10:00", "date=2025-03-12", "when@18 \"tonight\" date",
         "Look at the stars"},
        {"Meet at the station", "2025-03-12T10:00", "", "place@8 \"the station\" -", "Meet at the station"},
        // A month alone names no day, so "until march" ends nothing.
        {"lunch with Sam friday 1pm at Luigi's every week until march", "2025-03-12T10:00",
         "date=2025-03-14; timeStart=13:00; repeat=weekly; location=Luigi's",
         "when@15 \"friday 1pm\" date,time | place@29 \"Luigi's\" location | repeat@37 \"every week\" repeat "
         "| when@54 \"march\" -",
         "lunch with Sam until march"},
        // Each repeat rule; the ones a note cannot keep are recognised and give nothing.
        {"Run every other day", "2025-03-12T10:00", "", "repeat@4 \"every other day\" -",
         "Run every other day"},
        {"Payroll bi-weekly friday", "2025-03-12T10:00", "date=2025-03-14",
         "repeat@8 \"bi-weekly\" - | when@18 \"friday\" date", "Payroll bi-weekly"},
        {"Taxes every april 15", "2025-03-12T10:00", "", "repeat@6 \"every april\" -",
         "Taxes every april 15"},
        {"Walk every evening", "2025-03-12T10:00", "repeat=daily", "repeat@5 \"every evening\" repeat",
         "Walk"},
        {"Standup daily at 9:15", "2025-03-12T10:00", "timeStart=09:15; repeat=daily",
         "repeat@8 \"daily\" repeat | when@14 \"at 9:15\" time", "Standup"},
        {"Commute every work day at 8:30", "2025-03-12T10:00",
         "date=2025-03-12; timeStart=08:30; repeat=weekly 1,2,3,4,5",
         "repeat@8 \"every work day\" repeat | when@23 \"at 8:30\" time", "Commute"},
        {"Brunch weekends at 11", "2025-03-12T10:00", "date=2025-03-15; timeStart=11:00; repeat=weekly 0,6",
         "repeat@7 \"weekends\" repeat | when@16 \"at 11\" time", "Brunch"},
        {"Cabin every friday to monday", "2025-03-12T10:00", "date=2025-03-14; repeat=weekly 0,1,5,6",
         "repeat@6 \"every friday to monday\" repeat", "Cabin"},
        {"Gym every tue/thu 6am", "2025-03-12T10:00", "date=2025-03-13; timeStart=06:00; repeat=weekly 2,4",
         "repeat@4 \"every tue/thu\" repeat | when@18 \"6am\" time", "Gym"},
        {"Piano on tuesdays and thursdays at 4:30pm", "2025-03-12T10:00",
         "date=2025-03-13; timeStart=16:30; repeat=weekly 2,4",
         "repeat@6 \"on tuesdays and thursdays\" repeat | when@32 \"at 4:30pm\" time", "Piano"},
        {"Sync weekly", "2025-03-12T10:00", "repeat=weekly", "repeat@5 \"weekly\" repeat", "Sync"},
        {"Sync every week on friday", "2025-03-12T10:00", "date=2025-03-14; repeat=weekly",
         "repeat@5 \"every week\" repeat | when@19 \"friday\" date", "Sync"},
        {"Book club monthly on the 2nd and 16th", "2025-03-12T10:00", "date=2025-03-16; repeat=monthly 2,16",
         "repeat@10 \"monthly on the 2nd and 16th\" repeat", "Book club"},
        {"Dues every month on the 3rd and the 17th", "2025-03-12T10:00",
         "date=2025-03-17; repeat=monthly 3,17", "repeat@5 \"every month on the 3rd and the 17th\" repeat",
         "Dues"},
        // Days after "monthly" need "on the"; without it the rule keeps the start date's day.
        {"Book club monthly on 2nd", "2025-03-12T10:00", "repeat=monthly", "repeat@10 \"monthly\" repeat",
         "Book club on 2nd"},
        {"Pay rent on the 1st of every month", "2025-03-12T10:00", "date=2025-04-01; repeat=monthly 1",
         "repeat@9 \"on the 1st of every month\" repeat", "Pay rent"},
        {"Invoice every 15th", "2025-03-12T10:00", "date=2025-03-15; repeat=monthly 15",
         "repeat@8 \"every 15th\" repeat", "Invoice"},
        {"Check every 45th", "2025-03-12T10:00", "", "repeat@6 \"every 45th\" -", "Check every 45th"},
        {"Review every month", "2025-03-12T10:00", "repeat=monthly", "repeat@7 \"every month\" repeat",
         "Review"},
        // A second repeat adds its days when it repeats as often, else gives nothing.
        {"Swim every tuesday, every thursday", "2025-03-12T10:00", "date=2025-03-13; repeat=weekly 2,4",
         "repeat@5 \"every tuesday\" repeat | repeat@20 \"every thursday\" repeat", "Swim"},
        {"Yoga daily, every friday", "2025-03-12T10:00", "repeat=daily",
         "repeat@5 \"daily\" repeat | repeat@12 \"every friday\" -", "Yoga, every friday"},
        // Phrases that only look like dates: a piece of a word, a house number, a duration.
        {"Fix the 3rd-floor printer monday", "2025-03-12T10:00", "date=2025-03-17", "when@26 \"monday\" date",
         "Fix the 3rd-floor printer"},
        {"Meet 10am-ish tomorrow", "2025-03-12T10:00", "date=2025-03-13", "when@14 \"tomorrow\" date",
         "Meet 10am-ish"},
        {"Party at 5 Main St friday", "2025-03-12T10:00", "date=2025-03-14; location=5 Main St",
         "place@9 \"5 Main St\" location | when@19 \"friday\" date", "Party"},
        // A sign is no word of a street's name: "Dr" after "@" is the doctor's.
        {"Dentist 3-5pm @ Dr Lee's", "2025-03-12T10:00", "timeStart=15:00; timeEnd=17:00; location=Dr Lee's",
         "when@8 \"3-5pm\" time | place@16 \"Dr Lee's\" location", "Dentist"},
        {"Dinner at 7 with Ann", "2025-03-12T10:00", "timeStart=19:00", "when@7 \"at 7\" time",
         "Dinner with Ann"},
        {"Workshop for 2 hours tomorrow", "2025-03-12T10:00", "date=2025-03-13",
         "when@9 \"for 2 hours\" - | when@21 \"tomorrow\" date", "Workshop for 2 hours"},
        // "until" without a repeat ends nothing.
        {"Closed until friday", "2025-03-12T10:00", "", "when@13 \"friday\" -", "Closed until friday"},
        {"Conference June 3 through June 5 @ Moscone", "2025-03-12T10:00",
         "date=2025-06-03; dateEnd=2025-06-05; location=Moscone",
         "when@11 \"June 3 through June 5\" date | place@35 \"Moscone\" location", "Conference"},
        // Only words that mark a clock time give the time.
        {"Tea half past 4 tomorrow", "2025-03-12T10:00", "date=2025-03-13",
         "when@4 \"half past 4 tomorrow\" date", "Tea"},
        {"Tea at half past 4 tomorrow", "2025-03-12T10:00", "date=2025-03-13; timeStart=16:30",
         "when@4 \"at half past 4 tomorrow\" date,time", "Tea"},
        // An end before its start flips a meridiem, or is dropped.
        {"Yoga from 7 to 9", "2025-03-12T10:00", "timeStart=07:00; timeEnd=09:00",
         "when@5 \"from 7 to 9\" time", "Yoga"},
        {"Shift 10pm-2am", "2025-03-12T10:00", "timeStart=22:00", "when@6 \"10pm-2am\" time", "Shift"},
        {"Lunch from 11 to 1", "2025-03-12T10:00", "timeStart=11:00; timeEnd=13:00",
         "when@6 \"from 11 to 1\" time", "Lunch"},
        {"Class from 10 to 9:30", "2025-03-12T10:00", "timeStart=10:00; timeEnd=21:30",
         "when@6 \"from 10 to 9:30\" time", "Class"},
        // Spans of days.
        {"Trip Mon to Wed", "2025-03-12T10:00", "date=2025-03-17; dateEnd=2025-03-19",
         "when@5 \"Mon to Wed\" date", "Trip"},
        {"Vacation Dec 24 – Jan 2", "2025-03-12T10:00", "date=2025-12-24; dateEnd=2026-01-02",
         "when@9 \"Dec 24 – Jan 2\" date", "Vacation"},
        // Places: where they stop, and "at" that names no place.
        {"Finish report tomorrow at the latest", "2025-03-12T10:00", "date=2025-03-13",
         "when@14 \"tomorrow\" date", "Finish report at the latest"},
        {"Meet Anna tomorrow at my place", "2025-03-12T10:00", "date=2025-03-13; location=my place",
         "when@10 \"tomorrow\" date | place@22 \"my place\" location", "Meet Anna"},
        {"Drinks friday at Joe's with Sam", "2025-03-12T10:00", "date=2025-03-14; location=Joe's",
         "when@7 \"friday\" date | place@17 \"Joe's\" location", "Drinks with Sam"},
        {"Coffee tomorrow @Blue Bottle, then work", "2025-03-12T10:00",
         "date=2025-03-13; location=Blue Bottle",
         "when@7 \"tomorrow\" date | place@17 \"Blue Bottle\" location", "Coffee, then work"},
        {"Party saturday at Ann's - bring snacks", "2025-03-12T10:00", "date=2025-03-15; location=Ann's",
         "when@6 \"saturday\" date | place@18 \"Ann's\" location", "Party - bring snacks"},
        {"Tea tomorrow at noon at the Ritz.", "2025-03-12T10:00",
         "date=2025-03-13; timeStart=12:00; location=the Ritz",
         "when@4 \"tomorrow at noon\" date,time | place@24 \"the Ritz\" location", "Tea."},
        {"Call at least once tomorrow", "2025-03-12T10:00", "date=2025-03-13", "when@19 \"tomorrow\" date",
         "Call at least once"},
        {"Good at chess by friday", "2025-03-12T10:00", "date=2025-03-14", "when@17 \"friday\" date",
         "Good at chess"},
        // What the title is left with.
        {"Meeting (tomorrow) [3pm]", "2025-03-12T10:00", "date=2025-03-13; timeStart=15:00",
         "when@9 \"tomorrow\" date | when@20 \"3pm\" time", "Meeting"},
        // Brackets left empty go, and so do the pairs around them.
        {"Meeting ( [tomorrow] ) notes", "2025-03-12T10:00", "date=2025-03-13", "when@11 \"tomorrow\" date",
         "Meeting notes"},
        {"Call Bob – tomorrow", "2025-03-12T10:00", "date=2025-03-13", "when@13 \"tomorrow\" date",
         "Call Bob"},
        {"Dentist: friday 3pm", "2025-03-12T10:00", "date=2025-03-14; timeStart=15:00",
         "when@9 \"friday 3pm\" date,time", "Dentist"},
        {"Buy milk · today", "2025-03-12T10:00", "date=2025-03-12", "when@12 \"today\" date", "Buy milk"},
        {"tomorrow", "2025-03-12T10:00", "date=2025-03-13", "when@0 \"tomorrow\" date", "tomorrow"},
        {"Café with Zoë tomorrow at 3pm", "2025-03-12T10:00", "date=2025-03-13; timeStart=15:00",
         "when@16 \"tomorrow at 3pm\" date,time", "Café with Zoë"},
        // What the person switched off, set aside or already chose.
        {"Lunch tomorrow at noon at Blue Cafe",
         "2025-03-12T10:00",
         "date=2025-03-13; location=Blue Cafe",
         "when@6 \"tomorrow at noon\" date | place@26 \"Blue Cafe\" location",
         "Lunch",
         {.accept = {.time = false}}},
        {"Lunch tomorrow at noon at Blue Cafe",
         "2025-03-12T10:00",
         "timeStart=12:00; location=Blue Cafe",
         "when@6 \"tomorrow at noon\" time | place@26 \"Blue Cafe\" location",
         "Lunch",
         {.accept = {.date = false}}},
        {"Lunch tomorrow at noon at Blue Cafe",
         "2025-03-12T10:00",
         "date=2025-03-13; timeStart=12:00",
         "when@6 \"tomorrow at noon\" date,time | place@26 \"Blue Cafe\" -",
         "Lunch at Blue Cafe",
         {.accept = {.location = false}}},
        {"Gym every monday at 7",
         "2025-03-12T10:00",
         "timeStart=19:00",
         "repeat@4 \"every monday\" - | when@17 \"at 7\" time",
         "Gym every monday",
         {.accept = {.repeat = false}}},
        // Ignored texts are compared trimmed, lower-cased and with single blanks.
        {"Lunch tomorrow at noon at Blue Cafe",
         "2025-03-12T10:00",
         "",
         "when@6 \"tomorrow at noon\" - | place@26 \"Blue Cafe\" -",
         "Lunch tomorrow at noon at Blue Cafe",
         {.ignore = {"  Tomorrow   AT noon "}}},
        {"Lunch tomorrow at noon at Blue Cafe",
         "2025-03-12T10:00",
         "date=2025-03-13; timeStart=12:00",
         "when@6 \"tomorrow at noon\" date,time | place@26 \"Blue Cafe\" -",
         "Lunch at Blue Cafe",
         {.ignore = {"blue cafe"}}},
        {"Gym every monday at 7",
         "2025-03-12T10:00",
         "timeStart=19:00",
         "repeat@4 \"every monday\" - | when@17 \"at 7\" time",
         "Gym every monday",
         {.ignore = {"every Monday"}}},
        {"Gym every mon, wed and fri at 7",
         "2025-03-12T10:00",
         "date=2025-03-21; timeStart=19:00; repeat=weekly 1,3,5",
         "repeat@4 \"every mon, wed and fri\" repeat | when@27 \"at 7\" time",
         "Gym",
         {.anchor = base::CalendarDate{2025, 3, 20}}},
        {"Meet at the station",
         "2025-03-12T10:00",
         "location=the station",
         "place@8 \"the station\" location",
         "Meet",
         {.scheduled = Scheduled::Yes}},
    };
    for (const EventCase& test : cases) {
        // Built anew for each row, so that no tweak carries over to the next. The order of numeric
        // dates is not among the tweaks and keeps its default.
        EventTextOptions options;
        // A now that does not parse becomes a default moment, so an empty optional is not
        // dereferenced.
        options.now = LocalMoment::parse(test.now).value_or(LocalMoment{});
        // Switching a part off also drops what would have followed from it. With repeat off, "Gym
        // every monday at 7" has no date either, because its date came from the repeat; the time
        // remains, and "every monday" stays in the title.
        options.accept = test.tweaks.accept;
        options.ignore = test.tweaks.ignore;
        options.anchor = test.tweaks.anchor;
        options.scheduled = test.tweaks.scheduled;
        // One reading serves all the checks below, so fields, spans and title are shown to agree
        // with each other. The checks use EXPECT and name the line, so a failing row reports each
        // of its differences and the rows after it still run.
        const EventReading reading = parseEventText(test.line, options);
        EXPECT_EQ(describeFields(reading), test.fields) << test.line;
        EXPECT_EQ(describeSpans(reading), test.spans) << test.line;
        EXPECT_EQ(reading.title, test.title) << test.line;
        for (const EventSpan& span : reading.spans) {
            // Start and end are byte offsets into the line, with the end just past the last byte.
            // In "Café with Zoë tomorrow at 3pm" the two accented letters take two bytes each, so
            // the phrase starts at 16 although 14 characters come before it. Cutting the line
            // there must give back the span's text exactly, which also checks the end that
            // describeSpans leaves out.
            EXPECT_EQ(test.line.substr(span.start, span.end - span.start), span.text) << test.line;
        }
    }
}

// The whole text has to be one date phrase. Words around it refuse it, even the "on" of "on
// friday", and so does a repeat or a time without a date; a closing "!" is let through. A refusal
// is an empty optional, not a DateOnly with empty texts.
TEST(EventText, a_date_field_takes_a_date_and_nothing_else) {
    const LocalMoment now{{2025, 3, 12}, 10, 0};
    const struct {
        std::string_view text;
        // Two optionals are at work: this one is empty when the text is no date, while the second
        // member of DateOnly is empty when the date is a single day. "next friday" said on
        // Wednesday 12 March is the 21st, not the 14th, and "dec 24 – jan 2" ends in the following
        // year.
        std::optional<DateOnly> date;
    } cases[] = {
        {"next friday", DateOnly{"2025-03-21", std::nullopt}},
        {"June 3 to June 9", DateOnly{"2025-06-03", "2025-06-09"}},
        {"dec 24 – jan 2", DateOnly{"2025-12-24", "2026-01-02"}},
        // The time is part of the date's phrase, so nothing is left over.
        {"friday at 3pm", DateOnly{"2025-03-14", std::nullopt}},
        {"tomorrow!", DateOnly{"2025-03-13", std::nullopt}},
        {"lunch friday", std::nullopt},
        {"on friday", std::nullopt},
        {"every friday", std::nullopt},
        {"3pm", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(parseDateOnly(test.text, now), test.date) << test.text;
    }
    // The order of the numbers is an argument of its own: day first makes "3/6" the 3rd of June,
    // where month first would make it the 6th of March.
    EXPECT_EQ(parseDateOnly("3/6", now, NumericDateOrder::DayFirst), (DateOnly{"2025-06-03", std::nullopt}));
}

} // namespace
} // namespace tamble::calendar
