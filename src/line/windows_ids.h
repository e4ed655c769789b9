#pragma once
// What Windows' device manager says about a serial port, read as text: device instance IDs
// ("USB\VID_0403&PID_6001\A12345"), friendly names ("USB Serial Port (COM5)") and port names.
// Plain text work, built on every system so that its tests run everywhere; port_enum_win.cpp
// uses it.

#include <optional>
#include <string>
#include <string_view>

namespace orven {

// A USB device's instance ID: "USB\VID_vvvv&PID_pppp\<serial>" for a device, or with "&MI_nn"
// after the product ID for one interface of a composite device.
struct UsbInstanceId {
    int vid = -1;
    int pid = -1;
    std::string serial_number;  // empty when Windows made the last part up (it holds "&")
    bool is_interface = false;  // "&MI_nn": an interface, its parent is the device
};
// Nothing when `id` is not a USB instance ID (letter case does not matter).
std::optional<UsbInstanceId> parse_usb_instance_id(std::string_view id);

// The MAC address in a Bluetooth serial port's instance ID ("BTHENUM\{...}\7&...&0&001122334455_C00000000")
// as "00:11:22:33:44:55"; empty when there is none (an outgoing port shows all zeros).
std::string bluetooth_address_of_instance_id(std::string_view id);

// Whether `id` names a device on the given enumerator ("USB", "BTHENUM", ...), any letter case.
bool instance_id_on(std::string_view id, std::string_view enumerator);

// "COM1".."COM256": the names a port is opened by.
bool is_com_port_name(std::string_view name);

// The friendly name without the " (COMn)" Windows appends to it: "USB Serial Port (COM5)" ->
// "USB Serial Port". Other names come back as they are.
std::string without_port_suffix(std::string_view friendly_name, std::string_view port);

}  // namespace orven
