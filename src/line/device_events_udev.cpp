// Device events on Linux: udev's monitor, filtered to the tty subsystem, read on a watcher
// thread that waits in poll() on the monitor's socket and an eventfd that stop() signals.

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "line/device_events_udev.h"

namespace orven {

namespace {

class UdevDeviceEvents final : public DeviceEventSource {
public:
    // Takes the monitor (filtered, not yet receiving) and the library context.
    UdevDeviceEvents(udev* context, udev_monitor* monitor, int stop_fd)
        : udev_(context), monitor_(monitor), stop_fd_(stop_fd) {}

    ~UdevDeviceEvents() override {
        stop();
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
        ::close(stop_fd_);
    }

    bool start(Callback callback) override {
        if (started_) return false;
        if (udev_monitor_enable_receiving(monitor_) < 0) return false;
        started_ = true;
        callback_ = std::move(callback);
        thread_ = std::thread([this] { watch(); });
        return true;
    }

    void stop() noexcept override {
        if (!thread_.joinable()) return;
        const std::uint64_t one = 1;
        while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }

private:
    void watch() {
        const int monitor_fd = udev_monitor_get_fd(monitor_);
        for (;;) {
            pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {monitor_fd, POLLIN, 0}};
            const int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;  // nothing sensible left to wait on
            }
            if (fds[0].revents != 0) return;
            if (fds[1].revents & (POLLERR | POLLNVAL)) return;
            if (!(fds[1].revents & POLLIN)) continue;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (device == nullptr) continue;
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            if (action != nullptr && node != nullptr) {
                const std::string what(action);
                DeviceEvent event;
                event.node = node;
                bool known = true;
                if (what == "add") {
                    event.kind = DeviceEvent::Kind::added;
                } else if (what == "remove") {
                    event.kind = DeviceEvent::Kind::removed;
                } else {
                    known = false;  // change, bind, ...: the list stays as it is
                }
                if (known) {
                    try {
                        callback_(event);
                    } catch (...) {
                        // The watcher goes on; a failing receiver must not end hot-plug.
                    }
                }
            }
            udev_device_unref(device);
        }
    }

    udev* udev_;
    udev_monitor* monitor_;
    int stop_fd_;
    bool started_ = false;
    Callback callback_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> make_udev_device_event_source() {
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0) {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevDeviceEvents>(context, monitor, stop_fd);
}

namespace {

// udev runs when its control socket exists. Without it (a container) libudev's monitor would
// open but never receive anything.
bool udev_runs() { return ::access("/run/udev/control", F_OK) == 0; }

}  // namespace

std::unique_ptr<DeviceEventSource> make_device_event_source() {
    if (udev_runs()) {
        if (auto source = make_udev_device_event_source()) return source;
    }
    return make_null_device_event_source();
}

}  // namespace orven
