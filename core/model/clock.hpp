#pragma once

#include "core/base/calendar_date.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tamble::model {

/// Where the model reads "now" and schedules later work. The engine is single-threaded, so a
/// scheduled callback runs on the same thread once the event loop reaches its time; tests drive a
/// VirtualClock instead of sleeping.
class Clock {
  public:
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;
    /// Milliseconds since 1970-01-01 UTC.
    virtual std::int64_t nowMs() const = 0;
    /// Today's local calendar date.
    virtual base::CalendarDate today() const = 0;
    /// Runs the callback once, `delayMs` from now.
    virtual TimerId schedule(std::int64_t delayMs, std::function<void()> callback) = 0;
    virtual void cancel(TimerId timer) = 0;

    /// The present moment as ISO 8601 in UTC with milliseconds, as timestamps are stored.
    std::string nowIso() const;
};

/// The ISO 8601 text of a moment given in milliseconds since the epoch.
std::string isoTimestamp(std::int64_t ms);

/// The moment an ISO 8601 timestamp names, in milliseconds since the epoch: a date, "T" or a
/// blank, hours and minutes, optional seconds and fraction, and "Z" or an offset (none means UTC).
/// Nothing for any other text.
std::optional<std::int64_t> parseIsoTimestamp(std::string_view text);

/// A clock that moves only when told to, running due timers in time order as it passes them.
class VirtualClock : public Clock {
  public:
    explicit VirtualClock(std::int64_t startMs = 1735732800000, base::CalendarDate today = {2025, 1, 1})
        : nowMs_(startMs), today_(today) {}

    std::int64_t nowMs() const override { return nowMs_; }
    base::CalendarDate today() const override { return today_; }
    TimerId schedule(std::int64_t delayMs, std::function<void()> callback) override;
    void cancel(TimerId timer) override;

    void setToday(base::CalendarDate today) { today_ = today; }
    /// Moves time forward, running each timer that falls due on the way.
    void advance(std::int64_t ms);
    std::size_t pendingTimers() const { return timers_.size(); }

  private:
    using TimerQueue = std::multimap<std::pair<std::int64_t, TimerId>, std::function<void()>>;
    TimerQueue::iterator findTimer(TimerId timer);

    std::int64_t nowMs_;
    base::CalendarDate today_;
    TimerId nextTimer_ = 1;
    TimerQueue timers_;
};

} // namespace tamble::model
