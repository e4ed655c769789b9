// The POSIX serial port on pseudo-terminals, and the address text of listed ports.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pty_line.h"
#include "line/port_enum.h"
#include "line/serial_port.h"

using namespace orven;

using namespace std::chrono_literals;
using test_support::PseudoTerminal;

namespace {

// Far enough ahead for any operation that works.
Deadline soon() { return std::chrono::steady_clock::now() + 10s; }

// Members are built in declaration order, so the pseudo-terminal exists before the constructor
// body opens the port on its slave name. They are destroyed in reverse, so the port goes away
// while its terminal is still there. Swapping the two members would break that.
struct OpenPort {
    PseudoTerminal pty;
    std::unique_ptr<SerialPort> port = make_serial_port();
    explicit OpenPort(PseudoTerminal::Master master = PseudoTerminal::Master::read) : pty(master) {
        port->open(pty.slave_name());
    }
};

// Only open() has run here, so the 250000 baud checked at the end is the rate a port has before
// any set_baud_rate() call.
TEST(SerialPort, OpenLeavesTheLineRawEightDataBitsNoParityTwoStopBits) {
    OpenPort p;
    ASSERT_TRUE(p.port->is_open());
    auto s = p.pty.slave_settings();
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_FALSE(s.parity);
    EXPECT_TRUE(s.two_stop_bits);
    EXPECT_FALSE(s.hw_flow);
    EXPECT_FALSE(s.sw_flow);
    EXPECT_FALSE(s.output_processing);
    EXPECT_FALSE(s.echo);
    EXPECT_FALSE(s.canonical);
    EXPECT_TRUE(s.clocal);
    EXPECT_TRUE(s.cread);
    EXPECT_TRUE(s.custom_rate);
    EXPECT_EQ(s.ospeed, 250000u);
}

TEST(SerialPort, SetsAnyRateThroughTheCustomRateAndReadsItBack) {
    OpenPort p;
    // 250000 comes up twice so that it is also reached from an ordinary rate, 115200, and not only
    // from 19200. The ordinary rates must report custom_rate too, so there is one way of setting a
    // rate, not two.
    for (int baud : {19200, 250000, 9600, 115200, 250000}) {
        SCOPED_TRACE(baud);
        p.port->set_baud_rate(baud, soon());
        auto s = p.pty.slave_settings();
        EXPECT_TRUE(s.custom_rate);
        EXPECT_EQ(s.ospeed, static_cast<unsigned>(baud));
        // Input and output speed are separate settings of a terminal, so both have to follow the
        // change.
        EXPECT_EQ(s.ispeed, static_cast<unsigned>(baud));
        // A rate change must not undo the line settings.
        EXPECT_TRUE(s.two_stop_bits);
        EXPECT_EQ(s.data_bits, 8);
        EXPECT_FALSE(s.output_processing);
    }
}

TEST(SerialPort, EveryByteValueArrivesUnchanged) {
    OpenPort p;
    // Line feed, carriage return, XON, XOFF and the rest: raw output must translate nothing.
    std::vector<std::uint8_t> bytes(256);
    // Counts down from 255 to 0, so each of the 256 byte values is sent exactly once.
    for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    p.port->write_all(bytes, soon());
    p.port->drain(soon());
    auto got = p.pty.wait_bytes(bytes.size(), 5s);
    EXPECT_EQ(got, bytes);
}

TEST(SerialPort, ALargeWriteArrivesWhole) {
    // Larger than a pty buffer: the write has to be continued after partial writes.
    OpenPort p;
    std::vector<std::uint8_t> bytes(200000);
    // i * 7 alone repeats every 256 bytes, which would hide a lost or repeated block of that size.
    // Adding i / 256 shifts each block by one: byte 0 is 0, byte 256 is 1792 + 1, which truncates
    // to 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    p.port->write_all(bytes, soon());
    p.port->drain(soon());
    auto got = p.pty.wait_bytes(bytes.size(), 10s);
    EXPECT_EQ(got, bytes);
}

struct OpenFailure {
    const char* label;
    std::string name;
    SerialError::Kind kind;
    int error_number;  // 0: any
};

TEST(SerialPort, OpenFailuresSayWhatWentWrongAndLeaveThePortClosed) {
    PseudoTerminal pty;
    // Has to stay open until the loop is over, because the last case relies on this port holding
    // the terminal.
    auto holder = make_serial_port();
    holder->open(pty.slave_name());

    // The cases fail at different stages: an empty name is refused as the caller's mistake, a
    // missing path fails in the system's open, and /dev/null can be opened but is no terminal,
    // hence ENOTTY.
    const OpenFailure cases[] = {
        {"empty name", "", SerialError::Kind::caller, 0},
        {"no such device", "/dev/orven-no-such-port", SerialError::Kind::os, ENOENT},
        {"not a terminal", "/dev/null", SerialError::Kind::os, ENOTTY},
        {"held by another port", pty.slave_name(), SerialError::Kind::os, EBUSY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto port = make_serial_port();
        try {
            port->open(c.name);
            // ADD_FAILURE records the failure without throwing or returning, so the remaining
            // cases still run.
            ADD_FAILURE() << "open succeeded";
        } catch (const SerialError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            if (c.error_number != 0) {
                EXPECT_EQ(e.error_number(), c.error_number) << e.what();
            }
            EXPECT_STRNE(e.what(), "");
        }
        // Matters most where the device itself could be opened and a later step failed: the port
        // must not count as open after that.
        EXPECT_FALSE(port->is_open());
    }
}

TEST(SerialPort, ExclusiveAccessEndsWithClose) {
    PseudoTerminal pty;
    auto first = make_serial_port();
    first->open(pty.slave_name());

    // The terminal's own exclusive flag: while held, an unprivileged open is refused; a
    // privileged one gets through but sees the flag.
    auto exclusive_flag = [&]() -> int {
        int fd = ::open(pty.slave_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EBUSY ? 1 : -1;
        int flag = -1;
        if (::ioctl(fd, TIOCGEXCL, &flag) != 0) flag = -1;
        ::close(fd);
        return flag;
    };
    EXPECT_EQ(exclusive_flag(), 1);

    first->close();
    EXPECT_FALSE(first->is_open());
    first->close();  // closing twice does nothing
    EXPECT_EQ(exclusive_flag(), 0) << "the device stays locked after close";

    auto second = make_serial_port();
    EXPECT_NO_THROW(second->open(pty.slave_name()));
    // The second port must let go first, since the reopening below would otherwise meet its
    // exclusive hold. That reopening shows that a closed port object can be used again.
    second->close();
    EXPECT_NO_THROW(first->open(pty.slave_name()));
}

TEST(SerialPort, OperationsOnAClosedPortAreTheCallersMistake) {
    auto port = make_serial_port();
    const std::uint8_t byte[1] = {0};
    // Runs one operation and returns the kind of the SerialError it threw, so that each
    // expectation fits on a line.
    auto kind_of = [](auto&& op) {
        try {
            op();
        } catch (const SerialError& e) {
            return e.kind();
        }
        return SerialError::Kind::unsupported;  // "did not throw" shows up as a mismatch
    };
    EXPECT_EQ(kind_of([&] { port->set_baud_rate(250000, soon()); }), SerialError::Kind::caller);
    EXPECT_EQ(kind_of([&] { port->write_all(byte, soon()); }), SerialError::Kind::caller);
    EXPECT_EQ(kind_of([&] { port->drain(soon()); }), SerialError::Kind::caller);

    OpenPort p;
    for (int bad : {0, -250000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kind_of([&] { p.port->set_baud_rate(bad, soon()); }), SerialError::Kind::caller);
    }
    EXPECT_EQ(kind_of([&] { p.port->open(p.pty.slave_name()); }), SerialError::Kind::caller);
    // The refused second open must leave the existing connection as it was.
    EXPECT_TRUE(p.port->is_open());
}

TEST(SerialPort, WriteAfterTheOtherEndWentAwayFailsWithTheSystemError) {
    OpenPort p;
    p.pty.close_master();
    const std::uint8_t frame[4] = {1, 2, 3, 4};
    // Write and drain share one try block, so the error may come from either of them.
    try {
        p.port->write_all(frame, soon());
        p.port->drain(soon());
        ADD_FAILURE() << "write succeeded";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialError::Kind::os);
        EXPECT_EQ(e.error_number(), EIO) << e.what();
    }
    p.port->close();
    EXPECT_FALSE(p.port->is_open());
}

// The line stops taking data when nobody reads the master: a write gives up at its deadline
// instead of blocking for ever, and the port still closes at once.
TEST(SerialPort, AWriteTheLineDoesNotTakeFailsAtItsDeadlineAndTheCloseDoesNotWait) {
    OpenPort p(PseudoTerminal::Master::unread);
    const std::vector<std::uint8_t> bytes(256 * 1024, 0x55);  // far more than a pty buffer holds
    const auto allowed = 300ms;
    // The deadline and the measured time both count from this instant, so a correct write can't
    // appear to have taken less than the 300 ms allowed.
    const auto before = std::chrono::steady_clock::now();
    try {
        p.port->write_all(bytes, before + allowed);
        ADD_FAILURE() << "the whole write went through";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialError::Kind::timeout) << e.what();
        // The message has to name the device.
        EXPECT_NE(std::string(e.what()).find(p.pty.slave_name()), std::string::npos) << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, allowed) << "gave up before its deadline";
    // The extra 5 s leave room for a slow machine; the check is only there to catch a write that
    // hangs.
    EXPECT_LT(took, allowed + 5s);

    // A deadline already past: fails at once, without waiting.
    const auto again = std::chrono::steady_clock::now();
    const std::uint8_t one[1] = {1};
    EXPECT_THROW(p.port->write_all(one, again), SerialError);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
    // Draining and changing the rate need no waiting on a pseudo-terminal: they succeed.
    EXPECT_NO_THROW(p.port->drain(soon()));
    EXPECT_NO_THROW(p.port->set_baud_rate(19200, soon()));

    // The master has still read nothing, so a close that waited for delivery would overrun the
    // one-second limit.
    const auto closing = std::chrono::steady_clock::now();
    p.port->close();
    EXPECT_FALSE(p.port->is_open());
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
}

TEST(SerialPort, SendAllowanceIsAFewTimesTheWireTimePlusTheMargin) {
    // Each byte takes 11 bits on the line: a start bit, 8 data bits and 2 stop bits. 513 bytes are
    // 5643 bits, at 4 µs each 22572 µs. One byte at 19200 baud takes 572.9 µs, expected here as
    // 573.
    EXPECT_EQ(wire_time(513, 250000), std::chrono::microseconds(22572));
    EXPECT_EQ(wire_time(1, 19200), std::chrono::microseconds(573));
    EXPECT_EQ(send_allowance(513, 250000), 4 * std::chrono::microseconds(22572) + SEND_ALLOWANCE_MARGIN);
    // With nothing to send the wire time is zero and the margin alone remains.
    EXPECT_EQ(send_allowance(0, 250000), SEND_ALLOWANCE_MARGIN);
}

struct AddressCase {
    const char* label;
    PortIdentity id;
    std::string text;
};

// Builds a USB identity in one expression for the table below. -1 stands for an unknown number and
// an empty string for an unknown text.
PortIdentity usb(int vid, int pid, std::string ser, std::string maker, std::string product, int bus, int address) {
    PortIdentity id;
    id.transport = PortIdentity::Transport::usb;
    id.usb_vid = vid;
    id.usb_pid = pid;
    id.serial_number = std::move(ser);
    id.manufacturer = std::move(maker);
    id.product = std::move(product);
    id.usb_bus = bus;
    id.usb_address = address;
    return id;
}

TEST(PortAddressText, ComposesTheKnownFieldsOnly) {
    PortIdentity native;
    native.transport = PortIdentity::Transport::native;
    PortIdentity bluetooth;
    bluetooth.transport = PortIdentity::Transport::bluetooth;
    bluetooth.bluetooth_address = "00:11:22:33:44:55";

    // An unknown field disappears together with its label, leaving no gap. Ids are padded to four
    // hex digits, so 0x0403 gives 0403, while bus and address are decimal, as in 3-17.
    const AddressCase cases[] = {
        {"full USB", usb(0x0403, 0x6001, "A12345", "ORVEN", "Config Cable", 1, 2),
         "USB VID:PID=0403:6001 SER=A12345 MANUFACTURER=ORVEN PRODUCT=Config Cable LOCATION=1-2"},
        {"ids in upper-case hex", usb(0x10c4, 0xea60, "", "", "", -1, -1), "USB VID:PID=10C4:EA60"},
        {"no ids", usb(-1, -1, "X1", "", "CP2102", 3, 17), "USB SER=X1 PRODUCT=CP2102 LOCATION=3-17"},
        {"nothing known of a USB port", usb(-1, -1, "", "", "", -1, -1), "USB"},
        {"native", native, "native"},
        {"bluetooth", bluetooth, "BLUETOOTH MAC=00:11:22:33:44:55"},
        {"unknown transport", PortIdentity{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(port_address_text(c.id), c.text);
    }
}

}  // namespace
