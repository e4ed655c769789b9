// The window's cable list: how each port is shown, and the port list the cable scans with the
// devices given with --port in front.
#include <gtest/gtest.h>

#include <optional>

#include "gui/cable_list.h"
#include "line/cable.h"
#include "listed_ports.h"

using namespace orven;

namespace {

// Checks the text shown for a cable and the port list a scan gives. The label rows pass a name and
// an optional PortInfo to cable_label() and compare the whole string. The scan test puts a
// ListingEnumerator between a fixed system list and a Cable, and shares a PortDirectory with the
// enumerator; the directory lookups come after the scans because listing is what fills it.
TEST(CableLabel, NameWithDescriptionAndSerialNumber) {
    struct Row {
        const char* why;
        std::string name;
        std::optional<PortInfo> info;
        std::string expected;
    };
    const std::string usb = "USB VID:PID=0403:6001 SER=A12345 MANUFACTURER=ORVEN PRODUCT=Config Cable LOCATION=1-2";
    // Control bytes inside a description come out as visible text such as \x1B, while the trailing
    // newline and a serial number made only of an escape byte leave nothing in the label. In the
    // overlong row, 47 x and three two-byte letters make 50 characters; the label keeps the 47 x
    // and the ellipsis, with no half letter before it.
    const Row rows[] = {
        {"a Config Cable", "/dev/ttyUSB0", PortInfo{"/dev/ttyUSB0", "ORVEN Config Cable", usb},
         "ttyUSB0 \u2014 ORVEN Config Cable (A12345)"},
        {"the serial number already in the description", "/dev/ttyUSB0",
         PortInfo{"/dev/ttyUSB0", "Config Cable A12345", usb}, "ttyUSB0 \u2014 Config Cable A12345"},
        {"no description, a serial number", "/dev/ttyACM1", PortInfo{"/dev/ttyACM1", "", "USB SER=77"},
         "ttyACM1 \u2014 77"},
        {"a native port describing itself by its name", "/dev/ttyS0", PortInfo{"/dev/ttyS0", "ttyS0", "native"},
         "ttyS0"},
        {"a port the last listing did not describe", "/dev/ttyUSB3", std::nullopt, "ttyUSB3"},
        {"a name outside /dev", "/tmp/orven/line", PortInfo{"/tmp/orven/line", "given with --port", "ORVEN"},
         "/tmp/orven/line \u2014 given with --port"},
        {"a pseudo-terminal keeps its folder", "/dev/pts/7", PortInfo{"/dev/pts/7", "given with --port", ""},
         "pts/7 \u2014 given with --port"},
        {"control characters are blanked", "/dev/ttyUSB0",
         PortInfo{"/dev/ttyUSB0", "Bad\x1b]0;title\x07" "Cable\n", "USB SER=\x1b"},
         "ttyUSB0 \u2014 Bad\\x1B]0;title\\x07Cable"},
        {"an overlong description is cut between characters", "/dev/ttyUSB0",
         PortInfo{"/dev/ttyUSB0", std::string(47, 'x') + "\u00e9\u00e9\u00e9", ""},
         "ttyUSB0 \u2014 " + std::string(47, 'x') + "\u2026"},
        {"SER= only as a field of its own", "/dev/ttyUSB0",
         PortInfo{"/dev/ttyUSB0", "Cable", "USB PRODUCT=LASER=1 SER=Q9"}, "ttyUSB0 \u2014 Cable (Q9)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(cable_label(row.name, row.info), row.expected);
    }
}

TEST(ListingEnumerator, GivenDevicesComeFirstOnEveryScanAndAreRemembered) {
    // /dev/pts/4 is both here and among the given devices, to produce the duplicate; /dev/ttyS0 is
    // here to be dropped by the filtered scan and kept by the full one.
    auto system = std::make_shared<test_support::ListedPorts>(std::vector<PortInfo>{
        {"/dev/ttyS0", "ttyS0", "native"},
        {"/dev/ttyUSB0", "ORVEN Config Cable", "USB VID:PID=0403:6001 SER=A1 MANUFACTURER=ORVEN"},
        {"/dev/pts/4", "pseudo-terminal", ""},
    });
    auto directory = std::make_shared<PortDirectory>();
    auto ports = std::make_shared<ListingEnumerator>(system, std::vector<std::string>{"/dev/pts/4", "/tmp/line"},
                                                     directory);
    Cable cable(ports, make_serial_port());

    // The filtered scan keeps the given devices, ahead of the Config Cables found; a given device
    // that the system lists too appears once, as given.
    const std::vector<std::string> filtered = {"/dev/pts/4", "/tmp/line", "/dev/ttyUSB0"};
    EXPECT_EQ(cable.scan(), filtered);
    EXPECT_EQ(cable.scan_all(), (std::vector<std::string>{"/dev/pts/4", "/tmp/line", "/dev/ttyS0", "/dev/ttyUSB0"}));
    // Repeated after scan_all(), so a full scan must not change what the next filtered one
    // returns.
    EXPECT_EQ(cable.scan(), filtered);

    ASSERT_TRUE(directory->find("/dev/pts/4").has_value());
    // The system calls this port "pseudo-terminal"; the description of the given device wins.
    EXPECT_EQ(directory->find("/dev/pts/4")->description, GIVEN_PORT_DESCRIPTION);
    ASSERT_TRUE(directory->find("/dev/ttyUSB0").has_value());
    EXPECT_EQ(directory->find("/dev/ttyUSB0")->description, "ORVEN Config Cable");
    EXPECT_FALSE(directory->find("/dev/ttyACM9").has_value());

    // Without devices given, the system's list as it is.
    ListingEnumerator plain(system, {}, nullptr);
    // With nothing given and no directory to fill, all three system entries remain, /dev/pts/4
    // included.
    EXPECT_EQ(plain.list_ports().size(), 3u);
}

}  // namespace
