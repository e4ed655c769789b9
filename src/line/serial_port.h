#pragma once
// The cable's serial port, behind a small interface so that the cable can be given any port
// (tests use pseudo-terminals).
//
// The portable part lives in serial_port.cpp, the operating-system specific implementation in
// serial_port_posix.cpp; a Windows one sits beside it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orven {

class SerialError : public std::runtime_error {
public:
    enum class Kind {
        caller,       // the caller's mistake (empty name, port not open, bad rate)
        os,           // the operating system refused or failed (errno text in what())
        unsupported,  // the driver cannot do it (e.g. refused the baud rate)
    };
    SerialError(Kind kind, const std::string& message, int error_number = 0)
        : std::runtime_error(message), kind_(kind), errno_(error_number) {}
    Kind kind() const { return kind_; }
    int error_number() const { return errno_; }

private:
    Kind kind_;
    int errno_;
};

// A serial port configured for DMX: 8 data bits, no parity, two stop bits, raw, no flow control.
// Not thread-safe: the cable serialises every call.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the named device without making it the controlling terminal, takes exclusive
    // access and applies the line settings. Throws SerialError; the port stays closed then.
    virtual void open(const std::string& name) = 0;
    // Closes the port; closing a closed port does nothing. Never throws.
    virtual void close() noexcept = 0;
    virtual bool is_open() const = 0;
    // Waits until earlier output has left, then sets the rate (any rate, e.g. 250000) and reads
    // it back. Throws SerialError if the driver did not take the rate.
    virtual void set_baud_rate(int baud) = 0;
    // Writes every byte (retrying partial writes). Throws SerialError on failure
    // (unplugged: EIO, ENXIO, ...).
    virtual void write_all(std::span<const std::uint8_t> data) = 0;
    // Returns once everything written is on the wire. Throws SerialError on failure.
    virtual void drain() = 0;
};

// The platform's serial port (POSIX termios2 on Linux).
std::unique_ptr<SerialPort> make_serial_port();

// How long `bytes` take on the wire at `baud`: a start bit, eight data bits and two stop bits
// each.
std::chrono::microseconds wire_time(std::size_t bytes, int baud);

}  // namespace orven
