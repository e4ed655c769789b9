#pragma once
// Configuration packets: one command for one tube (or all tubes) in one DMX frame with the
// alternate start code 0x91, closed by a CRC-16.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/modes.h"

namespace orven {

// Target meaning "every tube"; on the wire 0xFFFF.
inline constexpr int ALL_TUBES = 65536;

// Start code plus 512 DMX slots.
inline constexpr std::size_t FRAME_SIZE = 513;
using Frame = std::array<std::uint8_t, FRAME_SIZE>;

// Why no frame is produced for a packet: a value that does not fit its field (target, address,
// colour, size, data length), a name that is not in its table, or more bytes than a frame holds.
enum class PacketError { out_of_range, unknown_name, too_long };
using FrameResult = Result<Frame, PacketError>;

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

// Layout of a configuration packet inside the frame.
namespace packet {
// Start code 0x91, manufacturer 0x01D2, 0x01: the first four bytes of every packet.
inline constexpr std::array<std::uint8_t, 4> HEADER{0x91, 0x01, 0xD2, 0x01};
inline constexpr std::size_t LENGTH_OFFSET = 4;     // u16 packet length L (up to the last command byte)
inline constexpr std::size_t TARGET_OFFSET = 6;     // u16 tube address minus 1, 0xFFFF for all tubes
inline constexpr std::size_t COMMAND_OFFSET = 8;    // command code
inline constexpr std::size_t PARAMETER_OFFSET = 9;  // command parameters
// The largest packet length whose CRC still fits the frame (L + 2 <= 513).
inline constexpr std::size_t MAX_LENGTH = FRAME_SIZE - 2;
}  // namespace packet

// What each command code is called and how many parameter bytes it carries.
struct CommandInfo {
    std::uint8_t code;
    std::string_view name;  // the builder operation, e.g. "restart_tube"
    std::size_t min_parameters;
    std::size_t max_parameters;
};

// The command of a code, or nullptr for a code that is not a command.
const CommandInfo* find_command(std::uint8_t code);
// Name of a command code ("restart_tube"), empty if unknown.
std::string_view command_name(std::uint8_t code);
// Code of a command name ("restart_tube" -> 0x20), nullopt if unknown.
std::optional<std::uint8_t> command_code(std::string_view name);

// Builds one configuration packet. Apply exactly one command operation, then get_message().
//
// A value that does not fit its field makes the packet fail: the operation appends nothing, the
// operations after it do nothing, and get_message() returns the failure (the first one) instead
// of a frame, with words that say what did not fit and what would ("red 300 does not fit its
// field: expected 0..255").
class DmxConfigPacket {
public:
    // target: 1..512 or ALL_TUBES (any value 1..65536 fits the field).
    explicit DmxConfigPacket(int target);

    void set_tube_type(std::string_view tube_type);          // "RGBW Tube", "TW Tube", "MV4R Tube"
    void set_operating_mode(std::string_view mode);           // "live", "config", "test"
    void set_blackout_timeout(std::string_view label);        // one of BLACKOUT_TIMEOUTS
    void restart_tube();
    void sync_tube();
    void factory_reset_tube();
    // A name that is no LED mode (see find_led_mode) appends nothing: the packet then has no command.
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

    // Inserts the length, appends the CRC (high byte first) and pads to 513 bytes; or the
    // failure of the packet.
    FrameResult get_message() const;

private:
    // Records the packet's failure; the operations after it append nothing.
    void refuse(PacketError kind, std::string words);
    bool failed() const { return failure_.has_value(); }

    std::vector<std::uint8_t> bytes_;  // header, target, command and parameters (no length yet)
    std::optional<Failure<PacketError>> failure_;
};

}  // namespace orven
