#pragma once
// The cable's serial port, behind a small interface so that the cable can be given any port
// (tests use pseudo-terminals).
//
// The portable part lives in serial_port.cpp; each system has its own implementation of the
// contract below: serial_port_linux.cpp (the kernel's termios2, for any rate read back exactly)
// and serial_port_win.cpp (a COM port with overlapped I/O).
//
// Contract for every implementation
// ---------------------------------
// - Errors are thrown as SerialError. Its kind says whose fault it is; for kind `os` its
//   error_number() is a POSIX errno value, also on systems that have other codes, because the
//   cable sorts open failures by it:
//       ENOENT  no such port (also: the device vanished before it could be opened)
//       EACCES  the user may not open it
//       EBUSY   another program (or another port object) holds it
//       ENOTTY  the device exists but is not a serial port
//       EIO     the port went away while open (unplugged), for writes and drains
//   Any other errno is shown as "other" with the message text. The message (what()) is plain
//   text naming the port and the system's own reason, e.g. "cannot open /dev/ttyUSB0:
//   Permission denied".
// - Deadlines: write_all, drain and set_baud_rate take the moment by which they must be done.
//   None of them may block past it (beyond a few milliseconds of scheduling): when the line does
//   not take the data in time they throw SerialError of kind `timeout`. A deadline already past
//   still lets an operation that needs no waiting succeed.
// - close() never blocks on output that has not left: data the driver still queues is
//   discarded (a stuck line must not hold a close for the driver's closing wait); data already
//   handed on (drained) is not taken back.
// - Not thread-safe: the cable serialises every call.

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
        os,           // the operating system refused or failed (errno in error_number())
        unsupported,  // the driver cannot do it (e.g. refused the baud rate)
        timeout,      // the line did not take the data by the deadline
    };
    SerialError(Kind kind, const std::string& message, int error_number = 0)
        : std::runtime_error(message), kind_(kind), errno_(error_number) {}
    Kind kind() const { return kind_; }
    int error_number() const { return errno_; }

private:
    Kind kind_;
    int errno_;
};

// The moment an operation on the port must be done by.
using Deadline = std::chrono::steady_clock::time_point;

// A serial port configured for DMX: 8 data bits, no parity, two stop bits, raw, no flow control.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the named device without making it the controlling terminal and without waiting
    // for a modem line, takes exclusive access and applies the line settings. Throws
    // SerialError (see the errno values above); the port stays closed then.
    virtual void open(const std::string& name) = 0;
    // Discards output not yet sent and closes the port; closing a closed port does nothing.
    // Never throws, never waits for the line.
    virtual void close() noexcept = 0;
    virtual bool is_open() const = 0;
    // Waits (until `deadline`) for earlier output to leave, then sets the rate (any rate, e.g.
    // 250000) and reads it back. Throws SerialError: `unsupported` if the driver did not take
    // the rate, `timeout` past the deadline.
    virtual void set_baud_rate(int baud, Deadline deadline) = 0;
    // Writes every byte (continuing partial writes) by `deadline`. Throws SerialError on
    // failure (unplugged: EIO, ENXIO, ...) and `timeout` when the line stops taking data.
    virtual void write_all(std::span<const std::uint8_t> data, Deadline deadline) = 0;
    // Returns once everything written is on the wire, by `deadline`. Throws SerialError on
    // failure, `timeout` past the deadline.
    virtual void drain(Deadline deadline) = 0;
};

// The system's serial port (termios2 on Linux, a COM port on Windows).
std::unique_ptr<SerialPort> make_serial_port();

// How long `bytes` take on the wire at `baud`: a start bit, eight data bits and two stop bits
// each.
std::chrono::microseconds wire_time(std::size_t bytes, int baud);

// What a send of `bytes` at `baud` is allowed before it counts as stuck: a few times its wire
// time plus a margin for a busy machine. Generous on purpose: a line that is merely slow must
// never be taken for a lost one.
inline constexpr int SEND_ALLOWANCE_FACTOR = 4;
inline constexpr std::chrono::milliseconds SEND_ALLOWANCE_MARGIN{1000};
std::chrono::microseconds send_allowance(std::size_t bytes, int baud);

}  // namespace orven
