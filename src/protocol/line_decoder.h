#pragma once
// Decoding what went over the line: a stream of sends, each the break byte (0x00, sent at the
// break rate) followed by a 513-byte configuration frame.
//
// LineDecoder is a resynchronising state machine. It is fed the bytes of the stream in slices of
// any size and reports events as soon as the bytes decide them: the events, their order and their
// offsets are the same however the stream is sliced (whole, or byte by byte). Noise is skipped up
// to the next place where a send can start; a damaged send is reported and, when a valid send
// starts inside it (bytes were lost, so the next send began early), decoding carries on there
// instead of swallowing that send. Memory stays bounded whatever the input: at most two sends
// are held back, and a run of noise is only counted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_decoder.h"

namespace orven {

// Bytes of one send on the line: the break byte, then the frame.
inline constexpr std::size_t SEND_SIZE = 1 + FRAME_SIZE;
// How every send starts: the break byte 0x00, then the packet header.
inline constexpr std::array<std::uint8_t, 5> SEND_START{0x00, 0x91, 0x01, 0xD2, 0x01};

struct LineEvent {
    enum class Kind {
        frame,       // a whole send whose frame decodes: `frame` holds it
        skipped,     // `length` bytes at `offset` that start no send
        short_send,  // a send cut short: the next valid send starts `length` bytes after `offset`
        malformed,   // a whole send whose frame does not decode: `error` and `detail` say why
        truncated,   // the stream ended `length` bytes into a send at `offset`
    };
    Kind kind = Kind::frame;
    std::uint64_t offset = 0;  // position of the event's first byte in the stream
    std::uint64_t length = 0;  // bytes the event covers
    DecodedFrame frame;        // frame
    DecodeError error = DecodeError::none;  // short_send, malformed
    std::string detail;                     // short_send, malformed
    // The bytes of the send as they arrived (break byte first): frame, short_send, malformed,
    // truncated. Empty for skipped.
    std::vector<std::uint8_t> bytes;

    bool ok() const { return kind == Kind::frame; }
};

class LineDecoder {
public:
    using Emit = std::function<void(const LineEvent&)>;

    // Takes the next bytes of the stream; calls `emit` for every event they complete, in order.
    void feed(std::span<const std::uint8_t> bytes, const Emit& emit);
    // The stream has ended: reports everything still held back (a send that needed more bytes to
    // be told apart, a run of noise, a truncated send at the end). The decoder starts afresh
    // afterwards, at offset 0.
    void finish(const Emit& emit);

    // Bytes taken so far.
    std::uint64_t position() const { return base_ + buffer_.size(); }

private:
    // Decides what the held-back bytes allow; `at_end` when no more bytes will come.
    void process(bool at_end, const Emit& emit);
    void flush_skip(const Emit& emit);
    bool starts_send(std::size_t at) const;
    // The bytes from `at` to the end are the beginning of a send start.
    bool partial_start(std::size_t at) const;
    DecodeResult decode_at(std::size_t at) const;

    std::vector<std::uint8_t> buffer_;  // bytes not yet decided, starting at stream offset base_
    std::uint64_t base_ = 0;
    std::size_t wanted_ = 0;  // the buffer size at which the held-back bytes can be decided
    std::uint64_t skip_offset_ = 0;  // a run of noise not yet reported
    std::uint64_t skip_length_ = 0;
};

// One line describing an event, as `orven-dmx decode` prints it:
//   "target all: restart_tube"
//   "offset 514: skipped 3 bytes that start no frame"
//   "offset 0: malformed frame: crc: expected CRC 0x02E0 at offset 9, got 0x0000"
std::string describe_event(const LineEvent& event);

}  // namespace orven
