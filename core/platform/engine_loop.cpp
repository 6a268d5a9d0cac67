/*
 * Runs posted work and timers one at a time on a single thread of its own. Other threads add to a
 * queue or a timer table under one mutex and wake the thread, which takes an item out, releases
 * the mutex and runs it. Posted work goes before due timers. Stopping lets work already queued
 * finish but drops timers that have not fired.
 */
#include "core/platform/engine_loop.hpp"

#include <chrono>
#include <ctime>

namespace tamble::platform {

namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The thread starts during initialisation and may use the mutex, queue and timers at once, so
// those members must be declared before it.
EngineLoop::EngineLoop() : thread_([this] { run(); }) {}

EngineLoop::~EngineLoop() {
    stop();
}

void EngineLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // Work posted after stopping began is dropped without notice.
        if (stopping_) {
            return;
        }
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

std::int64_t EngineLoop::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

base::CalendarDate EngineLoop::today() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The C calendar counts years from 1900 and months from 0, so 126 and 0 mean January 2026.
    return base::CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

model::Clock::TimerId EngineLoop::schedule(std::int64_t delayMs, std::function<void()> callback) {
    TimerId timer = 0;
    {
        std::lock_guard lock(mutex_);
        timer = nextTimer_++;
        // Timers run on the steady clock so a change of the wall clock neither fires nor holds them.
        timers_.emplace(std::pair(steadyMs() + (delayMs > 0 ? delayMs : 0), timer), std::move(callback));
    }
    // The thread may be sleeping towards a later timer and must work out its wait again.
    wake_.notify_one();
    return timer;
}

// Searches by id because the key leads with the time. A timer that has already been taken out to
// run is not found, and its callback goes ahead.
void EngineLoop::cancel(TimerId timer) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == timer) {
            timers_.erase(it);
            return;
        }
    }
}

void EngineLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_one();
    // A thread cannot join itself, so a stop from within a callback just sets the flag and the
    // loop ends later.
    if (thread_.joinable() && !onEngineThread()) {
        thread_.join();
    }
}

void EngineLoop::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!work_.empty()) {
            std::function<void()> next = std::move(work_.front());
            work_.pop_front();
            // Released while the callback runs, so it can post, schedule or cancel without
            // deadlock.
            lock.unlock();
            next();
            lock.lock();
            continue;
        }
        // Tested after the queue, so the loop leaves once the queue is empty.
        if (stopping_) {
            return;
        }
        if (!timers_.empty() && timers_.begin()->first.first <= steadyMs()) {
            // Moved out and erased before unlocking, since the callback may change the table.
            std::function<void()> due = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            lock.unlock();
            due();
            lock.lock();
            continue;
        }
        if (timers_.empty()) {
            wake_.wait(lock);
        } else {
            // Waking early is harmless, as the loop checks everything again; a due time already
            // past makes the wait return at once.
            wake_.wait_for(lock, std::chrono::milliseconds(timers_.begin()->first.first - steadyMs()));
        }
    }
}

} // namespace tamble::platform
