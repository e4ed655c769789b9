// The portable part of the serial port: what a send costs on the wire, and what it is allowed.

#include "line/serial_port.h"

namespace orven {

std::chrono::microseconds wire_time(std::size_t bytes, int baud) {
    constexpr long long BITS_PER_BYTE = 1 + 8 + 2;  // start bit, 8 data bits, 2 stop bits
    if (baud <= 0) return std::chrono::microseconds::zero();
    const long long bits = static_cast<long long>(bytes) * BITS_PER_BYTE;
    // Rounded up: the wire time is a lower bound for anything that waits for it.
    return std::chrono::microseconds((bits * 1000000 + baud - 1) / baud);
}

std::chrono::microseconds send_allowance(std::size_t bytes, int baud) {
    return SEND_ALLOWANCE_FACTOR * wire_time(bytes, baud) + SEND_ALLOWANCE_MARGIN;
}

}  // namespace orven
