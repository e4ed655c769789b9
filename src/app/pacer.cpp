#include "app/pacer.h"

namespace orven {

bool SteadyPacer::pause(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(mutex_);
    // wait_until with a predicate returns on time-out only once the steady clock has passed
    // `end`, so a pause is never shorter than asked (spurious wake-ups wait again).
    return !wake_.wait_until(lock, end, [this] { return exiting_; });
}

void SteadyPacer::wake_all() {
    {
        std::lock_guard lock(mutex_);
        exiting_ = true;
    }
    wake_.notify_all();
}

std::unique_ptr<Pacer> make_steady_pacer() { return std::make_unique<SteadyPacer>(); }

}  // namespace orven
