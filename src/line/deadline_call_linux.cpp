#include "line/deadline_call_linux.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orven {

namespace {

int deadline_signal() { return SIGRTMIN + 4; }

extern "C" void on_deadline_signal(int) {}

// The handler, once per process: no SA_RESTART, so a blocking call returns EINTR.
int install_handler() {
    static int error = [] {
        struct sigaction action {};
        action.sa_handler = on_deadline_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction(deadline_signal(), &action, nullptr) == 0 ? 0 : errno;
    }();
    return error;
}

timespec to_timespec(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    return timespec{static_cast<time_t>(s.count()), static_cast<long>((d - s).count())};
}

// The timer that signals the calling thread from the deadline on; disarmed and deleted when it
// goes out of scope.
class ThreadAlarm {
public:
    explicit ThreadAlarm(std::chrono::steady_clock::time_point deadline) {
        if ((error_ = install_handler()) != 0) return;
        // The signal must reach this thread even where the caller blocked it.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, deadline_signal());
        if ((error_ = ::pthread_sigmask(SIG_UNBLOCK, &set, &previous_mask_)) != 0) return;
        mask_changed_ = true;

        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = deadline_signal();
        event._sigev_un._tid = ::gettid();
        // CLOCK_MONOTONIC is the clock steady_clock reads on Linux.
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            error_ = errno;
            return;
        }
        created_ = true;
        // At least a millisecond from now: a call that needs no waiting still gets to return.
        const auto now = std::chrono::steady_clock::now();
        const auto first = std::max(deadline, now + std::chrono::milliseconds(1));
        itimerspec when{};
        when.it_value = to_timespec(first.time_since_epoch());
        when.it_interval = to_timespec(std::chrono::milliseconds(1));
        if (::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) error_ = errno;
    }

    ~ThreadAlarm() {
        if (created_) ::timer_delete(timer_);  // also disarms; no signal is sent after it
        // A signal still pending reaches the do-nothing handler whenever it is unblocked.
        if (mask_changed_) ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    }

    ThreadAlarm(const ThreadAlarm&) = delete;
    ThreadAlarm& operator=(const ThreadAlarm&) = delete;

    int error() const { return error_; }

private:
    timer_t timer_{};
    bool created_ = false;
    bool mask_changed_ = false;
    sigset_t previous_mask_{};
    int error_ = 0;
};

}  // namespace

int call_with_deadline(const std::function<int()>& call, std::chrono::steady_clock::time_point deadline) {
    ThreadAlarm alarm(deadline);
    if (alarm.error() != 0) {
        errno = alarm.error();
        return -1;
    }
    for (;;) {
        const int result = call();
        if (result != -1 || errno != EINTR) return result;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
}

}  // namespace orven
