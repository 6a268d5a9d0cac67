// The English date reader: what each phrase names, which parts it states and which it leaves to
// the reference moment (a Wednesday, 2025-03-12 at 10:00), and where it stands in the text.
#include "core/calendar/english_dates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamble::calendar {
namespace {

// "2025-03-13 12:00 YMD.hma": the date and time, then each stated part by its letter (year, month,
// day, weekday, hour, minute, meridiem) and "." for a part only implied.
std::string describe(const DateComponents& components) {
    // Letters stand in the order of the DatePart values, because the loop uses a part's number as
    // its index here. Reordering or adding parts means changing this string too. Case matters: M
    // is the month, m the minute.
    static constexpr std::string_view kLetters = "YMDWhma";
    std::string stated;
    for (std::size_t part = 0; part < kDatePartCount; ++part) {
        // An implied part still takes up its column, so a letter's place never shifts: a weekday
        // alone reads "...W..." and an hour and minute without am or pm read "....hm.".
        stated += components.isStated(static_cast<DatePart>(part)) ? kLetters[part] : '.';
    }
    // Date and time are printed even where they are only implied, so the expectations also pin the
    // defaults. "friday" shows 12:00 although both h and m are dots.
    return components.date().toString() + " " + components.time().toString() + " " + stated;
}

// Every phrase found: `@index "text" start`, then ` -> end` for a range, joined by " | ".
std::string describe(const std::vector<DateExpression>& found) {
    // Stays empty when nothing was found, which is what the cases expecting R"()" compare against.
    std::string text;
    for (const DateExpression& expression : found) {
        // The separator goes before every phrase but the first, told by the text still being
        // empty. The parentheses around "@" + std::to_string(...) make that a std::string first;
        // without them two character pointers would be added, which does not compile.
        text += (text.empty() ? "" : " | ") + ("@" + std::to_string(expression.index)) + " \"" +
                expression.text + "\" " + describe(expression.start);
        // Only a range has an end. A single moment prints no arrow, so a range read where none was
        // meant fails the comparison as well.
        if (expression.end) {
            text += " -> " + describe(*expression.end);
        }
    }
    return text;
}

// Builds the reader's options from a written reference moment, so no expectation depends on the
// clock of the machine running the tests.
DateReaderOptions at(std::string_view now, NumericDateOrder order = NumericDateOrder::MonthFirst) {
    const auto moment = LocalMoment::parse(now);
    // EXPECT rather than ASSERT, since ASSERT macros return without a value and this function has
    // one to return. The value_or below then gives a default moment instead of reading an empty
    // optional, and the test goes on, already marked as failed.
    EXPECT_TRUE(moment) << now;
    return {moment.value_or(LocalMoment{}), order};
}

// One input and the exact description of everything read from it. An empty `found` says that the
// text must yield no phrase at all. Both views point at string literals, which outlive the tests.
struct ReaderCase {
    std::string_view text;
    std::string_view found;
};

// Each case compares position, matched text, resolved date and stated parts in one string.
// Positions count bytes: in "Café ☕ tomorrow" the é takes two and the cup three, so the phrase
// starts at 10, where counting characters would give 7.
TEST(EnglishDates, reads_each_phrase_with_what_it_states) {
    // Unstated parts resolve forward from the reference, and today still counts: "march 12" is
    // this year, "march 11" the next. A range's end comes after its start: in "9 to 5", nine has
    // passed at 10:00, so the start is the 13th at 09:00, and 05:00 is earlier than that, so the
    // end moves to the 14th.
    const ReaderCase cases[] = {
        {"friday", R"(@0 "friday" 2025-03-14 12:00 ...W...)"},
        {"Fri.", R"(@0 "Fri." 2025-03-14 12:00 ...W...)"},
        {"next friday", R"(@0 "next friday" 2025-03-21 12:00 ...W...)"},
        // "next" is the week after this one, weeks starting on Monday.
        {"next sunday", R"(@0 "next sunday" 2025-03-23 12:00 ...W...)"},
        {"last friday", R"(@0 "last friday" 2025-03-07 12:00 ...W...)"},
        {"wednesday", R"(@0 "wednesday" 2025-03-12 12:00 ...W...)"},
        {"this weekend", R"(@0 "this weekend" 2025-03-15 12:00 ...W...)"},
        {"next weekend", R"(@0 "next weekend" 2025-03-22 12:00 ...W...)"},
        // Days counted from today state the whole date.
        {"tmrw", R"(@0 "tmrw" 2025-03-13 12:00 YMD....)"},
        {"tonight at 8", R"(@0 "tonight at 8" 2025-03-12 20:00 YMD.hm.)"},
        {"tomorrow evening", R"(@0 "tomorrow evening" 2025-03-13 19:00 YMD....)"},
        {"day after tomorrow", R"(@0 "day after tomorrow" 2025-03-14 12:00 YMD....)"},
        {"in 3 weeks", R"(@0 "in 3 weeks" 2025-04-02 10:00 YMD....)"},
        {"in 2 months", R"(@0 "in 2 months" 2025-05-12 10:00 YM.....)"},
        {"3 days ago", R"(@0 "3 days ago" 2025-03-09 10:00 YMD....)"},
        {"in 90 minutes", R"(@0 "in 90 minutes" 2025-03-12 11:30 YMD.hma)"},
        {"next week", R"(@0 "next week" 2025-03-19 12:00 YMD....)"},
        // A day number alone is the next such day: the 2nd has passed this month.
        {"the 2nd", R"(@0 "the 2nd" 2025-04-02 12:00 ..D....)"},
        {"the 15th", R"(@0 "the 15th" 2025-03-15 12:00 ..D....)"},
        // Month names, either way round; without a year the next coming one.
        {"jun 3rd, 2026", R"(@0 "jun 3rd, 2026" 2026-06-03 12:00 YMD....)"},
        {"june 3-9, 2026", R"(@0 "june 3-9, 2026" 2026-06-03 12:00 YMD.... -> 2026-06-09 12:00 YMD....)"},
        {"3 June", R"(@0 "3 June" 2025-06-03 12:00 .MD....)"},
        {"the 3rd of june", R"(@0 "the 3rd of june" 2025-06-03 12:00 .MD....)"},
        {"june the 3rd", R"(@0 "june the 3rd" 2025-06-03 12:00 .MD....)"},
        {"march 11", R"(@0 "march 11" 2026-03-11 12:00 .MD....)"},
        {"march 12", R"(@0 "march 12" 2025-03-12 12:00 .MD....)"},
        // 29 February waits for the next leap year.
        {"Feb 29", R"(@0 "Feb 29" 2028-02-29 12:00 .MD....)"},
        {"march", R"(@0 "march" 2026-03-01 12:00 .M.....)"},
        // "may" alone is the verb far more often than the month.
        {"may", R"()"},
        {"Sept. 3", R"(@0 "Sept. 3" 2025-09-03 12:00 .MD....)"},
        // Numbers: month first by default; a first number past 12 can only be the day.
        {"6/3", R"(@0 "6/3" 2025-06-03 12:00 .MD....)"},
        {"25/12", R"(@0 "25/12" 2025-12-25 12:00 .MD....)"},
        {"6/3/25", R"(@0 "6/3/25" 2025-06-03 12:00 YMD....)"},
        {"2025-06-03", R"(@0 "2025-06-03" 2025-06-03 12:00 YMD....)"},
        {"3.6.2025", R"(@0 "3.6.2025" 2025-03-06 12:00 YMD....)"},
        {"2025-06-03T14:00", R"(@0 "2025-06-03T14:00" 2025-06-03 14:00 YMD.hma)"},
        // Clock times. Only am, pm, a 24-hour hour or a leading zero states the meridiem.
        {"3 pm", R"(@0 "3 pm" 2025-03-12 15:00 ....hma)"},
        {"3:30pm", R"(@0 "3:30pm" 2025-03-12 15:30 ....hma)"},
        {"3.30pm", R"(@0 "3.30pm" 2025-03-12 15:30 ....hma)"},
        {"9:30p", R"(@0 "9:30p" 2025-03-12 21:30 ....hma)"},
        {"10:15a", R"(@0 "10:15a" 2025-03-12 10:15 ....hma)"},
        {"15:30", R"(@0 "15:30" 2025-03-12 15:30 ....hma)"},
        {"07:30", R"(@0 "07:30" 2025-03-13 07:30 ....hma)"},
        {"7:30", R"(@0 "7:30" 2025-03-13 07:30 ....hm.)"},
        {"noon", R"(@0 "noon" 2025-03-12 12:00 ....hma)"},
        {"midnight", R"(@0 "midnight" 2025-03-13 00:00 ....hma)"},
        {"half past 4", R"(@0 "half past 4" 2025-03-13 04:30 ....hm.)"},
        {"quarter to 5", R"(@0 "quarter to 5" 2025-03-13 04:45 ....hm.)"},
        {"at 7", R"(@0 "at 7" 2025-03-13 07:00 ....hm.)"},
        {"@5pm", R"(@0 "@5pm" 2025-03-12 17:00 ....hma)"},
        {"5 o'clock", R"(@0 "5 o'clock" 2025-03-13 05:00 ....hm.)"},
        {"3 in the afternoon", R"(@0 "3 in the afternoon" 2025-03-12 15:00 ....hma)"},
        {"12am", R"(@0 "12am" 2025-03-13 00:00 ....hma)"},
        // Ranges: a meridiem said once serves both ends.
        {"3–5pm", R"(@0 "3–5pm" 2025-03-12 15:00 ....hm. -> 2025-03-12 17:00 ....hma)"},
        {"11-1pm", R"(@0 "11-1pm" 2025-03-12 11:00 ....hm. -> 2025-03-12 13:00 ....hma)"},
        {"from 3 to 5", R"(@0 "from 3 to 5" 2025-03-13 03:00 ....hm. -> 2025-03-13 05:00 ....hm.)"},
        {"9 to 5", R"(@0 "9 to 5" 2025-03-13 09:00 ....hm. -> 2025-03-14 05:00 ....hm.)"},
        {"Mon to Wed", R"(@0 "Mon to Wed" 2025-03-17 12:00 ...W... -> 2025-03-19 12:00 ...W...)"},
        {"fri to mon", R"(@0 "fri to mon" 2025-03-14 12:00 ...W... -> 2025-03-17 12:00 ...W...)"},
        {"Dec 24 – Jan 2", R"(@0 "Dec 24 – Jan 2" 2025-12-24 12:00 .MD.... -> 2026-01-02 12:00 .MD....)"},
        {"june 3 to june 9", R"(@0 "june 3 to june 9" 2025-06-03 12:00 .MD.... -> 2025-06-09 12:00 .MD....)"},
        {"june 3-9", R"(@0 "june 3-9" 2025-06-03 12:00 .MD.... -> 2025-06-09 12:00 .MD....)"},
        {"3-9 june", R"(@0 "3-9 june" 2025-06-03 12:00 .MD.... -> 2025-06-09 12:00 .MD....)"},
        {"friday 3-5pm", R"(@0 "friday 3-5pm" 2025-03-14 15:00 ...Whm. -> 2025-03-14 17:00 ...Whma)"},
        {"june 3 at 5pm to june 4 at 9am",
         R"(@0 "june 3 at 5pm to june 4 at 9am" 2025-06-03 17:00 .MD.hma -> 2025-06-04 09:00 .MD.hma)"},
        {"between 8 and 12", R"(@0 "between 8 and 12" 2025-03-13 08:00 ....hm. -> 2025-03-13 12:00 ....hm.)"},
        // Several phrases, at their byte offsets; none inside a word.
        {"Lunch tomorrow at noon, back by 3pm",
         R"(@6 "tomorrow at noon" 2025-03-13 12:00 YMD.hma | @32 "3pm" 2025-03-12 15:00 ....hma)"},
        {"x3pm", R"()"},
        {"3-5", R"()"},
        {"page 12", R"()"},
        {"c'mon", R"()"},
        {"Café ☕ tomorrow", R"(@10 "tomorrow" 2025-03-13 12:00 YMD....)"},
        {"friday the 13th", R"(@0 "friday the 13th" 2025-06-13 12:00 ..DW...)"},
        {"5pm on friday", R"(@0 "5pm on friday" 2025-03-14 17:00 ...Whma)"},
        {"noon tomorrow", R"(@0 "noon tomorrow" 2025-03-13 12:00 YMD.hma)"},
        {"Meeting - friday - 3pm", R"(@10 "friday - 3pm" 2025-03-14 15:00 ...Whma)"},
        {"in the morning", R"(@0 "in the morning" 2025-03-13 09:00 .......)"},
        {"2 hours", R"(@0 "2 hours" 2025-03-12 12:00 YMD.hma)"},
        {"end of month", R"(@0 "end of month" 2025-03-31 12:00 YMD....)"},
    };
    // Ten in the morning splits the clock cases: "3 pm" is still ahead and stays on the 12th,
    // while "at 7" has passed and goes to the 13th.
    const DateReaderOptions options = at("2025-03-12T10:00");
    for (const ReaderCase& test : cases) {
        const auto found = readEnglishDates(test.text, options);
        EXPECT_EQ(describe(found), test.found) << test.text;
        // Ties index and text to the input itself: cutting the input at the reported byte offset
        // must give back the reported phrase, as a caller marking the phrase in its text would do.
        for (const DateExpression& expression : found) {
            EXPECT_EQ(std::string(test.text.substr(expression.index, expression.text.size())),
                      expression.text);
        }
    }
}

// "25/12" reads the same in either order, since 25 can be no month. "6/3/2025" becomes 6 March,
// which lies before the reference: a stated year is kept and not moved forward.
TEST(EnglishDates, reads_numbers_day_first_when_told) {
    const ReaderCase cases[] = {
        {"3/6", R"(@0 "3/6" 2025-06-03 12:00 .MD....)"},
        {"6/3/2025", R"(@0 "6/3/2025" 2025-03-06 12:00 YMD....)"},
        {"25/12", R"(@0 "25/12" 2025-12-25 12:00 .MD....)"},
    };
    for (const ReaderCase& test : cases) {
        EXPECT_EQ(describe(readEnglishDates(test.text, at("2025-03-12T10:00", NumericDateOrder::DayFirst))),
                  test.found)
            << test.text;
    }
}

// Late on a Friday, a time without a day is tomorrow's, and "friday" is today.
TEST(EnglishDates, takes_the_next_coming_time_when_no_day_is_said) {
    // The reference is 16:00, so 3pm goes to the 15th and 5pm stays on the 14th. "friday" and "the
    // 14th" stay today although their implied 12:00 has passed: an implied time does not push a
    // day forward.
    const ReaderCase cases[] = {
        {"3pm", R"(@0 "3pm" 2025-03-15 15:00 ....hma)"},
        {"5pm", R"(@0 "5pm" 2025-03-14 17:00 ....hma)"},
        {"friday", R"(@0 "friday" 2025-03-14 12:00 ...W...)"},
        {"the 14th", R"(@0 "the 14th" 2025-03-14 12:00 ..D....)"},
    };
    for (const ReaderCase& test : cases) {
        EXPECT_EQ(describe(readEnglishDates(test.text, at("2025-03-14T16:00"))), test.found) << test.text;
    }
}

// The adjustment changes the time but neither the day nor the stated parts. "at 3" was first read
// as 03:00 on the 13th, so it becomes 15:00 on the 13th, not today, and its meridiem stays
// unstated.
TEST(EnglishDates, an_event_lasts_all_day_without_an_hour_and_a_bare_early_hour_is_afternoon) {
    const DateReaderOptions options = at("2025-03-12T10:00");
    // The cases mark the edge of the afternoon rule: 7:45 moves to 19:45 while 8 stays in the
    // morning. A stated meridiem switches the rule off, so "3am" and "07:30" keep their hours.
    const struct {
        std::string_view text;
        std::string_view adjusted;
    } cases[] = {
        {"friday", "2025-03-14 23:59 ...W..."},  {"at 3", "2025-03-13 15:00 ....hm."},
        {"at 7:45", "2025-03-13 19:45 ....hm."}, {"at 8", "2025-03-13 08:00 ....hm."},
        {"3am", "2025-03-13 03:00 ....hma"},     {"07:30", "2025-03-13 07:30 ....hma"},
        {"noon", "2025-03-12 12:00 ....hma"},    {"midnight", "2025-03-13 00:00 ....hma"},
    };
    for (const auto& test : cases) {
        const auto found = readEnglishDates(test.text, options);
        // ASSERT here because the next line reads found[0], which does not exist when nothing was
        // found. A failure ends the whole test, leaving the later cases unchecked.
        ASSERT_EQ(found.size(), 1u) << test.text;
        EXPECT_EQ(describe(adjustedForEvents(found[0].start)), test.adjusted) << test.text;
    }
}

// The distinction matters because the reader also turns a bare "2 hours" into a moment, 12:00 when
// counted from 10:00.
TEST(EnglishDates, tells_an_amount_of_time_from_a_moment) {
    // Amounts may be digits, number words or vague words such as "several", with or without a
    // leading "for" or "within".
    for (std::string_view duration : {"for 2 hours", "2h", "a few days", "within 3 wks", "a couple of weeks",
                                      "several months", "an hour", "for twelve minutes", "couple days"}) {
        EXPECT_TRUE(isDuration(duration)) << duration;
    }
    // The whole text has to be an amount: "2 hours ago" holds one, but its last word makes it a
    // moment. "2 h" fails where "2h" passes, so the single letter must touch its number, and
    // "thirteen" is not among the number words accepted.
    for (std::string_view moment : {"in 2 hours", "2 hours ago", "2 days from now", "for the week", "2 h",
                                    "thirteen days", "friday", "3 hours later"}) {
        EXPECT_FALSE(isDuration(moment)) << moment;
    }
}

// A T or a space may separate date and time, and a date alone means midnight.
TEST(EnglishDates, reads_the_local_moment_it_counts_from) {
    EXPECT_EQ(LocalMoment::parse("2025-03-12T09:05"), (LocalMoment{{2025, 3, 12}, 9, 5}));
    EXPECT_EQ(LocalMoment::parse("2025-03-12 09:05"), (LocalMoment{{2025, 3, 12}, 9, 5}));
    EXPECT_EQ(LocalMoment::parse("2025-03-12"), (LocalMoment{{2025, 3, 12}, 0, 0}));
    // Refused in turn: a day February does not have, an hour past 23, an hour without its leading
    // zero, and a word instead of a date.
    for (std::string_view bad : {"2025-02-30T10:00", "2025-03-12T24:00", "2025-03-12T9:05", "today"}) {
        EXPECT_FALSE(LocalMoment::parse(bad)) << bad;
    }
    // Printing uses the T form with two-digit hours and minutes, so parse accepts what toString
    // writes.
    EXPECT_EQ(LocalMoment::parse("2025-03-12T09:05")->toString(), "2025-03-12T09:05");
}

} // namespace
} // namespace tamble::calendar
