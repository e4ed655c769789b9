// Device events on Windows: none are watched. The cable list changes when the user scans, as
// without hot-plug; make_device_event_source() therefore gives the null source here.

#include "line/device_events.h"

namespace orven {

std::unique_ptr<DeviceEventSource> make_udev_device_event_source() { return nullptr; }

}  // namespace orven
