#pragma once
// Device events from udev (Linux only).

#include <memory>

#include "line/device_events.h"

namespace orven {

// udev's tty devices; nullptr when libudev cannot set up its monitor. Where udev does not run
// it starts but never announces anything (make_device_event_source() then gives the null source).
std::unique_ptr<DeviceEventSource> make_udev_device_event_source();

}  // namespace orven
