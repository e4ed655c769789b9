#pragma once
// A device-event source for tests: the test announces devices coming and going with emit(),
// on its own thread (standing for the watcher's).

#include <mutex>
#include <string>

#include "line/device_events.h"

namespace orven::test_support {

class FakeDeviceEvents final : public DeviceEventSource {
public:
    bool start(Callback callback) override {
        std::lock_guard lock(mutex_);
        callback_ = std::move(callback);
        started_ = true;
        return true;
    }
    void stop() noexcept override {
        std::lock_guard lock(mutex_);
        callback_ = nullptr;
        stopped_ = true;
    }

    // Hands the event to the receiver as the watcher would; false when not started (or stopped).
    bool emit(DeviceEvent::Kind kind, const std::string& node) {
        Callback cb;
        {
            std::lock_guard lock(mutex_);
            cb = callback_;
        }
        if (!cb) return false;
        cb(DeviceEvent{kind, node});
        return true;
    }
    bool added(const std::string& node) { return emit(DeviceEvent::Kind::added, node); }
    bool removed(const std::string& node) { return emit(DeviceEvent::Kind::removed, node); }

    bool started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    mutable std::mutex mutex_;
    Callback callback_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace orven::test_support
