// Device events where the tool watches no device-event service (Windows): none are announced.
// The cable list changes when the user scans, as without hot-plug.

#include "line/device_events.h"

namespace orven {

std::unique_ptr<DeviceEventSource> make_device_event_source() { return make_null_device_event_source(); }

}  // namespace orven
