#include "core/model/clock.hpp"

#include <algorithm>
#include <cstdio>

namespace tamble::model {

std::string isoTimestamp(std::int64_t ms) {
    const long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const long long msOfDay = ms - days * 86400000;
    const base::CalendarDate date = base::CalendarDate::fromDays(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", date.year, date.month,
                  date.day, msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
    return text;
}

std::string Clock::nowIso() const {
    return isoTimestamp(nowMs());
}

Clock::TimerId VirtualClock::schedule(std::int64_t delayMs, std::function<void()> callback) {
    const TimerId timer = nextTimer_++;
    timers_.emplace(std::pair(nowMs_ + std::max<std::int64_t>(delayMs, 0), timer), std::move(callback));
    return timer;
}

VirtualClock::TimerQueue::iterator VirtualClock::findTimer(TimerId timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == timer) {
            return it;
        }
    }
    return timers_.end();
}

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
        auto callback = std::move(due->second);
        timers_.erase(due);
        callback();
    }
    nowMs_ = target;
}

} // namespace tamble::model
