#pragma once
// A port list fixed by the test, standing in for the system's enumeration.

#include <utility>
#include <vector>

#include "serial_port.h"

namespace test_support {

class ListedPorts : public PortEnumerator {
public:
    explicit ListedPorts(std::vector<PortInfo> ports = {}) : ports_(std::move(ports)) {}
    std::vector<PortInfo> list_ports() override { return ports_; }

private:
    std::vector<PortInfo> ports_;
};

}  // namespace test_support
