#pragma once
// Decoding one configuration frame: the inverse of DmxConfigPacket::get_message(). Each way a
// frame can be damaged has its own cause, and the failure's words say what was expected and what
// arrived.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/dmx.h"

namespace orven {

enum class DecodeError {
    none,              // (a line event that is no failure)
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
    int target = 0;  // 1..65536; ALL_TUBES for 0xFFFF
    std::uint8_t command = 0;
    std::vector<std::uint8_t> parameters;
};

using DecodeResult = Result<DecodedFrame, DecodeError>;

DecodeResult decode_frame(std::span<const std::uint8_t> frame);

// One line describing a decoded frame, e.g. "target all: set_blackout_timeout 5min (300 s)".
std::string describe_frame(const DecodedFrame& frame);

// "91 01 D2 01"
std::string hex_bytes(std::span<const std::uint8_t> bytes);

// The big-endian 32-bit field at `at` of a frame's parameters (a size, a remaining length, a
// number of seconds); the parameters hold at least at + 4 bytes.
std::uint32_t u32_at(std::span<const std::uint8_t> parameters, std::size_t at);

}  // namespace orven
