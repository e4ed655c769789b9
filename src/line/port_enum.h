#pragma once
// The system's serial ports: what a scan lists, and how a port's hardware identification is
// written as one line of text (the "address" a scan filters on).
//
// The portable part lives in port_enum.cpp; port_enum_posix.cpp lists the ports through
// libserialport, and a Windows implementation sits beside it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orven {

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

// The system's ports (libserialport on POSIX systems).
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

// True when the port's address text names a Config Cable: it contains "ORVEN" (exact case).
bool is_config_cable(const PortInfo& port);

// The fields of a "USB ..." address text (as port_address_text writes it); each empty when the
// text leaves it out.
struct UsbIdentification {
    std::string vid;  // four hex digits, lower case ("0403")
    std::string pid;
    std::string serial;
    std::string manufacturer;
    std::string product;
    std::string location;  // "bus-address"
};

// Nothing when the address is not a USB port's ("native", "BLUETOOTH ...", "").
std::optional<UsbIdentification> parse_usb_identification(std::string_view address);
// The USB serial number an address text holds; empty when it holds none.
std::string usb_serial_number(std::string_view address);

}  // namespace orven
