// The portable part of device events: the null source.

#include "line/device_events.h"

namespace orven {

namespace {

class NullDeviceEvents final : public DeviceEventSource {
public:
    bool start(Callback) override { return false; }
    void stop() noexcept override {}
};

}  // namespace

std::unique_ptr<DeviceEventSource> make_null_device_event_source() { return std::make_unique<NullDeviceEvents>(); }

}  // namespace orven
