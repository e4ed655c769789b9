#pragma once
// Serial devices coming and going (hot-plug), as the system announces them.
//
// The portable part (the null source, the choice of source) lives in device_events.cpp; the
// Linux source watches udev's tty subsystem (device_events_udev.cpp). Where no device-event
// service runs (a container, a system without udev) the null source is used: nothing is
// announced, and the cable list changes only on a scan, as without hot-plug.

#include <functional>
#include <memory>
#include <string>

namespace orven {

struct DeviceEvent {
    enum class Kind { added, removed };
    Kind kind = Kind::added;
    std::string node;  // the device node, e.g. /dev/ttyUSB0: what a scan lists and connect opens
};

class DeviceEventSource {
public:
    using Callback = std::function<void(const DeviceEvent& event)>;

    virtual ~DeviceEventSource() = default;

    // Starts watching: from now on every event is handed to `callback`, one at a time, on a
    // thread of the source's own. False when nothing will ever be announced (the null source,
    // or the service could not be reached). Called once.
    virtual bool start(Callback callback) = 0;
    // Stops watching and returns once the callback has returned for the last time and will not
    // be called again: promptly, whatever the source is waiting for. Never call it from inside
    // the callback. Stopping twice, or a source never started, does nothing.
    virtual void stop() noexcept = 0;
};

// The source that announces nothing.
std::unique_ptr<DeviceEventSource> make_null_device_event_source();

// udev's tty devices; nullptr when libudev cannot set up its monitor. Where udev does not run
// it starts but never announces anything.
std::unique_ptr<DeviceEventSource> make_udev_device_event_source();

// The system's source: udev's tty devices when udev runs on this machine, else the null source.
std::unique_ptr<DeviceEventSource> make_device_event_source();

}  // namespace orven
