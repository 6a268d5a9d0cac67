/*
 * Reads one typed line into an event: repeat, date, times, place and title, with a span for each
 * phrase recognised. `parseEventText` works in a fixed order: repeat phrases are found and blanked
 * in a working copy, `readWhen` reads dates and times from that copy, places are sought with the
 * bytes already used marked, and `titleOf` keeps what is left. The copy keeps the line's length,
 * so one set of offsets serves every step. A span with an empty `gives` was recognised but set
 * nothing, and its words stay in the title. `parseDateOnly` runs the same reading and refuses text
 * that holds more.
 */
#include "core/calendar/event_text.hpp"

#include "core/base/unicode.hpp"
#include "core/calendar/english_words.hpp"
#include "core/calendar/place_phrases.hpp"
#include "core/calendar/repeat_phrases.hpp"

#include <algorithm>
#include <array>

namespace tamble::calendar {

using base::CalendarDate;

namespace {

// How far ahead a repeat's first day is sought when the line names no date: two months hold every
// weekday and every day number.
constexpr int kFirstRepeatDaySearch = 62;

// After one of these words a date is the last day of a repeat, not the day of the event.
constexpr std::array<std::string_view, 7> kUntilWords = {"until",           "till",    "til", "'til",
                                                         "\xE2\x80\x99til", "through", "thru"};

// A street name after a number says where, not when ("at 5 Main St").
constexpr std::array<std::string_view, 15> kStreetWords = {"st",   "street", "ave",       "avenue", "rd",
                                                           "road", "blvd",   "boulevard", "ln",     "lane",
                                                           "dr",   "pl",     "pkwy",      "hwy",    "sq"};
// These end the search for a street name, so in "at 5 on Main St" the 5 may still be an hour.
constexpr std::array<std::string_view, 7> kNotStreetNames = {"at", "with", "for", "on", "in", "to", "and"};

// Words a span takes with it when it leaves the title ("lunch at noon" is "lunch").
constexpr std::array<std::string_view, 7> kLeadWords = {"at", "on", "from", "by", "for", "starting", "due"};

// Both sides of an ignore comparison go through this, so they are folded in the same way.
std::string normalised(std::string_view text) {
    return base::collapseWhitespace(base::toLower(text));
}

bool isAsciiLetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// The offset has to be inside the text. Digits are ASCII only, letters of any script.
bool isLetterOrDigit(std::string_view text, std::size_t at) {
    return (text[at] >= '0' && text[at] <= '9') || letterAt(text, at);
}

// The start of a code point at or before the byte, so a test for a letter reads whole characters.
std::size_t codePointStart(std::string_view text, std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx, which the mask tests; stepping back over
    // them lands on the character's first byte.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// Whether the text ends, before `end`, with the word (compared lower-cased) standing alone.
bool endsWithWord(std::string_view text, std::size_t end, std::string_view word) {
    // The size test comes first because the subtraction is unsigned and would wrap on a short
    // text.
    if (end < word.size() || lowerAscii(text.substr(end - word.size(), word.size())) != word) {
        return false;
    }
    const std::size_t start = end - word.size();
    // A letter just before means the match is only a tail: "what" does not end with the word "at".
    // The step back to the character's start makes this hold for accented letters too.
    return start == 0 || !letterAt(text, codePointStart(text, start - 1));
}

std::size_t skipBlanksBack(std::string_view text, std::size_t end) {
    while (end > 0 && isBlankByte(text[end - 1])) {
        --end;
    }
    return end;
}

// The word of `words` the text ends with before `end` (blanks skipped), as its start; nothing
// when it ends otherwise.
template <std::size_t N>
std::optional<std::size_t> wordBefore(std::string_view text, std::size_t end,
                                      const std::array<std::string_view, N>& words) {
    // The result is the word's own start, so a caller that cuts from there also takes the blanks
    // between the word and `end`.
    const std::size_t last = skipBlanksBack(text, end);
    for (std::string_view word : words) {
        if (endsWithWord(text, last, word)) {
            return last - word.size();
        }
    }
    return std::nullopt;
}

// Matches whole phrases, not parts: a phrase is ignored only if all of it equals an entry once
// both are normalised.
class IgnoreList {
  public:
    explicit IgnoreList(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            texts_.push_back(normalised(text));
        }
    }
    bool contains(std::string_view text) const {
        return std::find(texts_.begin(), texts_.end(), normalised(text)) != texts_.end();
    }

  private:
    std::vector<std::string> texts_;
};

bool gives(const EventSpan& span, SpanGives what) {
    return std::find(span.gives.begin(), span.gives.end(), what) != span.gives.end();
}

// Returns the days sorted and without repeats, with missing days counted as none: {1, 5} and {1,
// 3} give {1, 3, 5}.
std::vector<int> mergedDays(const std::optional<std::vector<int>>& days, const std::vector<int>& more) {
    std::vector<int> merged = days.value_or(std::vector<int>{});
    merged.insert(merged.end(), more.begin(), more.end());
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return merged;
}

// The rule's days go where its frequency keeps them.
void addDays(model::Recurrence& repeat, const std::vector<int>& days) {
    // Leaves the rule's days unset rather than set to an empty list; `firstRepeatDay` takes unset
    // days to mean that the rule names none.
    if (days.empty()) {
        return;
    }
    if (repeat.freq == model::RecurrenceFreq::Weekly) {
        repeat.days = mergedDays(repeat.days, days);
    } else if (repeat.freq == model::RecurrenceFreq::Monthly) {
        repeat.monthDays = mergedDays(repeat.monthDays, days);
    }
}

// Whether a date phrase's words hold a sign that they mean a clock time ("3 in the afternoon"
// alone does not: "at 3 in the afternoon" does).
bool hasTimeMarker(std::string_view text) {
    const std::string lowered = lowerAscii(text);
    // Only letters block a word's start or end, so the "pm" of "3pm" counts while the "am" of
    // "amber" does not.
    const auto wordStart = [&](std::size_t at) { return at == 0 || !isAsciiLetter(lowered[at - 1]); };
    const auto wordEnd = [&](std::size_t at) { return at >= lowered.size() || !isAsciiLetter(lowered[at]); };
    if (lowered.find('@') != std::string::npos) {
        return true;
    }
    for (std::size_t at = 0; at < lowered.size(); ++at) {
        // One digit on each side of the colon is enough, so "19:00" is caught at its 9.
        if (lowered[at] >= '0' && lowered[at] <= '9' && at + 2 < lowered.size() && lowered[at + 1] == ':' &&
            lowered[at + 2] >= '0' && lowered[at + 2] <= '9') {
            return true;
        }
        if (!wordStart(at)) {
            continue;
        }
        // am and pm may touch their number ("3pm"); the words stand alone.
        for (std::string_view marker : {"am", "pm", "a.m", "p.m"}) {
            // Written without the last full stop, "a.m" matches both "a.m" and "a.m.", since a
            // stop is no letter.
            if (lowered.compare(at, marker.size(), marker) == 0 && wordEnd(at + marker.size())) {
                return true;
            }
        }
        // The last marker is split into two literals because a hex escape takes every hex digit
        // after it, and the "c" of "clock" would be read as part of the escape.
        for (std::string_view marker : {"at", "from", "noon", "midnight", "oclock", "o'clock",
                                        "o\xE2\x80\x99"
                                        "clock"}) {
            if (lowered.compare(at, marker.size(), marker) == 0 && wordEnd(at + marker.size())) {
                return true;
            }
        }
    }
    return false;
}

// Whether up to three words and a street word follow the offset ("at 5 Main St").
bool streetAddressFollows(std::string_view line, std::size_t end) {
    // For "at 5 Main St" with `end` after the 5, the rest is " main st": "main" is passed over as
    // a name and "st" answers yes.
    const std::string lowered = lowerAscii(line.substr(end));
    std::size_t at = 0;
    for (int word_idx = 0; word_idx <= 3; ++word_idx) {
        const std::size_t blanks = at;
        while (at < lowered.size() && isBlankByte(lowered[at])) {
            ++at;
        }
        // Each word needs a blank before it, so the end of the line or a sign touching the last
        // word, as in "5, Main St", answers no.
        if (at == blanks) {
            return false;
        }
        // A word of a street's name holds letters, digits and apostrophes ("O'Connell"); a sign
        // such as "@" is none.
        std::size_t wordEnd = at;
        // The loop steps by bytes and `letterAt` says yes only at a character's first byte, so
        // continuation bytes are let through by their own test.
        while (wordEnd < lowered.size() &&
               (isAsciiLetter(lowered[wordEnd]) || (lowered[wordEnd] >= '0' && lowered[wordEnd] <= '9') ||
                lowered[wordEnd] == '\'' || (static_cast<unsigned char>(lowered[wordEnd]) & 0xC0) == 0x80 ||
                letterAt(lowered, wordEnd))) {
            ++wordEnd;
        }
        const std::string_view word = std::string_view(lowered).substr(at, wordEnd - at);
        if (word.empty()) {
            return false;
        }
        // The first word cannot be the street word, as a street needs a name before it. That
        // leaves room for one to three name words.
        if (word_idx > 0 && std::find(kStreetWords.begin(), kStreetWords.end(), word) != kStreetWords.end()) {
            return true;
        }
        if (std::find(kNotStreetNames.begin(), kNotStreetNames.end(), word) != kNotStreetNames.end()) {
            return false;
        }
        at = wordEnd;
    }
    return false;
}

// Whether the line goes on from the phrase with a letter ("5th-floor", "mayday"), so the reader
// took a piece of a longer word.
bool continuesWithLetter(std::string_view line, std::size_t end) {
    // Steps over a single hyphen, so "5th-floor" is caught, while a hyphen followed by a blank is
    // not.
    if (end < line.size() && line[end] == '-') {
        ++end;
    }
    return letterAt(line, end);
}

// "through" and "thru" read as "to", padded with blanks so that offsets stay those of the line.
void readThroughAsTo(std::string& text) {
    // Lowered once before any replacement. It stays in step with the text because each replacement
    // is as long as the word it covers.
    const std::string lowered = lowerAscii(text);
    for (std::string_view word : {"through", "thru"}) {
        for (std::size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1)) {
            const bool alone =
                (at == 0 || !isAsciiLetter(lowered[at - 1])) &&
                (at + word.size() == lowered.size() || !isAsciiLetter(lowered[at + word.size()]));
            if (alone) {
                // "through" becomes "to" and five blanks, "thru" becomes "to" and two.
                text.replace(at, word.size(), "to" + std::string(word.size() - 2, ' '));
            }
        }
    }
}

// Overwrites instead of erasing, so later offsets still fit the line. `end` is exclusive.
void blankOut(std::string& text, std::size_t start, std::size_t end) {
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(start),
              text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// The when and until spans of the line; fills the reading's date and times. `repeat` gets its
// `until`.
struct TimesRead {
    std::optional<DateComponents> start;
    std::optional<DateComponents> end;
    // When the line states am or pm for the start, the correction in `readWhen` must not move the
    // start by twelve hours.
    bool startMeridiemSaid = false;
};

// `text` is the line with its repeat phrases blanked and has to be as long as `line`. Phrases are
// found in `text`, but their words are cut from `line`, so a span shows "through" as typed.
void readWhen(std::string_view line, std::string text, const EventTextOptions& options,
              const IgnoreList& ignore, EventReading& reading) {
    readThroughAsTo(text);
    const auto expressions = readEnglishDates(text, {options.now, options.dateOrder});
    bool dateTaken = false;
    TimesRead times;
    for (const DateExpression& expression : expressions) {
        const std::size_t end = expression.endIndex();
        // A phrase dropped here leaves no span, so its bytes stay free for `findPlacePhrases`. The
        // street test applies only when no day is stated, since a bare number may be a house
        // number.
        if (continuesWithLetter(line, end) ||
            (!expression.start.statesDay() && streetAddressFollows(line, end))) {
            continue;
        }
        EventSpan span{expression.index,
                       end,
                       std::string(line.substr(expression.index, end - expression.index)),
                       SpanKind::When,
                       {}};
        // The span is kept with nothing given: its bytes are closed to places, yet its words
        // remain in the title.
        if (ignore.contains(span.text) || isDuration(span.text)) {
            reading.spans.push_back(std::move(span));
            continue;
        }
        // Sought in the line as typed, because `readThroughAsTo` has already replaced "through"
        // and "thru" in `text`.
        if (const auto untilAt = wordBefore(line, expression.index, kUntilWords);
            untilAt && expression.start.statesDay()) {
            // Without a repeat there is nothing to end, so the date is recorded but is not used as
            // the event's own date either.
            if (reading.repeat) {
                reading.repeat->until = expression.start.date().toString();
                // The span grows to take in the until word, so that word leaves the title along
                // with the date.
                span.start = *untilAt;
                span.text = std::string(line.substr(span.start, end - span.start));
                span.gives.push_back(SpanGives::Until);
            }
            reading.spans.push_back(std::move(span));
            continue;
        }
        // The first stated day that gets this far wins. Later ones still get spans, but give
        // nothing and stay in the title.
        if (!dateTaken && expression.start.statesDay() && options.accept.date) {
            dateTaken = true;
            reading.date = expression.start.date().toString();
            span.gives.push_back(SpanGives::Date);
            // An end on the same day or earlier sets no `dateEnd`, so the event stays on one day.
            if (expression.end && expression.end->statesDay() &&
                expression.end->date() > expression.start.date()) {
                reading.dateEnd = expression.end->date().toString();
            }
        }
        // Taken apart from the date, so the day may come from one phrase and the time from
        // another. The marker test keeps a phrase that merely states an hour from setting a time.
        if (!times.start && expression.start.isStated(DatePart::Hour) && hasTimeMarker(span.text) &&
            options.accept.time) {
            times.start = adjustedForEvents(expression.start);
            times.startMeridiemSaid = expression.start.isStated(DatePart::Meridiem);
            if (expression.end && expression.end->isStated(DatePart::Hour)) {
                times.end = adjustedForEvents(*expression.end);
            }
            span.gives.push_back(SpanGives::Time);
        }
        reading.spans.push_back(std::move(span));
    }
    if (!times.start) {
        return;
    }
    // Both times are counted in minutes from midnight.
    int start = times.start->time().minutes();
    std::optional<int> finish;
    if (times.end) {
        finish = times.end->time().minutes();
    }
    // An end not after the start, on one day, is a meridiem read the wrong way round: "7 to 9"
    // is morning when 19:00 to 9:00 cannot be, "11 to 1" runs into the afternoon.
    if (finish && *finish <= start && !reading.dateEnd) {
        // "7 to 9" read as 19:00 to 9:00 is 1140 and 540: 1140 - 720 = 420 lies before 540, so the
        // start becomes 7:00. "11 to 1" is 660 and 60: the start cannot move, but 60 + 720 = 780
        // lies after 660, so the end becomes 13:00.
        if (!times.startMeridiemSaid && start >= 13 * 60 && start - 12 * 60 < *finish) {
            start -= 12 * 60;
        } else if (*finish + 12 * 60 < 24 * 60 && *finish + 12 * 60 > start) {
            *finish += 12 * 60;
        } else {
            // For 22:00 to 2:00 even 14:00 is not after the start, so the end is dropped and only
            // the start is reported.
            finish.reset();
        }
    }
    reading.timeStart = base::TimeOfDay{start / 60, start % 60}.toString();
    if (finish) {
        reading.timeEnd = base::TimeOfDay{*finish / 60, *finish % 60}.toString();
    }
}

// The first day from the anchor on that the rule falls on, when it names its days.
std::optional<CalendarDate> firstRepeatDay(const model::Recurrence& repeat, const CalendarDate& anchor) {
    const bool weekly = repeat.freq == model::RecurrenceFreq::Weekly;
    const std::optional<std::vector<int>>& days = weekly ? repeat.days : repeat.monthDays;
    // A daily rule, or one without days, picks out no first day, and the event's date stays unset.
    if (repeat.freq == model::RecurrenceFreq::Daily || !days) {
        return std::nullopt;
    }
    // Offset 0 lets the anchor itself be the first day. The search can run long for late day
    // numbers: from 1 April, day 31 is first met at offset 60, on 31 May.
    for (int offset = 0; offset < kFirstRepeatDaySearch; ++offset) {
        const CalendarDate day = anchor.addDays(offset);
        if (std::find(days->begin(), days->end(), weekly ? day.weekday() : day.day) != days->end()) {
            return day;
        }
    }
    return std::nullopt;
}

// Takes a span out of the text, with a word that leads into it ("at", "on", "from", "@").
void removeSpan(std::string& text, const EventSpan& span) {
    std::size_t start = span.start;
    // In "lunch at noon" the span starts at 9 and "at" at 6, so the erasure runs from 6 and leaves
    // "lunch ". One lead word at most is taken.
    if (const auto lead = wordBefore(text, start, kLeadWords)) {
        start = *lead;
    } else if (const std::size_t last = skipBlanksBack(text, start); last > 0 && text[last - 1] == '@') {
        start = last - 1;
    }
    // `span.end` is an offset in the whole line, so the text up to there must not have been
    // changed by an earlier removal.
    text.erase(start, span.end - start);
}

// Takes out every empty pair of brackets, "()" or "( )", and the pairs left empty by that.
std::string withoutEmptyPairs(std::string_view text) {
    std::string kept;
    for (const char byte : text) {
        if (byte == ')' || byte == ']') {
            std::size_t open = kept.size();
            while (open > 0 && isBlankByte(kept[open - 1])) {
                --open;
            }
            // `kept` works as a stack: in "([ ])" the "]" removes "[ ", which leaves "(" last for
            // the ")" to remove. Brackets of different shapes do not cancel.
            if (open > 0 && kept[open - 1] == (byte == ')' ? '(' : '[')) {
                kept.resize(open - 1);
                continue;
            }
        }
        kept += byte;
    }
    return kept;
}

std::string titleOf(std::string_view line, const std::vector<EventSpan>& spans) {
    std::vector<const EventSpan*> giving;
    for (const EventSpan& span : spans) {
        if (!span.gives.empty()) {
            giving.push_back(&span);
        }
    }
    // Removed from right to left, so that each erasure leaves the offsets of the spans still to
    // come valid.
    std::sort(giving.begin(), giving.end(),
              [](const EventSpan* left, const EventSpan* right) { return left->start > right->start; });
    std::string title(line);
    for (const EventSpan* span : giving) {
        removeSpan(title, *span);
    }
    title = withoutEmptyPairs(title);
    std::string tidy;
    for (std::size_t at = 0; at < title.size(); ++at) {
        if (isBlankByte(title[at])) {
            std::size_t next = at;
            while (next < title.size() && isBlankByte(title[next])) {
                ++next;
            }
            // Blanks left in front of punctuation are dropped, so "lunch , Bob" becomes "lunch,
            // Bob".
            if (next < title.size() &&
                std::string_view(",;:.!?").find(title[next]) != std::string_view::npos) {
                // One short of the sign, because the loop's own increment then lands on it.
                at = next - 1;
                continue;
            }
        }
        tidy += title[at];
    }
    const std::string collapsed = base::collapseWhitespace(tidy);
    std::string_view trimmed = collapsed;
    static constexpr std::array<std::string_view, 10> kEdges = {
        " ", ",", ";", ":", "-", "\xE2\x80\x93", "\xE2\x80\x94", "\xC2\xB7", "|", "/"};
    // Goes round until a pass cuts nothing, since removing one edge can bare another: "lunch -"
    // loses the dash, then the blank before it.
    for (bool cut = true; cut && !trimmed.empty();) {
        cut = false;
        for (std::string_view edge : kEdges) {
            if (trimmed.starts_with(edge)) {
                trimmed.remove_prefix(edge.size());
                cut = true;
            }
            if (trimmed.ends_with(edge)) {
                trimmed.remove_suffix(edge.size());
                cut = true;
            }
        }
    }
    // A line made up wholly of giving phrases would have no title, so the whole line serves
    // instead.
    return trimmed.empty() ? std::string(base::trimJs(line)) : std::string(trimmed);
}

} // namespace

EventReading parseEventText(std::string_view line, const EventTextOptions& options) {
    EventReading reading;
    const IgnoreList ignore(options.ignore);
    std::string text(line);

    // Repeats first: their words ("every friday") are no date of the event.
    for (const RepeatPhrase& phrase : findRepeatPhrases(line)) {
        EventSpan span{phrase.start,
                       phrase.end,
                       std::string(line.substr(phrase.start, phrase.end - phrase.start)),
                       SpanKind::Repeat,
                       {}};
        // A phrase without a rule, a refused one or an ignored one gives nothing, but is still
        // blanked and recorded below.
        if (phrase.rule && options.accept.repeat && !ignore.contains(span.text)) {
            // The first accepted rule fixes the frequency. Later phrases add days only if theirs
            // is the same, so Monday and Thursday phrases join into one weekly rule; a phrase of
            // another frequency stays in the title.
            if (!reading.repeat) {
                reading.repeat = model::Recurrence{};
                reading.repeat->freq = phrase.rule->freq;
                addDays(*reading.repeat, phrase.rule->days);
                span.gives.push_back(SpanGives::Repeat);
            } else if (reading.repeat->freq == phrase.rule->freq) {
                addDays(*reading.repeat, phrase.rule->days);
                span.gives.push_back(SpanGives::Repeat);
            }
        }
        // Done for refused phrases too, so that the weekday in "every friday" is not then read as
        // a date.
        blankOut(text, phrase.start, phrase.end);
        reading.spans.push_back(std::move(span));
    }

    // Has to follow the repeats, because an until date is stored only on a repeat that already
    // exists.
    readWhen(line, text, options, ignore, reading);

    // A span of days is one event, not a repeating one.
    if (reading.repeat && reading.dateEnd) {
        // Clearing `gives` as well puts the repeat's and the until's words back into the title,
        // since they no longer set anything.
        reading.repeat.reset();
        for (EventSpan& span : reading.spans) {
            if (gives(span, SpanGives::Repeat) || gives(span, SpanGives::Until)) {
                span.gives.clear();
            }
        }
    }
    // A date stated in the line wins. Otherwise the rule's first day from the anchor, or from
    // today when no anchor is set, becomes the date, with no span of its own.
    if (reading.repeat && !reading.date && options.accept.date) {
        if (const auto first = firstRepeatDay(*reading.repeat, options.anchor.value_or(options.now.date))) {
            reading.date = first->toString();
        }
    }

    // One flag for each byte of the line, set for every span so far, including those that gave
    // nothing.
    std::vector<bool> taken(line.size(), false);
    for (const EventSpan& span : reading.spans) {
        std::fill(taken.begin() + static_cast<std::ptrdiff_t>(span.start),
                  taken.begin() + static_cast<std::ptrdiff_t>(span.end), true);
    }
    // A place is taken as the location only when something makes the line an event: a date, a
    // time, a repeat, or the caller's word for it.
    const bool scheduled =
        reading.date || reading.timeStart || reading.repeat || options.scheduled == Scheduled::Yes;
    bool first = true;
    for (const PlacePhrase& place : findPlacePhrases(line, taken)) {
        EventSpan span{place.start,
                       place.end,
                       std::string(line.substr(place.start, place.end - place.start)),
                       SpanKind::Place,
                       {}};
        if (first && options.accept.location && scheduled && !ignore.contains(span.text)) {
            reading.location = span.text;
            span.gives.push_back(SpanGives::Location);
        }
        // Cleared even when the first place was refused, so a later place never moves up to become
        // the location.
        first = false;
        reading.spans.push_back(std::move(span));
    }

    // The spans were added by kind, so this puts them into line order, which the backward walk in
    // `parseDateOnly` relies on.
    std::stable_sort(reading.spans.begin(), reading.spans.end(),
                     [](const EventSpan& left, const EventSpan& right) { return left.start < right.start; });
    reading.title = titleOf(line, reading.spans);
    return reading;
}

std::optional<DateOnly> parseDateOnly(std::string_view text, const LocalMoment& now, NumericDateOrder order) {
    EventTextOptions options;
    options.now = now;
    // The flags are set by position, so this line depends on the order in which the type of
    // `accept` declares its members.
    options.accept = {true, false, false, false};
    options.dateOrder = order;
    const EventReading reading = parseEventText(text, options);
    if (!reading.date) {
        return std::nullopt;
    }
    std::string rest(text);
    // Walks from the last span to the first, so each erasure leaves the earlier offsets right.
    for (auto span = reading.spans.rbegin(); span != reading.spans.rend(); ++span) {
        if (gives(*span, SpanGives::Date)) {
            rest.erase(span->start, span->end - span->start);
        }
    }
    for (std::size_t at = 0; at < rest.size(); ++at) {
        // A letter or digit left over means the text said more than a date: "lunch friday" is
        // refused, while punctuation left behind does no harm.
        if (isLetterOrDigit(rest, at)) {
            return std::nullopt;
        }
    }
    return DateOnly{*reading.date, reading.dateEnd};
}

} // namespace tamble::calendar
