// The program's pacer: a pause lasts at least what was asked, and exit ends every pause at once,
// those in progress and those to come.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/pacer.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

TEST(SteadyPacer, APauseLastsAtLeastItsDuration) {
    SteadyPacer pacer;
    for (const auto duration : {0ms, 1ms, 30ms}) {
        SCOPED_TRACE(duration.count());
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(pacer.pause(duration));
        EXPECT_GE(std::chrono::steady_clock::now() - before, duration);
    }
}

TEST(SteadyPacer, WakeAllEndsPausesInProgressAndToCome) {
    SteadyPacer pacer;
    auto first = std::async(std::launch::async, [&] { return pacer.pause(1h); });
    auto second = std::async(std::launch::async, [&] { return pacer.pause(1h); });
    EXPECT_EQ(first.wait_for(30ms), std::future_status::timeout) << "a pause ended on its own";
    pacer.wake_all();
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(pacer.pause(1h));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

}  // namespace
