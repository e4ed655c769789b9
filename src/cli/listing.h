#pragma once
// `list`: the serial ports as text lines or as JSON, with the USB identification read back out of
// the address text the line layer composes (port_address_text, parse_usb_identification).

#include <string>

#include "line/port_enum.h"

namespace orven {

// One port as a JSON object on one line:
//   {"device": "/dev/ttyUSB0", "description": "...", "address": "USB VID:PID=...",
//    "usb": {"vid": "0403", "pid": "6001", "serial": "A1", "manufacturer": "ORVEN",
//            "product": "Config Cable", "location": "1-4"}, "config_cable": true}
// "usb" is null for a port that is not on USB; a USB field the system does not tell is null.
std::string port_json(const PortInfo& port);

// One port as a text line: device, description, address, tab-separated, printable.
std::string port_line(const PortInfo& port);

}  // namespace orven
