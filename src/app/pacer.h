#pragma once
// The pauses of the Communicator's procedures (0.5 s between a colour frame and its mode frame,
// 0.5 s after a firmware size frame, 20 ms before each chunk), behind an interface so that tests
// can record them instead of waiting.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orven {

class Pacer {
public:
    virtual ~Pacer() = default;

    // Waits for `duration`. True when the whole pause has passed; false at once, or as soon as
    // woken, when the program is exiting (wake_all was called). Callable from any thread.
    [[nodiscard]] virtual bool pause(std::chrono::milliseconds duration) = 0;
    // The program is exiting: every pause in progress returns false now, and every later one
    // at once.
    virtual void wake_all() = 0;
};

// Real time: a condition variable waited on until the steady clock has passed the end of the
// pause, or wake_all.
class SteadyPacer final : public Pacer {
public:
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) override;
    void wake_all() override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool exiting_ = false;
};

std::unique_ptr<Pacer> make_steady_pacer();

}  // namespace orven
