#pragma once
// Configuration packets: one command for one tube (or all tubes) in one DMX frame with the
// alternate start code 0x91, closed by a CRC-16. Also the inverse: decoding a frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Target meaning "every tube"; on the wire 0xFFFF.
inline constexpr int ALL_TUBES = 65536;

// Start code plus 512 DMX slots.
inline constexpr std::size_t FRAME_SIZE = 513;
using Frame = std::array<std::uint8_t, FRAME_SIZE>;

// A value that does not fit its field (target, address, colour, size, unknown name...).
// No frame is produced for it.
class DmxValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Command codes (the byte at offset 8).
namespace dmx_cmd {
inline constexpr std::uint8_t SET_TUBE_TYPE = 0x10;
inline constexpr std::uint8_t SET_OPERATING_MODE = 0x11;
inline constexpr std::uint8_t SET_BLACKOUT_TIMEOUT = 0x12;
inline constexpr std::uint8_t RESTART_TUBE = 0x20;
inline constexpr std::uint8_t SYNC_TUBE = 0x21;
inline constexpr std::uint8_t FACTORY_RESET_TUBE = 0x22;
inline constexpr std::uint8_t SET_LED_OUTPUT = 0x30;
inline constexpr std::uint8_t SET_RGBW_STATIC_COLORS = 0x31;
inline constexpr std::uint8_t SET_TW_STATIC_COLORS = 0x32;
inline constexpr std::uint8_t SET_TUBE_ADDRESS = 0x40;
inline constexpr std::uint8_t RESTORE_TUBE_ADDRESS = 0x41;
inline constexpr std::uint8_t ENTER_BOOTLOADER = 0x50;
inline constexpr std::uint8_t EXIT_BOOTLOADER = 0x51;
inline constexpr std::uint8_t SET_UPDATE_FILESIZE = 0x52;
inline constexpr std::uint8_t SET_UPDATE_DATA = 0x53;
inline constexpr std::uint8_t SHOW_ADDRESS = 0x60;
inline constexpr std::uint8_t SHOW_FIRMWARE_VERSION = 0x61;
}  // namespace dmx_cmd

// Firmware data chunk size.
inline constexpr std::size_t FW_CHUNK_SIZE = 64;

template <typename Code>
struct NamedCode {
    std::string_view name;
    Code code;
};

// Name tables: the names are the texts the user picks (window lists, companion arguments).
inline constexpr std::array<NamedCode<std::uint8_t>, 3> TUBE_TYPES{{
    {"RGBW Tube", 0x00}, {"TW Tube", 0x01}, {"MV4R Tube", 0x02}}};
inline constexpr std::array<NamedCode<std::uint8_t>, 3> OPERATING_MODES{{
    {"live", 0x00}, {"config", 0x01}, {"test", 0x02}}};
inline constexpr std::array<NamedCode<std::uint8_t>, 17> LED_MODES{{
    {"CHANNEL_CONTROL (8Bit)", 0x01}, {"CHANNEL_CONTROL (16Bit)", 0x02},
    {"RGBW (8Bit)", 0x11},            {"RGBW (16Bit)", 0x12},
    {"RGBW (Static)", 0x13},          {"RGBW_MIX (8Bit)", 0x21},
    {"RGBW_MIX (16Bit)", 0x22},       {"RGBW_MIX (Static)", 0x23},
    {"RGB (8Bit)", 0x31},             {"RGB (16Bit)", 0x32},
    {"RGB (Static)", 0x33},           {"W (8Bit)", 0x41},
    {"W (16Bit)", 0x42},              {"W (Static)", 0x43},
    {"TW (8Bit)", 0x51},              {"TW (16Bit)", 0x52},
    {"TW (Static)", 0x53}}};
inline constexpr std::array<NamedCode<std::uint32_t>, 9> BLACKOUT_TIMEOUTS{{
    {"Disabled", 0}, {"1s", 1},     {"5s", 5},       {"10s", 10},    {"30s", 30},
    {"1min", 60},    {"5min", 300}, {"10min", 600},  {"30min", 1800}}};

// Lookups in the name tables above: the code for an exact name, or the name for a code.
template <typename Code, std::size_t N>
constexpr std::optional<Code> code_for_name(const std::array<NamedCode<Code>, N>& table,
                                            std::string_view name) {
    for (const auto& entry : table) {
        if (entry.name == name) return entry.code;
    }
    return std::nullopt;
}

template <typename Code, std::size_t N>
constexpr std::optional<std::string_view> name_for_code(const std::array<NamedCode<Code>, N>& table,
                                                        Code code) {
    for (const auto& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return std::nullopt;
}

// Builds one configuration packet. Apply exactly one command operation, then get_message().
class DmxConfigPacket {
public:
    // target: 1..512 or ALL_TUBES (any value 1..65536 fits the field); otherwise DmxValueError.
    explicit DmxConfigPacket(int target);

    void set_tube_type(std::string_view tube_type);          // DmxValueError for an unknown name
    void set_operating_mode(std::string_view mode);           // "live", "config", "test"
    void set_blackout_timeout(std::string_view label);        // one of BLACKOUT_TIMEOUTS
    void restart_tube();
    void sync_tube();
    void factory_reset_tube();
    // An LED mode name that is not in LED_MODES appends nothing (the packet then has no command).
    void set_led_output(std::string_view led_mode);
    void set_rgbw_static_colors(const std::array<int, 3>& rgb);  // each 0..255
    void set_tw_static_colors(const std::array<int, 2>& level_balance);  // each 0..255
    void set_tube_address(int address);                       // 1..65536 fits; the window sends 1..512
    void restore_tube_address();
    void enter_bootloader();
    void exit_bootloader();
    void set_update_filesize(std::int64_t size);               // 0 .. 2^32-1
    void set_update_data(std::int64_t remaining, std::span<const std::uint8_t> data);  // data 1..64 bytes
    void show_address();
    void show_firmware_version();

    // Inserts the length, appends the CRC (high byte first) and pads to 513 bytes.
    Frame get_message() const;

private:
    std::vector<std::uint8_t> bytes_;  // header, target, command and parameters (no length yet)
};

// ---- Decoding: the inverse of get_message() --------------------------------------------------

enum class DecodeError {
    none,
    frame_size,        // not 513 bytes
    header,            // start code / manufacturer header wrong
    length,            // packet length field impossible (below 9 or beyond the frame)
    crc,               // checksum does not match
    padding,           // a byte after the CRC is not zero
    unknown_command,   // command code not in the table
    parameter_length,  // parameter count wrong for the command
    parameter_value,   // a parameter byte names nothing (unknown LED mode code, blackout seconds...)
};

std::string_view decode_error_name(DecodeError error);

struct DecodedFrame {
    int target = 0;                      // 1..65536; ALL_TUBES for 0xFFFF
    std::uint8_t command = 0;
    std::vector<std::uint8_t> parameters;
};

struct DecodeResult {
    DecodeError error = DecodeError::none;
    std::string detail;                  // what was expected and what arrived
    DecodedFrame frame;                  // valid when error == none
    bool ok() const { return error == DecodeError::none; }
};

DecodeResult decode_frame(std::span<const std::uint8_t> frame);

// Name of a command code ("restart_tube"), empty if unknown.
std::string_view command_name(std::uint8_t code);

// Code of a command name ("restart_tube" -> 0x20), nullopt if unknown.
std::optional<std::uint8_t> command_code(std::string_view name);

// One line describing a decoded frame, e.g. "target all: set_blackout_timeout 5min (300 s)".
std::string describe_frame(const DecodedFrame& frame);
