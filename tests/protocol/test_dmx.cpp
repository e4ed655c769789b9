/*
 * Checks configuration packets in both directions: commands become 513-byte frames compared with
 * written-out bytes, and frames, intact or damaged, go through the decoder. A packet starts with a
 * four-byte header, a two-byte length, a two-byte target and a command byte; parameters and the
 * CRC follow, high bytes first, and zeros fill the rest. The length counts the bytes before the
 * CRC, so it is also the offset of the CRC. Tests set the target, apply a command, then ask for
 * the message, which is where a value that did not fit is reported.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Apply = std::function<void(DmxConfigPacket&)>;

// "91 01 D2" -> {0x91, 0x01, 0xD2}
Bytes hex(std::string_view text) {
    // Callers pass whole pairs of digits, since a byte is stored only when its second digit
    // arrives. Spaces are skipped wherever they stand, so "00 40" and "0040" read the same.
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        if (c == ' ') continue;
        // Setting bit 0x20 turns a capital letter into its small one, so both cases work: D
        // becomes d, which is 13, and D2 gives 13 * 16 + 2 = 210. Characters other than digits and
        // A to F are not checked for.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Room for a space, two digits and the terminating zero.
    char text[4];
    for (std::uint8_t b : bytes) {
        // Only the first byte goes without a leading space, so the result has the same form as the
        // literals in the tables and can be compared as text.
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", b);
        out += text;
    }
    return out;
}

// Checks a whole frame: the written-out packet and CRC, then zeros up to 513 bytes.
void expect_frame(const Frame& frame, std::string_view packet_and_crc) {
    const Bytes expected = hex(packet_and_crc);
    // first() below must not be asked for more bytes than the frame has, so a longer text ends the
    // check here. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_LE(expected.size(), FRAME_SIZE);
    // Both sides are compared as hexadecimal text, so a mismatch prints as readable bytes.
    EXPECT_EQ(hex_of(std::span(frame).first(expected.size())), hex_of(expected));
    for (std::size_t i = expected.size(); i < FRAME_SIZE; ++i) {
        // ASSERT stops at the first stray byte; EXPECT could report hundreds of them for one
        // frame.
        ASSERT_EQ(frame[i], 0) << "padding byte at offset " << i;
    }
}

// For commands expected to succeed, as it takes the value without looking at the result. Tests of
// refused values call get_message themselves to read the kind and the words.
Frame build(int target, const Apply& apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return packet.get_message().value();
}

// ---- Worked frames ---------------------------------------------------------------------------

TEST(DmxFrame, WorkedFramesByteForByte) {
    struct Case {
        const char* label;
        int target;
        Apply apply;
        const char* bytes;
    };
    // Targets and addresses count from 1 but travel counted from 0: tube 1 is 00 00 and address 10
    // is 00 09. The blackout time travels as four bytes of seconds, 5 minutes being 300 =
    // 0x0000012C.
    const std::vector<Case> cases = {
        {"restart all tubes", ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); },
         "91 01 D2 01 00 09 FF FF 20 02 E0"},
        {"address 10 on tube 1", 1, [](DmxConfigPacket& p) { p.set_tube_address(10); },
         "91 01 D2 01 00 0B 00 00 40 00 09 FB 2D"},
        {"blackout 5min on tube 7", 7, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); },
         "91 01 D2 01 00 0D 00 06 12 00 00 01 2C 1C B5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Frame frame = build(c.target, c.apply);
        // The literal 513 pins the size of the type itself; expect_frame works with FRAME_SIZE and
        // would follow a changed constant without complaint.
        static_assert(std::tuple_size_v<Frame> == 513);
        expect_frame(frame, c.bytes);
    }
}

// ---- Every command: bytes on the wire, decoding and the readable line ------------------------

struct CommandCase {
    // Also becomes part of the test's name, so labels must stay distinct after everything but
    // letters and digits has turned into an underscore.
    const char* label;
    // Counted from 1, as the caller gives it; the bytes hold one less, so 300 appears as 01 2B.
    int target;
    Apply apply;
    std::uint8_t code;
    const char* name;
    const char* bytes;  // header, length, target, command, parameters, CRC
    // The exact text describe_frame must give for the decoded frame, with table names and values
    // turned back into readable form.
    const char* line;
};

// One row per command, shared by the encoding, decoding and lookup tests below. A new command
// added here is covered by all three.
const std::vector<CommandCase>& command_cases() {
    static const std::vector<CommandCase> cases = {
        {"tube type", 300, [](DmxConfigPacket& p) { p.set_tube_type("MV4R Tube"); }, 0x10,
         "set_tube_type", "91 01 D2 01 00 0A 01 2B 10 02 99 A3",
         "target 300: set_tube_type MV4R Tube (0x02)"},
        {"operating mode", 1, [](DmxConfigPacket& p) { p.set_operating_mode("test"); }, 0x11,
         "set_operating_mode", "91 01 D2 01 00 0A 00 00 11 02 FD D3",
         "target 1: set_operating_mode test (0x02)"},
        {"blackout", ALL_TUBES, [](DmxConfigPacket& p) { p.set_blackout_timeout("30min"); }, 0x12,
         "set_blackout_timeout", "91 01 D2 01 00 0D FF FF 12 00 00 07 08 C1 AD",
         "target all: set_blackout_timeout 30min (1800 s)"},
        {"restart", 512, [](DmxConfigPacket& p) { p.restart_tube(); }, 0x20, "restart_tube",
         "91 01 D2 01 00 09 01 FF 20 F2 81", "target 512: restart_tube"},
        {"sync", ALL_TUBES, [](DmxConfigPacket& p) { p.sync_tube(); }, 0x21, "sync_tube",
         "91 01 D2 01 00 09 FF FF 21 C2 21", "target all: sync_tube"},
        {"factory reset", 2, [](DmxConfigPacket& p) { p.factory_reset_tube(); }, 0x22,
         "factory_reset_tube", "91 01 D2 01 00 09 00 01 22 93 11",
         "target 2: factory_reset_tube"},
        {"LED output", ALL_TUBES, [](DmxConfigPacket& p) { p.set_led_output("RGBW_MIX (16Bit)"); },
         0x30, "set_led_output", "91 01 D2 01 00 0A FF FF 30 22 51 CA",
         "target all: set_led_output RGBW_MIX (16Bit) (0x22)"},
        {"RGBW colours", 10, [](DmxConfigPacket& p) { p.set_rgbw_static_colors({255, 0, 16}); },
         0x31, "set_rgbw_static_colors", "91 01 D2 01 00 0C 00 09 31 FF 00 10 4C BD",
         "target 10: set_rgbw_static_colors r 255, g 0, b 16"},
        {"TW colours", ALL_TUBES, [](DmxConfigPacket& p) { p.set_tw_static_colors({128, 64}); },
         0x32, "set_tw_static_colors", "91 01 D2 01 00 0B FF FF 32 80 40 D6 09",
         "target all: set_tw_static_colors level 128, balance 64"},
        {"address 512", 1, [](DmxConfigPacket& p) { p.set_tube_address(512); }, 0x40,
         "set_tube_address", "91 01 D2 01 00 0B 00 00 40 01 FF 2D AC",
         "target 1: set_tube_address 512"},
        {"restore address", 256, [](DmxConfigPacket& p) { p.restore_tube_address(); }, 0x41,
         "restore_tube_address", "91 01 D2 01 00 09 00 FF 41 DA 11",
         "target 256: restore_tube_address"},
        {"enter bootloader", ALL_TUBES, [](DmxConfigPacket& p) { p.enter_bootloader(); }, 0x50,
         "enter_bootloader", "91 01 D2 01 00 09 FF FF 50 E6 E1", "target all: enter_bootloader"},
        {"exit bootloader", ALL_TUBES, [](DmxConfigPacket& p) { p.exit_bootloader(); }, 0x51,
         "exit_bootloader", "91 01 D2 01 00 09 FF FF 51 26 20", "target all: exit_bootloader"},
        {"file size", ALL_TUBES, [](DmxConfigPacket& p) { p.set_update_filesize(0x12345678); },
         0x52, "set_update_filesize", "91 01 D2 01 00 0D FF FF 52 12 34 56 78 CC D4",
         "target all: set_update_filesize 305419896 bytes"},
        {"update data", ALL_TUBES,
         [](DmxConfigPacket& p) {
             // This vector ends with the lambda, before build asks for the message, so the row
             // relies on the packet no longer needing it by then. The length is 9 + 4 bytes of
             // remaining count + 3 data bytes = 16, or 0x10.
             const Bytes data{0xDE, 0xAD, 0xBE};
             p.set_update_data(150, data);
         },
         0x53, "set_update_data", "91 01 D2 01 00 10 FF FF 53 00 00 00 96 DE AD BE 13 6C",
         "target all: set_update_data remaining 150, 3 bytes DE AD BE"},
        {"show address", 99, [](DmxConfigPacket& p) { p.show_address(); }, 0x60, "show_address",
         "91 01 D2 01 00 09 00 62 60 52 B9", "target 99: show_address"},
        {"show firmware", 65535, [](DmxConfigPacket& p) { p.show_firmware_version(); }, 0x61,
         "show_firmware_version", "91 01 D2 01 00 09 FF FE 61 A2 21",
         "target 65535: show_firmware_version"},
    };
    return cases;
}

// Carries no state of its own; it only ties each TEST_P below to the rows of command_cases.
class EveryCommand : public ::testing::TestWithParam<CommandCase> {};

// Covers the whole 513 bytes, zeros after the CRC included.
TEST_P(EveryCommand, EncodesToTheWrittenOutFrame) {
    const auto& c = GetParam();
    expect_frame(build(c.target, c.apply), c.bytes);
}

TEST_P(EveryCommand, DecodesBackToTargetCommandAndParameters) {
    const auto& c = GetParam();
    const Frame frame = build(c.target, c.apply);
    const DecodeResult result = decode_frame(frame);
    // Stops here on a failed decode, because the checks below read the decoded value.
    ASSERT_TRUE(result.ok()) << decode_error_name(result.kind()) << ": " << result.words();
    EXPECT_EQ(result.value().target, c.target);
    EXPECT_EQ(result.value().command, c.code);
    // The subtraction of 11 covers the 9 bytes before the parameters and the 2 of the CRC. The
    // RGBW row has 14 bytes, leaving 3 parameters; restart has 11, leaving none.
    const Bytes written = hex(c.bytes);
    // Parameters: from offset 9 up to the two CRC bytes.
    EXPECT_EQ(hex_of(result.value().parameters),
              hex_of(std::span(written).subspan(9, written.size() - 11)));
    EXPECT_EQ(describe_frame(result.value()), c.line);
}

// The lookups must be each other's inverse: code to name and name to code for the same row.
TEST_P(EveryCommand, NameAndCodeLookups) {
    const auto& c = GetParam();
    EXPECT_EQ(command_name(c.code), c.name);
    EXPECT_EQ(command_code(c.name), c.code);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "RGBW colours"
// becomes RGBW_colours.
INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(command_cases()),
                         [](const auto& row) {
                             std::string name = row.param.label;
                             for (char& ch : name) {
                                 // std::isalnum is undefined for negative values other than EOF,
                                 // which a plain char can hold, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(DmxFrame, UnknownCommandCodesHaveNoName) {
    // Most of these codes lie just past the end of a group in use, such as 0x13 after 0x12 and
    // 0x54 after 0x53, where an off-by-one in a table would show.
    for (int code : {0x00, 0x13, 0x23, 0x33, 0x42, 0x54, 0x62, 0xFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(command_name(static_cast<std::uint8_t>(code)), "");
    }
    // The whole name has to match: "restart" is only the beginning of restart_tube.
    EXPECT_EQ(command_code("restart"), std::nullopt);
}

// ---- The name tables as they go on the wire --------------------------------------------------

TEST(DmxFrame, EveryTableNameEncodesToItsCode) {
    struct Case {
        Apply apply;
        const char* command_and_parameters;  // from offset 8
    };
    // These helpers return a ready command for one name. The inner lambda copies the pointer,
    // since the parameter is gone by the time it runs; the string literals it points to last for
    // the whole program.
    auto led = [](const char* name) { return [name](DmxConfigPacket& p) { p.set_led_output(name); }; };
    auto blackout = [](const char* label) {
        return [label](DmxConfigPacket& p) { p.set_blackout_timeout(label); };
    };
    auto tube = [](const char* name) { return [name](DmxConfigPacket& p) { p.set_tube_type(name); }; };
    auto mode = [](const char* name) {
        return [name](DmxConfigPacket& p) { p.set_operating_mode(name); };
    };
    // In the LED codes the low digit tells the form, 1 for 8Bit, 2 for 16Bit and 3 for Static, and
    // the high digit the channel layout. CHANNEL_CONTROL has no Static form, so 0x03 is not in the
    // table.
    const std::vector<Case> cases = {
        {tube("RGBW Tube"), "10 00"}, {tube("TW Tube"), "10 01"}, {tube("MV4R Tube"), "10 02"},
        {mode("live"), "11 00"}, {mode("config"), "11 01"}, {mode("test"), "11 02"},
        {blackout("Disabled"), "12 00 00 00 00"}, {blackout("1s"), "12 00 00 00 01"},
        {blackout("5s"), "12 00 00 00 05"}, {blackout("10s"), "12 00 00 00 0A"},
        {blackout("30s"), "12 00 00 00 1E"}, {blackout("1min"), "12 00 00 00 3C"},
        {blackout("5min"), "12 00 00 01 2C"}, {blackout("10min"), "12 00 00 02 58"},
        {blackout("30min"), "12 00 00 07 08"},
        {led("CHANNEL_CONTROL (8Bit)"), "30 01"}, {led("CHANNEL_CONTROL (16Bit)"), "30 02"},
        {led("RGBW (8Bit)"), "30 11"}, {led("RGBW (16Bit)"), "30 12"},
        {led("RGBW (Static)"), "30 13"}, {led("RGBW_MIX (8Bit)"), "30 21"},
        {led("RGBW_MIX (16Bit)"), "30 22"}, {led("RGBW_MIX (Static)"), "30 23"},
        {led("RGB (8Bit)"), "30 31"}, {led("RGB (16Bit)"), "30 32"},
        {led("RGB (Static)"), "30 33"}, {led("W (8Bit)"), "30 41"}, {led("W (16Bit)"), "30 42"},
        {led("W (Static)"), "30 43"}, {led("TW (8Bit)"), "30 51"}, {led("TW (16Bit)"), "30 52"},
        {led("TW (Static)"), "30 53"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command_and_parameters);
        const Frame frame = build(ALL_TUBES, c.apply);
        const Bytes expected = hex(c.command_and_parameters);
        // Eight bytes precede the command, and the expected text starts with the command itself: a
        // blackout has 5 bytes there, giving 13. Checking the low length byte is enough, as these
        // packets are far shorter than 256 bytes.
        EXPECT_EQ(frame[5], 8 + expected.size()) << "length field";
        EXPECT_EQ(hex_of(std::span(frame).subspan(8, expected.size())), hex_of(expected));
        // Each one decodes, so the decoder's tables agree with the builder's.
        const DecodeResult result = decode_frame(frame);
        // EXPECT rather than ASSERT, so that one bad name does not hide the rows after it.
        EXPECT_TRUE(result.ok()) << result.words();
    }
}

// ---- Field edges -----------------------------------------------------------------------------

TEST(DmxFrame, FieldEdgesThatFit) {
    struct Case {
        const char* label;
        int target;
        Apply apply;
        const char* from_target;  // offset 6: target, command, parameters
    };
    // The lambdas marked [&] hold this vector by reference, which works because they are run
    // before the test returns.
    const Bytes one{0x5A};
    const Bytes sixty_four(64, 0xA5);
    // Each numeric field is tried at its lowest and highest value. Address 65536 fits two bytes
    // only because one is subtracted first, giving FF FF. The value 0x01020304 has four different
    // bytes, so a wrong byte order cannot pass.
    const std::vector<Case> cases = {
        {"lowest target", 1, [](DmxConfigPacket& p) { p.sync_tube(); }, "00 00 21"},
        {"target 512", 512, [](DmxConfigPacket& p) { p.sync_tube(); }, "01 FF 21"},
        {"all tubes", ALL_TUBES, [](DmxConfigPacket& p) { p.sync_tube(); }, "FF FF 21"},
        {"address 1", 5, [](DmxConfigPacket& p) { p.set_tube_address(1); }, "00 04 40 00 00"},
        {"address 65536", 5, [](DmxConfigPacket& p) { p.set_tube_address(65536); },
         "00 04 40 FF FF"},
        {"colours 0", 1, [](DmxConfigPacket& p) { p.set_rgbw_static_colors({0, 0, 0}); },
         "00 00 31 00 00 00"},
        {"colours 255", 1, [](DmxConfigPacket& p) { p.set_rgbw_static_colors({255, 255, 255}); },
         "00 00 31 FF FF FF"},
        {"tw edges", 1, [](DmxConfigPacket& p) { p.set_tw_static_colors({0, 255}); },
         "00 00 32 00 FF"},
        {"size 0", 1, [](DmxConfigPacket& p) { p.set_update_filesize(0); }, "00 00 52 00 00 00 00"},
        {"size 2^32-1", 1, [](DmxConfigPacket& p) { p.set_update_filesize(4294967295LL); },
         "00 00 52 FF FF FF FF"},
        {"remaining 2^32-1, one byte", 1,
         [&](DmxConfigPacket& p) { p.set_update_data(4294967295LL, one); },
         "00 00 53 FF FF FF FF 5A"},
        {"remaining 0x01020304", 1, [&](DmxConfigPacket& p) { p.set_update_data(0x01020304, one); },
         "00 00 53 01 02 03 04 5A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Frame frame = build(c.target, c.apply);
        const Bytes expected = hex(c.from_target);
        EXPECT_EQ(hex_of(std::span(frame).subspan(6, expected.size())), hex_of(expected));
        // Here the expected text starts at the target, so only six bytes come before it: "00 00
        // 21" gives a length of 9.
        EXPECT_EQ(frame[5], 6 + expected.size()) << "length field";
    }
}

TEST(DmxFrame, SixtyFourDataBytesGiveLength77AndCrcAt77) {
    Bytes data(64);
    // Each byte holds its own index, so data lost, repeated or shifted in the frame would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    DmxConfigPacket packet(ALL_TUBES);
    packet.set_update_data(64, data);
    const Frame frame = packet.get_message().value();
    EXPECT_EQ(frame[4], 0x00);
    // 9 bytes up to the command, 4 of remaining count and 64 of data make 77, or 0x4D.
    EXPECT_EQ(frame[5], 77);
    EXPECT_EQ(hex_of(std::span(frame).first(13)), "91 01 D2 01 00 4D FF FF 53 00 00 00 40");
    // Data byte i sits at offset 13 + i, so the last one, 63 = 0x3F, is at offset 76 and the CRC
    // follows directly.
    EXPECT_EQ(frame[13], 0x00);
    EXPECT_EQ(frame[76], 0x3F);
    EXPECT_EQ(frame[77], 0xE7);
    EXPECT_EQ(frame[78], 0x05);
    for (std::size_t i = 79; i < FRAME_SIZE; ++i) ASSERT_EQ(frame[i], 0) << "offset " << i;

    const DecodeResult result = decode_frame(frame);
    ASSERT_TRUE(result.ok()) << result.words();
    // The readable line gives the full count but prints only the first eight data bytes.
    EXPECT_EQ(describe_frame(result.value()),
              "target all: set_update_data remaining 64, 64 bytes 00 01 02 03 04 05 06 07 ...");
}

// An unknown LED mode behaves differently from other unknown names, which give no frame at all.
// Here the setter adds nothing, and the result is a complete frame of length 8 with a valid CRC.
// The decoder is what turns it down, since the shortest length it takes is 9.
TEST(DmxFrame, UnknownLedModeLeavesAPacketWithoutCommand) {
    // Close misses: wrong letter case, a space too many or too few, and a depth outside the table.
    // Names must match exactly.
    for (const char* name : {"", "rgbw (8bit)", "RGBW (8Bit) ", "RGBW(8Bit)", "RGBW (32Bit)"}) {
        SCOPED_TRACE(name);
        DmxConfigPacket packet(ALL_TUBES);
        packet.set_led_output(name);
        const Frame frame = packet.get_message().value();
        expect_frame(frame, "91 01 D2 01 00 08 FF FF A0 77");
        const DecodeResult result = decode_frame(frame);
        EXPECT_EQ(result.kind(), DecodeError::length);
        EXPECT_THAT(result.words(), ::testing::HasSubstr("no command"));
    }
}

// Values that do not fit: no frame, and what did not fit in words.
TEST(DmxFrame, ValuesThatDoNotFitGiveNoFrame) {
    struct Case {
        const char* label;
        Apply apply;
    };
    const Bytes none;
    // One byte more than the 64 a single data command may carry.
    const Bytes sixty_five(65, 0x01);
    const Bytes one{0x01};
    // The numeric rows lie just outside a field's range, on one side or the other. Names are
    // refused for a difference in case or spacing, and a blackout time must be one of the listed
    // labels, even where the seconds would fit, as with "300".
    const std::vector<Case> cases = {
        {"address 0", [](DmxConfigPacket& p) { p.set_tube_address(0); }},
        {"address -1", [](DmxConfigPacket& p) { p.set_tube_address(-1); }},
        {"address 65537", [](DmxConfigPacket& p) { p.set_tube_address(65537); }},
        {"red -1", [](DmxConfigPacket& p) { p.set_rgbw_static_colors({-1, 0, 0}); }},
        {"green 256", [](DmxConfigPacket& p) { p.set_rgbw_static_colors({0, 256, 0}); }},
        {"blue 256", [](DmxConfigPacket& p) { p.set_rgbw_static_colors({0, 0, 256}); }},
        {"level 256", [](DmxConfigPacket& p) { p.set_tw_static_colors({256, 0}); }},
        {"balance -1", [](DmxConfigPacket& p) { p.set_tw_static_colors({0, -1}); }},
        {"size -1", [](DmxConfigPacket& p) { p.set_update_filesize(-1); }},
        {"size 2^32", [](DmxConfigPacket& p) { p.set_update_filesize(4294967296LL); }},
        {"remaining -1", [&](DmxConfigPacket& p) { p.set_update_data(-1, one); }},
        {"remaining 2^32", [&](DmxConfigPacket& p) { p.set_update_data(4294967296LL, one); }},
        {"no data", [&](DmxConfigPacket& p) { p.set_update_data(10, none); }},
        {"65 data bytes", [&](DmxConfigPacket& p) { p.set_update_data(100, sixty_five); }},
        {"tube type lower case", [](DmxConfigPacket& p) { p.set_tube_type("rgbw tube"); }},
        {"tube type empty", [](DmxConfigPacket& p) { p.set_tube_type(""); }},
        {"mode Live", [](DmxConfigPacket& p) { p.set_operating_mode("Live"); }},
        {"mode unknown", [](DmxConfigPacket& p) { p.set_operating_mode("bootloader"); }},
        {"blackout 2min", [](DmxConfigPacket& p) { p.set_blackout_timeout("2min"); }},
        {"blackout with space", [](DmxConfigPacket& p) { p.set_blackout_timeout("5 min"); }},
        {"blackout seconds as text", [](DmxConfigPacket& p) { p.set_blackout_timeout("300"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DmxConfigPacket packet(ALL_TUBES);
        c.apply(packet);
        const FrameResult frame = packet.get_message();
        // The setters themselves report nothing here; the failure comes out when the message is
        // asked for.
        ASSERT_FALSE(frame);
        EXPECT_FALSE(frame.words().empty());
        // A later command does not turn the failed packet into a frame.
        packet.restart_tube();
        // The failure stays with the packet, even after get_message has reported it once, so a
        // valid command added later cannot hide an earlier bad value.
        EXPECT_FALSE(packet.get_message());
    }
}

TEST(DmxFrame, TargetsThatDoNotFitGiveNoFrame) {
    // 65537 less one is 65536, which needs a 17th bit. The smallest int is there because
    // subtracting one from it overflows, so the range has to be checked before the subtraction.
    for (int target : {0, -1, 65537, 100000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(target);
        DmxConfigPacket packet(target);
        // A valid command is added so that the target is the only thing wrong with the packet.
        packet.restart_tube();
        const FrameResult frame = packet.get_message();
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.kind(), PacketError::out_of_range);
    }
}

// The words are meant for the user: a number comes with its field and range, an unknown name with
// the names that would have been accepted.
TEST(DmxFrame, AFailureSaysWhatAndWhatFits) {
    DmxConfigPacket colour(1);
    colour.set_rgbw_static_colors({0, 300, 0});
    const FrameResult no_colour = colour.get_message();
    ASSERT_FALSE(no_colour);
    EXPECT_EQ(no_colour.kind(), PacketError::out_of_range);
    // The full sentence is compared, so a change of wording must be made here as well. It names
    // green, the second of the three colours, and not just the command.
    EXPECT_EQ(no_colour.words(), "green 300 does not fit its field: expected 0..255");

    DmxConfigPacket blackout(1);
    blackout.set_blackout_timeout("2min");
    const FrameResult no_blackout = blackout.get_message();
    ASSERT_FALSE(no_blackout);
    EXPECT_EQ(no_blackout.kind(), PacketError::unknown_name);
    EXPECT_THAT(no_blackout.words(), ::testing::HasSubstr("\"2min\""));
    EXPECT_THAT(no_blackout.words(), ::testing::HasSubstr("\"5min\""));
}

TEST(DmxFrame, PacketTooLongForTheFrameGivesNoFrame) {
    // Several commands on one packet are not how the tool works, but they must not overrun the
    // frame: seven full data chunks still fit (L = 491), eight do not.
    const Bytes chunk(64, 0x11);
    DmxConfigPacket packet(ALL_TUBES);
    // Each call appends another whole command of 1 + 4 + 64 = 69 bytes, so seven give 8 + 7 * 69 =
    // 491.
    for (int i = 0; i < 7; ++i) packet.set_update_data(64, chunk);
    const Frame frame = packet.get_message().value();
    // Both length bytes are needed here: 491 is 0x01EB.
    EXPECT_EQ((frame[4] << 8) | frame[5], 491);
    // Asking for the message has not closed the packet, so it can still grow. The eighth chunk
    // brings it to 560 bytes, past the 511 that leave room for the CRC in 513.
    packet.set_update_data(64, chunk);
    const FrameResult too_long = packet.get_message();
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.kind(), PacketError::too_long);
}

// ---- Decoding damaged frames -----------------------------------------------------------------

// A frame around the given packet bytes (length field as written) with a correct CRC, so that
// only the intended fault is present.
Bytes with_crc(std::string_view packet_hex) {
    // The length field is taken as the caller wrote it and is not worked out here, so it must
    // equal the number of bytes given unless a wrong length is what the case is about.
    Bytes frame = hex(packet_hex);
    const std::uint16_t crc = CRC16().calculate(std::span<const std::uint8_t>(frame));
    // High byte first, as on the wire: a CRC of 0x02E0 is stored as 02 E0.
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.resize(FRAME_SIZE, 0);
    return frame;
}

Bytes restart_all() {  // the first worked frame
    Bytes frame = hex("91 01 D2 01 00 09 FF FF 20 02 E0");
    frame.resize(FRAME_SIZE, 0);
    return frame;
}

// Takes the frame by value, so the original stays intact and calls can be nested to change two
// bytes. The CRC is left as it was, so a change inside the packet also makes the CRC wrong.
Bytes changed(Bytes frame, std::size_t offset, std::uint8_t value) {
    frame[offset] = value;
    return frame;
}

struct DamageCase {
    const char* label;
    Bytes frame;
    DecodeError error;
    // Pieces that must all occur in the decoder's words, in whatever order.
    std::vector<std::string> detail_has;
};

// The rows also fix the order of the checks. A changed header byte or a length of 0 makes the CRC
// wrong too, yet must be reported as header or length, so both are looked at before the CRC.
// Faults in the command or its parameters need a correct CRC to be reached, which is why those
// rows use with_crc.
TEST(DecodeFrame, EachDamageGivesItsOwnCause) {
    Bytes swapped_crc = restart_all();
    std::swap(swapped_crc[9], swapped_crc[10]);
    Bytes short_frame = restart_all();
    // Drops a padding zero, leaving 512 bytes with the packet and its CRC untouched.
    short_frame.pop_back();
    Bytes long_frame = restart_all();
    long_frame.push_back(0);
    Bytes no_command(FRAME_SIZE, 0);
    {
        DmxConfigPacket packet(ALL_TUBES);
        // The builder itself yields the packet without a command, so the decoder meets the very
        // frame an unknown LED mode produces.
        packet.set_led_output("not a mode");
        const Frame frame = packet.get_message().value();
        no_command.assign(frame.begin(), frame.end());
    }
    const std::string data_68 = "91 01 D2 01 00 4D FF FF 53 00 00 00 40" + std::string(64 * 2, '0');
    // Two zero digits make one data byte. The length 0x4E is 78 = 13 + 65, correct for what is
    // there, so only the parameter count is wrong: 4 + 65 = 69, one above the limit of 68.
    const std::string data_69 = "91 01 D2 01 00 4E FF FF 53 00 00 00 41" + std::string(65 * 2, '0');

    // A length of 511 is the highest accepted, since two CRC bytes must still fit into 513. With
    // the length one too long, the CRC is looked for at offset 10 instead of 9. The little-endian
    // row reads 2C 01 00 00 as 0x2C010000 = 738263040 seconds, which is not a listed time.
    const std::vector<DamageCase> cases = {
        {"one byte short", short_frame, DecodeError::frame_size, {"513", "512"}},
        {"one byte long", long_frame, DecodeError::frame_size, {"513", "514"}},
        {"empty", {}, DecodeError::frame_size, {"513", "got 0"}},
        {"DMX data start code", changed(restart_all(), 0, 0x00), DecodeError::header,
         {"91 01 D2 01", "got 00 01 D2 01"}},
        {"other manufacturer", changed(restart_all(), 2, 0xD3), DecodeError::header,
         {"got 91 01 D3 01"}},
        {"fourth header byte", changed(restart_all(), 3, 0x02), DecodeError::header,
         {"got 91 01 D2 02"}},
        {"length 8, no command byte", no_command, DecodeError::length, {"8", "no command"}},
        {"length 0", changed(restart_all(), 5, 0x00), DecodeError::length, {"9..511", "got 0"}},
        {"length 512", changed(changed(restart_all(), 4, 0x02), 5, 0x00), DecodeError::length,
         {"9..511", "got 512"}},
        {"length 65535", changed(changed(restart_all(), 4, 0xFF), 5, 0xFF), DecodeError::length,
         {"got 65535"}},
        {"bit flipped in target", changed(restart_all(), 7, 0xFE), DecodeError::crc,
         {"expected CRC 0x", "got 0x02E0"}},
        {"CRC sent low byte first", swapped_crc, DecodeError::crc,
         {"expected CRC 0x02E0", "got 0xE002"}},
        {"length one too long", changed(restart_all(), 5, 0x0A), DecodeError::crc, {"offset 10"}},
        {"byte right after the CRC", changed(restart_all(), 11, 0xFF), DecodeError::padding,
         {"0xFF", "offset 11"}},
        {"last byte of the frame", changed(restart_all(), 512, 0x01), DecodeError::padding,
         {"0x01", "offset 512"}},
        {"command 0x13", with_crc("91 01 D2 01 00 09 FF FF 13"), DecodeError::unknown_command,
         {"0x13"}},
        {"command 0x00", with_crc("91 01 D2 01 00 09 FF FF 00"), DecodeError::unknown_command,
         {"0x00"}},
        {"restart with a parameter", with_crc("91 01 D2 01 00 0A FF FF 20 00"),
         DecodeError::parameter_length, {"restart_tube", "expects 0", "got 1"}},
        {"address with one byte", with_crc("91 01 D2 01 00 0A FF FF 40 05"),
         DecodeError::parameter_length, {"set_tube_address", "expects 2", "got 1"}},
        {"blackout with two bytes", with_crc("91 01 D2 01 00 0B FF FF 12 01 2C"),
         DecodeError::parameter_length, {"expects 4", "got 2"}},
        {"LED output without mode", with_crc("91 01 D2 01 00 09 FF FF 30"),
         DecodeError::parameter_length, {"expects 1", "got 0"}},
        {"data without data bytes", with_crc("91 01 D2 01 00 0D FF FF 53 00 00 00 40"),
         DecodeError::parameter_length, {"expects 5..68", "got 4"}},
        {"65 data bytes", with_crc(data_69), DecodeError::parameter_length, {"got 69"}},
        {"tube type 0x03", with_crc("91 01 D2 01 00 0A FF FF 10 03"), DecodeError::parameter_value,
         {"set_tube_type", "0x03"}},
        {"operating mode 0x03", with_crc("91 01 D2 01 00 0A FF FF 11 03"),
         DecodeError::parameter_value, {"set_operating_mode", "0x03"}},
        {"LED mode 0x14", with_crc("91 01 D2 01 00 0A FF FF 30 14"), DecodeError::parameter_value,
         {"set_led_output", "0x14"}},
        {"LED mode 0x00", with_crc("91 01 D2 01 00 0A FF FF 30 00"), DecodeError::parameter_value,
         {"0x00"}},
        {"blackout 2 s", with_crc("91 01 D2 01 00 0D FF FF 12 00 00 00 02"),
         DecodeError::parameter_value, {"set_blackout_timeout", "2 s"}},
        {"blackout 300 s little-endian", with_crc("91 01 D2 01 00 0D FF FF 12 2C 01 00 00"),
         DecodeError::parameter_value, {"738263040 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodeResult result = decode_frame(c.frame);
        // Compares the names of the causes instead of the enum values, so a mismatch prints in
        // words.
        EXPECT_EQ(decode_error_name(result.kind()), decode_error_name(c.error)) << result.words();
        EXPECT_FALSE(result.ok());
        for (const auto& part : c.detail_has) {
            EXPECT_THAT(result.words(), ::testing::HasSubstr(part));
        }
    }
    // The 64-byte chunk of the same shape is fine.
    EXPECT_TRUE(decode_frame(with_crc(data_68)).ok());
}

TEST(DecodeFrame, AcceptsEveryTargetTheFieldCanHold) {
    struct Case {
        const char* packet;
        int target;
    };
    // The decoder adds one to the field: 02 00 is 512 and gives target 513. FF FF is the exception
    // that comes back as ALL_TUBES, which leaves FF FE, target 65535, as the highest single tube.
    const std::vector<Case> cases = {
        {"91 01 D2 01 00 09 00 00 21", 1},
        {"91 01 D2 01 00 09 01 FF 21", 512},
        {"91 01 D2 01 00 09 02 00 21", 513},
        {"91 01 D2 01 00 09 FF FE 21", 65535},
        {"91 01 D2 01 00 09 FF FF 21", ALL_TUBES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        const DecodeResult result = decode_frame(with_crc(c.packet));
        ASSERT_TRUE(result.ok()) << result.words();
        EXPECT_EQ(result.value().target, c.target);
    }
}

}  // namespace
