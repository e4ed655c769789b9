#pragma once
// A Communicator wired to a FakeView and a real Cable whose port list presents pseudo-terminals
// as Config Cables.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "line/cable.h"
#include "app/communicator.h"
#include "fake_view.h"
#include "listed_ports.h"
#include "pty_line.h"
#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven::test_support {


// How a Config Cable's port is listed: the word "ORVEN" in its address text.
inline PortInfo orven_port(const std::string& name) {
    return {name, "ORVEN DMX Config Cable", "USB VID:PID=0403:6001 SER=A1B2 ORVEN Lighting"};
}
inline PortInfo other_port(const std::string& name) {
    return {name, "USB Serial", "USB VID:PID=067B:2303 Prolific"};
}

// Short pauses for the tests that do not look at the spacing.
inline Communicator::Timing quick_timing() {
    Communicator::Timing t;
    t.led_mode_gap = std::chrono::milliseconds(50);
    t.fw_size_gap = std::chrono::milliseconds(20);
    t.fw_chunk_gap = std::chrono::milliseconds(1);
    return t;
}

struct CommunicatorRig {
    // The port list, given the rig line's device name.
    using PortList = std::function<std::vector<PortInfo>(const std::string& line_name)>;

    // By default the rig's line is the only port, listed as a Config Cable.
    explicit CommunicatorRig(Communicator::Timing timing = quick_timing(), const PortList& ports = {})
        : enumerator(std::make_shared<ListedPorts>(
              ports ? ports(line.slave_name()) : std::vector<PortInfo>{orven_port(line.slave_name())})) {
        comm = std::make_unique<Communicator>(
            [this] {
                auto v = std::make_unique<FakeView>();
                view = v.get();
                return v;
            },
            [this] { return std::make_unique<Cable>(enumerator, make_serial_port()); }, timing);
    }

    // Connects to the rig's line through the connect event.
    void connect() {
        view->raise("connect", {line.slave_name()});
        if (!comm->cable().is_connected()) throw std::runtime_error("could not open " + line.slave_name());
    }

    PseudoTerminal line;
    std::shared_ptr<ListedPorts> enumerator;
    FakeView* view = nullptr;
    std::unique_ptr<Communicator> comm;
};

}  // namespace orven::test_support
