#pragma once
// Serial devices coming and going (hot-plug), as the system announces them.
//
// The null source is portable (device_events.cpp). Each system chooses its own source: Linux
// watches udev's tty subsystem (device_events_udev.cpp, device_events_udev.h) and falls back to
// the null source where udev does not run (a container); a system without a device-event service
// we use (Windows: device_events_none.cpp) gets the null source. With the null source nothing is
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

// The system's source: on Linux udev's tty devices when udev runs on this machine, else (and on
// systems without such a service) the null source. Never null.
std::unique_ptr<DeviceEventSource> make_device_event_source();

}  // namespace orven
