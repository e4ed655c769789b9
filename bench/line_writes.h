#pragma once
// What the cable's writes cost on a device, outside the pauses it keeps: the floors of the
// firmware transfer and of rig apply add it to their pauses.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "line/cable.h"
#include "line/serial_port.h"
#include "protocol/dmx.h"

namespace orven::bench {

// What one send costs the cable on `device` outside its pauses: the two rate changes, the break
// byte and the frame, each drained, as the transmitter does them. The median of `passes`, in ms.
inline double send_write_ms(const std::string& device, int passes) {
    using Clock = std::chrono::steady_clock;
    auto port = make_serial_port();
    port->open(device);
    const std::uint8_t break_byte[1] = {0x00};
    Frame frame{};
    frame[0] = 0x91;
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        const auto t0 = Clock::now();
        const Deadline by = t0 + std::chrono::seconds(5);
        port->set_baud_rate(Cable::BREAK_BAUD, by);
        port->write_all(break_byte, by);
        port->drain(by);
        port->set_baud_rate(Cable::DMX_BAUD, by);
        port->write_all(frame, by);
        port->drain(by);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    port->close();
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace orven::bench
