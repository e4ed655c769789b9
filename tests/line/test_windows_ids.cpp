// What Windows' device manager says about a port, read as text: USB instance IDs (vendor,
// product, serial number), Bluetooth addresses, COM port names and friendly names.

#include <gtest/gtest.h>

#include "line/port_enum.h"
#include "line/windows_ids.h"

using namespace orven;

namespace {

// The prefix and keywords match in either letter case, while the serial number keeps the case it
// came in, as the 2e8a row shows.
TEST(WindowsIds, UsbInstanceIds) {
    struct Case {
        const char* id;
        bool usb;
        int vid, pid;
        const char* serial;
        bool is_interface;
    };
    // Each ID needs exactly four hexadecimal digits, so 04G3 and 04031 are both refused. The REV
    // row has no instance part and still parses, with an empty serial number.
    const Case cases[] = {
        {"USB\\VID_0403&PID_6001\\A50285BI", true, 0x0403, 0x6001, "A50285BI", false},
        {"usb\\vid_2e8a&pid_000a\\e6614c311b5c7e2a", true, 0x2E8A, 0x000A, "e6614c311b5c7e2a", false},
        // No serial number: Windows makes the instance part up.
        {"USB\\VID_1A86&PID_7523\\5&2B8A2F3&0&3", true, 0x1A86, 0x7523, "", false},
        // One interface of a composite device: its parent is the device.
        {"USB\\VID_2341&PID_0043&MI_00\\6&3A0A6C2C&0&0000", true, 0x2341, 0x0043, "", true},
        {"USB\\VID_0403&PID_6001&REV_0600", true, 0x0403, 0x6001, "", false},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", false, -1, -1, "", false},
        {"ACPI\\PNP0501\\1", false, -1, -1, "", false},
        {"USB\\ROOT_HUB30\\4&1B3E5E29&0&0", false, -1, -1, "", false},
        {"USB\\VID_04G3&PID_6001\\X", false, -1, -1, "", false},
        {"USB\\VID_04031&PID_6001\\X", false, -1, -1, "", false},
        {"USBX\\VID_0403&PID_6001\\X", false, -1, -1, "", false},
        {"", false, -1, -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto parsed = parse_usb_instance_id(c.id);
        ASSERT_EQ(parsed.has_value(), c.usb);
        // Refused rows end here, so their -1 IDs are never compared: an empty optional has no
        // fields to read.
        if (!parsed) continue;
        EXPECT_EQ(parsed->vid, c.vid);
        EXPECT_EQ(parsed->pid, c.pid);
        EXPECT_EQ(parsed->serial_number, c.serial);
        EXPECT_EQ(parsed->is_interface, c.is_interface);
    }
}

// Runs the parser's result through port_address_text and on to is_config_cable, so that a change
// of spelling in one of them shows up here. 0x0403 must come out as 0403, leading zero kept.
TEST(WindowsIds, AUsbIdentityComposesTheAddressTheFilterReads) {
    const auto parsed = parse_usb_instance_id("USB\\VID_0403&PID_6001\\A1B2");
    ASSERT_TRUE(parsed);
    PortIdentity id;
    id.transport = PortIdentity::Transport::usb;
    id.usb_vid = parsed->vid;
    id.usb_pid = parsed->pid;
    id.serial_number = parsed->serial_number;
    id.manufacturer = "ORVEN";
    id.product = "Config Cable";
    const PortInfo port{"COM5", "Config Cable", port_address_text(id)};
    EXPECT_EQ(port.address, "USB VID:PID=0403:6001 SER=A1B2 MANUFACTURER=ORVEN PRODUCT=Config Cable");
    EXPECT_TRUE(is_config_cable(port));
}

// The twelve digits between the last & and the underscore become six pairs joined by colons.
TEST(WindowsIds, BluetoothAddresses) {
    EXPECT_EQ(bluetooth_address_of_instance_id(
                  "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&1D80ECD3&0&0011223344AB_C00000000"),
              "00:11:22:33:44:AB");
    // An outgoing port has no remote device: all zeros.
    EXPECT_EQ(bluetooth_address_of_instance_id(
                  "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1D80ECD3&0&000000000000_00000000"),
              "");
    // Twelve hexadecimal digits are not enough by themselves: this serial number has the right
    // length, but the ID is not a BTHENUM one.
    EXPECT_EQ(bluetooth_address_of_instance_id("USB\\VID_0403&PID_6001\\001122334455"), "");
}

TEST(WindowsIds, PortNamesAndFriendlyNames) {
    // Numbers run from 1 to 256 without a leading zero, and letter case does not matter.
    for (const char* name : {"COM1", "COM9", "COM10", "COM256", "com3"}) EXPECT_TRUE(is_com_port_name(name)) << name;
    for (const char* name : {"COM", "COM0", "COM01", "COM257", "COM1a", "LPT1", "CNCA0", "", "COM1234"})
        EXPECT_FALSE(is_com_port_name(name)) << name;

    EXPECT_EQ(without_port_suffix("USB Serial Port (COM5)", "COM5"), "USB Serial Port");
    // The suffix must name this very port: COM5 is not taken for COM15.
    EXPECT_EQ(without_port_suffix("USB Serial Port (COM5)", "COM15"), "USB Serial Port (COM5)");
    EXPECT_EQ(without_port_suffix("Communications Port", "COM1"), "Communications Port");
    // Removing the suffix would leave nothing to show, so the text stays whole.
    EXPECT_EQ(without_port_suffix(" (COM5)", "COM5"), " (COM5)");
}

}  // namespace
