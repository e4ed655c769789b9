// The Windows serial port where no COM port is needed: open failures sorted by the errno values
// the cable sorts them by, and the caller's mistakes. (Bytes, rates and line settings on a real
// line: the companion's wire tests under wine, on a COM port mapped to a pseudo-terminal.)

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "line/serial_port.h"

using namespace orven;

namespace {

Deadline soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(1); }

TEST(WindowsSerialPort, OpenFailuresSayWhatWentWrongAndLeaveThePortClosed) {
    const auto file = std::filesystem::temp_directory_path() / "orven-not-a-port.txt";
    std::ofstream(file) << "text";
    struct Case {
        const char* label;
        std::string name;
        SerialError::Kind kind;
        int error_number;
    };
    const Case cases[] = {
        {"empty name", "", SerialError::Kind::caller, 0},
        {"no such port", "COM199", SerialError::Kind::os, ENOENT},
        {"no such port, device form", "\\\\.\\COM198", SerialError::Kind::os, ENOENT},
        {"the null device", "NUL", SerialError::Kind::os, ENOTTY},
        {"a file", file.string(), SerialError::Kind::os, ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto port = make_serial_port();
        try {
            port->open(c.name);
            ADD_FAILURE() << "open succeeded";
        } catch (const SerialError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.error_number(), c.error_number) << e.what();
            if (!c.name.empty()) {
                EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            }
        }
        EXPECT_FALSE(port->is_open());
    }
    std::filesystem::remove(file);
}

TEST(WindowsSerialPort, OperationsOnAClosedPortAreTheCallersMistake) {
    auto port = make_serial_port();
    const std::uint8_t byte[1] = {0};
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
    port->close();  // closing a closed port does nothing
    EXPECT_FALSE(port->is_open());
}

}  // namespace
