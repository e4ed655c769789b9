/*
 * Turns decoded frames, sizes and times into the words shown to the user. frame_words finds the
 * command in a table and calls arguments_of only when enough parameter bytes are there, which is
 * what lets the argument code index them without checks of its own. Codes missing from the tables
 * are shown as numbers, not dropped. The chunk functions work out a firmware chunk's place in its
 * image from the remaining length it carries.
 */
#include "app/line_words.h"

#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

#include "app/local_time.h"
#include "base/words.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// Reads high byte first and checks no bounds: the caller must know that at + 1 is inside the span.
// The result is 32 bits wide so that get_u32 can shift it by 16.
std::uint32_t get_u16(std::span<const std::uint8_t> p, std::size_t at) {
    return (std::uint32_t{p[at]} << 8) | std::uint32_t{p[at + 1]};
}

std::uint32_t get_u32(std::span<const std::uint8_t> p, std::size_t at) {
    return (get_u16(p, at) << 16) | get_u16(p, at + 2);
}

// What each command is called, and how many parameter bytes its arguments need to be told.
struct CommandWords {
    std::uint8_t code;
    const char* words;
    // Zero means the command is shown without arguments, even if parameters came with it. The
    // number must cover every byte arguments_of reads for that command.
    std::size_t parameters;  // the arguments are read only when at least this many are there
};

constexpr CommandWords COMMAND_WORDS[] = {
    {dmx_cmd::SET_TUBE_TYPE, WORDS("Set tube type"), 1},
    {dmx_cmd::SET_OPERATING_MODE, WORDS("Set operating mode"), 1},
    {dmx_cmd::SET_BLACKOUT_TIMEOUT, WORDS("Set auto blackout"), 4},
    {dmx_cmd::RESTART_TUBE, WORDS("Restart"), 0},
    {dmx_cmd::SYNC_TUBE, WORDS("Sync"), 0},
    {dmx_cmd::FACTORY_RESET_TUBE, WORDS("Factory reset"), 0},
    {dmx_cmd::SET_LED_OUTPUT, WORDS("Set LED mode"), 1},
    {dmx_cmd::SET_RGBW_STATIC_COLORS, WORDS("Set static colour"), 3},
    {dmx_cmd::SET_TW_STATIC_COLORS, WORDS("Set static tunable white"), 2},
    {dmx_cmd::SET_TUBE_ADDRESS, WORDS("Set address"), 2},
    {dmx_cmd::RESTORE_TUBE_ADDRESS, WORDS("Restore last address"), 0},
    {dmx_cmd::ENTER_BOOTLOADER, WORDS("Enter bootloader"), 0},
    {dmx_cmd::EXIT_BOOTLOADER, WORDS("Exit bootloader"), 0},
    {dmx_cmd::SET_UPDATE_FILESIZE, WORDS("Firmware size"), 4},
    {dmx_cmd::SET_UPDATE_DATA, WORDS("Firmware chunk"), 4},
    {dmx_cmd::SHOW_ADDRESS, WORDS("Signalize address"), 0},
    {dmx_cmd::SHOW_FIRMWARE_VERSION, WORDS("Signalize firmware version"), 0},
};

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFU);
    return text;
}

// A code the table lacks is shown as its decimal number, so an unexpected value stays visible.
template <typename Code, std::size_t N>
std::string name_or_code(const std::array<NamedCode<Code>, N>& table, Code code) {
    const auto name = name_for_code(table, code);
    return name ? std::string(*name) : fill(tr("code {}"), {std::to_string(code)});
}

// Precondition: `p` holds at least the count COMMAND_WORDS gives for this command. A case added
// here needs a matching count there.
std::string arguments_of(std::uint8_t command, std::span<const std::uint8_t> p) {
    switch (command) {
        case dmx_cmd::SET_TUBE_TYPE: return name_or_code(TUBE_TYPES, p[0]);
        case dmx_cmd::SET_OPERATING_MODE: return name_or_code(OPERATING_MODES, p[0]);
        case dmx_cmd::SET_BLACKOUT_TIMEOUT: return name_or_code(BLACKOUT_TIMEOUTS, get_u32(p, 0));
        case dmx_cmd::SET_LED_OUTPUT: {
            const auto mode = find_led_mode(p[0]);
            return mode ? std::string(mode->name) : fill(tr("code {}"), {hex2(p[0])});
        }
        case dmx_cmd::SET_RGBW_STATIC_COLORS:
            return fill(tr("R {}, G {}, B {}"), {std::to_string(p[0]), std::to_string(p[1]), std::to_string(p[2])});
        case dmx_cmd::SET_TW_STATIC_COLORS:
            return fill(tr("level {}, balance {}"), {std::to_string(p[0]), std::to_string(p[1])});
        // The wire counts addresses from 0 and people from 1: bytes 0 and 9 are shown as 10.
        case dmx_cmd::SET_TUBE_ADDRESS: return std::to_string(get_u16(p, 0) + 1);
        case dmx_cmd::SET_UPDATE_FILESIZE: return byte_count(get_u32(p, 0));
        case dmx_cmd::SET_UPDATE_DATA:
            // The first four bytes are the remaining length and the rest is data. The table's
            // minimum of 4 keeps the subtraction from wrapping.
            return fill(tr("{}, {} remaining"), {byte_count(p.size() - 4), std::to_string(get_u32(p, 0))});
        default: break;
    }
    return {};
}

}  // namespace

std::string target_words(int target) {
    return target == ALL_TUBES ? tr("all tubes") : fill(tr("tube {}"), {std::to_string(target)});
}

std::string byte_count(std::uintmax_t bytes) {
    return fill(tr_n("{} byte", "{} bytes", bytes), {std::to_string(bytes)});
}

std::string clock_text(std::chrono::system_clock::time_point time, bool milliseconds) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Whole seconds rounded down, so that a time before 1970 still shows its own second.
    auto seconds = since_epoch / 1000;
    auto ms = since_epoch % 1000;
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder. For
    // -1500 ms the parts are -1 s and -500 ms, which become -2 s and 500 ms.
    if (ms < 0) {
        ms += 1000;
        seconds -= 1;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    // If the local time can't be had, dashes of the same shape stand in for it.
    if (!local_time(whole, local)) return milliseconds ? "--:--:--.---" : "--:--:--";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string shown = text;
    if (milliseconds) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
        shown += text;
    }
    return shown;
}

std::string FrameWords::joined() const {
    if (arguments.empty()) return command;
    // A language may want a colon between them, or the arguments first.
    return fill(tr_in("a command with its arguments", "{1} {2}"), {command, arguments});
}

// A known command with too few parameters is still named, but without arguments, because reading
// them would run past the end.
FrameWords frame_words(const DecodedFrame& frame) {
    for (const CommandWords& entry : COMMAND_WORDS) {
        if (entry.code != frame.command) continue;
        FrameWords words{tr(entry.words), {}};
        if (frame.parameters.size() >= entry.parameters && entry.parameters > 0) {
            words.arguments = arguments_of(frame.command, frame.parameters);
        }
        return words;
    }
    // Not a command of this tool: its code and bytes as they are.
    FrameWords words{fill(tr("Command {}"), {hex2(frame.command)}), hex_bytes(frame.parameters)};
    return words;
}

// Returns 0 for other commands and for a chunk too short to hold its four length bytes.
std::size_t chunk_data_bytes(const DecodedFrame& frame) {
    if (frame.command != dmx_cmd::SET_UPDATE_DATA || frame.parameters.size() < 4) return 0;
    return frame.parameters.size() - 4;
}

// The 0 returned for a frame that is no whole chunk can't be mistaken for a place in the image,
// since chunk_number refuses 0.
std::uint32_t chunk_remaining(const DecodedFrame& frame) {
    if (frame.command != dmx_cmd::SET_UPDATE_DATA || frame.parameters.size() < 4) return 0;
    return get_u32(frame.parameters, 0);
}

// Rounds up: 150 bytes give 213 / 64 = 3 chunks, 64 give 1 and 0 give none. Widening to size_t
// first keeps the sum from wrapping near the 32-bit limit where size_t is 64 bits.
std::size_t chunk_count(std::uint32_t size) { return (std::size_t{size} + FW_CHUNK_SIZE - 1) / FW_CHUNK_SIZE; }

std::optional<std::size_t> chunk_number(std::uint32_t size, std::uint32_t remaining) {
    // Each chunk announces the length before it, so even the last has something remaining. This
    // test also keeps the subtraction below from wrapping.
    if (remaining == 0 || remaining > size) return std::nullopt;
    const std::uint32_t before = size - remaining;
    // A chunk can only start on a multiple of the chunk size. For 150 bytes, 86 remaining means 64
    // came before, which is chunk 2; 100 remaining would mean 50 before and gives nothing.
    if (before % FW_CHUNK_SIZE != 0) return std::nullopt;
    return before / FW_CHUNK_SIZE + 1;
}

}  // namespace orven
