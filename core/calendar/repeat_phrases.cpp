#include "core/calendar/repeat_phrases.hpp"

#include "core/calendar/english_words.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <tuple>

namespace tamble::calendar {

using model::RecurrenceFreq;

namespace {

// What one rule read from a token on: the token after it, and the rule it names, if any.
struct RuleMatch {
    std::size_t next = 0;
    std::optional<RepeatRule> rule;
};

// Days read from a list or range: the token after it and the days, in the order said.
struct DayList {
    std::size_t next = 0;
    std::vector<int> days;
};

RepeatRule weeklyOn(std::vector<int> days) {
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return {RecurrenceFreq::Weekly, std::move(days)};
}

// Day numbers past 31 make a phrase that names no rule ("every 45th").
std::optional<RepeatRule> monthlyOn(std::vector<int> days) {
    if (std::any_of(days.begin(), days.end(), [](int day) { return day < 1 || day > 31; })) {
        return std::nullopt;
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return RepeatRule{RecurrenceFreq::Monthly, std::move(days)};
}

// A weekday told by its first two letters, as every spelling of it begins with them.
std::optional<int> weekdayOfLetters(std::string_view word) {
    static constexpr std::array<std::string_view, 7> kLetters = {"su", "mo", "tu", "we", "th", "fr", "sa"};
    for (std::size_t day = 0; day < kLetters.size(); ++day) {
        if (word.substr(0, 2) == kLetters[day]) {
            return static_cast<int>(day);
        }
    }
    return std::nullopt;
}

class RepeatReader : private TokenView {
  public:
    explicit RepeatReader(const std::vector<Token>& tokens) : TokenView(tokens) {}

    using TokenView::size;

    // The rules in the order they are tried; a phrase two rules read alike goes to the first.
    std::optional<RuleMatch> ruleAt(std::size_t rule, std::size_t i) const {
        switch (rule) {
        case 0:
            return everyOtherAt(i);
        case 1:
            return unkeptFrequencyAt(i);
        case 2:
            return everyUnkeptUnitAt(i);
        case 3:
            return dailyAt(i);
        case 4:
            return weekdaysAt(i);
        case 5:
            return weekendsAt(i);
        case 6:
            return everyWeekdayAt(i);
        case 7:
            return pluralWeekdaysAt(i);
        case 8:
            return plainFrequencyAt(i, "week", "weekly", RecurrenceFreq::Weekly);
        case 9:
            return monthlyOnDaysAt(i);
        case 10:
            return daysOfEveryMonthAt(i);
        case 11:
            return everyOrdinalAt(i);
        case 12:
            return plainFrequencyAt(i, "month", "monthly", RecurrenceFreq::Monthly);
        default:
            return std::nullopt;
        }
    }
    static constexpr std::size_t kRuleCount = 13;

  private:
    // "every", which "each" also stands for.
    bool every(std::size_t i) const { return word(i, "every") || word(i, "each"); }

    // A weekday by its full or short name; with `plural`, also the name with an "s".
    std::optional<int> weekdayName(std::size_t i, bool plural) const {
        const std::string_view name = wordAt(i);
        if (weekdayOfName(name) || (plural && name.size() > 3 && name.back() == 's' &&
                                    weekdayOfName(name.substr(0, name.size() - 1)))) {
            return weekdayOfLetters(name);
        }
        return std::nullopt;
    }

    // The token after a list joiner (",", ", and", "&", "+", "/", "and"), or nothing.
    std::optional<std::size_t> listJoinerAt(std::size_t i) const {
        if (symbol(i, ",")) {
            return word(i + 1, "and") ? i + 2 : i + 1;
        }
        if (symbol(i, "&") || symbol(i, "+") || symbol(i, "/") || word(i, "and")) {
            return i + 1;
        }
        return std::nullopt;
    }

    bool rangeJoinerAt(std::size_t i) const {
        return dash(i) || word(i, "to") || word(i, "through") || word(i, "thru");
    }

    // Items joined into a list, each read by `item`; at least the first must be there.
    std::optional<DayList>
    listAt(std::size_t i,
           const std::function<std::optional<std::pair<std::size_t, int>>(std::size_t)>& item) const {
        const auto first = item(i);
        if (!first) {
            return std::nullopt;
        }
        DayList list{first->first, {first->second}};
        while (const auto joined = listJoinerAt(list.next)) {
            const auto next = item(*joined);
            if (!next) {
                break;
            }
            list.days.push_back(next->second);
            list.next = next->first;
        }
        return list;
    }

    // An ordinal day number, "3rd", "15th" (any value of one or two digits), optionally after
    // "the" when `the` allows it.
    std::optional<std::pair<std::size_t, int>> ordinalAt(std::size_t i, bool the) const {
        const std::size_t at = the && word(i, "the") ? i + 1 : i;
        const Token* day = number(at);
        if (!day || !glued(at + 1) || !isOrdinalSuffix(wordAt(at + 1))) {
            return std::nullopt;
        }
        return std::pair{at + 2, static_cast<int>(day->number)};
    }

    std::optional<DayList> ordinalsAt(std::size_t i) const {
        return listAt(i, [this](std::size_t at) { return ordinalAt(at, true); });
    }

    // "every other week", "every 2 weeks", "every third monday": kept by no rule of ours.
    std::optional<RuleMatch> everyOtherAt(std::size_t i) const {
        if (!every(i)) {
            return std::nullopt;
        }
        std::size_t at = i + 1;
        if (word(at, "other") || word(at, "second") || word(at, "third") || word(at, "fourth")) {
            ++at;
        } else if (number(at)) {
            at = glued(at + 1) && isOrdinalSuffix(wordAt(at + 1)) ? at + 2 : at + 1;
        } else {
            return std::nullopt;
        }
        for (std::string_view unit : {"day", "week", "month", "year", "weekday", "weekend"}) {
            const std::string_view said = wordAt(at);
            if (said == unit ||
                (said.size() == unit.size() + 1 && said.starts_with(unit) && said.back() == 's')) {
                return RuleMatch{at + 1, std::nullopt};
            }
        }
        if (weekdayName(at, true)) {
            return RuleMatch{at + 1, std::nullopt};
        }
        return std::nullopt;
    }

    // "biweekly", "semi-monthly", "fortnightly", "yearly", "annually", "hourly".
    std::optional<RuleMatch> unkeptFrequencyAt(std::size_t i) const {
        for (std::string_view single :
             {"biweekly", "bimonthly", "semimonthly", "fortnightly", "yearly", "annually", "hourly"}) {
            if (word(i, single)) {
                return RuleMatch{i + 1, std::nullopt};
            }
        }
        const bool prefixed =
            (word(i, "bi") || word(i, "semi")) && symbol(i + 1, "-") && glued(i + 1) && glued(i + 2);
        if (prefixed && (word(i + 2, "monthly") || (word(i, "bi") && word(i + 2, "weekly")))) {
            return RuleMatch{i + 3, std::nullopt};
        }
        return std::nullopt;
    }

    // "every year", "every hour", "every minute", "every march".
    std::optional<RuleMatch> everyUnkeptUnitAt(std::size_t i) const {
        if (every(i) && (word(i + 1, "year") || word(i + 1, "hour") || word(i + 1, "minute") ||
                         monthOfName(wordAt(i + 1)))) {
            return RuleMatch{i + 2, std::nullopt};
        }
        return std::nullopt;
    }

    // "every day", "everyday", "daily", "nightly", "every morning", "each evening".
    std::optional<RuleMatch> dailyAt(std::size_t i) const {
        const RepeatRule daily{RecurrenceFreq::Daily, {}};
        if (word(i, "everyday") || word(i, "daily") || word(i, "nightly")) {
            return RuleMatch{i + 1, daily};
        }
        if (every(i)) {
            for (std::string_view part : {"day", "morning", "afternoon", "evening", "night"}) {
                if (word(i + 1, part)) {
                    return RuleMatch{i + 2, daily};
                }
            }
        }
        return std::nullopt;
    }

    // "every weekday", "every work day", "weekdays": Monday to Friday.
    std::optional<RuleMatch> weekdaysAt(std::size_t i) const {
        const RepeatRule workdays = weeklyOn({1, 2, 3, 4, 5});
        if (word(i, "weekdays")) {
            return RuleMatch{i + 1, workdays};
        }
        if (every(i) && (word(i + 1, "weekday") || word(i + 1, "workday"))) {
            return RuleMatch{i + 2, workdays};
        }
        if (every(i) && (word(i + 1, "week") || word(i + 1, "work")) && word(i + 2, "day")) {
            return RuleMatch{i + 3, workdays};
        }
        return std::nullopt;
    }

    std::optional<RuleMatch> weekendsAt(std::size_t i) const {
        if (word(i, "weekends")) {
            return RuleMatch{i + 1, weeklyOn({0, 6})};
        }
        if (every(i) && word(i + 1, "weekend")) {
            return RuleMatch{i + 2, weeklyOn({0, 6})};
        }
        return std::nullopt;
    }

    // "every friday", "every mon-fri", "every friday to monday" (past Saturday into the next
    // week), "every mon, wed and fri", "every tue/thu".
    std::optional<RuleMatch> everyWeekdayAt(std::size_t i) const {
        if (!every(i)) {
            return std::nullopt;
        }
        std::optional<RuleMatch> best;
        const auto day = [this](std::size_t at) -> std::optional<std::pair<std::size_t, int>> {
            if (const auto weekday = weekdayName(at, true)) {
                return std::pair{at + 1, *weekday};
            }
            return std::nullopt;
        };
        if (const auto list = listAt(i + 1, day)) {
            best = RuleMatch{list->next, weeklyOn(list->days)};
        }
        const auto first = weekdayName(i + 1, true);
        if (first && rangeJoinerAt(i + 2)) {
            if (const auto last = weekdayName(i + 3, true); last && (!best || best->next < i + 4)) {
                std::vector<int> days;
                for (int weekday = *first;; weekday = (weekday + 1) % 7) {
                    days.push_back(weekday);
                    if (weekday == *last) {
                        break;
                    }
                }
                best = RuleMatch{i + 4, weeklyOn(std::move(days))};
            }
        }
        return best;
    }

    // "mondays", "on tuesdays and thursdays".
    std::optional<RuleMatch> pluralWeekdaysAt(std::size_t i) const {
        const std::size_t at = word(i, "on") ? i + 1 : i;
        const auto list = listAt(at, [this](std::size_t day) -> std::optional<std::pair<std::size_t, int>> {
            if (const auto weekday = weekdayOfPlural(wordAt(day))) {
                return std::pair{day + 1, *weekday};
            }
            return std::nullopt;
        });
        if (!list) {
            return std::nullopt;
        }
        return RuleMatch{list->next, weeklyOn(list->days)};
    }

    // "every week", "weekly"; "every month", "monthly": on the start date's weekday or day.
    std::optional<RuleMatch> plainFrequencyAt(std::size_t i, std::string_view unit, std::string_view adverb,
                                              RecurrenceFreq freq) const {
        if (word(i, adverb)) {
            return RuleMatch{i + 1, RepeatRule{freq, {}}};
        }
        if (every(i) && word(i + 1, unit)) {
            return RuleMatch{i + 2, RepeatRule{freq, {}}};
        }
        return std::nullopt;
    }

    // "monthly on the 1st and 15th", "every month on the 3rd".
    std::optional<RuleMatch> monthlyOnDaysAt(std::size_t i) const {
        std::size_t at = 0;
        if (word(i, "monthly")) {
            at = i + 1;
        } else if (every(i) && word(i + 1, "month")) {
            at = i + 2;
        } else {
            return std::nullopt;
        }
        // "on the" first; the days after the first may each have their own "the".
        if (!word(at, "on") || !word(at + 1, "the")) {
            return std::nullopt;
        }
        const auto days = ordinalsAt(at + 1);
        if (!days) {
            return std::nullopt;
        }
        return RuleMatch{days->next, monthlyOn(days->days)};
    }

    // "the 3rd of every month", "on the 1st and the 15th of each month".
    std::optional<RuleMatch> daysOfEveryMonthAt(std::size_t i) const {
        const std::size_t at = word(i, "on") ? i + 1 : i;
        if (!word(at, "the")) {
            return std::nullopt;
        }
        const auto days = ordinalsAt(at);
        if (!days || !word(days->next, "of") || !(every(days->next + 1) || word(days->next + 1, "the")) ||
            !word(days->next + 2, "month")) {
            return std::nullopt;
        }
        return RuleMatch{days->next + 3, monthlyOn(days->days)};
    }

    // "every 15th", "every 1st and 15th of the month".
    std::optional<RuleMatch> everyOrdinalAt(std::size_t i) const {
        if (!every(i)) {
            return std::nullopt;
        }
        const auto days = ordinalsAt(i + 1);
        if (!days) {
            return std::nullopt;
        }
        std::size_t next = days->next;
        if (word(next, "of") && word(next + 1, "the") && word(next + 2, "month")) {
            next += 3;
        }
        return RuleMatch{next, monthlyOn(days->days)};
    }
};

struct Found {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t rule = 0;
    std::optional<RepeatRule> repeat;
};

} // namespace

std::vector<RepeatPhrase> findRepeatPhrases(std::string_view line) {
    const std::string lowered = lowerAscii(line);
    const std::vector<Token> tokens = tokenize(lowered);
    const RepeatReader reader(tokens);
    std::vector<Found> found;
    for (std::size_t rule = 0; rule < RepeatReader::kRuleCount; ++rule) {
        // Each rule reads the line from left to right, going on after the end of what it read.
        for (std::size_t token_idx = 0; token_idx < reader.size();) {
            const bool wordStart = token_idx == 0 || tokens[token_idx].blankBefore ||
                                   tokens[token_idx - 1].kind == TokenKind::Symbol;
            const auto match = wordStart ? reader.ruleAt(rule, token_idx) : std::nullopt;
            if (!match) {
                ++token_idx;
                continue;
            }
            found.push_back({tokens[token_idx].start, tokens[match->next - 1].end, rule, match->rule});
            token_idx = match->next;
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& left, const Found& right) {
        return std::tuple(left.start, right.end, left.rule) < std::tuple(right.start, left.end, right.rule);
    });
    std::vector<RepeatPhrase> kept;
    for (const Found& phrase : found) {
        if (!kept.empty() && phrase.start < kept.back().end) {
            continue;
        }
        kept.push_back({phrase.start, phrase.end, phrase.repeat});
    }
    return kept;
}

} // namespace tamble::calendar
