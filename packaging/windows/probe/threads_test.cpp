// Passing tests: the posix threads model gives std::thread, std::mutex and condition_variable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

TEST(Threads, WorkerHandsResultBackThroughConditionVariable)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            std::lock_guard lock(mutex);
            seen.push_back(i);
            ready.notify_one();
        }
    });
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping too, so a worker that finished first cannot
        // leave this waiting; a wake-up at size 1 or 2 waits again.
        ready.wait(lock, [&] { return seen.size() == 3; });
    }
    // Destroying a std::thread that is still joinable would call std::terminate.
    worker.join();
    EXPECT_THAT(seen, testing::ElementsAre(0, 1, 2));
}

TEST(Threads, HardwareConcurrencyIsReported)
{
    // The standard lets this return 0 when the count is unknown.
    EXPECT_GE(std::thread::hardware_concurrency(), 1u);
}
