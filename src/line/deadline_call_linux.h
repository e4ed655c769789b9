#pragma once
// A blocking system call cut short at a deadline, for the calls that take no timeout of their own
// (waiting in the driver for the last bytes to leave the hardware: TCSBRK).
//
// The calling thread gets a timer of its own that sends it a signal at the deadline and every
// millisecond after it (so a signal that lands just before the call starts is followed by one
// that finds it waiting). The signal's handler does nothing and is installed without SA_RESTART,
// so the call returns with EINTR, and the call is not started again once the deadline has passed.
// The signal is one of the real-time ones (SIGRTMIN + 4), which nothing else in the tool uses.

#include <chrono>
#include <functional>

namespace orven {

// Runs `call` (a system call that returns -1 with errno EINTR when a signal interrupts it),
// starting it again after an interruption before the deadline. Returns the call's own result and
// errno; -1 with errno ETIMEDOUT when the deadline passed before the call returned (a deadline
// already past still lets a call that does not block return its result, give or take a
// millisecond). -1 with the system's errno when the timer could not be set up: the call is then
// not made.
int call_with_deadline(const std::function<int()>& call, std::chrono::steady_clock::time_point deadline);

}  // namespace orven
