// The portable part of device events: the null source, and which source the system gets.

#include "line/device_events.h"

#include <unistd.h>

namespace orven {

namespace {

class NullDeviceEvents final : public DeviceEventSource {
public:
    bool start(Callback) override { return false; }
    void stop() noexcept override {}
};

// udev runs when its control socket exists. Without it (a container) libudev's monitor would
// open but never receive anything.
bool udev_runs() { return ::access("/run/udev/control", F_OK) == 0; }

}  // namespace

std::unique_ptr<DeviceEventSource> make_null_device_event_source() { return std::make_unique<NullDeviceEvents>(); }

std::unique_ptr<DeviceEventSource> make_device_event_source() {
    if (udev_runs()) {
        if (auto source = make_udev_device_event_source()) return source;
    }
    return make_null_device_event_source();
}

}  // namespace orven
