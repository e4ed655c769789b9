#pragma once
// The real window, Communicator and Cable together, with a pseudo-terminal that the port list
// presents as a Config Cable: what the tubes would receive is read on the master side.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "line/cable.h"
#include "app/communicator.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"
#include "line/device_events.h"
#include "line/port_enum.h"
#include "line/serial_port.h"
#include "window_fixture.h"
#include "gui/program.h"
#include "gui/wx_ui.h"

namespace orven::gui_test {

// The system's port list as the cable sees it: the pseudo-terminal, identified as a Config Cable,
// plus an unrelated port that only "List all Cable Ports" shows.
class PtyPorts : public PortEnumerator {
public:
    explicit PtyPorts(std::string cable) : cable_(std::move(cable)) {}
    std::vector<PortInfo> list_ports() override {
        return {{"/dev/orven-test-modem", "Modem", "USB VID:PID=1234:5678 SER=42"},
                {cable_, "Config Cable", "USB VID:PID=0403:6001 SER=A1 ORVEN Config Cable"}};
    }

private:
    std::string cable_;
};

// The window program as main() wires it, on the pseudo-terminal's port list (plus any devices
// given as with --port).
struct WindowRig {
    // What a test puts in place of the system's parts; each may be left out.
    struct Parts {
        std::vector<std::string> given_ports;
        std::unique_ptr<Pacer> pacer;
        // The port list, given the rig's pseudo-terminal name (default: PtyPorts).
        std::function<std::shared_ptr<PortEnumerator>(const std::string& pty_name)> ports;
        std::unique_ptr<SerialPort> serial_port;
        std::unique_ptr<DeviceEventSource> device_events;
    };

    explicit WindowRig(std::vector<std::string> given_ports = {}, std::unique_ptr<Pacer> pacer = nullptr)
        : WindowRig(Parts{std::move(given_ports), std::move(pacer), {}, nullptr, nullptr}) {}

    explicit WindowRig(Parts parts)
        : ports(parts.ports ? parts.ports(pty.slave_name()) : std::make_shared<PtyPorts>(pty.slave_name())) {
        comm = make_window_program(parts.given_ports, ports, std::move(parts.device_events), std::move(parts.pacer),
                                   std::move(parts.serial_port));
        ui = &dynamic_cast<WX_UI&>(comm->view());
    }

    // How the cable list shows the pseudo-terminal: "pts/N — Config Cable (A1)".
    std::string cable_entry() const { return pty.slave_name().substr(5) + " \u2014 Config Cable (A1)"; }

    // Scan (Config Cables only) and connect to the cable found, through the window's buttons.
    void scan_and_connect() {
        click(ui->bt_scan);
        ASSERT_EQ(ui->cb_cables->GetCount(), 1u);
        ASSERT_EQ(utf8(ui->cb_cables->GetStringSelection()), cable_entry());
        ASSERT_EQ(ui->cable_names(), std::vector<std::string>{pty.slave_name()});
        click(ui->bt_connect);
        ASSERT_EQ(utf8(ui->lb_status->GetLabel()), "Connected");
    }

    test_support::PseudoTerminal pty;
    std::shared_ptr<PortEnumerator> ports;
    std::unique_ptr<Communicator> comm;
    WX_UI* ui = nullptr;
};

// The decoded frame of one send; fails the test when it does not decode.
inline DecodedFrame decoded(const test_support::LineSend& send) {
    EXPECT_EQ(send.break_byte, 0x00);
    DecodeResult result = decode_frame(send.frame);
    EXPECT_TRUE(result.ok()) << decode_error_name(result.kind()) << ": " << result.words();
    return result.value();
}

}  // namespace orven::gui_test
