#pragma once
// A port list set by the test, standing in for the system's enumeration.

#include <mutex>
#include <utility>
#include <vector>

#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven::test_support {

class ListedPorts : public PortEnumerator {
public:
    explicit ListedPorts(std::vector<PortInfo> ports = {}) : ports_(std::move(ports)) {}
    std::vector<PortInfo> list_ports() override {
        std::lock_guard lock(mutex_);
        return ports_;
    }
    // What the next enumeration lists (a device plugged in or removed).
    void set_ports(std::vector<PortInfo> ports) {
        std::lock_guard lock(mutex_);
        ports_ = std::move(ports);
    }

private:
    std::mutex mutex_;
    std::vector<PortInfo> ports_;
};

}  // namespace orven::test_support
