#pragma once

#include "core/model/clock.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tamble::platform {

/// The engine's own thread: it runs posted work and due timers one at a time, so the engine
/// needs no locks. Other threads hand work over with `post`; the engine's timers and "now" come
/// from here through the clock interface.
class EngineLoop : public model::Clock {
  public:
    EngineLoop();
    ~EngineLoop() override;

    /// Runs the work on the engine thread, after what was posted before it. Safe from any thread.
    void post(std::function<void()> work);

    std::int64_t nowMs() const override;
    base::CalendarDate today() const override;
    /// Safe from any thread; the callback runs on the engine thread.
    TimerId schedule(std::int64_t delayMs, std::function<void()> callback) override;
    void cancel(TimerId timer) override;

    /// Finishes the work already posted, then ends the thread. Timers not yet due are dropped.
    void stop();

    /// Whether the caller is on the engine thread.
    bool onEngineThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::multimap<std::pair<std::int64_t, TimerId>, std::function<void()>> timers_;
    TimerId nextTimer_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tamble::platform
