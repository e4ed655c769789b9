#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/crc16.h"

using namespace orven;

namespace {

// Known table entries (CRC-16/ARC, reflected polynomial 0xA001), checked while compiling.
constexpr auto kTable = CRC16::make_table();
static_assert(kTable[0x00] == 0x0000);
static_assert(kTable[0x01] == 0xC0C1);
static_assert(kTable[0x02] == 0xC181);
static_assert(kTable[0x03] == 0x0140);
static_assert(kTable[0x80] == 0xA001);
static_assert(kTable[0xFE] == 0x8081);
static_assert(kTable[0xFF] == 0x4040);

struct CrcCase {
    const char* label;
    std::vector<std::uint8_t> data;
    bool modbus;
    std::uint16_t expected;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc16, KnownAnswers) {
    const std::vector<CrcCase> cases = {
        {"check value ARC", bytes_of("123456789"), false, 0xBB3D},
        {"check value MODBUS", bytes_of("123456789"), true, 0x4B37},
        {"empty ARC", {}, false, 0x0000},
        {"empty MODBUS", {}, true, 0xFFFF},
        {"single 0x01 ARC", {0x01}, false, 0xC0C1},
        {"single 0x01 MODBUS", {0x01}, true, 0x807E},
        {"single 0xFF ARC", {0xFF}, false, 0x4040},
        // Modbus read request 01 03 00 00 00 01, sent with CRC bytes 84 0A.
        {"modbus request", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, true, 0x0A84},
        // Packet bytes of the "restart all tubes" frame; the frame carries 02 E0.
        {"restart frame", {0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x20}, false, 0x02E0},
        {"address frame", {0x91, 0x01, 0xD2, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x40, 0x00, 0x09}, false,
         0xFB2D},
        {"blackout frame",
         {0x91, 0x01, 0xD2, 0x01, 0x00, 0x0D, 0x00, 0x06, 0x12, 0x00, 0x00, 0x01, 0x2C}, false,
         0x1CB5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CRC16(c.modbus).calculate(std::span<const std::uint8_t>(c.data)), c.expected);
        // The same bytes given as text, each character counting as its code.
        const std::string text(c.data.begin(), c.data.end());
        EXPECT_EQ(CRC16(c.modbus).calculate(std::string_view(text)), c.expected);
    }
}

TEST(Crc16, DefaultIsArcAndEachInstanceKeepsItsOwnStart) {
    // Constructing a Modbus instance between two ARC uses must not disturb either.
    const CRC16 arc;  // default: the form every packet uses
    const CRC16 modbus(true);
    EXPECT_EQ(arc.calculate(std::string_view("123456789")), 0xBB3D);
    EXPECT_EQ(modbus.calculate(std::string_view("123456789")), 0x4B37);
    EXPECT_EQ(arc.calculate(std::string_view("123456789")), 0xBB3D);
}

}  // namespace
