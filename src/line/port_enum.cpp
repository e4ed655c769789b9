// The portable part of port enumeration: composing a port's address text, telling a Config
// Cable by it.

#include "line/port_enum.h"

#include <cstdio>

namespace orven {

namespace {

// The mask keeps the low 16 bits, so the text is four digits at most and fits the buffer: 0x403
// gives "0403". A -1 would come out as "FFFF", so callers must rule out unknown ids first.
std::string hex4(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
    return buf;
}

// Puts the separating space in front, so `text` must already hold the transport word.
void add_field(std::string& text, const char* key, const std::string& value) {
    if (value.empty()) return;
    text += ' ';
    text += key;
    text += '=';
    text += value;
}

}  // namespace

std::string port_address_text(const PortIdentity& id) {
    switch (id.transport) {
        case PortIdentity::Transport::native:
            return "native";
        case PortIdentity::Transport::bluetooth: {
            std::string text = "BLUETOOTH";
            add_field(text, "MAC", id.bluetooth_address);
            return text;
        }
        case PortIdentity::Transport::usb: {
            std::string text = "USB";
            // Half a pair is useless for identification, so one unknown id drops the whole field.
            if (id.usb_vid >= 0 && id.usb_pid >= 0) add_field(text, "VID:PID", hex4(id.usb_vid) + ":" + hex4(id.usb_pid));
            add_field(text, "SER", id.serial_number);
            add_field(text, "MANUFACTURER", id.manufacturer);
            add_field(text, "PRODUCT", id.product);
            // Zero counts as known here; only negative numbers mean unknown.
            if (id.usb_bus >= 0 && id.usb_address >= 0) {
                add_field(text, "LOCATION", std::to_string(id.usb_bus) + "-" + std::to_string(id.usb_address));
            }
            return text;
        }
        case PortIdentity::Transport::unknown:
            break;
    }
    return {};
}

// Searches the whole text, so a match in the serial number or product counts as well as one in the
// manufacturer.
bool is_config_cable(const PortInfo& port) { return port.address.find("ORVEN") != std::string::npos; }

}  // namespace orven
