#pragma once
// CRC-16/ARC (and CRC-16/MODBUS with the Modbus flag), table-driven.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orven {

class CRC16 {
public:
    // Reflected form of the polynomial 0x8005.
    static constexpr std::uint16_t crc16_constant = 40961;  // 0xA001

    // The lookup table: entry i is i shifted right eight times, XOR-ing crc16_constant after each
    // shift that drops a 1 bit. constexpr so known entries can be checked at compile time.
    static constexpr std::array<std::uint16_t, 256> make_table() {
        std::array<std::uint16_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t value = static_cast<std::uint16_t>(i);
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1U) ? static_cast<std::uint16_t>((value >> 1) ^ crc16_constant)
                                     : static_cast<std::uint16_t>(value >> 1);
            }
            table[i] = value;
        }
        return table;
    }

    // modbus_flag false: register starts at 0x0000 (CRC-16/ARC, used by every packet).
    // modbus_flag true:  register starts at 0xFFFF (CRC-16/MODBUS).
    explicit CRC16(bool modbus_flag = false);

    std::uint16_t calculate(std::span<const std::uint8_t> input_data) const;
    // Text: each character counts as its code (0..255).
    std::uint16_t calculate(std::string_view input_data) const;

private:
    bool modbus_flag_;
    const std::array<std::uint16_t, 256>& table_;  // built once, shared by all instances
};

}  // namespace orven
