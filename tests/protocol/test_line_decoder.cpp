// The line decoder on hostile streams: each stream with the events it must produce, fed whole,
// byte by byte and in uneven slices.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "protocol/line_decoder.h"

using namespace orven;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Written-out frames (packet and CRC; zero up to 513 bytes).
Frame frame_of(const Bytes& packet_and_crc) {
    // Value-initialised, so whatever the written-out bytes do not cover stays zero; the copy below
    // has no bounds check, so they must fit into a Frame.
    Frame frame{};
    std::copy(packet_and_crc.begin(), packet_and_crc.end(), frame.begin());
    return frame;
}
// The last two bytes are the CRC, 0x02E0, at offset 9 of the frame; the expected texts of
// EventsReadAsTheCompanionPrintsThem depend on these values.
const Frame RESTART_ALL = frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x20, 0x02, 0xE0});
const Frame ADDRESS_10_AT_1 = frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x40, 0x00, 0x09, 0xFB, 0x2D});

Bytes send_of(const Frame& frame) {
    // Offsets in a send are one higher than in its frame: frame byte 10 is send byte 11.
    Bytes send(SEND_SIZE, 0x00);  // the break byte, then the frame
    std::copy(frame.begin(), frame.end(), send.begin() + 1);
    return send;
}

// A firmware chunk whose data holds a whole send start, so the payload itself looks like the
// beginning of a send.
Frame chunk_with_a_send_start_inside() {
    DmxConfigPacket packet(3);
    // A break byte, the eleven written-out bytes of RESTART_ALL with their valid CRC, then the
    // first two bytes of yet another start. A decoder that looked for starts inside a send would
    // find one here.
    const Bytes data{0x00, 0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x20, 0x02, 0xE0, 0x00, 0x91};
    packet.set_update_data(64, data);
    return packet.get_message().value();
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A prefix, used to cut a send short; n must not exceed the size of the bytes.
Bytes first(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }

Bytes every_byte_value() {
    Bytes out;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// An event reduced to what a case states.
struct Seen {
    LineEvent::Kind kind;
    std::uint64_t offset;
    std::uint64_t length;
    // The defaults let skipped() and truncated() state just a place and a length.
    DecodeError error = DecodeError::none;
    std::uint8_t command = 0;  // frame

    // Compares error and command too, so a case fails when the kind and place are right but the
    // reason is not.
    bool operator==(const Seen&) const = default;
};

// Without a default label a compiler can warn when an enumerator has no name here; the "?" covers
// values outside the enumeration.
const char* kind_name(LineEvent::Kind kind) {
    switch (kind) {
        case LineEvent::Kind::frame: return "frame";
        case LineEvent::Kind::skipped: return "skipped";
        case LineEvent::Kind::short_send: return "short_send";
        case LineEvent::Kind::malformed: return "malformed";
        case LineEvent::Kind::truncated: return "truncated";
    }
    return "?";
}

// GoogleTest calls this for each element when two event lists differ. The command goes through int
// because a std::uint8_t would print as a character.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << kind_name(s.kind) << " at " << s.offset << " len " << s.length << " " << decode_error_name(s.error)
        << " cmd " << int(s.command);
}

Seen frame_at(std::uint64_t offset, std::uint8_t command) {
    return {LineEvent::Kind::frame, offset, SEND_SIZE, DecodeError::none, command};
}
Seen skipped(std::uint64_t offset, std::uint64_t length) { return {LineEvent::Kind::skipped, offset, length}; }
// The length is what arrived before the next send began, unlike malformed(), which covers a full
// SEND_SIZE.
Seen short_send(std::uint64_t offset, std::uint64_t length, DecodeError error) {
    return {LineEvent::Kind::short_send, offset, length, error};
}
Seen malformed(std::uint64_t offset, DecodeError error) {
    return {LineEvent::Kind::malformed, offset, SEND_SIZE, error};
}
Seen truncated(std::uint64_t offset, std::uint64_t length) { return {LineEvent::Kind::truncated, offset, length}; }

// Feeds `stream` in slices of the given sizes (cycled), then finishes. Also checks that every
// event's bytes are the stream's bytes at its offset.
std::vector<Seen> decode(const Bytes& stream, const std::vector<std::size_t>& slices) {
    std::vector<Seen> seen;
    LineDecoder decoder;
    const LineDecoder::Emit record = [&](const LineEvent& e) {
        // The command is taken from frame events alone; for other kinds it is 0, which matches the
        // default in Seen.
        seen.push_back({e.kind, e.offset, e.length, e.error, e.kind == LineEvent::Kind::frame ? e.frame.command : std::uint8_t{0}});
        // Skipped events carry a length but no bytes, so there is nothing to compare with the
        // stream.
        if (e.kind != LineEvent::Kind::skipped) {
            EXPECT_EQ(e.bytes.size(), e.length);
            EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(e.offset)))
                << kind_name(e.kind) << " at " << e.offset;
        }
    };
    std::size_t at = 0;
    // Moves on by the slice just fed, so the sizes must not all be zero or the loop would not end.
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t n = std::min(slices[i % slices.size()], stream.size() - at);
        decoder.feed(std::span(stream).subspan(at, n), record);
        at += n;
    }
    // Checked before finish: the position counts every byte fed, including those no event has told
    // of yet.
    EXPECT_EQ(decoder.position(), stream.size());
    // Brings out what is still pending at the end of the stream, such as a tail that is noise or a
    // truncated send.
    decoder.finish(record);
    return seen;
}

struct StreamCase {
    const char* label;
    std::function<Bytes()> stream;
    std::vector<Seen> events;
};

class HostileStream : public testing::TestWithParam<StreamCase> {};

TEST_P(HostileStream, GivesTheSameEventsHoweverItIsSliced) {
    const StreamCase& c = GetParam();
    const Bytes stream = c.stream();
    // decode cuts the oversized slice down to the stream, so feed is called once, or not at all
    // for the empty stream.
    EXPECT_EQ(decode(stream, {stream.size() + 1}), c.events) << "fed whole";
    EXPECT_EQ(decode(stream, {1}), c.events) << "fed byte by byte";
    // The sizes add up to 1554, no multiple of the 514 bytes of a send, so the cuts fall at
    // different places in successive sends.
    EXPECT_EQ(decode(stream, {7, 513, 2, 1029, 3}), c.events) << "fed in uneven slices";
}

// Must stay below RESTART_ALL: constants in one source file that are initialised at run time are
// set up in the order they stand.
const Bytes RESTART = send_of(RESTART_ALL);
const Bytes ADDRESS = send_of(ADDRESS_10_AT_1);

Bytes with_bad_crc(const Frame& frame) {
    Frame damaged = frame;
    // In RESTART_ALL this is the low CRC byte, 0xE0 turned to 0x1F. In ADDRESS_10_AT_1 it is the
    // packet byte 0x09, turned to 0xF6. Either way packet and CRC disagree.
    damaged[10] ^= 0xFF;
    return send_of(damaged);
}

// Offsets count from the start of the stream, so each event begins where the one before ended. In
// short_send_running_into_the_next the first 300 bytes belong to the cut send and the next frame
// is at 300. Its error is padding because its packet and CRC are whole; a cut after 8 bytes loses
// the CRC and gives crc.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileStream,
    testing::Values(
        StreamCase{"empty", [] { return Bytes{}; }, {}},
        StreamCase{"one_send", [] { return RESTART; }, {frame_at(0, 0x20)}},
        StreamCase{"back_to_back", [] { return cat({RESTART, ADDRESS, RESTART}); },
                   {frame_at(0, 0x20), frame_at(514, 0x40), frame_at(1028, 0x20)}},
        StreamCase{"noise_before_a_send", [] { return cat({{'n', 'o', 'i', 's', 'e'}, RESTART}); },
                   {skipped(0, 5), frame_at(5, 0x20)}},
        StreamCase{"every_byte_value_as_noise", [] { return cat({every_byte_value(), ADDRESS}); },
                   {skipped(0, 256), frame_at(256, 0x40)}},
        StreamCase{"frame_without_its_break_byte",
                   [] { return cat({Bytes(RESTART_ALL.begin(), RESTART_ALL.end()), ADDRESS}); },
                   {skipped(0, 513), frame_at(513, 0x40)}},
        StreamCase{"short_send_running_into_the_next", [] { return cat({first(RESTART, 300), ADDRESS}); },
                   {short_send(0, 300, DecodeError::padding), frame_at(300, 0x40)}},
        StreamCase{"send_cut_inside_its_packet", [] { return cat({first(RESTART, 8), ADDRESS, RESTART}); },
                   {short_send(0, 8, DecodeError::crc), frame_at(8, 0x40), frame_at(522, 0x20)}},
        StreamCase{"bad_crc_then_a_good_send", [] { return cat({with_bad_crc(RESTART_ALL), ADDRESS}); },
                   {malformed(0, DecodeError::crc), frame_at(514, 0x40)}},
        StreamCase{"bad_crc_at_the_end", [] { return cat({RESTART, with_bad_crc(ADDRESS_10_AT_1)}); },
                   {frame_at(0, 0x20), malformed(514, DecodeError::crc)}},
        StreamCase{"a_send_start_inside_the_payload",
                   [] { return cat({send_of(chunk_with_a_send_start_inside()), RESTART}); },
                   {frame_at(0, 0x53), frame_at(514, 0x20)}},
        StreamCase{"a_damaged_send_whose_payload_holds_a_send_start",
                   [] {
                       // The damaged send must be reported as one malformed event of 514 bytes,
                       // with no search for a start among its bytes; otherwise the restart command
                       // inside the payload would come out as a frame.
                       Bytes send = send_of(chunk_with_a_send_start_inside());
                       send[20] ^= 0x01;  // data byte: the CRC no longer matches
                       return cat({send, ADDRESS});
                   },
                   {malformed(0, DecodeError::crc), frame_at(514, 0x40)}},
        StreamCase{"partial_start_at_the_end", [] { return cat({RESTART, {0x00, 0x91, 0x01}}); },
                   {frame_at(0, 0x20), truncated(514, 3)}},
        StreamCase{"truncated_tail", [] { return cat({RESTART, first(ADDRESS, 100)}); },
                   {frame_at(0, 0x20), truncated(514, 100)}},
        StreamCase{"noise_then_a_partial_start_at_the_end", [] { return cat({RESTART, {0x00, 0x00, 0x91}}); },
                   {frame_at(0, 0x20), skipped(514, 1), truncated(515, 2)}},
        StreamCase{"everything_at_once",
                   [] {
                       // The offsets add up as 5, 5 + 514 = 519, 1033, 1333 after the 300 bytes,
                       // 1847 and 1850. The three bytes at 1847 are skipped whole, since the 0x00
                       // after 0x91 rules out a start there.
                       return cat({{'n', 'o', 'i', 's', 'e'}, RESTART, with_bad_crc(RESTART_ALL), first(RESTART, 300),
                                   ADDRESS, {0x00, 0x00, 0x91}, first(RESTART, 100)});
                   },
                   {skipped(0, 5), frame_at(5, 0x20), malformed(519, DecodeError::crc),
                    short_send(1033, 300, DecodeError::padding), frame_at(1333, 0x40), skipped(1847, 3),
                    truncated(1850, 100)}}),
    [](const testing::TestParamInfo<StreamCase>& row) { return std::string(row.param.label); });

TEST(LineDecoder, LongNoiseIsCountedNotHeld) {
    LineDecoder decoder;
    std::vector<LineEvent> events;
    const LineDecoder::Emit record = [&](const LineEvent& e) { events.push_back(e); };
    // One mebibyte without a zero byte, so no position in it can be a break byte. Fed 64 times it
    // makes 64 << 20 = 67108864 bytes.
    const Bytes noise(1 << 20, 0xAA);
    for (int i = 0; i < 64; ++i) decoder.feed(noise, record);
    EXPECT_TRUE(events.empty()) << "noise is told once a send starts or the stream ends";
    decoder.feed(RESTART, record);
    // An ASSERT, because the lines below index the events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, LineEvent::Kind::skipped);
    EXPECT_EQ(events[0].length, 64u << 20);
    EXPECT_TRUE(events[0].bytes.empty());
    EXPECT_EQ(events[1].offset, 64u << 20);
}

TEST(LineDecoder, EventsReadAsTheCompanionPrintsThem) {
    // The pieces start at 0, 1, 515, 1029, 1329 and 1843, which gives the offsets in the texts.
    // Good frames are described without one.
    const Bytes stream = cat({{'x'}, RESTART, with_bad_crc(RESTART_ALL), first(RESTART, 300), ADDRESS, {0x00, 0x91}});
    std::vector<std::string> lines;
    LineDecoder decoder;
    const LineDecoder::Emit record = [&](const LineEvent& e) { lines.push_back(describe_event(e)); };
    decoder.feed(stream, record);
    decoder.finish(record);
    const std::vector<std::string> expected{
        "offset 0: skipped 1 bytes that start no frame",
        "target all: restart_tube",
        "offset 515: malformed frame: crc: expected CRC 0x02E0 at offset 9, got 0x021F",
        "offset 1029: short send (300 of 514 bytes): padding: expected 0x00 after the CRC, got 0x91 at offset 300",
        "target 1: set_tube_address 10",
        "offset 1843: truncated send: 2 of 514 bytes",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
