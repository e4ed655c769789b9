#pragma once
// Frames in the words the window uses for them: "Restart", "Set LED mode RGBW (8Bit)",
// "Set address 10", "Firmware chunk 3 of 12", each going to "all tubes" or "tube 7", at a time of
// day. The frames are decoded by the protocol's decoder; this module only names what it found.
// Shared by the window (status bar, line monitor) and the companion (--verbose).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/frame_decoder.h"

namespace orven {

// A target in words: "all tubes" for ALL_TUBES, else "tube 7".
std::string target_words(int target);
// A byte count in words: "1 byte", "150 bytes".
std::string byte_count(std::uintmax_t bytes);

// A wall-clock time as a local time of day: "12:03:05", with milliseconds "12:03:05.123".
std::string clock_text(std::chrono::system_clock::time_point time, bool milliseconds = false);

// A decoded frame's command and its arguments, each in words: {"Set LED mode", "RGBW (8Bit)"},
// {"Restart", ""}, {"Firmware chunk", "64 bytes, 150 remaining"}.
struct FrameWords {
    std::string command;
    std::string arguments;
    // "Set LED mode RGBW (8Bit)", "Restart".
    std::string joined() const;
};
FrameWords frame_words(const DecodedFrame& frame);

// The data bytes a firmware chunk carries (0 for any other frame) and the remaining length it
// announces (the length before this chunk).
std::size_t chunk_data_bytes(const DecodedFrame& frame);
std::uint32_t chunk_remaining(const DecodedFrame& frame);

// Chunks of a firmware image of `size` bytes: 64 bytes each, the last one shorter.
std::size_t chunk_count(std::uint32_t size);
// Which chunk (1-based) of an image of `size` bytes carries `remaining` as its remaining length;
// empty when the two do not fit together.
std::optional<std::size_t> chunk_number(std::uint32_t size, std::uint32_t remaining);

}  // namespace orven
