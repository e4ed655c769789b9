#include "protocol/dmx.h"

#include <algorithm>

#include "protocol/crc16.h"

namespace orven {

namespace {

constexpr std::int64_t U32_LIMIT = std::int64_t{1} << 32;

constexpr std::array<CommandInfo, 17> COMMANDS{{
    {dmx_cmd::SET_TUBE_TYPE, "set_tube_type", 1, 1},
    {dmx_cmd::SET_OPERATING_MODE, "set_operating_mode", 1, 1},
    {dmx_cmd::SET_BLACKOUT_TIMEOUT, "set_blackout_timeout", 4, 4},
    {dmx_cmd::RESTART_TUBE, "restart_tube", 0, 0},
    {dmx_cmd::SYNC_TUBE, "sync_tube", 0, 0},
    {dmx_cmd::FACTORY_RESET_TUBE, "factory_reset_tube", 0, 0},
    {dmx_cmd::SET_LED_OUTPUT, "set_led_output", 1, 1},
    {dmx_cmd::SET_RGBW_STATIC_COLORS, "set_rgbw_static_colors", 3, 3},
    {dmx_cmd::SET_TW_STATIC_COLORS, "set_tw_static_colors", 2, 2},
    {dmx_cmd::SET_TUBE_ADDRESS, "set_tube_address", 2, 2},
    {dmx_cmd::RESTORE_TUBE_ADDRESS, "restore_tube_address", 0, 0},
    {dmx_cmd::ENTER_BOOTLOADER, "enter_bootloader", 0, 0},
    {dmx_cmd::EXIT_BOOTLOADER, "exit_bootloader", 0, 0},
    {dmx_cmd::SET_UPDATE_FILESIZE, "set_update_filesize", 4, 4},
    {dmx_cmd::SET_UPDATE_DATA, "set_update_data", 4 + 1, 4 + FW_CHUNK_SIZE},
    {dmx_cmd::SHOW_ADDRESS, "show_address", 0, 0},
    {dmx_cmd::SHOW_FIRMWARE_VERSION, "show_firmware_version", 0, 0},
}};


void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Target or tube address (1..65536) as it goes on the wire: the value minus 1.
std::uint16_t address_field(std::string_view what, int value) {
    if (value < 1 || value > ALL_TUBES) {
        throw DmxValueError(std::string(what) + " " + std::to_string(value) +
                            " does not fit its field: expected 1..65536");
    }
    return static_cast<std::uint16_t>(value - 1);
}

std::uint8_t byte_field(std::string_view what, int value) {
    if (value < 0 || value > 255) {
        throw DmxValueError(std::string(what) + " " + std::to_string(value) +
                            " does not fit its field: expected 0..255");
    }
    return static_cast<std::uint8_t>(value);
}

std::uint32_t u32_field(std::string_view what, std::int64_t value) {
    if (value < 0 || value >= U32_LIMIT) {
        throw DmxValueError(std::string(what) + " " + std::to_string(value) +
                            " does not fit its field: expected 0..4294967295");
    }
    return static_cast<std::uint32_t>(value);
}

template <typename Code, std::size_t N>
Code lookup(const std::array<NamedCode<Code>, N>& table, std::string_view what,
            std::string_view name) {
    if (auto code = code_for_name(table, name)) return *code;
    std::string known;
    for (const auto& entry : table) {
        known += known.empty() ? "\"" : ", \"";
        known += entry.name;
        known += '"';
    }
    throw DmxValueError("unknown " + std::string(what) + " \"" + std::string(name) +
                        "\": expected one of " + known);
}


}  // namespace

// ---- Building --------------------------------------------------------------------------------

DmxConfigPacket::DmxConfigPacket(int target) {
    const std::uint16_t field = address_field("target", target);
    bytes_.assign(packet::HEADER.begin(), packet::HEADER.end());
    put_u16(bytes_, field);
}

void DmxConfigPacket::set_tube_type(std::string_view tube_type) {
    const std::uint8_t code = lookup(TUBE_TYPES, "tube type", tube_type);
    bytes_.push_back(dmx_cmd::SET_TUBE_TYPE);
    bytes_.push_back(code);
}

void DmxConfigPacket::set_operating_mode(std::string_view mode) {
    const std::uint8_t code = lookup(OPERATING_MODES, "operating mode", mode);
    bytes_.push_back(dmx_cmd::SET_OPERATING_MODE);
    bytes_.push_back(code);
}

void DmxConfigPacket::set_blackout_timeout(std::string_view label) {
    const std::uint32_t seconds = lookup(BLACKOUT_TIMEOUTS, "blackout label", label);
    bytes_.push_back(dmx_cmd::SET_BLACKOUT_TIMEOUT);
    put_u32(bytes_, seconds);
}

void DmxConfigPacket::restart_tube() { bytes_.push_back(dmx_cmd::RESTART_TUBE); }

void DmxConfigPacket::sync_tube() { bytes_.push_back(dmx_cmd::SYNC_TUBE); }

void DmxConfigPacket::factory_reset_tube() { bytes_.push_back(dmx_cmd::FACTORY_RESET_TUBE); }

void DmxConfigPacket::set_led_output(std::string_view led_mode) {
    // A name outside the tables adds nothing: the packet stays without a command.
    if (auto mode = find_led_mode(led_mode)) {
        bytes_.push_back(dmx_cmd::SET_LED_OUTPUT);
        bytes_.push_back(mode->code);
    }
}

void DmxConfigPacket::set_rgbw_static_colors(const std::array<int, 3>& rgb) {
    const std::uint8_t r = byte_field("red", rgb[0]);
    const std::uint8_t g = byte_field("green", rgb[1]);
    const std::uint8_t b = byte_field("blue", rgb[2]);
    bytes_.insert(bytes_.end(), {dmx_cmd::SET_RGBW_STATIC_COLORS, r, g, b});
}

void DmxConfigPacket::set_tw_static_colors(const std::array<int, 2>& level_balance) {
    const std::uint8_t level = byte_field("level", level_balance[0]);
    const std::uint8_t balance = byte_field("balance", level_balance[1]);
    bytes_.insert(bytes_.end(), {dmx_cmd::SET_TW_STATIC_COLORS, level, balance});
}

void DmxConfigPacket::set_tube_address(int address) {
    const std::uint16_t field = address_field("new address", address);
    bytes_.push_back(dmx_cmd::SET_TUBE_ADDRESS);
    put_u16(bytes_, field);
}

void DmxConfigPacket::restore_tube_address() { bytes_.push_back(dmx_cmd::RESTORE_TUBE_ADDRESS); }

void DmxConfigPacket::enter_bootloader() { bytes_.push_back(dmx_cmd::ENTER_BOOTLOADER); }

void DmxConfigPacket::exit_bootloader() { bytes_.push_back(dmx_cmd::EXIT_BOOTLOADER); }

void DmxConfigPacket::set_update_filesize(std::int64_t size) {
    const std::uint32_t field = u32_field("file size", size);
    bytes_.push_back(dmx_cmd::SET_UPDATE_FILESIZE);
    put_u32(bytes_, field);
}

void DmxConfigPacket::set_update_data(std::int64_t remaining, std::span<const std::uint8_t> data) {
    const std::uint32_t field = u32_field("remaining length", remaining);
    if (data.empty() || data.size() > FW_CHUNK_SIZE) {
        throw DmxValueError("firmware data of " + std::to_string(data.size()) +
                            " bytes does not fit: expected 1..64 bytes");
    }
    bytes_.push_back(dmx_cmd::SET_UPDATE_DATA);
    put_u32(bytes_, field);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void DmxConfigPacket::show_address() { bytes_.push_back(dmx_cmd::SHOW_ADDRESS); }

void DmxConfigPacket::show_firmware_version() { bytes_.push_back(dmx_cmd::SHOW_FIRMWARE_VERSION); }

Frame DmxConfigPacket::get_message() const {
    // 1. Length: the bytes so far plus the two length bytes themselves.
    const std::size_t length = bytes_.size() + 2;
    if (length > packet::MAX_LENGTH) {
        // Only reachable by applying several commands to one packet; the CRC would not fit.
        throw DmxValueError("packet length " + std::to_string(length) +
                            " does not fit a frame: expected at most 511");
    }
    Frame frame{};  // 3. every byte after the CRC stays zero
    std::copy(bytes_.begin(), bytes_.begin() + packet::LENGTH_OFFSET, frame.begin());
    frame[packet::LENGTH_OFFSET] = static_cast<std::uint8_t>(length >> 8);
    frame[packet::LENGTH_OFFSET + 1] = static_cast<std::uint8_t>(length);
    std::copy(bytes_.begin() + packet::LENGTH_OFFSET, bytes_.end(), frame.begin() + packet::TARGET_OFFSET);

    // 2. Checksum over the L bytes, high byte first.
    const std::uint16_t crc = CRC16().calculate(std::span<const std::uint8_t>(frame.data(), length));
    frame[length] = static_cast<std::uint8_t>(crc >> 8);
    frame[length + 1] = static_cast<std::uint8_t>(crc);
    return frame;
}

// ---- Commands --------------------------------------------------------------------------------

const CommandInfo* find_command(std::uint8_t code) {
    for (const auto& info : COMMANDS) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

std::string_view command_name(std::uint8_t code) {
    const CommandInfo* info = find_command(code);
    return info ? info->name : std::string_view{};
}

std::optional<std::uint8_t> command_code(std::string_view name) {
    for (const auto& info : COMMANDS) {
        if (info.name == name) return info.code;
    }
    return std::nullopt;
}

}  // namespace orven
