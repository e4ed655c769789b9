#include "protocol/frame_decoder.h"

#include <algorithm>
#include <cstdio>

#include "protocol/crc16.h"

namespace orven {

namespace {

// The mask limits the output to two digits, so the text and its terminator always fit the buffer.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFU);
    return text;
}

// At most "0x" plus four digits and the terminator, 7 of the 8 characters, thanks to the mask.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFU);
    return text;
}

// High byte first, the counterpart of put_u16() in the builder. There is no bounds check: the
// caller must make sure that offset + 1 is inside the span.
std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a byte of 0x80 or
// more shifted by 24 would reach the sign bit. The caller guarantees four bytes from offset on.
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

Failure<DecodeError> failure(DecodeError error, std::string detail) { return fail(error, std::move(detail)); }

}  // namespace

// The separator is added before every byte but the first, so there is no trailing space, and an
// empty span gives an empty string.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    char text[4];
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        std::snprintf(text, sizeof text, "%02X", b);
        out += text;
    }
    return out;
}

// The switch has no default, so a compiler can warn when a new enumerator is not handled. The
// final return covers values outside the enumeration.
std::string_view decode_error_name(DecodeError error) {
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

DecodeResult decode_frame(std::span<const std::uint8_t> frame) {
    // Must stay first: the fixed offsets read below are only valid in a frame of full size.
    if (frame.size() != FRAME_SIZE) {
        return failure(DecodeError::frame_size, "expected 513 bytes, got " +
                                                    std::to_string(frame.size()));
    }
    const auto header = frame.first(packet::HEADER.size());
    if (!std::equal(header.begin(), header.end(), packet::HEADER.begin())) {
        return failure(DecodeError::header,
                       "expected 91 01 D2 01 at offset 0, got " + hex_bytes(header));
    }

    const std::size_t length = get_u16(frame, packet::LENGTH_OFFSET);
    // Length 8 is just header, length and target (4 + 2 + 2). The builder produces it when no
    // command was appended, for instance after set_led_output() with an unknown name, so it gets
    // its own message.
    if (length == packet::COMMAND_OFFSET) {
        return failure(DecodeError::length,
                       "packet length 8 carries no command byte: expected 9..511");
    }
    // The upper bound keeps the CRC inside the frame: with length 511 it occupies offsets 511 and
    // 512, the last two. The lower bound keeps the parameter count below from wrapping.
    if (length < packet::PARAMETER_OFFSET || length > packet::MAX_LENGTH) {
        return failure(DecodeError::length, "expected packet length 9..511, got " +
                                                std::to_string(length));
    }

    // Covers the same bytes as in get_message(): header, length field, target, command and
    // parameters.
    const std::uint16_t expected_crc =
        CRC16().calculate(frame.first(length));
    const std::uint16_t sent_crc = get_u16(frame, length);
    if (sent_crc != expected_crc) {
        return failure(DecodeError::crc, "expected CRC " + hex4(expected_crc) + " at offset " +
                                             std::to_string(length) + ", got " + hex4(sent_crc));
    }

    // With length 511 the loop starts at 513 and has nothing to check.
    for (std::size_t i = length + 2; i < FRAME_SIZE; ++i) {
        if (frame[i] != 0) {
            return failure(DecodeError::padding, "expected 0x00 after the CRC, got " +
                                                     hex2(frame[i]) + " at offset " +
                                                     std::to_string(i));
        }
    }

    // Looked up only after the CRC matched, so a code damaged on the way is normally reported as a
    // crc failure and not as an unknown command.
    const std::uint8_t code = frame[packet::COMMAND_OFFSET];
    const CommandInfo* info = find_command(code);
    if (!info) {
        return failure(DecodeError::unknown_command, "command code " + hex2(code) +
                                                         " is not a known command");
    }

    // The length counts from offset 0, so 9 gives no parameters and 77 gives 68, a full firmware
    // chunk with its remaining length.
    const auto parameters = frame.subspan(packet::PARAMETER_OFFSET, length - packet::PARAMETER_OFFSET);
    if (parameters.size() < info->min_parameters || parameters.size() > info->max_parameters) {
        std::string expected = std::to_string(info->min_parameters);
        // A fixed count is shown as one number, a variable one as a range such as "5..68".
        if (info->max_parameters != info->min_parameters) {
            expected += ".." + std::to_string(info->max_parameters);
        }
        return failure(DecodeError::parameter_length,
                       std::string(info->name) + " expects " + expected +
                           " parameter bytes, got " + std::to_string(parameters.size()));
    }

    // Reads info, so it may only be used after the null check above.
    auto bad_value = [&](std::string_view what, std::string value) {
        return failure(DecodeError::parameter_value, std::string(info->name) + ": " +
                                                         std::string(what) + " " + value +
                                                         " names nothing");
    };
    // Only parameters that stand for a table entry are checked here. Reading parameters[0] or four
    // bytes is fine because the count was checked against the table. Colours, addresses and sizes
    // fall to the default, as every value of their fields is meaningful.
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
            if (!find_led_mode(parameters[0])) {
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

    DecodedFrame decoded;
    const std::uint16_t target = get_u16(frame, packet::TARGET_OFFSET);
    // Undoes the minus 1 of the wire form: 0x0000 is tube 1, 0x01FF is tube 512.
    decoded.target = target == 0xFFFF ? ALL_TUBES : target + 1;
    decoded.command = code;
    // Copies the bytes, so the result does not depend on the caller's buffer.
    decoded.parameters.assign(parameters.begin(), parameters.end());
    return decoded;
}

std::string describe_frame(const DecodedFrame& frame) {
    std::string line = "target ";
    line += frame.target == ALL_TUBES ? std::string("all") : std::to_string(frame.target);
    line += ": ";
    const std::string_view name = command_name(frame.command);
    line += name.empty() ? "command " + hex2(frame.command) : std::string(name);

    const std::span<const std::uint8_t> p(frame.parameters);
    const CommandInfo* info = find_command(frame.command);
    // Guards every index and subspan in the switch below, since a DecodedFrame can be filled in by
    // hand with too few parameters.
    const bool sized = info && p.size() >= info->min_parameters && p.size() <= info->max_parameters;
    if (!sized) {
        // Not something decode_frame() accepts; show the raw bytes.
        if (!p.empty()) line.append(" ").append(hex_bytes(p));
        return line;
    }

    // Yields "?" for a code without a name. decode_frame() refuses such codes, so this shows up
    // only for frames built elsewhere.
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
        case dmx_cmd::SET_LED_OUTPUT: {
            const auto mode = find_led_mode(p[0]);
            line += " " + (mode ? std::string(mode->name) : std::string("?")) + " (" + hex2(p[0]) + ")";
            break;
        }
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
            // The new address is also sent minus 1, so 01 FF reads as 512.
            line += " " + std::to_string(get_u16(p, 0) + 1);
            break;
        case dmx_cmd::SET_UPDATE_FILESIZE:
            line += " " + std::to_string(get_u32(p, 0)) + " bytes";
            break;
        case dmx_cmd::SET_UPDATE_DATA: {
            constexpr std::size_t shown = 8;
            // The first four bytes are the remaining length. At least one data byte follows,
            // because the minimum count is 5.
            const auto data = p.subspan(4);
            // Long chunks are cut to eight bytes to keep the line short; min() is needed because
            // first() must not ask for more than the span holds.
            line += " remaining " + std::to_string(get_u32(p, 0)) + ", " +
                    std::to_string(data.size()) + " bytes " +
                    hex_bytes(data.first(std::min(shown, data.size())));
            if (data.size() > shown) line += " ...";
            break;
        }
        // The other commands in the table carry no parameters, so the name alone completes the
        // line.
        default:
            break;
    }
    return line;
}

std::uint32_t u32_at(std::span<const std::uint8_t> p, std::size_t at) {
    return (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) | (std::uint32_t{p[at + 2]} << 8) |
           std::uint32_t{p[at + 3]};
}

}  // namespace orven
