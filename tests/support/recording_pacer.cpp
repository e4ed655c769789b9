/*
 * Each pause goes into the journal, if there is one, and into the pacer's own list, and returns
 * without sleeping unless a hold is on. The worker blocks in pause and the test in wait_held, both
 * on the same mutex and condition variable. wake_all is final: nothing here clears exiting_, so
 * later pauses return false and are not held.
 */
#include "recording_pacer.h"

#include <utility>

namespace orven::test_support {

RecordingPacer::RecordingPacer(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

bool RecordingPacer::pause(std::chrono::milliseconds duration) {
    if (journal_) journal_->add_pause(duration);
    std::unique_lock lock(mutex_);
    pauses_.push_back(duration);
    changed_.notify_all();
    // This pause is already counted: with hold_from_ 2, sizes 1 and 2 pass and size 3 blocks.
    if (hold_ && !exiting_ && pauses_.size() > hold_from_) {
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_ || exiting_; });
        --held_;
    }
    return !exiting_;
}

void RecordingPacer::wake_all() {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    changed_.notify_all();
}

void RecordingPacer::hold_pauses(std::size_t from) {
    std::lock_guard lock(mutex_);
    hold_ = true;
    hold_from_ = from;
}

void RecordingPacer::release_pauses() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
}

bool RecordingPacer::wait_held(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return held_ > 0; });
}

std::vector<std::chrono::milliseconds> RecordingPacer::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

bool RecordingPacer::woken() const {
    std::lock_guard lock(mutex_);
    return exiting_;
}

}  // namespace orven::test_support
