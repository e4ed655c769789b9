#pragma once
// The cable's serial port and the system's port list, behind small interfaces so that the
// cable can be given any port list and any port (tests use pseudo-terminals).
//
// The operating-system specific implementation lives in serial_port_posix.cpp; a Windows one can
// sit beside it.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// One serial port as the system lists it.
struct PortInfo {
    std::string name;         // device name, used to open the port (e.g. /dev/ttyUSB0)
    std::string description;  // human-readable description
    std::string address;      // hardware identification: USB ids, serial number, maker, product, location
};

class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    // Every serial port the system knows, in enumeration order. Never throws; an enumeration
    // failure gives an empty list.
    virtual std::vector<PortInfo> list_ports() = 0;
};

// The system's ports, through libserialport.
std::unique_ptr<PortEnumerator> make_system_port_enumerator();

// What the system tells about a port's hardware, as raw facts; port_address_text() turns them
// into the PortInfo::address text.
struct PortIdentity {
    enum class Transport { unknown, native, usb, bluetooth };
    Transport transport = Transport::unknown;
    int usb_vid = -1;             // -1: unknown
    int usb_pid = -1;
    std::string serial_number;    // empty: unknown (likewise below)
    std::string manufacturer;
    std::string product;
    int usb_bus = -1;
    int usb_address = -1;
    std::string bluetooth_address;
};

// One line of identification, e.g.
//   "USB VID:PID=0403:6001 SER=A12345 MANUFACTURER=ORVEN PRODUCT=Config Cable LOCATION=1-2"
//   "BLUETOOTH MAC=00:11:22:33:44:55", "native", or "" when nothing is known.
// Unknown fields are left out.
std::string port_address_text(const PortIdentity& id);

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
