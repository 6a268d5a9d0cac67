/*
 * Converts between epoch milliseconds and ISO 8601 text, and runs the timers of the virtual clock.
 * Parsing moves one shared position through the text, with each helper advancing it only on
 * success. `VirtualClock` keeps its timers sorted by due time and id, and `advance` takes them
 * from the front while moving the time along; the date returned by `today` does not follow and is
 * set separately.
 */
#include "core/model/clock.hpp"

#include <algorithm>
#include <cstdio>

namespace tamble::model {

std::string isoTimestamp(std::int64_t ms) {
    // Rounds down to whole days also before 1970, where plain division would round towards zero.
    // For ms = -1 this gives day -1 and 86399999 ms into it, hence 1969-12-31T23:59:59.999Z; the
    // time of day is never negative.
    const long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const long long msOfDay = ms - days * 86400000;
    const base::CalendarDate date = base::CalendarDate::fromDays(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", date.year, date.month,
                  date.day, msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
    return text;
}

namespace {

// Reads `count` digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t digitIdx = 0; digitIdx < count; ++digitIdx) {
        const char c = text[at + digitIdx];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool takes(std::string_view text, std::size_t& at, char expected) {
    if (at < text.size() && text[at] == expected) {
        ++at;
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> parseIsoTimestamp(std::string_view text) {
    // The shortest accepted form, such as "2025-01-01T12:00", has 16 characters.
    if (text.size() < 16) {
        return std::nullopt;
    }
    const auto date = base::CalendarDate::parse(text.substr(0, 10));
    std::size_t at = 10;
    if (!date || !(takes(text, at, 'T') || takes(text, at, ' '))) {
        return std::nullopt;
    }
    const auto hour = digits(text, at, 2);
    const bool colon = takes(text, at, ':');
    const auto minute = digits(text, at, 2);
    if (!hour || !colon || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    std::int64_t ms = (date->toDays() * 24 + *hour) * 3600000LL + *minute * 60000LL;
    if (takes(text, at, ':')) {
        const auto second = digits(text, at, 2);
        // Accepts 60 for a leap second, which counts as the first second of the next minute.
        if (!second || *second > 60) {
            return std::nullopt;
        }
        ms += *second * 1000LL;
        if (takes(text, at, '.')) {
            // Milliseconds from the first three digits of the fraction; finer digits are dropped.
            int scale = 100;
            const std::size_t first = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                ms += (text[at] - '0') * scale;
                // Goes 100, 10, 1 and then 0, so ".5" adds 500 ms and ".1239" adds 123.
                scale /= 10;
                ++at;
            }
            if (at == first) {
                return std::nullopt;
            }
        }
    }
    if (at == text.size() || takes(text, at, 'Z')) {
        return at == text.size() ? std::optional(ms) : std::nullopt;
    }
    const bool ahead = takes(text, at, '+');
    if (!ahead && !takes(text, at, '-')) {
        return std::nullopt;
    }
    const auto offsetHours = digits(text, at, 2);
    // The colon is optional, so "+02:00", "+0200" and "+02" all mean two hours.
    takes(text, at, ':');
    const auto offsetMinutes = at == text.size() ? std::optional(0) : digits(text, at, 2);
    if (!offsetHours || !offsetMinutes || at != text.size()) {
        return std::nullopt;
    }
    const std::int64_t offset = (*offsetHours * 60LL + *offsetMinutes) * 60000LL;
    // Local time ahead of UTC is later than UTC, so the offset is subtracted: 12:00+02:00 is
    // 10:00Z.
    return ahead ? ms - offset : ms + offset;
}

std::string Clock::nowIso() const {
    return isoTimestamp(nowMs());
}

// A negative delay counts as zero. Ids only grow, so timers due at the same moment run in the
// order they were scheduled.
Clock::TimerId VirtualClock::schedule(std::int64_t delayMs, std::function<void()> callback) {
    const TimerId timer = nextTimer_++;
    timers_.emplace(std::pair(nowMs_ + std::max<std::int64_t>(delayMs, 0), timer), std::move(callback));
    return timer;
}

// Searches linearly because the map is ordered by due time first, and the caller knows only the
// id.
VirtualClock::TimerQueue::iterator VirtualClock::findTimer(TimerId timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == timer) {
            return it;
        }
    }
    return timers_.end();
}

// Does nothing for a timer that has already run or was cancelled before.
void VirtualClock::cancel(TimerId timer) {
    if (const auto it = findTimer(timer); it != timers_.end()) {
        timers_.erase(it);
    }
}

void VirtualClock::advance(std::int64_t ms) {
    const std::int64_t target = nowMs_ + ms;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto due = timers_.begin();
        nowMs_ = due->first.first;
        // The callback is moved out and its timer erased before the call, so it may schedule or
        // cancel timers freely. The time already stands at the due moment: when advancing from 0
        // to 100, a callback at 30 that schedules 50 ms ahead runs again at 80, within the same
        // loop.
        auto callback = std::move(due->second);
        timers_.erase(due);
        callback();
    }
    nowMs_ = target;
}

} // namespace tamble::model
