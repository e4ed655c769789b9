#include "protocol/crc16.h"

namespace orven {

namespace {

// The one table every CRC16 shares. Built on first use, i.e. when the first CRC16 is
// constructed; initialisation of a function-local static is thread-safe.
const std::array<std::uint16_t, 256>& shared_table() {
    static const std::array<std::uint16_t, 256> table = CRC16::make_table();
    return table;
}

constexpr std::uint16_t run(const std::array<std::uint16_t, 256>& table, std::uint16_t crc,
                            std::string_view data) {
    for (char c : data) {
        const auto b = static_cast<std::uint8_t>(c);
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ b) & 0xFFU]);
    }
    return crc;
}

constexpr auto kTable = CRC16::make_table();
static_assert(kTable[0x00] == 0x0000 && kTable[0x01] == 0xC0C1 && kTable[0x80] == 0xA001 &&
              kTable[0xFF] == 0x4040);
static_assert(run(kTable, 0x0000, "123456789") == 0xBB3D);  // CRC-16/ARC check value
static_assert(run(kTable, 0xFFFF, "123456789") == 0x4B37);  // CRC-16/MODBUS check value

}  // namespace

CRC16::CRC16(bool modbus_flag) : modbus_flag_(modbus_flag), table_(shared_table()) {}

std::uint16_t CRC16::calculate(std::span<const std::uint8_t> input_data) const {
    std::uint16_t crc = modbus_flag_ ? 0xFFFF : 0x0000;
    for (std::uint8_t b : input_data) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table_[(crc ^ b) & 0xFFU]);
    }
    return crc;
}

std::uint16_t CRC16::calculate(std::string_view input_data) const {
    return run(table_, modbus_flag_ ? 0xFFFF : 0x0000, input_data);
}

}  // namespace orven
