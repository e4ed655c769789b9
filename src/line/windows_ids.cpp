// Reading Windows' device instance IDs and friendly names.

#include "line/windows_ids.h"

#include <cctype>

namespace orven {

namespace {

// The cast comes first because std::toupper is undefined for negative values other than EOF, which
// a plain char above 0x7F can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly four hex digits at the start of `text`, or -1.
int hex4(std::string_view text) {
    // "0403" builds up as 0, 4, 64, 1027 (0x0403).
    if (text.size() < 4) return -1;
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    // A fifth hex digit means the number is longer than four: "04031" is refused, while "0403"
    // followed by another character passes.
    if (text.size() > 4 && hex_digit(text[4]) >= 0) return -1;
    return value;
}

}  // namespace

bool instance_id_on(std::string_view id, std::string_view enumerator) {
    // The strict size check keeps the index in range, and the backslash test stops "USB" from
    // matching an ID that starts with "USBSTOR\".
    return id.size() > enumerator.size() && starts_with_nocase(id, enumerator) && id[enumerator.size()] == '\\';
}

std::optional<UsbInstanceId> parse_usb_instance_id(std::string_view id) {
    if (!instance_id_on(id, "USB")) return std::nullopt;
    // Skips "USB" and its backslash, both just checked.
    const std::string_view rest = id.substr(4);
    const std::size_t slash = rest.find('\\');
    const std::string_view hardware = rest.substr(0, slash);
    // Without a second backslash, `hardware` is the whole rest and the instance part stays empty.
    const std::string_view instance = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);

    // "VID_0403&PID_6001" and maybe "&MI_00", "&REV_0600"...
    UsbInstanceId result;
    std::size_t pos = 0;
    // `<=` is safe: after a trailing "&", `pos` equals the size, the part is empty and the loop
    // ends at the break.
    while (pos <= hardware.size()) {
        const std::size_t amp = hardware.find('&', pos);
        const std::string_view part = hardware.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (starts_with_nocase(part, "VID_")) result.vid = hex4(part.substr(4));
        else if (starts_with_nocase(part, "PID_")) result.pid = hex4(part.substr(4));
        else if (starts_with_nocase(part, "MI_")) result.is_interface = true;
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    // Still -1 when a part was absent or hex4() refused its digits; both IDs are required.
    if (result.vid < 0 || result.pid < 0) return std::nullopt;
    // A device with a serial number has it as its instance part; Windows makes up one with "&"
    // in it for a device without (and for an interface).
    if (!result.is_interface && !instance.empty() && instance.find('&') == std::string_view::npos &&
        instance.find('\\') == std::string_view::npos) {
        result.serial_number = std::string(instance);
    }
    return result;
}

// Narrows the ID down in steps: after the last backslash, after the last "&" there, then up to the
// first "_". From "7&...&0&001122334455_C00000000" this leaves "001122334455".
std::string bluetooth_address_of_instance_id(std::string_view id) {
    if (!instance_id_on(id, "BTHENUM")) return {};
    const std::size_t last_slash = id.rfind('\\');
    std::string_view instance = id.substr(last_slash + 1);
    const std::size_t amp = instance.rfind('&');
    if (amp != std::string_view::npos) instance.remove_prefix(amp + 1);
    const std::string_view hex = instance.substr(0, instance.find('_'));
    if (hex.size() != 12) return {};
    bool all_zero = true;
    std::string mac;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (hex_digit(hex[i]) < 0) return {};
        if (hex[i] != '0') all_zero = false;
        // A colon goes in before digits 2, 4, 6, 8 and 10, giving six pairs.
        if (i > 0 && i % 2 == 0) mac += ':';
        mac += upper(hex[i]);
    }
    return all_zero ? std::string() : mac;
}

bool is_com_port_name(std::string_view name) {
    // At most six characters leave at most three digits, so `number` cannot overflow.
    if (!starts_with_nocase(name, "COM") || name.size() < 4 || name.size() > 6) return false;
    int number = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // The first digit rules out "COM0" and padded names such as "COM05"; the range rules out
    // "COM257".
    return name[3] != '0' && number >= 1 && number <= 256;
}

std::string without_port_suffix(std::string_view friendly_name, std::string_view port) {
    const std::string suffix = " (" + std::string(port) + ")";
    // The match is exact, letter case included, and a name that consists of the suffix alone is
    // kept, so a non-empty name never becomes empty.
    if (friendly_name.size() > suffix.size() && friendly_name.ends_with(suffix))
        friendly_name.remove_suffix(suffix.size());
    return std::string(friendly_name);
}

}  // namespace orven
