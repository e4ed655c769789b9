#pragma once
// A Pacer for tests: every pause returns at once and is written into a journal (shared with a
// RecordingPort, so pauses and frames come out in one order). On request, pauses block until
// the test releases them or the program exits, to close the tool while the worker is in a pause.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/pacer.h"
#include "recording_port.h"

namespace orven::test_support {

class RecordingPacer final : public Pacer {
public:
    explicit RecordingPacer(std::shared_ptr<Journal> journal = nullptr);

    // Records the pause; returns true at once, false once wake_all was called. A held pause
    // (hold_pauses) blocks until release_pauses or wake_all.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) override;
    void wake_all() override;

    // Pauses from the `from`-th on (counting from 0 since the pacer was made) block, after being
    // recorded, until release_pauses() or wake_all().
    void hold_pauses(std::size_t from = 0);
    void release_pauses();
    // True once a pause is blocked by hold_pauses().
    bool wait_held(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    std::vector<std::chrono::milliseconds> pauses() const;
    bool woken() const;

private:
    std::shared_ptr<Journal> journal_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> pauses_;
    bool exiting_ = false;
    bool hold_ = false;
    std::size_t hold_from_ = 0;
    int held_ = 0;
};

}  // namespace orven::test_support
