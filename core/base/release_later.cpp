/*
 * Queues dropped objects for one background thread, which destroys them in batches. Every non-null
 * object goes through the process-wide Releaser, whose mutex guards the queue and the stop flag.
 * The thread starts with the first object and is joined when the static instance is destroyed.
 */
#include "core/base/release_later.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tamble::base {

namespace {

class Releaser {
  public:
    ~Releaser() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    void add(std::unique_ptr<Releasable> object) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return; // destroyed here, as the program ends
            }
            waiting_.push_back(std::move(object));
            if (!worker_.joinable()) {
                worker_ = std::thread([this] { run(); });
            }
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            std::deque<std::unique_ptr<Releasable>> batch;
            batch.swap(waiting_);
            const bool stop = stopping_;
            lock.unlock();
            // Destructors run without the lock, so callers of add() don't wait for a large tree to
            // be freed, and a destructor may itself call releaseLater.
            batch.clear();
            lock.lock();
            // A stop set while the lock was free is seen on the next pass, after another swap.
            if (stop && waiting_.empty()) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Releasable>> waiting_;
    bool stopping_ = false;
    std::thread worker_;
};

Releaser& releaser() {
    static Releaser instance;
    return instance;
}

} // namespace

void releaseLater(std::unique_ptr<Releasable> object) {
    if (object) {
        releaser().add(std::move(object));
    }
}

} // namespace tamble::base
