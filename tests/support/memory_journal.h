#pragma once
// A journal store for tests: keeps the lines in memory, and can hold an append until the test
// lets it go (a disk that does not answer) or fail every append (a journal that cannot be
// written), so that what the journal does meanwhile can be seen.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/journal.h"

namespace orven::test_support {

// Shared by the store (owned by the journal, which may outlive the test's view of it) and the test.
struct MemoryJournalState {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::size_t appends = 0;      // calls, held or not
    bool hold = false;            // appends wait until it is false
    bool holding = false;         // an append is waiting now
    std::string fail_with;        // non-empty: appends fail with these words

    // Waits until an append is held; false after `timeout`.
    bool wait_holding(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return holding; });
    }
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    // Waits until no append is held any more (the writer has come back from the store).
    bool wait_released(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return !holding; });
    }
    std::vector<std::string> all_lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

class MemoryJournal final : public JournalStore {
public:
    explicit MemoryJournal(std::shared_ptr<MemoryJournalState> state) : state_(std::move(state)) {}

    JournalResult append(const std::vector<std::string>& lines, std::size_t& written) override {
        written = 0;
        std::unique_lock lock(state_->mutex);
        ++state_->appends;
        state_->holding = state_->hold;
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return !state_->hold; });
        state_->holding = false;
        state_->changed.notify_all();
        if (!state_->fail_with.empty()) return fail(JournalError::cannot_write, state_->fail_with);
        for (const std::string& line : lines) {
            state_->lines.push_back(line);
            ++written;
        }
        return {};
    }
    std::string where() const override { return "memory"; }

private:
    std::shared_ptr<MemoryJournalState> state_;
};

}  // namespace orven::test_support
