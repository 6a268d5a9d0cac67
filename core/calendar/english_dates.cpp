/*
 * Finds English date and time phrases in running text and turns each into date parts marked as
 * stated or implied. readEnglishDates splits the lower-cased text into tokens and asks Reader for
 * the longest phrase at each token where one may begin. Reader's methods answer with a Piece: the
 * token after the phrase and, for its start and perhaps its end, a Said holding what the words
 * stated or hinted. resolve then fills the open parts from the reference moment; a start must be
 * resolved before its end, since the end counts on from it. LocalMoment supplies that moment, and
 * isDuration separately tests for a bare length of time.
 */
#include "core/calendar/english_dates.hpp"

#include "core/calendar/english_words.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tamble::calendar {

using base::CalendarDate;

// Takes ten characters of date, alone or followed by "T" or a blank and five characters of time.
// "2025-06-03" is midnight and "2025-06-03 14:00" is 14:00; with seconds or a zone the length is
// no longer 16 and nothing is returned.
std::optional<LocalMoment> LocalMoment::parse(std::string_view text) {
    const auto date = CalendarDate::parse(text.substr(0, 10));
    if (!date) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        return LocalMoment{*date, 0, 0};
    }
    if (text.size() != 16 || (text[10] != 'T' && text[10] != ' ')) {
        return std::nullopt;
    }
    const auto time = base::TimeOfDay::parse(text.substr(11));
    if (!time) {
        return std::nullopt;
    }
    return LocalMoment{*date, time->hour, time->minute};
}

LocalMoment LocalMoment::fromEpochMs(long long ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C library counts years from 1900 and months from 0, so June 2025 arrives as 125 and 5.
    // The fields are in the time zone of the process.
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min};
}

LocalMoment LocalMoment::localNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return fromEpochMs(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string LocalMoment::toString() const {
    return date.toString() + "T" + base::TimeOfDay{hour, minute}.toString();
}

// A stated value replaces whatever was there, and imply leaves stated parts alone, so the words
// win whichever of the two is called first.
void DateComponents::state(DatePart part, int value) {
    values_[index(part)] = value;
    stated_[index(part)] = true;
}

void DateComponents::imply(DatePart part, int value) {
    if (!stated_[index(part)]) {
        values_[index(part)] = value;
    }
}

CalendarDate DateComponents::date() const {
    return {value(DatePart::Year), value(DatePart::Month), value(DatePart::Day)};
}

// Works on its own copy. Without a stated hour the implied time gives way to 23:59, so "tomorrow",
// which resolve sets to noon, and "tomorrow evening", set to 19:00, both move to the end of the
// day.
DateComponents adjustedForEvents(DateComponents components) {
    if (!components.isStated(DatePart::Hour)) {
        components.imply(DatePart::Hour, 23);
        components.imply(DatePart::Minute, 59);
        components.imply(DatePart::Meridiem, kPm);
        return components;
    }
    const int hour = components.value(DatePart::Hour);
    // An hour from 1 to 7 with no stated am or pm is taken as afternoon: "at 5" becomes 17:00, "at
    // 8" stays 8:00, and "5am" stays 5:00 because its meridiem is stated.
    if (hour >= 1 && hour <= 7 && !components.isStated(DatePart::Meridiem)) {
        // The hour is already stated, so imply would leave it unchanged; it has to be stated
        // again.
        components.state(DatePart::Hour, hour + 12);
        components.imply(DatePart::Meridiem, kPm);
    }
    return components;
}

namespace {

// Which week a weekday name points into: the coming one, the one after the present week, or the
// past.
enum class WeekdayShift { Coming, Next, Last };

// What the words of a phrase said about one end of it, before the reference moment fills in the
// rest: the parts they named, and the parts they only hint at ("evening" hints at 19:00).
struct Said {
    std::array<std::optional<int>, kDatePartCount> stated{};
    std::array<std::optional<int>, kDatePartCount> hinted{};
    // Matters only when a weekday is the sole date part named; resolveDate settles the other cases
    // before it looks at this.
    WeekdayShift shift = WeekdayShift::Coming;

    std::optional<int>& operator[](DatePart part) { return stated[static_cast<std::size_t>(part)]; }
    const std::optional<int>& operator[](DatePart part) const {
        return stated[static_cast<std::size_t>(part)];
    }
    std::optional<int>& hint(DatePart part) { return hinted[static_cast<std::size_t>(part)]; }
    const std::optional<int>& hint(DatePart part) const { return hinted[static_cast<std::size_t>(part)]; }

    // Hints do not count. "in the morning" therefore has no date, which lets resolve move it to
    // tomorrow once the hour has passed.
    bool hasDate() const {
        return (*this)[DatePart::Year] || (*this)[DatePart::Month] || (*this)[DatePart::Day] ||
               (*this)[DatePart::Weekday];
    }
    bool hasTime() const { return (*this)[DatePart::Hour].has_value(); }

    // The weekday is left open; resolve works it out from the finished date.
    void setDate(const CalendarDate& date) {
        (*this)[DatePart::Year] = date.year;
        (*this)[DatePart::Month] = date.month;
        (*this)[DatePart::Day] = date.day;
    }
};

// A phrase read from some token on: the token after it, and what its start and end said.
struct Piece {
    // Also the measure of how much was read: keepLonger compares it, and readEnglishDates cuts the
    // phrase's text and continues from it.
    std::size_t next = 0;
    Said start;
    // Empty when the phrase names a single moment.
    std::optional<Said> end;
};

// A clock time as typed. Without a stated meridiem the hour is as written (0-23).
struct ClockReading {
    std::size_t next = 0;
    int hour = 0;
    int minute = 0;
    // When this is set, `hour` is already on the 24-hour clock: "3pm" is held as 15 with kPm.
    std::optional<int> meridiem;
    // Whether the words alone make it a time (am or pm, minutes, o'clock, noon), so that a bare
    // number is read as an hour only after "at" or "from".
    bool marked = false;
};

struct DayPart {
    std::size_t next = 0;
    int hour = 0;
    int meridiem = kAm;
};

// A part of the day hints at an hour without stating one: "tomorrow evening" is all day.
void hintDayPart(Said& said, const DayPart& part) {
    // Hints reach the result as implied parts, so adjustedForEvents still sees no stated hour.
    said.hint(DatePart::Hour) = part.hour;
    said.hint(DatePart::Meridiem) = part.meridiem;
}

// 12-hour hour (1-12) and meridiem to 0-23; nothing for an hour a 12-hour clock lacks.
std::optional<int> withMeridiem(int hour, int meridiem) {
    if (hour < 1 || hour > 12) {
        return std::nullopt;
    }
    if (meridiem == kAm) {
        // 12 am is midnight, hour 0; 12 pm below is noon and stays 12, while 3 pm becomes 15.
        return hour == 12 ? 0 : hour;
    }
    return hour == 12 ? 12 : hour + 12;
}

int otherMeridiem(int meridiem) {
    return meridiem == kAm ? kPm : kAm;
}

// Of two readings from the same token, the one that takes in more words wins.
void keepLonger(std::optional<Piece>& best, const std::optional<Piece>& candidate) {
    // On a tie the earlier reading stays, so the order in which callers offer candidates is their
    // order of preference.
    if (candidate && (!best || candidate->next > best->next)) {
        best = candidate;
    }
}

// Gives a clock reading the meridiem a part of the day hints at, unless it has its own.
void applyMeridiemHint(Said& said, int meridiem) {
    if (!said.hasTime() || said[DatePart::Meridiem]) {
        return;
    }
    const int hour = *said[DatePart::Hour];
    // Hours 0 and 13 to 23 are already unambiguous and stay as typed. With "tonight", 8 becomes
    // 20, but the meridiem is recorded as a hint because no one said "pm".
    if (hour >= 1 && hour <= 12) {
        said[DatePart::Hour] = withMeridiem(hour, meridiem);
    }
    said.hint(DatePart::Meridiem) = meridiem;
}

// The two ends of a time range share a meridiem said once ("3-5pm", "9am-5"): the unsaid one
// takes the other's, or the opposite one when it would otherwise come later than the end.
void shareMeridiem(Said& start, Said& end) {
    if (!start.hasTime() || !end.hasTime()) {
        return;
    }
    const bool startSaid = start[DatePart::Meridiem].has_value();
    const bool endSaid = end[DatePart::Meridiem].has_value();
    if (!startSaid && endSaid && *start[DatePart::Hour] >= 1 && *start[DatePart::Hour] <= 12) {
        // The remainder puts 12 before 1. In "3-5pm", 3 is not past 5, so the start is pm as well,
        // 15:00; in "11-1pm", 11 is past 1, so the start is am, 11:00; "12-2pm" compares 0 with 2
        // and starts at noon.
        const int endMeridiem = *end[DatePart::Meridiem];
        const int meridiem = *start[DatePart::Hour] % 12 <= *end[DatePart::Hour] % 12
                                 ? endMeridiem
                                 : otherMeridiem(endMeridiem);
        start[DatePart::Hour] = withMeridiem(*start[DatePart::Hour], meridiem);
        start.hint(DatePart::Meridiem) = meridiem;
    } else if (startSaid && !endSaid && *end[DatePart::Hour] >= 1 && *end[DatePart::Hour] <= 12) {
        // The mirror case: in "9am-5", 5 comes before 9, so the end turns to pm, 17:00; in
        // "9am-11" it stays am.
        const int startMeridiem = *start[DatePart::Meridiem];
        const int meridiem = *end[DatePart::Hour] % 12 >= *start[DatePart::Hour] % 12
                                 ? startMeridiem
                                 : otherMeridiem(startMeridiem);
        end[DatePart::Hour] = withMeridiem(*end[DatePart::Hour], meridiem);
        end.hint(DatePart::Meridiem) = meridiem;
    }
}

// A date's words and a time's words said together ("friday at 5", "5pm tomorrow").
Said joined(const Said& date, const Said& time) {
    Said said = date;
    // momentAt joins only dates that have no stated time, so nothing said is lost by overwriting
    // these parts.
    for (DatePart part : {DatePart::Hour, DatePart::Minute, DatePart::Meridiem}) {
        said[part] = time[part];
        // An hour the date hinted at may stay behind, as 22 does for "tonight at 8"; resolve
        // prefers the stated hour.
        if (time.hint(part)) {
            said.hint(part) = time.hint(part);
        }
    }
    // "tonight at 8" is 20:00: the part of the day decides what the hour alone leaves open.
    if (date.hint(DatePart::Meridiem)) {
        applyMeridiemHint(said, *date.hint(DatePart::Meridiem));
    }
    return said;
}

CalendarDate mondayOf(const CalendarDate& date) {
    // Weekdays count from Sunday as 0, so a Monday goes back 0 days and a Sunday 6.
    return date.addDays(-((date.weekday() + 6) % 7));
}

CalendarDate weekdayDate(int weekday, WeekdayShift shift, const CalendarDate& from,
                         const CalendarDate& today) {
    switch (shift) {
    case WeekdayShift::Coming:
        // The day counted from is itself a match: "friday" said on a Friday is that day. From a
        // Wednesday, Monday is (1 - 3 + 7) % 7 = 5 days on.
        return from.addDays((weekday - from.weekday() + 7) % 7);
    case WeekdayShift::Next:
        // The week after this one, weeks starting on Monday: said on a Wednesday, "next Tuesday"
        // is six days away and "next Sunday" eleven.
        return mondayOf(today).addDays(7 + (weekday + 6) % 7);
    case WeekdayShift::Last: {
        const int back = (today.weekday() - weekday + 7) % 7;
        // "last friday" said on a Friday is a week back, not today; said on a Wednesday it is 5
        // days back.
        return today.addDays(-(back == 0 ? 7 : back));
    }
    }
    return from;
}

// The first date on or after `from` with the day number (and weekday, when said), searching month
// by month; nothing when the day exists in no month.
std::optional<CalendarDate> nextDayNumber(int day, std::optional<int> weekday, const CalendarDate& from) {
    CalendarDate month = from.firstOfMonth();
    // Every weekday falls on every day number within 400 years of months.
    for (int step = 0; step < 12 * 400; ++step, month = month.addMonths(1)) {
        // Months too short for the day are passed over: from 31 January, the 30th is 30 March,
        // since 30 January is past and February has none. With a weekday both must fit, as in
        // "friday the 13th".
        const CalendarDate candidate{month.year, month.month, day};
        if (candidate.isValid() && candidate >= from && (!weekday || candidate.weekday() == *weekday)) {
            return candidate;
        }
        // Without a weekday a day from 1 to 31 turns up within a few months, so a longer search
        // could not succeed and is cut short.
        if (!weekday && step > 12) {
            break;
        }
    }
    return std::nullopt;
}

// The date the words name, counted forward from `from` where they leave the year, month or day
// open. `today` is where "next" and "last" count from.
std::optional<CalendarDate> resolveDate(const Said& said, const CalendarDate& from,
                                        const CalendarDate& today) {
    const auto year = said[DatePart::Year];
    const auto month = said[DatePart::Month];
    const auto day = said[DatePart::Day];
    const auto weekday = said[DatePart::Weekday];
    // The cases run from the most exact to the vaguest, and the first that fits decides. A full
    // date is checked against the calendar but may lie in the past.
    if (year && month && day) {
        const CalendarDate date{*year, *month, *day};
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    if (month && day) {
        // 29 February waits for the next leap year.
        for (int year_idx = from.year; year_idx <= from.year + 8; ++year_idx) {
            const CalendarDate date{year_idx, *month, *day};
            if (date.isValid() && date >= from) {
                return date;
            }
        }
        return std::nullopt;
    }
    if (month) {
        // The first of the month stands in when nothing hints at a day. The hint is cut to the
        // length of the month, so the result is a real date.
        const int hintedDay = said.hint(DatePart::Day).value_or(1);
        if (year) {
            return CalendarDate{*year, *month, std::min(hintedDay, base::daysInMonth(*year, *month))};
        }
        CalendarDate date{from.year, *month, std::min(hintedDay, base::daysInMonth(from.year, *month))};
        // "june" said on 10 June 2025 first gives 1 June 2025, which is past, and so becomes 1
        // June 2026.
        if (date < from) {
            date = {from.year + 1, *month, std::min(hintedDay, base::daysInMonth(from.year + 1, *month))};
        }
        return date;
    }
    if (year) {
        // Only the year is fixed, so the rest follows the hints or today: "next year" said on 29
        // February 2024 gives 28 February 2025.
        const int hintedMonth = said.hint(DatePart::Month).value_or(today.month);
        const int hintedDay = said.hint(DatePart::Day).value_or(today.day);
        return CalendarDate{*year, hintedMonth, std::min(hintedDay, base::daysInMonth(*year, hintedMonth))};
    }
    if (day) {
        return nextDayNumber(*day, weekday, from);
    }
    if (weekday) {
        return weekdayDate(*weekday, said.shift, from, today);
    }
    // No word named a day: the answer is the day counted from, which for the end of a range is the
    // day it starts.
    return from;
}

// Fills every part the words left open. `after` is the start of a range when this is its end.
std::optional<DateComponents> resolve(const Said& said, const LocalMoment& now,
                                      const std::optional<DateComponents>& rangeStart) {
    // The end of a range counts from its start. For "friday to monday" said on a Saturday, Friday
    // is six days off and Monday three days after it, not the Monday two days off.
    const CalendarDate from = rangeStart ? rangeStart->date() : now.date;
    auto date = resolveDate(said, from, now.date);
    if (!date) {
        return std::nullopt;
    }
    const std::optional<int> hour = said[DatePart::Hour] ? said[DatePart::Hour] : said.hint(DatePart::Hour);
    const int minute = said[DatePart::Minute].value_or(said.hint(DatePart::Minute).value_or(0));
    if (!said.hasDate() && hour) {
        // A time without a day is the next time the clock shows it.
        const int reference = rangeStart ? rangeStart->time().minutes() : now.hour * 60 + now.minute;
        // Hinted hours count too: "in the morning" at 14:00 compares 9:00 with 14:00 and moves to
        // tomorrow. For a range the start is the reference, so "10pm to 2am" ends on the following
        // day. An equal time stays on the same day.
        if (*hour * 60 + minute < reference) {
            date = date->addDays(1);
        }
    }
    DateComponents components;
    const auto put = [&](DatePart part, int value) {
        // What was said goes in as stated; `value` is used only for parts the words left open.
        if (said[part]) {
            components.state(part, *said[part]);
        } else {
            components.imply(part, value);
        }
    };
    put(DatePart::Year, date->year);
    put(DatePart::Month, date->month);
    put(DatePart::Day, date->day);
    put(DatePart::Weekday, date->weekday());
    // With neither a stated nor a hinted hour, the implied time is noon.
    put(DatePart::Hour, hour.value_or(12));
    put(DatePart::Minute, minute);
    // Read back after the hour has been put, so the implied meridiem agrees with the hour actually
    // stored.
    const int hourValue = components.value(DatePart::Hour);
    put(DatePart::Meridiem, said.hint(DatePart::Meridiem).value_or(hourValue >= 12 ? kPm : kAm));
    return components;
}

// The phrases of one text, read token by token; each `…At` reads one form of phrase from a token
// on and answers nothing when the words there are not of that form.
class Reader : private TokenView {
  public:
    Reader(const std::vector<Token>& tokens, const DateReaderOptions& options)
        : TokenView(tokens), tokens_(tokens), options_(options) {}

    std::optional<Piece> expressionAt(std::size_t i) const;

  private:
    // Each of these is a single token, so callers look for the end of the range one token further
    // on.
    bool rangeWord(std::size_t i) const {
        return dash(i) || word(i, "to") || word(i, "through") || word(i, "thru");
    }

    // Each pair holds the token after the words read and the value they gave.
    std::optional<std::pair<std::size_t, int>> meridiemAt(std::size_t i) const;
    std::optional<std::pair<std::size_t, int>> hourWordAt(std::size_t i) const;
    std::optional<std::pair<std::size_t, int>> dayNumberAt(std::size_t i, bool needsSuffix) const;
    std::optional<std::pair<std::size_t, int>> yearAt(std::size_t i) const;
    // `bareHour` lets a plain number from 0 to 23 through as an hour, with `marked` left false so
    // that the caller decides whether its surroundings make it a time.
    std::optional<ClockReading> clockAt(std::size_t i, bool bareHour) const;
    std::optional<DayPart> dayPartAt(std::size_t i) const;
    std::optional<DayPart> dayPartPhraseAt(std::size_t i) const;
    // Reads a part of the day after the piece ("tomorrow evening") into it, if one follows.
    void takeDayPart(Piece& piece) const;
    // Reads a year after a date into it; it is the year of both ends of a span ("june 3-9, 2026").
    void takeYear(Piece& piece) const;

    std::optional<Piece> timeAt(std::size_t i) const;
    std::optional<Piece> timeRangeAt(std::size_t i) const;
    std::optional<Piece> relativeDayAt(std::size_t i) const;
    std::optional<Piece> weekdayAt(std::size_t i) const;
    std::optional<Piece> monthFirstAt(std::size_t i) const;
    std::optional<Piece> dayFirstAt(std::size_t i) const;
    std::optional<Piece> ordinalDayAt(std::size_t i) const;
    std::optional<Piece> numericDateAt(std::size_t i) const;
    std::optional<Piece> amountAt(std::size_t i) const;
    std::optional<Piece> namedPeriodAt(std::size_t i) const;
    std::optional<Piece> calendarDateAt(std::size_t i) const;
    std::optional<Piece> dateAt(std::size_t i) const;
    std::optional<Piece> momentAt(std::size_t i) const;
    std::optional<Piece> rangeAt(std::size_t i) const;

    // Both are held by reference and have to outlive the Reader.
    const std::vector<Token>& tokens_;
    const DateReaderOptions& options_;
};

std::optional<std::pair<std::size_t, int>> Reader::meridiemAt(std::size_t i) const {
    if (word(i, "am") || word(i, "pm")) {
        return std::pair{i + 1, word(i, "am") ? kAm : kPm};
    }
    // "a.m.", "p.m", written with full stops.
    if ((word(i, "a") || word(i, "p")) && symbol(i + 1, ".") && glued(i + 1) && word(i + 2, "m") &&
        glued(i + 2)) {
        // The last full stop is optional but taken in when it touches, so "5 p.m." is one phrase
        // up to and including the stop.
        const std::size_t next = symbol(i + 3, ".") && glued(i + 3) ? i + 4 : i + 3;
        return std::pair{next, word(i, "a") ? kAm : kPm};
    }
    return std::nullopt;
}

// An hour said as a number or a number word, 1-12.
std::optional<std::pair<std::size_t, int>> Reader::hourWordAt(std::size_t i) const {
    if (const Token* hour = number(i); hour && hour->number >= 1 && hour->number <= 12) {
        return std::pair{i + 1, static_cast<int>(hour->number)};
    }
    if (const auto value = numberOfWord(wordAt(i))) {
        return std::pair{i + 1, *value};
    }
    return std::nullopt;
}

// Tries named times, half and quarter hours, minutes, am or pm, o'clock and finally the bare hour.
// Several branches answer nothing outright when their form has begun but does not hold, so a bad
// time is not cut down to a shorter one.
std::optional<ClockReading> Reader::clockAt(std::size_t i, bool bareHour) const {
    std::size_t at = i;
    if (const Token* twelve = number(at);
        twelve && twelve->number == 12 &&
        (word(at + 1, "noon") || word(at + 1, "midday") || word(at + 1, "midnight"))) {
        // "12 noon" and "12 midnight" say the hour twice; the number is skipped only when such a
        // word follows it.
        ++at;
    }
    if (word(at, "noon") || word(at, "midday")) {
        return ClockReading{at + 1, 12, 0, kPm, true};
    }
    if (word(at, "midnight")) {
        return ClockReading{at + 1, 0, 0, kAm, true};
    }
    // "half past 4", "quarter past 4", "quarter to 5".
    if ((word(i, "half") && word(i + 1, "past")) ||
        (word(i, "quarter") && (word(i + 1, "past") || word(i + 1, "to")))) {
        if (const auto hour = hourWordAt(i + 2)) {
            const bool before = word(i + 1, "to");
            // The hour before 1 is 12 on a typed clock: "quarter to 1" is 12:45, and "quarter to
            // 5" is 4:45.
            int typed = before ? (hour->second == 1 ? 12 : hour->second - 1) : hour->second;
            ClockReading reading{hour->first, typed,
                                 word(i, "half") ? 30
                                 : before        ? 45
                                                 : 15,
                                 std::nullopt, true};
            if (const auto meridiem = meridiemAt(hour->first)) {
                reading.hour = *withMeridiem(typed, meridiem->second);
                reading.meridiem = meridiem->second;
                reading.next = meridiem->first;
            }
            return reading;
        }
        return std::nullopt;
    }
    const Token* hourToken = number(i);
    const auto hourWord = numberOfWord(wordAt(i));
    if (!hourToken && !hourWord) {
        return std::nullopt;
    }
    const int hour = hourToken ? static_cast<int>(hourToken->number) : *hourWord;
    std::size_t next = i + 1;
    // Minutes after a colon, or after a full stop where am or pm follows ("3.30pm").
    if (hourToken && (symbol(next, ":") || symbol(next, ".")) && glued(next) && number(next + 1) &&
        tokens_[next + 1].text.size() == 2 && glued(next + 1)) {
        // Minutes need exactly two digits with no blanks around the sign, so "3:5" and "3: 30" do
        // not get here.
        const bool colon = symbol(next, ":");
        const int minute = static_cast<int>(tokens_[next + 1].number);
        next += 2;
        // Seconds are taken into the phrase but dropped from the time: "14:30:15" is 14:30.
        if (colon && symbol(next, ":") && glued(next) && number(next + 1) && glued(next + 1)) {
            next += 2;
        }
        // "3:75" is given up here; falling through could read it as the bare hour 3.
        if (minute > 59) {
            return std::nullopt;
        }
        // "10:15a", "9:30p": with minutes, a lone letter touching them can only be am or pm.
        if ((word(next, "a") || word(next, "p")) && glued(next) && !symbol(next + 1, ".")) {
            // A letter followed by a full stop is left to meridiemAt, which reads "10:15a.m." to
            // its end.
            const auto value = withMeridiem(hour, word(next, "a") ? kAm : kPm);
            if (!value) {
                return std::nullopt;
            }
            return ClockReading{next + 1, *value, minute, word(next, "a") ? kAm : kPm, true};
        }
        if (const auto meridiem = meridiemAt(next)) {
            const auto value = withMeridiem(hour, meridiem->second);
            if (!value) {
                return std::nullopt;
            }
            return ClockReading{meridiem->first, *value, minute, meridiem->second, true};
        }
        // "3.30" without am or pm could be a plain decimal. It passes only where a bare hour may,
        // and `marked` stays false for it, so timeAt still wants "at" or a part of the day.
        if (hour > 23 || (!colon && !bareHour)) {
            return std::nullopt;
        }
        ClockReading reading{next, hour, minute, std::nullopt, colon};
        // A 24-hour clock shows itself by a leading zero or an hour past 12.
        if (colon && (hourToken->text.size() == 2 && hourToken->text[0] == '0')) {
            // "09:30" and "14:30" thus carry a stated meridiem, which keeps adjustedForEvents and
            // the hints from moving them; "9:30" stays open to both.
            reading.meridiem = kAm;
        } else if (hour >= 13) {
            reading.meridiem = kPm;
        }
        return reading;
    }
    if (const auto meridiem = meridiemAt(next)) {
        const auto value = withMeridiem(hour, meridiem->second);
        // "15pm" yields nothing, as a 12-hour clock has no 15.
        if (!value) {
            return std::nullopt;
        }
        return ClockReading{meridiem->first, *value, 0, meridiem->second, true};
    }
    if ((word(next, "o") && symbol(next + 1, "'") && word(next + 2, "clock")) || word(next, "oclock") ||
        (word(next, "o") && word(next + 1, "clock"))) {
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        // The forms differ in tokens: "oclock" is one, "o clock" two and "o'clock" three.
        return ClockReading{word(next, "oclock")      ? next + 1
                            : word(next + 1, "clock") ? next + 2
                                                      : next + 3,
                            hour, 0, std::nullopt, true};
    }
    if (bareHour && hour <= 23) {
        // A number that touches letters ("5th", "3x") is no hour.
        if (next < tokens_.size() && glued(next) && tokens_[next].kind == TokenKind::Word) {
            return std::nullopt;
        }
        return ClockReading{next, hour, 0, std::nullopt, false};
    }
    return std::nullopt;
}

// The hours serve as hints for a day without a clock time; beside a clock time the meridiem
// decides.
std::optional<DayPart> Reader::dayPartAt(std::size_t i) const {
    if (word(i, "morning")) {
        return DayPart{i + 1, 9, kAm};
    }
    if (word(i, "afternoon")) {
        return DayPart{i + 1, 15, kPm};
    }
    if (word(i, "evening")) {
        return DayPart{i + 1, 19, kPm};
    }
    if (word(i, "night")) {
        return DayPart{i + 1, 22, kPm};
    }
    return std::nullopt;
}

// A part of the day after a day or an hour: "morning", "in the evening", "at night".
std::optional<DayPart> Reader::dayPartPhraseAt(std::size_t i) const {
    if (word(i, "in") && word(i + 1, "the")) {
        // "in the night" is refused here, and the word "in" matches nothing further down, so it
        // gives no part of the day.
        if (const auto part = dayPartAt(i + 2); part && !word(i + 2, "night")) {
            return part;
        }
    }
    if (word(i, "at") && word(i + 1, "night")) {
        return dayPartAt(i + 1);
    }
    return dayPartAt(i);
}

void Reader::takeDayPart(Piece& piece) const {
    if (const auto part = dayPartPhraseAt(piece.next)) {
        // The pieces handed in by relativeDayAt and weekdayAt have no end, so hinting at the start
        // is enough.
        hintDayPart(piece.start, *part);
        piece.next = part->next;
    }
}

void Reader::takeYear(Piece& piece) const {
    if (const auto year = yearAt(piece.next)) {
        piece.start[DatePart::Year] = year->second;
        if (piece.end) {
            (*piece.end)[DatePart::Year] = year->second;
        }
        piece.next = year->first;
    }
}

// Accepts 1 to 31, with or without "st", "nd" and the like. A dash, full stop or comma may touch
// the number, which is how "june 3-9" and "june 3, 2026" get through.
std::optional<std::pair<std::size_t, int>> Reader::dayNumberAt(std::size_t i, bool needsSuffix) const {
    const Token* day = number(i);
    if (!day || day->number < 1 || day->number > 31) {
        return std::nullopt;
    }
    std::size_t next = i + 1;
    const bool suffix = glued(next) && isOrdinalSuffix(wordAt(next));
    if (suffix) {
        ++next;
    } else if (needsSuffix) {
        return std::nullopt;
    }
    // A number that goes on as a time or a word is not a day ("3pm", "3:30", "3x").
    if (next < tokens_.size() && glued(next) &&
        (tokens_[next].kind != TokenKind::Symbol || symbol(next, ":") || symbol(next, "/"))) {
        return std::nullopt;
    }
    // The check above catches "3pm"; this one catches "3 pm" with a blank. After a suffix the
    // number is already known to be a day.
    if (!suffix && meridiemAt(next)) {
        return std::nullopt;
    }
    return std::pair{next, static_cast<int>(day->number)};
}

std::optional<std::pair<std::size_t, int>> Reader::yearAt(std::size_t i) const {
    std::size_t at = symbol(i, ",") ? i + 1 : i;
    const Token* year = number(at, 4);
    // Only four digits from 1900 to 2199 count, so other numbers after a date are left out of it;
    // a colon behind the number also rules it out.
    if (!year || year->text.size() != 4 || year->number < 1900 || year->number > 2199 ||
        symbol(at + 1, ":")) {
        return std::nullopt;
    }
    return std::pair{at + 1, static_cast<int>(year->number)};
}

std::optional<Piece> Reader::timeAt(std::size_t i) const {
    const bool prefixed = word(i, "at") || symbol(i, "@");
    const auto clock = clockAt(prefixed ? i + 1 : i, true);
    if (!clock) {
        return std::nullopt;
    }
    // "3 in the afternoon", "8 at night": the part of the day makes a bare hour a time.
    const auto part = dayPartPhraseAt(clock->next);
    // The day part must come with "in" or "at": "8 at night" is a time, while "8 night" is not.
    const bool partSaid = part && (word(clock->next, "in") || word(clock->next, "at"));
    if (!prefixed && !clock->marked && !partSaid) {
        return std::nullopt;
    }
    Piece piece{clock->next, {}, std::nullopt};
    piece.start[DatePart::Hour] = clock->hour;
    piece.start[DatePart::Minute] = clock->minute;
    piece.start[DatePart::Meridiem] = clock->meridiem;
    if (partSaid) {
        applyMeridiemHint(piece.start, part->meridiem);
        // Said outright, the part of the day is as good as am or pm, so the hint is made a stated
        // meridiem. That keeps "5 in the morning" at 5:00 in adjustedForEvents, which would
        // otherwise make it 17:00.
        if (const auto hinted = piece.start.hint(DatePart::Meridiem)) {
            piece.start[DatePart::Meridiem] = hinted;
        }
        piece.next = part->next;
    }
    return piece;
}

std::optional<Piece> Reader::timeRangeAt(std::size_t i) const {
    const bool from = word(i, "from") || word(i, "between");
    const bool prefixed = from || word(i, "at") || symbol(i, "@");
    const auto first = clockAt(prefixed ? i + 1 : i, true);
    if (!first) {
        return std::nullopt;
    }
    const std::size_t separator = first->next;
    // "between" takes only "and", and the other openings take only the range words.
    const bool joined = word(i, "between") ? word(separator, "and") : rangeWord(separator);
    if (!joined) {
        return std::nullopt;
    }
    const auto second = clockAt(separator + 1, true);
    if (!second) {
        return std::nullopt;
    }
    // Two bare hours make a range only after "from" or "at", or joined by "to" ("9 to 5"); "3-5"
    // alone is as likely pages or a score.
    const bool bareHours = word(separator, "to") && first->hour >= 1 && first->hour <= 12 &&
                           second->hour >= 1 && second->hour <= 12 &&
                           !timeUnitOfWord(wordAt(second->next), false);
    // The bare-hour rule also looks past the second number, so "2 to 3 weeks" is not read as 2:00
    // to 3:00.
    if (!prefixed && !first->marked && !second->marked && !bareHours) {
        return std::nullopt;
    }
    Piece piece{second->next, {}, Said{}};
    // A meridiem that was not said is copied as empty, which is how shareMeridiem tells the ends
    // apart.
    for (auto [said, clock] : {std::pair{&piece.start, &*first}, std::pair{&*piece.end, &*second}}) {
        (*said)[DatePart::Hour] = clock->hour;
        (*said)[DatePart::Minute] = clock->minute;
        (*said)[DatePart::Meridiem] = clock->meridiem;
    }
    shareMeridiem(piece.start, *piece.end);
    // In "3 to 5 in the afternoon" neither end has a meridiem, so shareMeridiem changes nothing
    // and both get pm here: 15:00 to 17:00. An end with its own am or pm keeps it.
    if (const auto part = dayPartPhraseAt(piece.next); part && word(piece.next, "in")) {
        applyMeridiemHint(piece.start, part->meridiem);
        applyMeridiemHint(*piece.end, part->meridiem);
        piece.next = part->next;
    }
    return piece;
}

std::optional<Piece> Reader::relativeDayAt(std::size_t i) const {
    struct Named {
        std::string_view word;
        int days;
    };
    static constexpr Named kNamed[] = {
        {"today", 0},     {"tonight", 0},    {"tonite", 0},  {"tomorrow", 1}, {"tmrw", 1},
        {"tmr", 1},       {"tmw", 1},        {"tomorow", 1}, {"tommorow", 1}, {"tommorrow", 1},
        {"tomorrrow", 1}, {"yesterday", -1}, {"now", 0},
    };
    const CalendarDate today = options_.now.date;
    Piece piece{0, {}, std::nullopt};
    // "the" is stepped over only before "day", for "the day after tomorrow"; the single words
    // below are looked for at `i` itself.
    const std::size_t at = word(i, "the") && word(i + 1, "day") ? i + 1 : i;
    if (word(at, "day") && ((word(at + 1, "after") && word(at + 2, "tomorrow")) ||
                            (word(at + 1, "before") && word(at + 2, "yesterday")))) {
        piece.next = at + 3;
        piece.start.setDate(today.addDays(word(at + 1, "after") ? 2 : -2));
    } else {
        for (const Named& named : kNamed) {
            if (word(i, named.word)) {
                piece.next = i + 1;
                piece.start.setDate(today.addDays(named.days));
                if (named.word == "now") {
                    // "now" states its time as well as its day, so it returns without looking for
                    // a part of the day.
                    piece.start[DatePart::Hour] = options_.now.hour;
                    piece.start[DatePart::Minute] = options_.now.minute;
                    piece.start[DatePart::Meridiem] = options_.now.hour >= 12 ? kPm : kAm;
                    return piece;
                }
                if (named.word == "tonight" || named.word == "tonite") {
                    // "tonight" hints at 22:00, and its pm hint later turns "tonight at 8" into
                    // 20:00.
                    piece.start.hint(DatePart::Hour) = 22;
                    piece.start.hint(DatePart::Meridiem) = kPm;
                    return piece;
                }
                break;
            }
        }
        // A phrase that was read ends at token 1 or later, so 0 can stand for nothing found.
        if (piece.next == 0) {
            return std::nullopt;
        }
    }
    takeDayPart(piece);
    return piece;
}

std::optional<Piece> Reader::weekdayAt(std::size_t i) const {
    std::size_t at = i;
    WeekdayShift shift = WeekdayShift::Coming;
    if (word(at, "this") || word(at, "coming")) {
        ++at;
    } else if (word(at, "next")) {
        shift = WeekdayShift::Next;
        ++at;
    } else if (word(at, "last")) {
        shift = WeekdayShift::Last;
        ++at;
    } else if (word(at, "the") && word(at + 1, "weekend")) {
        ++at;
    }
    std::optional<int> weekday = weekdayOfName(wordAt(at));
    if (!weekday && word(at, "weekend")) {
        // A weekend is taken as its Saturday, which is 6 where Sunday is 0.
        weekday = 6;
    }
    if (!weekday) {
        return std::nullopt;
    }
    Piece piece{at + 1, {}, std::nullopt};
    // Full weekday names have six letters or more, so the limit of five takes in the stop of
    // "fri." or "thurs." and leaves the one that ends a sentence after "friday".
    if (symbol(piece.next, ".") && glued(piece.next) && wordAt(at).size() <= 5) {
        ++piece.next;
    }
    if (shift == WeekdayShift::Coming && (word(piece.next, "next") || word(piece.next, "this")) &&
        word(piece.next + 1, "week")) {
        // "friday next week" means the same as "next friday". Shifts said before the name are
        // kept, since this runs only for the coming one.
        shift = word(piece.next, "next") ? WeekdayShift::Next : WeekdayShift::Coming;
        piece.next += 2;
    }
    piece.start[DatePart::Weekday] = weekday;
    piece.start.shift = shift;
    // "friday june 3", "fri, 6/3", "friday the 13th".
    const std::size_t after = symbol(piece.next, ",") ? piece.next + 1 : piece.next;
    std::optional<Piece> date = calendarDateAt(after);
    if (date && !date->end) {
        // The weekday stays beside the date. "friday the 13th" gives no month, so nextDayNumber
        // looks for a 13th that is a Friday; with a month and a day, resolveDate goes by those and
        // the shift no longer matters.
        for (DatePart part : {DatePart::Year, DatePart::Month, DatePart::Day}) {
            piece.start[part] = date->start[part];
        }
        piece.next = date->next;
    }
    takeDayPart(piece);
    return piece;
}

std::optional<Piece> Reader::monthFirstAt(std::size_t i) const {
    const std::string_view name = wordAt(i);
    const auto month = monthOfName(name);
    if (!month) {
        return std::nullopt;
    }
    std::size_t at = i + 1;
    // As with weekdays, a full stop belongs to a shortened name ("jun.") and is left alone after a
    // full one.
    if (!isFullMonthName(name) && symbol(at, ".") && glued(at)) {
        ++at;
    }
    Piece piece{at, {}, std::nullopt};
    piece.start[DatePart::Month] = month;
    const std::size_t dayAt = word(at, "the") ? at + 1 : at;
    if (const auto day = dayNumberAt(dayAt, false)) {
        piece.start[DatePart::Day] = day->second;
        piece.next = day->first;
        // "june 3-9", "jun 3rd to 9th".
        if (rangeWord(piece.next) && !monthOfName(wordAt(piece.next + 1))) {
            // When no day number follows, as in "june 3 - friday", the piece stays a single date
            // and the dash is left for rangeAt.
            if (const auto last = dayNumberAt(piece.next + 1, false)) {
                // The end repeats the month but has no year of its own yet: takeYear gives both
                // ends the same one, or resolve counts the end on from the start.
                piece.end = Said{};
                (*piece.end)[DatePart::Month] = month;
                (*piece.end)[DatePart::Day] = last->second;
                piece.next = last->first;
            }
        }
        takeYear(piece);
        return piece;
    }
    // "june 2026" arrives here because 2026 is no day number. With no day said, resolve settles on
    // the first of the month.
    if (const auto year = yearAt(at)) {
        piece.start[DatePart::Year] = year->second;
        piece.next = year->first;
        return piece;
    }
    // A month alone, by its full name; "may" alone is far more often the verb.
    if (isFullMonthName(name) && name != "may") {
        return piece;
    }
    // Short names without a day or a year are refused, since words such as "mar" have other uses.
    return std::nullopt;
}

std::optional<Piece> Reader::dayFirstAt(std::size_t i) const {
    const std::size_t at = word(i, "the") ? i + 1 : i;
    const auto day = dayNumberAt(at, false);
    if (!day) {
        return std::nullopt;
    }
    Piece piece{day->first, {}, std::nullopt};
    piece.start[DatePart::Day] = day->second;
    // "3-9 june", "3rd to 9th of june".
    std::optional<int> lastDay;
    // The last day is set aside until a month is found, because without one "3-5" is no date.
    if (rangeWord(piece.next)) {
        const std::size_t lastAt = word(piece.next + 1, "the") ? piece.next + 2 : piece.next + 1;
        if (const auto last = dayNumberAt(lastAt, false)) {
            lastDay = last->second;
            piece.next = last->first;
        }
    }
    if (word(piece.next, "of")) {
        ++piece.next;
    }
    const std::string_view name = wordAt(piece.next);
    const auto month = monthOfName(name);
    // Without a month, "the 3rd" is left to ordinalDayAt and a range of numbers to timeRangeAt.
    if (!month) {
        return std::nullopt;
    }
    ++piece.next;
    if (!isFullMonthName(name) && symbol(piece.next, ".") && glued(piece.next)) {
        ++piece.next;
    }
    piece.start[DatePart::Month] = month;
    if (lastDay) {
        piece.end = Said{};
        (*piece.end)[DatePart::Month] = month;
        (*piece.end)[DatePart::Day] = lastDay;
    }
    takeYear(piece);
    return piece;
}

// "the 2nd": a day of the coming month.
std::optional<Piece> Reader::ordinalDayAt(std::size_t i) const {
    if (!word(i, "the")) {
        return std::nullopt;
    }
    // The suffix is required, so "the 2" in "the 2 of us" is not a day. resolve later looks for
    // the next month that has this day.
    const auto day = dayNumberAt(i + 1, true);
    if (!day) {
        return std::nullopt;
    }
    Piece piece{day->first, {}, std::nullopt};
    piece.start[DatePart::Day] = day->second;
    return piece;
}

std::optional<Piece> Reader::numericDateAt(std::size_t i) const {
    const Token* first = number(i, 4);
    if (!first) {
        return std::nullopt;
    }
    // Tokens must touch, so "6 / 3" with blanks is not read as a date.
    const auto gluedNumber = [&](std::size_t at, std::size_t maxDigits) {
        return glued(at) ? number(at, maxDigits) : nullptr;
    };
    // Year first: 2025-06-03, 2025/6/3.
    if (first->text.size() == 4) {
        const bool separator = (symbol(i + 1, "-") || symbol(i + 1, "/")) && glued(i + 1);
        const Token* month = separator ? gluedNumber(i + 2, 2) : nullptr;
        // The second separator must repeat the first: "2025-06/03" is refused.
        if (!month || !symbol(i + 3, tokens_[i + 1].text) || !glued(i + 3)) {
            return std::nullopt;
        }
        const Token* day = gluedNumber(i + 4, 2);
        if (!day) {
            return std::nullopt;
        }
        const CalendarDate date{static_cast<int>(first->number), static_cast<int>(month->number),
                                static_cast<int>(day->number)};
        if (!date.isValid()) {
            return std::nullopt;
        }
        Piece piece{i + 5, {}, std::nullopt};
        piece.start.setDate(date);
        // An ISO moment: 2025-06-03T14:00.
        if (word(i + 5, "t") && glued(i + 5) && glued(i + 6)) {
            // Only a marked time such as "14:00" extends the date. Otherwise the date stands alone
            // and the phrase ends after the day.
            if (const auto clock = clockAt(i + 6, false); clock && clock->marked) {
                piece.start[DatePart::Hour] = clock->hour;
                piece.start[DatePart::Minute] = clock->minute;
                piece.start[DatePart::Meridiem] = clock->meridiem;
                piece.next = clock->next;
            }
        }
        return piece;
    }
    if (first->text.size() > 2 || !glued(i + 1) ||
        !(symbol(i + 1, "/") || symbol(i + 1, ".") || symbol(i + 1, "-"))) {
        return std::nullopt;
    }
    const std::string_view separator = tokens_[i + 1].text;
    const Token* second = gluedNumber(i + 2, 2);
    if (!second) {
        return std::nullopt;
    }
    std::size_t next = i + 3;
    std::optional<int> year;
    if (symbol(next, separator) && glued(next)) {
        const Token* yearToken = gluedNumber(next + 1, 4);
        if (!yearToken || (yearToken->text.size() != 2 && yearToken->text.size() != 4)) {
            return std::nullopt;
        }
        // Two digits are years of this century: "25" is 2025. Years of one or three digits were
        // refused above.
        year = static_cast<int>(yearToken->text.size() == 2 ? 2000 + yearToken->number : yearToken->number);
        next += 2;
    }
    // Dots and dashes read as a date only with a year: "9.30" is a time, "3-5" a range.
    if (separator != "/" && !year) {
        return std::nullopt;
    }
    // More numbers glued on ("1/2/3/4", "6/3/2025/") make it something else.
    if (next < tokens_.size() && glued(next) && tokens_[next].kind != TokenKind::Symbol) {
        return std::nullopt;
    }
    if (next < tokens_.size() && glued(next) && symbol(next, separator) && number(next + 1, 9) &&
        glued(next + 1)) {
        return std::nullopt;
    }
    int month = static_cast<int>(first->number);
    int day = static_cast<int>(second->number);
    // Read month first, "6/3" is 3 June; day first, it is 6 March. When "6/25" is read day first,
    // this swap makes the month 25 and the one below puts it back, giving 25 June.
    if (options_.order == NumericDateOrder::DayFirst) {
        std::swap(month, day);
    }
    // A first number past 12 cannot be the month, whatever the order.
    if (month > 12 && day <= 12) {
        std::swap(month, day);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    Piece piece{next, {}, std::nullopt};
    piece.start[DatePart::Month] = month;
    piece.start[DatePart::Day] = day;
    piece.start[DatePart::Year] = year;
    // Without a year, "2/30" passes here, and resolveDate turns it down after finding no year that
    // has the day.
    if (year && !CalendarDate{*year, month, day}.isValid()) {
        return std::nullopt;
    }
    return piece;
}

// An amount of time from now: "in 3 weeks", "2 days from now", "3 days ago", "within 2 hours",
// and the bare amount "2 hours", which also counts from now.
std::optional<Piece> Reader::amountAt(std::size_t i) const {
    std::size_t at = i;
    // These words already fix the direction, so "from now", "later" and "ago" are looked for only
    // when none of them was said.
    const bool ahead = word(at, "in") || word(at, "within") || word(at, "for");
    if (ahead) {
        ++at;
    }
    double amount = 0;
    std::optional<TimeUnit> unit;
    bool gluedUnit = false;
    // "in half an hour"; "for half an hour" says how long, and is left alone.
    if (word(i, "in") && word(at, "half") && (word(at + 1, "an") || word(at + 1, "a")) &&
        word(at + 2, "hour")) {
        amount = 0.5;
        unit = TimeUnit::Hour;
        at += 3;
    } else {
        // "a few" and "a couple" have to be tried before the plain "a", which would take the
        // amount as 1 and then fail on "few" as a unit. Vague words get fixed amounts: couple 2,
        // few 3, several 7.
        if (const Token* count = number(at, 4)) {
            amount = static_cast<double>(count->number);
            ++at;
            gluedUnit = glued(at);
        } else if ((word(at, "a") || word(at, "an")) && word(at + 1, "few")) {
            amount = 3;
            at += 2;
        } else if ((word(at, "a") && word(at + 1, "couple")) || word(at, "couple")) {
            amount = 2;
            at += word(at, "a") ? 2 : 1;
            if (word(at, "of")) {
                ++at;
            }
        } else if (word(at, "a") || word(at, "an")) {
            amount = 1;
            ++at;
        } else if (word(at, "few")) {
            amount = 3;
            ++at;
        } else if (word(at, "several")) {
            amount = 7;
            ++at;
        } else if (const auto value = numberOfWord(wordAt(at))) {
            amount = *value;
            ++at;
        } else {
            return std::nullopt;
        }
        // A unit is required, so a number or an "a" with no time word after it is not an amount.
        unit = timeUnitOfWord(wordAt(at), gluedUnit);
        if (!unit) {
            return std::nullopt;
        }
        ++at;
    }
    bool past = false;
    if (!ahead && word(at, "from") && (word(at + 1, "now") || word(at + 1, "today"))) {
        at += 2;
    } else if (!ahead && word(at, "later")) {
        ++at;
    } else if (!ahead && word(at, "ago")) {
        past = true;
        ++at;
    }
    const int sign = past ? -1 : 1;
    const LocalMoment& now = options_.now;
    Piece piece{at, {}, std::nullopt};
    switch (*unit) {
    case TimeUnit::Second:
    case TimeUnit::Minute:
    case TimeUnit::Hour: {
        const double perUnit = *unit == TimeUnit::Hour ? 60 : *unit == TimeUnit::Minute ? 1 : 1.0 / 60;
        // Counted in minutes from midnight, with fractions cut off: half an hour adds 30, and 90
        // seconds add 1.
        const long long minutes =
            now.hour * 60LL + now.minute + static_cast<long long>(sign * amount * perUnit);
        // Division rounds toward zero, so negative totals need their own form to land on the day
        // before. "1 hour ago" at 00:30 gives -30, a shift of -1 day and 1410 minutes into it,
        // 23:30.
        const long long dayShift = minutes >= 0 ? minutes / 1440 : -((1439 - minutes) / 1440);
        const long long inDay = minutes - dayShift * 1440;
        piece.start.setDate(now.date.addDays(dayShift));
        piece.start[DatePart::Hour] = static_cast<int>(inDay / 60);
        piece.start[DatePart::Minute] = static_cast<int>(inDay % 60);
        piece.start[DatePart::Meridiem] = inDay >= 720 ? kPm : kAm;
        return piece;
    }
    case TimeUnit::Day:
    case TimeUnit::Week:
        piece.start.setDate(
            now.date.addDays(sign * static_cast<long long>(amount) * (*unit == TimeUnit::Week ? 7 : 1)));
        break;
    case TimeUnit::Month: {
        const CalendarDate date = now.date.addMonths(sign * static_cast<int>(amount));
        piece.start[DatePart::Year] = date.year;
        piece.start[DatePart::Month] = date.month;
        // Months and years leave the smaller parts as hints, so the result tells that "in 2
        // months" named a month and not a day.
        piece.start.hint(DatePart::Day) = date.day;
        break;
    }
    case TimeUnit::Year:
        piece.start[DatePart::Year] = now.date.year + sign * static_cast<int>(amount);
        piece.start.hint(DatePart::Month) = now.date.month;
        piece.start.hint(DatePart::Day) = now.date.day;
        break;
    }
    // Amounts of a day or more imply the present time of day: "in 3 days" said at 14:20 is 14:20,
    // not noon. The hour stays unstated, so adjustedForEvents may still replace it.
    piece.start.hint(DatePart::Hour) = now.hour;
    piece.start.hint(DatePart::Minute) = now.minute;
    return piece;
}

// "next week", "last month", "next year", "end of the month".
std::optional<Piece> Reader::namedPeriodAt(std::size_t i) const {
    const CalendarDate today = options_.now.date;
    // Two tokens fit "next week" and its like; the "end of" branch sets its own end, as "the" may
    // add a token.
    Piece piece{i + 2, {}, std::nullopt};
    if (word(i, "end") && word(i + 1, "of")) {
        const std::size_t at = word(i + 2, "the") ? i + 3 : i + 2;
        if (word(at, "month")) {
            piece.start.setDate(today.lastOfMonth());
        } else if (word(at, "year")) {
            piece.start.setDate({today.year, 12, 31});
        } else {
            return std::nullopt;
        }
        piece.next = at + 1;
        return piece;
    }
    if (!word(i, "next") && !word(i, "last")) {
        return std::nullopt;
    }
    const int sign = word(i, "next") ? 1 : -1;
    if (word(i + 1, "week")) {
        // A week on or back keeps the weekday: said on a Wednesday, "next week" is the Wednesday
        // after.
        piece.start.setDate(today.addDays(7 * sign));
    } else if (word(i + 1, "month")) {
        const CalendarDate date = today.addMonths(sign);
        piece.start[DatePart::Year] = date.year;
        piece.start[DatePart::Month] = date.month;
        // The month is what was said; its day is carried over as a hint, as in amountAt.
        piece.start.hint(DatePart::Day) = date.day;
    } else if (word(i + 1, "year")) {
        piece.start[DatePart::Year] = today.year + sign;
        piece.start.hint(DatePart::Month) = today.month;
        piece.start.hint(DatePart::Day) = today.day;
    } else {
        return std::nullopt;
    }
    return piece;
}

// A date written with a month or numbers: what may follow a weekday.
std::optional<Piece> Reader::calendarDateAt(std::size_t i) const {
    std::optional<Piece> best;
    // Length settles overlaps: "the 2nd of june" from dayFirstAt beats "the 2nd" from
    // ordinalDayAt.
    keepLonger(best, monthFirstAt(i));
    keepLonger(best, dayFirstAt(i));
    keepLonger(best, ordinalDayAt(i));
    keepLonger(best, numericDateAt(i));
    return best;
}

std::optional<Piece> Reader::dateAt(std::size_t i) const {
    std::optional<Piece> best = calendarDateAt(i);
    keepLonger(best, relativeDayAt(i));
    keepLonger(best, weekdayAt(i));
    keepLonger(best, amountAt(i));
    keepLonger(best, namedPeriodAt(i));
    // "this morning", "this evening": today, at a time of day.
    if (word(i, "this")) {
        if (const auto part = dayPartAt(i + 1)) {
            Piece piece{part->next, {}, std::nullopt};
            // Today is stated here, so "this morning" stays today even when 9:00 has passed,
            // unlike "in the morning".
            piece.start.setDate(options_.now.date);
            hintDayPart(piece.start, *part);
            keepLonger(best, piece);
        }
    }
    return best;
}

// One moment or a time range, with or without its day: "friday at 5", "5pm tomorrow",
// "tomorrow 3-5pm", "in the morning".
std::optional<Piece> Reader::momentAt(std::size_t i) const {
    std::optional<Piece> best;
    if (const auto date = dateAt(i)) {
        keepLonger(best, date);
        // A date that brings its own time ("now", "2 hours ago") or its own end takes no further
        // clock time.
        if (!date->start.hasTime() && !date->end) {
            // "friday, 3pm", "friday - 3pm": a comma or a dash may stand between a day and its time.
            const std::size_t at = symbol(date->next, ",") || dash(date->next) ? date->next + 1 : date->next;
            std::optional<Piece> time = timeRangeAt(at);
            keepLonger(time, timeAt(at));
            if (time) {
                Piece piece{time->next, joined(date->start, time->start), std::nullopt};
                if (time->end) {
                    // The day goes into both ends, so "tomorrow 3-5pm" starts and ends tomorrow.
                    piece.end = joined(date->start, *time->end);
                }
                keepLonger(best, piece);
            }
        }
    }
    std::optional<Piece> time = timeRangeAt(i);
    keepLonger(time, timeAt(i));
    if (time) {
        // The time by itself stays a candidate in case no date follows; "5pm tomorrow" then
        // replaces it by being longer.
        keepLonger(best, time);
        const std::size_t at =
            word(time->next, "on") || symbol(time->next, ",") ? time->next + 1 : time->next;
        if (const auto date = dateAt(at); date && !date->end && !date->start.hasTime()) {
            Piece piece{date->next, joined(date->start, time->start), std::nullopt};
            if (time->end) {
                piece.end = joined(date->start, *time->end);
            }
            keepLonger(best, piece);
        }
    }
    // "in the morning", "at night": a time of day on no day in particular.
    if ((word(i, "in") && word(i + 1, "the")) || (word(i, "at") && word(i + 1, "night"))) {
        if (const auto part = dayPartPhraseAt(i)) {
            Piece piece{part->next, {}, std::nullopt};
            // No date is stated, which leaves resolve to choose today or tomorrow by whether the
            // hinted hour has passed.
            hintDayPart(piece.start, *part);
            keepLonger(best, piece);
        }
    }
    return best;
}

// Two moments joined by "to" or a dash: "Mon to Wed", "Dec 24 – Jan 2", "friday 3pm to 5pm".
std::optional<Piece> Reader::rangeAt(std::size_t i) const {
    const std::size_t at = word(i, "from") ? i + 1 : i;
    const auto first = momentAt(at);
    // Each side has to be a single moment, as a side with its own end would leave no clear start
    // or end for the whole.
    if (!first || first->end || !rangeWord(first->next)) {
        return std::nullopt;
    }
    const auto second = momentAt(first->next + 1);
    if (!second || second->end) {
        return std::nullopt;
    }
    Piece piece{second->next, first->start, second->start};
    // With a day on both sides each end stands as it was read; resolve places the second on or
    // after the first where its year or month is open.
    if (first->start.hasDate() && second->start.hasDate()) {
        return piece;
    }
    if (first->start.hasTime() && second->start.hasTime() && !second->start.hasDate()) {
        for (DatePart part : {DatePart::Year, DatePart::Month, DatePart::Day, DatePart::Weekday}) {
            (*piece.end)[part] = std::nullopt;
        }
        // The end has a time but no day, so resolve starts from the first one's day: "10pm friday
        // to 2am" ends at 2:00 on Saturday.
        shareMeridiem(piece.start, *piece.end);
        return piece;
    }
    // A day joined to a mere time, as in "friday to 5pm", makes no range; momentAt's reading of
    // the first part stands instead.
    return std::nullopt;
}

std::optional<Piece> Reader::expressionAt(std::size_t i) const {
    std::optional<Piece> best = momentAt(i);
    // A range replaces the single moment only when it takes in more words.
    keepLonger(best, rangeAt(i));
    return best;
}

// Whether a phrase may begin at the token: never inside a word, a number or a date ("x3pm",
// "c'mon", the "2" of "1/2/3").
bool startsPhrase(const std::vector<Token>& tokens, std::size_t i) {
    if (i == 0 || tokens[i].blankBefore) {
        return true;
    }
    const Token& before = tokens[i - 1];
    if (before.kind != TokenKind::Symbol || before.text == "'") {
        return false;
    }
    const bool joiner = before.text == "/" || before.text == ":" || before.text == "." || before.text == "-";
    // A sign counts as part of a number or date only when a number stands before it, so "(3pm" and
    // "-3pm" may begin a phrase while the "2" in "1/2" may not.
    return !(joiner && !before.blankBefore && i >= 2 && tokens[i - 2].kind == TokenKind::Number);
}

} // namespace

std::vector<DateExpression> readEnglishDates(std::string_view text, const DateReaderOptions& options) {
    // Offsets found in the lowered text are used to cut the original, so lowering must leave each
    // byte in its place. The phrase returned keeps the capitals as typed.
    const std::string lowered = lowerAscii(text);
    const std::vector<Token> tokens = tokenize(lowered);
    const Reader reader(tokens, options);
    std::vector<DateExpression> found;
    for (std::size_t token_idx = 0; token_idx < tokens.size();) {
        std::optional<Piece> piece;
        if (startsPhrase(tokens, token_idx)) {
            piece = reader.expressionAt(token_idx);
        }
        if (!piece) {
            ++token_idx;
            continue;
        }
        DateExpression expression;
        expression.index = tokens[token_idx].start;
        // `next` is the token after the phrase, so the text ends with the token before it;
        // trailing blanks stay out.
        expression.text =
            std::string(text.substr(expression.index, tokens[piece->next - 1].end - expression.index));
        auto start = resolve(piece->start, options.now, std::nullopt);
        if (start) {
            expression.start = *start;
            if (piece->end) {
                // The resolved start is passed on so that the end's open parts count from it and
                // not from now.
                expression.end = resolve(*piece->end, options.now, *start);
            }
        }
        if (!start || (piece->end && !expression.end)) {
            // The words formed a phrase but name no real date, as "february 30" does. Moving on by
            // one token lets a shorter phrase inside it still be found.
            ++token_idx;
            continue;
        }
        found.push_back(std::move(expression));
        // Reading resumes after the phrase, so results do not overlap and come in the order of the
        // text.
        token_idx = piece->next;
    }
    return found;
}

// True only when the whole text is one amount and one unit: "2 hours" and "for 2 hours" pass,
// while "2 hours ago" and "in 2 hours" do not, since they name a moment.
bool isDuration(std::string_view text) {
    const std::string lowered = lowerAscii(text);
    const std::vector<Token> tokens = tokenize(lowered);
    const auto word = [&](std::size_t at, std::string_view expected) {
        return at < tokens.size() && tokens[at].kind == TokenKind::Word && tokens[at].text == expected;
    };
    std::size_t at = word(0, "for") || word(0, "within") ? 1 : 0;
    bool glued = false;
    if (at < tokens.size() && tokens[at].kind == TokenKind::Number) {
        ++at;
        glued = at < tokens.size() && !tokens[at].blankBefore;
    } else if (word(at, "a") && word(at + 1, "few")) {
        at += 2;
    } else if (word(at, "a") && word(at + 1, "couple")) {
        at += word(at + 2, "of") ? 3 : 2;
    } else if (word(at, "a") || word(at, "an") || word(at, "few") || word(at, "couple") ||
               word(at, "several") || (at < tokens.size() && numberOfWord(tokens[at].text))) {
        ++at;
    } else {
        return false;
    }
    // Exactly one token, the unit, must remain. The count is compared first, which keeps the index
    // within the tokens for texts that end after the amount.
    return at + 1 == tokens.size() && tokens[at].kind == TokenKind::Word &&
           timeUnitOfWord(tokens[at].text, glued);
}

} // namespace tamble::calendar
