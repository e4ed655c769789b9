// `list --json`: the USB identification read back out of the address text the line layer writes,
// and the JSON document as a JSON reader (Python's) sees it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/listing.h"
#include "companion_runner.h"
#include "line/port_enum.h"

using namespace orven;

namespace {

using test_support::InProcess;
using test_support::run_in_process;
using test_support::run_python;
using test_support::RunResult;

// Builds an identity as the port search would report it. A value of -1 or an empty string stands
// for a field that is not known, and it reads back as an empty string.
PortIdentity usb(int vid, int pid, std::string serial, std::string manufacturer, std::string product, int bus = -1,
                 int address = -1) {
    PortIdentity id;
    id.transport = PortIdentity::Transport::usb;
    id.usb_vid = vid;
    id.usb_pid = pid;
    id.serial_number = std::move(serial);
    id.manufacturer = std::move(manufacturer);
    id.product = std::move(product);
    id.usb_bus = bus;
    id.usb_address = address;
    return id;
}

// Whatever port_address_text writes, the fields come back; blanks inside a value included.
TEST(UsbIdentification, ReadBackFromTheAddressText) {
    // The numbers come back as four lower-case hex digits with leading zeros, so 0x0403 gives
    // "0403" and 0x1A86 gives "1a86". Bus 1 and address 4 become the location "1-4". The last case
    // knows nothing at all and must still parse, with every field empty.
    const struct {
        PortIdentity id;
        UsbIdentification expected;
    } cases[] = {
        {usb(0x0403, 0x6001, "OC0001", "ORVEN", "Config Cable", 1, 4),
         {"0403", "6001", "OC0001", "ORVEN", "Config Cable", "1-4"}},
        {usb(0x1A86, 0x7523, "", "", "USB Serial"), {"1a86", "7523", "", "", "USB Serial", ""}},
        {usb(-1, -1, "A B C", "Maker Ltd.", "", 2, 17), {"", "", "A B C", "Maker Ltd.", "", "2-17"}},
        {usb(0x0403, 0x6015, "", "ORVEN Lighting GmbH", "ORVEN DMX Config Cable"),
         {"0403", "6015", "", "ORVEN Lighting GmbH", "ORVEN DMX Config Cable", ""}},
        // A value holding another field's key without the blank before it stays whole.
        {usb(0x0403, 0x6001, "SER=1", "X", "PRODUCT=Y"), {"0403", "6001", "SER=1", "X", "PRODUCT=Y", ""}},
        {usb(-1, -1, "", "", ""), {}},
    };
    for (const auto& c : cases) {
        // The text itself is not compared, only what is read back from it, so writer and reader
        // are held to each other. The trace shows the text when a field differs.
        const std::string text = port_address_text(c.id);
        SCOPED_TRACE(text);
        const auto parsed = parse_usb_identification(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->vid, c.expected.vid);
        EXPECT_EQ(parsed->pid, c.expected.pid);
        EXPECT_EQ(parsed->serial, c.expected.serial);
        EXPECT_EQ(parsed->manufacturer, c.expected.manufacturer);
        EXPECT_EQ(parsed->product, c.expected.product);
        EXPECT_EQ(parsed->location, c.expected.location);
    }
    // Only the exact word USB in capitals marks such a text: "USBX" merely begins with it and
    // "usb" has the wrong case. These must give no result, which differs from a result with empty
    // fields.
    for (std::string_view not_usb : {"", "native", "BLUETOOTH MAC=00:11:22:33:44:55", "USBX", "usb VID:PID=0403:6001"}) {
        EXPECT_FALSE(parse_usb_identification(not_usb)) << not_usb;
    }
}

TEST(ListJson, AnArrayOfPortsThatAJsonReaderTakes) {
    // One Config Cable, one port without USB data, and one device whose texts hold quotes, a
    // backslash, control characters and bytes that are not valid UTF-8: 0xFF, and a 0xC3 without
    // the byte that should follow it.
    const std::vector<PortInfo> ports{
        {"/dev/ttyUSB0", "FT232R USB UART",
         "USB VID:PID=0403:6001 SER=OC0001 MANUFACTURER=ORVEN PRODUCT=DMX Config Cable LOCATION=1-4"},
        {"/dev/ttyS0", "ttyS0", "native"},
        // What a device says about itself is not trusted to be text.
        {"/dev/ttyACM0", "Evil \"modem\"\\\x1b[2J\xff\n", "USB VID:PID=1234:5678 PRODUCT=\x01\xc3"},
    };
    RunResult r = run_in_process({"list", "--all", "--json"}, InProcess().with_ports(ports));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    // The script prints repr() and sorted keys, so control characters show up as text and the
    // order of the fields does not matter.
    const std::string check = R"(
import json, sys
ports = json.load(sys.stdin)
print(len(ports))
for p in ports:
    print(p["device"], repr(p["description"]), p["config_cable"], json.dumps(p["usb"], sort_keys=True))
)";
    // Each invalid byte has become U+FFFD, written EF BF BD in UTF-8, so the document stays
    // readable for a strict parser. A field that the address text lacks is null and not "", and
    // for the native port the whole usb value is null.
    EXPECT_EQ(run_python(check, r.out),
              "3\n"
              "/dev/ttyUSB0 'FT232R USB UART' True {\"location\": \"1-4\", \"manufacturer\": \"ORVEN\", "
              "\"pid\": \"6001\", \"product\": \"DMX Config Cable\", \"serial\": \"OC0001\", \"vid\": \"0403\"}\n"
              "/dev/ttyS0 'ttyS0' False null\n"
              "/dev/ttyACM0 'Evil \"modem\"\\\\\\x1b[2J\xEF\xBF\xBD\\n' False {\"location\": null, \"manufacturer\": null, "
              "\"pid\": \"5678\", \"product\": \"\\u0001\\ufffd\", \"serial\": null, \"vid\": \"1234\"}\n");

    // Only Config Cables without --all; an empty list is an empty array.
    RunResult cables = run_in_process({"list", "--json"}, InProcess().with_ports(ports));
    EXPECT_EQ(run_python("import json, sys; print([p['device'] for p in json.load(sys.stdin)])", cables.out),
              "['/dev/ttyUSB0']\n");
    // No ports are given here, and the output is still a complete JSON document, so a script can
    // parse it without a special case.
    EXPECT_EQ(run_in_process({"list", "--json"}).out, "[]\n");
}

}  // namespace
