// A blocking call with no timeout of its own, cut short at a deadline: a read from a pipe that
// never gets data stands in for a driver that never finishes sending.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "line/deadline_call_linux.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int fd : fds) ::close(fd);
    }
    int read_one() {
        char byte = 0;
        return static_cast<int>(::read(fds[0], &byte, 1));
    }
};

TEST(DeadlineCall, ABlockingCallEndsAtItsDeadline) {
    Pipe pipe;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + 50ms;
    errno = 0;
    EXPECT_EQ(call_with_deadline([&] { return pipe.read_one(); }, deadline), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    const auto end = std::chrono::steady_clock::now();
    EXPECT_GE(end, deadline);
    // Bounded, not timed: a stuck call would never come back at all.
    EXPECT_LT(end - start, 10s);
}

TEST(DeadlineCall, ACallThatNeedsNoWaitingReturnsItsResult) {
    struct Case {
        const char* label;
        std::chrono::steady_clock::duration until_deadline;
    };
    for (const Case c : {Case{"deadline ahead", 10s}, Case{"deadline already past", -1s}}) {
        SCOPED_TRACE(c.label);
        Pipe pipe;
        ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
        EXPECT_EQ(call_with_deadline([&] { return pipe.read_one(); }, std::chrono::steady_clock::now() + c.until_deadline),
                  1);
    }
}

TEST(DeadlineCall, AnInterruptionBeforeTheDeadlineStartsTheCallAgain) {
    Pipe pipe;
    int calls = 0;
    // The first call is "interrupted" at once; the second finds the byte written meanwhile.
    const int result = call_with_deadline(
        [&] {
            if (++calls == 1) {
                EXPECT_EQ(::write(pipe.fds[1], "x", 1), 1);
                errno = EINTR;
                return -1;
            }
            return pipe.read_one();
        },
        std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, 2);
}

TEST(DeadlineCall, NoSignalReachesTheThreadAfterwards) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    ASSERT_EQ(call_with_deadline([&] { return pipe.read_one(); }, std::chrono::steady_clock::now() + 1ms), 1);
    // The timer is gone with the call: a plain blocking read afterwards is not interrupted.
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(::write(pipe.fds[1], "y", 1), 1);
    });
    EXPECT_EQ(pipe.read_one(), 1);
    writer.join();
}

}  // namespace
