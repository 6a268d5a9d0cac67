/*
 * Checks a loop that runs posted work and timers on a thread of its own. The first two tests wait
 * on a promise fulfilled from inside the loop and the third relies on stop(), so the assertions
 * read the shared values after the work has run.
 */
#include "core/platform/engine_loop.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace tamble::platform;

TEST(EngineLoop, runs_posted_work_in_order_on_its_own_thread) {
    EngineLoop loop;
    std::vector<int> order;
    std::promise<bool> onLoop;
    for (int step = 0; step < 5; ++step) {
        loop.post([&order, step] { order.push_back(step); });
    }
    // Posted last, so by the order under test the five pushes are done once its future is ready.
    loop.post([&] { onLoop.set_value(loop.onEngineThread()); });
    EXPECT_TRUE(onLoop.get_future().get());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(EngineLoop, runs_timers_by_due_time_and_skips_cancelled_ones) {
    EngineLoop loop;
    std::vector<std::string> fired;
    std::promise<void> done;
    loop.schedule(60, [&] { fired.push_back("late"); });
    auto cancelled = loop.schedule(10, [&] { fired.push_back("cancelled"); });
    loop.schedule(20, [&] { fired.push_back("early"); });
    loop.cancel(cancelled);
    // Due after both 20 and 60, so the wait outlasts the timers whose order is checked.
    loop.schedule(120, [&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST(EngineLoop, stop_finishes_posted_work_first) {
    int ran = 0;
    {
        EngineLoop loop;
        for (int step = 0; step < 100; ++step) {
            loop.post([&ran] { ++ran; });
        }
        loop.stop();
    }
    EXPECT_EQ(ran, 100);
}
