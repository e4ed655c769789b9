/*
 * Builds and decodes the 513-byte frames that carry tube commands. A DmxConfigPacket collects
 * header, target and command bytes in bytes_ without a length; get_message() then puts the length
 * in, adds the CRC and leaves the rest zero. decode_frame() takes the same layout apart, testing
 * from the outside in and stopping at the first mismatch, and describe_frame() puts the result
 * into words. The building side throws DmxValueError for a value that does not fit, while the
 * decoding side reports errors in its DecodeResult. Both decoding and describing rely on the
 * COMMANDS table for names and parameter sizes.
 */
#include "dmx.h"

#include <algorithm>
#include <cstdio>

#include "crc16.h"

namespace {

// Manufacturer packet header: start code 0x91, manufacturer 0x01D2, 0x01.
constexpr std::array<std::uint8_t, 4> PACKET_HEADER{0x91, 0x01, 0xD2, 0x01};
// Offsets in the finished frame. In bytes_ the two length bytes are still absent, so there the
// target starts at 4 and the first command at 6.
constexpr std::size_t LENGTH_OFFSET = 4;
constexpr std::size_t TARGET_OFFSET = 6;
constexpr std::size_t COMMAND_OFFSET = 8;
constexpr std::size_t PARAMETER_OFFSET = 9;
// The largest packet length whose CRC still fits the frame (L + 2 <= 513).
constexpr std::size_t MAX_PACKET_LENGTH = FRAME_SIZE - 2;
// One past the largest 32-bit value, held in 64 bits so that the comparison in u32_field() cannot
// wrap.
constexpr std::int64_t U32_LIMIT = std::int64_t{1} << 32;

// The two limits count the bytes after the command code; they differ only where a command carries
// data of variable size.
struct CommandInfo {
    std::uint8_t code;
    std::string_view name;
    std::size_t min_parameters;
    std::size_t max_parameters;
};

// The size must match the number of rows: with too few, the array would end in an all-zero row,
// and find_command(0) would return it as a command without a name. set_update_data takes 4 bytes
// of remaining length and at least one byte of data, hence its minimum of 5.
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

// The pointer leads into the constant table and so stays valid; it is null for an unknown code,
// which callers must check.
const CommandInfo* find_command(std::uint8_t code) {
    for (const auto& info : COMMANDS) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

std::string hex2(unsigned value) {
    char text[8];
    // The mask limits the output to two digits, so the text has four characters and is never cut
    // off.
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFU);
    return text;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFU);
    return text;
}

// "91 01 D2 01"
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two digits and the terminator.
    char text[4];
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        std::snprintf(text, sizeof text, "%02X", b);
        out += text;
    }
    return out;
}

// High byte first: 01 D2 reads as 0x01D2. The offset is not checked, so the caller must make sure
// that both bytes exist.
std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Each byte is widened to unsigned 32 bits before the shift, so a top byte of 0x80 or more
    // does not pass through a negative int.
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

// Only the low 16 bits are written; address_field() has already brought the value into that range.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// High byte first, the order get_u32() reads: 300 goes out as 00 00 01 2C.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Target or tube address (1..65536) as it goes on the wire: the value minus 1.
std::uint16_t address_field(std::string_view what, int value) {
    // Subtracting 1 makes the full range fit 16 bits: 1 becomes 0x0000, 512 becomes 0x01FF and
    // ALL_TUBES becomes 0xFFFF.
    if (value < 1 || value > ALL_TUBES) {
        throw DmxValueError(std::string(what) + " " + std::to_string(value) +
                            " does not fit its field: expected 1..65536");
    }
    return static_cast<std::uint16_t>(value - 1);
}

// Takes an int so that -1 or 256 is refused here instead of wrapping to a different byte.
std::uint8_t byte_field(std::string_view what, int value) {
    if (value < 0 || value > 255) {
        throw DmxValueError(std::string(what) + " " + std::to_string(value) +
                            " does not fit its field: expected 0..255");
    }
    return static_cast<std::uint8_t>(value);
}

// The signed 64-bit argument lets a negative or too large size be seen before it is narrowed;
// 4294967296 is the first value refused at the top.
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
    // Codes are returned by value in the table's own type, one byte for modes and types and 32
    // bits for blackout seconds.
    if (auto code = code_for_name(table, name)) return *code;
    std::string known;
    for (const auto& entry : table) {
        // Opens the quote, after a comma for all but the first name, which gives "A", "B".
        known += known.empty() ? "\"" : ", \"";
        known += entry.name;
        known += '"';
    }
    throw DmxValueError("unknown " + std::string(what) + " \"" + std::string(name) +
                        "\": expected one of " + known);
}

// The frame in the result keeps its initial value, so callers must look at `error` before they use
// it.
DecodeResult failure(DecodeError error, std::string detail) {
    DecodeResult result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

// ---- Building --------------------------------------------------------------------------------

DmxConfigPacket::DmxConfigPacket(int target) {
    // Checked before anything is stored, so a target out of range throws out of the constructor.
    const std::uint16_t field = address_field("target", target);
    bytes_.assign(PACKET_HEADER.begin(), PACKET_HEADER.end());
    put_u16(bytes_, field);
}

void DmxConfigPacket::set_tube_type(std::string_view tube_type) {
    // The name is looked up before the first push_back(), so an unknown name throws and leaves the
    // packet as it was. The other setters that can throw keep the same order.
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
    // The label is sent as its number of seconds, not as an index into the table.
    put_u32(bytes_, seconds);
}

void DmxConfigPacket::restart_tube() { bytes_.push_back(dmx_cmd::RESTART_TUBE); }

void DmxConfigPacket::sync_tube() { bytes_.push_back(dmx_cmd::SYNC_TUBE); }

void DmxConfigPacket::factory_reset_tube() { bytes_.push_back(dmx_cmd::FACTORY_RESET_TUBE); }

// Unlike the other setters that take a name, this one does not throw. If nothing else was added,
// get_message() gives packet length 8, which decode_frame() rejects with DecodeError::length.
void DmxConfigPacket::set_led_output(std::string_view led_mode) {
    // A name outside the table adds nothing: the packet stays without a command.
    if (auto code = code_for_name(LED_MODES, led_mode)) {
        bytes_.push_back(dmx_cmd::SET_LED_OUTPUT);
        bytes_.push_back(*code);
    }
}

void DmxConfigPacket::set_rgbw_static_colors(const std::array<int, 3>& rgb) {
    // All three channels are checked before the insert, so a bad blue does not leave a command
    // with only red and green behind.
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
    // The new address uses the same minus-1 form as the target, so address 1 is sent as 00 00.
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

// Appends one chunk of firmware. `remaining` is written as the caller gives it and is not compared
// with the size of `data`, so keeping the count is the caller's part.
void DmxConfigPacket::set_update_data(std::int64_t remaining, std::span<const std::uint8_t> data) {
    const std::uint32_t field = u32_field("remaining length", remaining);
    // An empty chunk is refused too, matching the minimum of 5 parameter bytes that decode_frame()
    // demands.
    if (data.empty() || data.size() > FW_CHUNK_SIZE) {
        throw DmxValueError("firmware data of " + std::to_string(data.size()) +
                            " bytes does not fit: expected 1..64 bytes");
    }
    bytes_.push_back(dmx_cmd::SET_UPDATE_DATA);
    put_u32(bytes_, field);
    // A full chunk of 64 bytes makes the command 1 + 4 + 64 = 69 bytes, and the packet length 8 +
    // 69 = 77.
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void DmxConfigPacket::show_address() { bytes_.push_back(dmx_cmd::SHOW_ADDRESS); }

void DmxConfigPacket::show_firmware_version() { bytes_.push_back(dmx_cmd::SHOW_FIRMWARE_VERSION); }

// Leaves bytes_ untouched, so it can be called again, also after further commands. For a lone
// restart_tube(), bytes_ holds 7 bytes, the length is 9 and the CRC lands at offsets 9 and 10.
Frame DmxConfigPacket::get_message() const {
    // 1. Length: the bytes so far plus the two length bytes themselves.
    const std::size_t length = bytes_.size() + 2;
    if (length > MAX_PACKET_LENGTH) {
        // Only reachable by applying several commands to one packet; the CRC would not fit.
        throw DmxValueError("packet length " + std::to_string(length) +
                            " does not fit a frame: expected at most 511");
    }
    Frame frame{};  // 3. every byte after the CRC stays zero
    std::copy(bytes_.begin(), bytes_.begin() + LENGTH_OFFSET, frame.begin());
    // Has to be in place before the checksum is taken, since the checksum covers these two bytes
    // as well.
    frame[LENGTH_OFFSET] = static_cast<std::uint8_t>(length >> 8);
    frame[LENGTH_OFFSET + 1] = static_cast<std::uint8_t>(length);
    // Target and commands move up by two to make room for the length.
    std::copy(bytes_.begin() + LENGTH_OFFSET, bytes_.end(), frame.begin() + TARGET_OFFSET);

    // 2. Checksum over the L bytes, high byte first.
    const std::uint16_t crc = CRC16().calculate(std::span<const std::uint8_t>(frame.data(), length));
    // The CRC follows the packet directly, so its place varies with the length; at the maximum of
    // 511 it fills the last two bytes, 511 and 512.
    frame[length] = static_cast<std::uint8_t>(crc >> 8);
    frame[length + 1] = static_cast<std::uint8_t>(crc);
    return frame;
}

// ---- Decoding --------------------------------------------------------------------------------

std::string_view decode_error_name(DecodeError error) {
    // There is no default label, so the compiler can warn when a new enumerator has no case; the
    // return below the switch catches values outside the enum.
    switch (error) {
        case DecodeError::none: return "none";
        case DecodeError::frame_size: return "frame_size";
        case DecodeError::header: return "header";
        case DecodeError::length: return "length";
        case DecodeError::crc: return "crc";
        case DecodeError::padding: return "padding";
        case DecodeError::unknown_command: return "unknown_command";
        case DecodeError::parameter_length: return "parameter_length";
        case DecodeError::parameter_value: return "parameter_value";
    }
    return "unknown";
}

std::string_view command_name(std::uint8_t code) {
    const CommandInfo* info = find_command(code);
    // An empty view means unknown; describe_frame() relies on this to fall back to the hex code.
    return info ? info->name : std::string_view{};
}

std::optional<std::uint8_t> command_code(std::string_view name) {
    for (const auto& info : COMMANDS) {
        // The comparison is exact, letter case included.
        if (info.name == name) return info.code;
    }
    return std::nullopt;
}

DecodeResult decode_frame(std::span<const std::uint8_t> frame) {
    // With the size settled first, the fixed offsets read below are all inside the frame.
    if (frame.size() != FRAME_SIZE) {
        return failure(DecodeError::frame_size, "expected 513 bytes, got " +
                                                    std::to_string(frame.size()));
    }
    const auto header = frame.first(PACKET_HEADER.size());
    if (!std::equal(header.begin(), header.end(), PACKET_HEADER.begin())) {
        return failure(DecodeError::header,
                       "expected 91 01 D2 01 at offset 0, got " + hex_bytes(header));
    }

    const std::size_t length = get_u16(frame, LENGTH_OFFSET);
    // Header, length and target alone make 8 bytes; this case gets its own message because only
    // the command is absent.
    if (length == COMMAND_OFFSET) {
        return failure(DecodeError::length,
                       "packet length 8 carries no command byte: expected 9..511");
    }
    // This must come before the CRC is read: the upper bound keeps its two bytes inside the frame,
    // and the lower one keeps the parameter count below from wrapping under zero.
    if (length < PARAMETER_OFFSET || length > MAX_PACKET_LENGTH) {
        return failure(DecodeError::length, "expected packet length 9..511, got " +
                                                std::to_string(length));
    }

    // Computed over the same bytes as in get_message(), the length field included. From here on,
    // the contents are known to match their checksum.
    const std::uint16_t expected_crc =
        CRC16().calculate(frame.first(length));
    const std::uint16_t sent_crc = get_u16(frame, length);
    if (sent_crc != expected_crc) {
        return failure(DecodeError::crc, "expected CRC " + hex4(expected_crc) + " at offset " +
                                             std::to_string(length) + ", got " + hex4(sent_crc));
    }

    // For packet length 9 this covers offsets 11 to 512; when the length is 511 there is no
    // padding and the loop does not run.
    for (std::size_t i = length + 2; i < FRAME_SIZE; ++i) {
        if (frame[i] != 0) {
            return failure(DecodeError::padding, "expected 0x00 after the CRC, got " +
                                                     hex2(frame[i]) + " at offset " +
                                                     std::to_string(i));
        }
    }

    const std::uint8_t code = frame[COMMAND_OFFSET];
    const CommandInfo* info = find_command(code);
    if (!info) {
        return failure(DecodeError::unknown_command, "command code " + hex2(code) +
                                                         " is not a known command");
    }

    // Everything between the command code and the CRC counts as parameters of one command, so a
    // packet with several commands is judged by the first code alone.
    const auto parameters = frame.subspan(PARAMETER_OFFSET, length - PARAMETER_OFFSET);
    if (parameters.size() < info->min_parameters || parameters.size() > info->max_parameters) {
        std::string expected = std::to_string(info->min_parameters);
        // Shown as a range only where the limits differ: "5..68" for set_update_data with chunks
        // of 64 bytes, but "3" for the RGBW colours.
        if (info->max_parameters != info->min_parameters) {
            expected += ".." + std::to_string(info->max_parameters);
        }
        return failure(DecodeError::parameter_length,
                       std::string(info->name) + " expects " + expected +
                           " parameter bytes, got " + std::to_string(parameters.size()));
    }

    // Uses `info`, which is known not to be null by now.
    auto bad_value = [&](std::string_view what, std::string value) {
        return failure(DecodeError::parameter_value, std::string(info->name) + ": " +
                                                         std::string(what) + " " + value +
                                                         " names nothing");
    };
    // Only parameters that stand for a table entry can be wrong here; colours, addresses, sizes
    // and data take any bytes. The count check above makes the reads of parameters[0] and of the
    // four blackout bytes valid.
    switch (code) {
        case dmx_cmd::SET_TUBE_TYPE:
            if (!name_for_code(TUBE_TYPES, parameters[0])) {
                return bad_value("tube type code", hex2(parameters[0]));
            }
            break;
        case dmx_cmd::SET_OPERATING_MODE:
            if (!name_for_code(OPERATING_MODES, parameters[0])) {
                return bad_value("operating mode code", hex2(parameters[0]));
            }
            break;
        case dmx_cmd::SET_LED_OUTPUT:
            if (!name_for_code(LED_MODES, parameters[0])) {
                return bad_value("LED mode code", hex2(parameters[0]));
            }
            break;
        case dmx_cmd::SET_BLACKOUT_TIMEOUT: {
            const std::uint32_t seconds = get_u32(parameters, 0);
            if (!name_for_code(BLACKOUT_TIMEOUTS, seconds)) {
                return bad_value("blackout timeout of", std::to_string(seconds) + " s");
            }
            break;
        }
        default:
            break;
    }

    // `error` is left at its initial value, which therefore has to mean success.
    DecodeResult result;
    const std::uint16_t target = get_u16(frame, TARGET_OFFSET);
    // Undoes the minus 1 of address_field(): 0x0000 is tube 1 and 0x01FF is tube 512. The sum is
    // an int and does not wrap at 16 bits.
    result.frame.target = target == 0xFFFF ? ALL_TUBES : target + 1;
    result.frame.command = code;
    // Copied, so the result does not depend on the caller's buffer.
    result.frame.parameters.assign(parameters.begin(), parameters.end());
    return result;
}

// Accepts a DecodedFrame from any source, not just from decode_frame(), so it checks the parameter
// count itself and never fails on an unknown code.
std::string describe_frame(const DecodedFrame& frame) {
    std::string line = "target ";
    line += frame.target == ALL_TUBES ? std::string("all") : std::to_string(frame.target);
    line += ": ";
    const std::string_view name = command_name(frame.command);
    line += name.empty() ? "command " + hex2(frame.command) : std::string(name);

    const std::span<const std::uint8_t> p(frame.parameters);
    const CommandInfo* info = find_command(frame.command);
    // The cases below index into `p` without further checks and depend on this test.
    const bool sized = info && p.size() >= info->min_parameters && p.size() <= info->max_parameters;
    if (!sized) {
        // Not something decode_frame() accepts; show the raw bytes.
        if (!p.empty()) line.append(" ").append(hex_bytes(p));
        return line;
    }

    // Generic in the code's type, so that it serves one-byte codes as well as 32-bit seconds. A
    // value outside the table shows as "?" with its number still printed after it.
    auto named = [&](auto code, auto table) {
        const auto text = name_for_code(table, code);
        return text ? std::string(*text) : std::string("?");
    };
    switch (frame.command) {
        case dmx_cmd::SET_TUBE_TYPE:
            line += " " + named(p[0], TUBE_TYPES) + " (" + hex2(p[0]) + ")";
            break;
        case dmx_cmd::SET_OPERATING_MODE:
            line += " " + named(p[0], OPERATING_MODES) + " (" + hex2(p[0]) + ")";
            break;
        case dmx_cmd::SET_LED_OUTPUT:
            line += " " + named(p[0], LED_MODES) + " (" + hex2(p[0]) + ")";
            break;
        case dmx_cmd::SET_BLACKOUT_TIMEOUT: {
            const std::uint32_t seconds = get_u32(p, 0);
            line += " " + named(seconds, BLACKOUT_TIMEOUTS) + " (" + std::to_string(seconds) + " s)";
            break;
        }
        case dmx_cmd::SET_RGBW_STATIC_COLORS:
            line += " r " + std::to_string(p[0]) + ", g " + std::to_string(p[1]) + ", b " +
                    std::to_string(p[2]);
            break;
        case dmx_cmd::SET_TW_STATIC_COLORS:
            line += " level " + std::to_string(p[0]) + ", balance " + std::to_string(p[1]);
            break;
        case dmx_cmd::SET_TUBE_ADDRESS:
            // Back from the wire form: 01 FF is shown as 512.
            line += " " + std::to_string(get_u16(p, 0) + 1);
            break;
        case dmx_cmd::SET_UPDATE_FILESIZE:
            line += " " + std::to_string(get_u32(p, 0)) + " bytes";
            break;
        case dmx_cmd::SET_UPDATE_DATA: {
            constexpr std::size_t shown = 8;
            // The first four bytes are the remaining length; `sized` guarantees at least one byte
            // after them.
            const auto data = p.subspan(4);
            line += " remaining " + std::to_string(get_u32(p, 0)) + ", " +
                    std::to_string(data.size()) + " bytes " +
                    hex_bytes(data.first(std::min(shown, data.size())));
            // Marks that data was left out: a chunk of 64 bytes shows its first 8 and then the
            // dots, while one of 8 is shown whole.
            if (data.size() > shown) line += " ...";
            break;
        }
        // The remaining known commands have no parameters, so the name says it all.
        default:
            break;
    }
    return line;
}
