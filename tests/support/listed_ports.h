#pragma once
// A port list fixed by the test, standing in for the system's enumeration.

#include <utility>
#include <vector>

#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven::test_support {

class ListedPorts : public PortEnumerator {
public:
    explicit ListedPorts(std::vector<PortInfo> ports = {}) : ports_(std::move(ports)) {}
    std::vector<PortInfo> list_ports() override { return ports_; }

private:
    std::vector<PortInfo> ports_;
};

}  // namespace orven::test_support
