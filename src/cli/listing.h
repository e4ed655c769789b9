#pragma once
// `list`: the serial ports as text lines or as JSON, with the USB identification read back out of
// the address text the line layer composes (port_address_text).

#include <optional>
#include <string>
#include <string_view>

#include "line/port_enum.h"

namespace orven {

// The fields of a "USB ..." address text; each empty when the text leaves it out.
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

// One port as a JSON object on one line:
//   {"device": "/dev/ttyUSB0", "description": "...", "address": "USB VID:PID=...",
//    "usb": {"vid": "0403", "pid": "6001", "serial": "A1", "manufacturer": "ORVEN",
//            "product": "Config Cable", "location": "1-4"}, "config_cable": true}
// "usb" is null for a port that is not on USB; a USB field the system does not tell is null.
std::string port_json(const PortInfo& port);

// One port as a text line: device, description, address, tab-separated, printable.
std::string port_line(const PortInfo& port);

}  // namespace orven
