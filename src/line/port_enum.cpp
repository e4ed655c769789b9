// The portable part of port enumeration: composing a port's address text and reading its USB
// fields back, telling a Config Cable by it.

#include "line/port_enum.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text.h"

namespace orven {

namespace {

// The mask keeps the low 16 bits, so the text is four digits for any int and fits buf with its
// terminator: 0x403 gives "0403".
std::string hex4(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
    return buf;
}

// An empty value adds nothing, not even the key, so a field that is absent from the text was empty
// or unknown; the parser accepts such gaps.
void add_field(std::string& text, const char* key, const std::string& value) {
    if (value.empty()) return;
    text += ' ';
    text += key;
    text += '=';
    text += value;
}

// Must stay in the order port_address_text appends the fields. The index also selects the case in
// parse_usb_identification's switch, so a reordering has to change all three places.
constexpr std::array<std::string_view, 5> USB_KEYS{"VID:PID", "SER", "MANUFACTURER", "PRODUCT", "LOCATION"};

bool is_hex4(std::string_view s) {
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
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
            // Zero counts as a valid id; one negative id leaves out the whole pair.
            if (id.usb_vid >= 0 && id.usb_pid >= 0) add_field(text, "VID:PID", hex4(id.usb_vid) + ":" + hex4(id.usb_pid));
            add_field(text, "SER", id.serial_number);
            add_field(text, "MANUFACTURER", id.manufacturer);
            add_field(text, "PRODUCT", id.product);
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

// The search is case-sensitive and covers the whole text, so a match in the serial number,
// manufacturer or product counts alike.
bool is_config_cable(const PortInfo& port) { return port.address.find("ORVEN") != std::string::npos; }

std::optional<UsbIdentification> parse_usb_identification(std::string_view address) {
    // A bare "USB" passes and gives an identification with every field empty, while "USBX" gives
    // nullopt.
    if (address != "USB" && !address.starts_with("USB ")) return std::nullopt;
    UsbIdentification id;
    // The fields come in a fixed order, each as " KEY=value"; a value runs up to the next field
    // (values may hold blanks: "PRODUCT=Config Cable").
    const auto field_at = [&](std::size_t pos, std::size_t from_key) -> std::optional<std::size_t> {
        for (std::size_t k = from_key; k < USB_KEYS.size(); ++k) {
            const std::string marker = " " + std::string(USB_KEYS[k]) + "=";
            if (address.substr(pos).starts_with(marker)) return k;
        }
        return std::nullopt;
    };
    // Just past "USB", on the blank that begins the first field's marker.
    std::size_t pos = 3;
    std::size_t next_key = 0;
    while (pos < address.size()) {
        const auto key = field_at(pos, next_key);
        if (!key) break;  // not a text port_address_text writes: keep what was read
        // The 2 covers the blank and the '='. In "USB SER=A1", pos 3 plus 3 plus 2 puts start at
        // 8, on the 'A'.
        const std::size_t start = pos + USB_KEYS[*key].size() + 2;
        std::size_t end = address.size();
        for (std::size_t k = *key + 1; k < USB_KEYS.size(); ++k) {
            const std::size_t at = address.find(" " + std::string(USB_KEYS[k]) + "=", start);
            // A key that is not found gives npos, the largest value, so min keeps the nearest
            // later marker or the end of the text.
            end = std::min(end, at);
        }
        const std::string value(address.substr(start, end - start));
        switch (*key) {
            case 0: {
                const auto colon = value.find(':');
                // A malformed pair leaves both ids empty, and the later fields are still read.
                if (colon != std::string::npos && is_hex4(value.substr(0, colon)) && is_hex4(value.substr(colon + 1))) {
                    id.vid = lower_ascii(value.substr(0, colon));
                    id.pid = lower_ascii(value.substr(colon + 1));
                }
                break;
            }
            case 1: id.serial = value; break;
            case 2: id.manufacturer = value; break;
            case 3: id.product = value; break;
            default: id.location = value; break;
        }
        // Either the end of the text or the next marker's blank; next_key grows each time, so the
        // loop takes at most five passes.
        pos = end;
        next_key = *key + 1;
    }
    return id;
}

// An empty result means either that the text is not a USB one or that it has no SER field.
std::string usb_serial_number(std::string_view address) {
    const auto id = parse_usb_identification(address);
    return id ? id->serial : std::string();
}

}  // namespace orven
