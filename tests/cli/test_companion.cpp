// The command-line companion: in process (run_companion with a pseudo-terminal presented as the
// Config Cable) and end to end (the real orven-dmx binary with -p <pty slave>).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/firmware_file.h"
#include "app/init.h"
#include "cli/companion.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::cable_on;
using test_support::InProcess;
using test_support::LineSend;
using test_support::lines_of;
using test_support::PseudoTerminal;
using test_support::Recorded;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::RunResult;
using test_support::TempFile;
using Bytes = std::vector<std::uint8_t>;


// A whole frame: the given packet bytes (length and CRC included), zero up to 513.
Frame frame_of(const Bytes& packet) {
    // The braces zero the whole frame, which gives the padding after the packet. The copy checks
    // no bounds, so a packet must not be longer than a Frame. No CRC is worked out here: a packet
    // written without one has zeros in its place.
    Frame f{};
    std::copy(packet.begin(), packet.end(), f.begin());
    return f;
}

// One send as it appears on the line: the break byte, then the frame.
Bytes send_of(const Frame& frame) {
    // The vector starts as 514 zeros and the frame is copied in from index 1, so index 0 stays the
    // break byte. The offsets expected in the decode tests grow in steps of these 514 bytes.
    Bytes b(1 + FRAME_SIZE, 0x00);
    std::copy(frame.begin(), frame.end(), b.begin() + 1);
    return b;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Known frames (the tool's worked examples).
// Restart all tubes: header, length 9, target 0xFFFF, command 0x20, CRC 0x02E0.
const Frame RESTART_ALL = frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x20, 0x02, 0xE0});
// Address 10 for the tube at 1: length 11, target 0, command 0x40, value 9, CRC 0xFB2D.
const Frame ADDRESS_10_AT_1 =
    frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x40, 0x00, 0x09, 0xFB, 0x2D});
// Auto blackout 5min for the tube at 7: length 13, target 6, command 0x12, 300 s, CRC 0x1CB5.
const Frame BLACKOUT_5MIN_AT_7 =
    frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x0D, 0x00, 0x06, 0x12, 0x00, 0x00, 0x01, 0x2C, 0x1C, 0xB5});

// ---- list (text) ----------------------------------------------------------------------------

TEST(CompanionList, ShowsConfigCablesUnlessAll) {
    // The two entries without an upper-case ORVEN in their last field must drop out, and the two
    // that remain must keep the enumerator's order. The third entry has the word in lower case, so
    // a search that ignored case would let it through.
    const std::vector<PortInfo> ports{
        {"/dev/ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=A1 ORVEN Config Cable"},
        {"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678 SER=M1"},
        {"/dev/ttyUSB1", "USB Serial", "USB VID:PID=1a86:7523 orven lower case"},  // exact case only
        {"/dev/ttyUSB2", "Second cable", "USB VID:PID=0403:6001 SER=A2 ORVEN Config Cable"},
    };
    RunResult filtered = run_in_process({"list"}, InProcess().with_ports(ports));
    EXPECT_EQ(filtered.code, 0);
    EXPECT_EQ(filtered.out,
              "/dev/ttyUSB0\tFT232R USB UART\tUSB VID:PID=0403:6001 SER=A1 ORVEN Config Cable\n"
              "/dev/ttyUSB2\tSecond cable\tUSB VID:PID=0403:6001 SER=A2 ORVEN Config Cable\n");

    // With --all the filter is off and the same four ports come out in the order they were listed,
    // one per line with a tab between the three fields.
    RunResult all = run_in_process({"list", "--all"}, InProcess().with_ports(ports));
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out,
              "/dev/ttyUSB0\tFT232R USB UART\tUSB VID:PID=0403:6001 SER=A1 ORVEN Config Cable\n"
              "/dev/ttyACM0\tModem\tUSB VID:PID=1234:5678 SER=M1\n"
              "/dev/ttyUSB1\tUSB Serial\tUSB VID:PID=1a86:7523 orven lower case\n"
              "/dev/ttyUSB2\tSecond cable\tUSB VID:PID=0403:6001 SER=A2 ORVEN Config Cable\n");
}

// A script gets nothing for nothing; a person at a terminal is told why and where to look.
TEST(CompanionList, EmptyListExplainsItselfOnlyOnATerminal) {
    // One port exists, but the filter rejects it, so the list is empty without the machine being
    // free of ports. That is a different situation from the last run with --all, and it has its
    // own message.
    const std::vector<PortInfo> modem{{"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678"}};
    RunResult piped = run_in_process({"list"}, InProcess().with_ports(modem));
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, "");

    // Only standard output is marked as a terminal here. The hint is part of standard output too,
    // which is why a script reading that stream must not get it.
    RunResult shown = run_in_process({"list"}, InProcess().with_ports(modem).stdout_terminal());
    EXPECT_EQ(shown.code, 0);
    EXPECT_THAT(shown.out, HasSubstr("No Config Cable found"));
    EXPECT_THAT(shown.out, HasSubstr("orven-dmx list --all"));
    EXPECT_THAT(shown.out, HasSubstr("TROUBLESHOOTING"));

    // The InProcess has no ports at all, so even --all finds nothing. The message then speaks of
    // serial ports, as advice to try --all would lead nowhere.
    RunResult none_at_all = run_in_process({"list", "--all"}, InProcess().stdout_terminal());
    EXPECT_THAT(none_at_all.out, HasSubstr("No serial port found"));
    EXPECT_THAT(none_at_all.out, HasSubstr("TROUBLESHOOTING"));

    // JSON stays JSON, terminal or not.
    EXPECT_EQ(run_in_process({"list", "--json"}, InProcess().with_ports(modem).stdout_terminal()).out, "[]\n");
}

// What the system says about a port is shown, never obeyed: control characters and broken UTF-8
// from a device's descriptors are escaped.
TEST(CompanionList, DeviceTextsAreEscaped) {
    // ESC ]0; up to the BEL byte is the sequence that sets a terminal's window title. The tab and
    // the line end matter as well: left as they are, they would add a column or a line to output
    // that scripts split on these characters. The byte 0xFF can't occur in valid UTF-8.
    const std::vector<PortInfo> ports{{"/dev/ttyUSB0", "Evil\x1b]0;title\x07\tcable", "USB ORVEN\xff\n"}};
    RunResult r = run_in_process({"list"}, InProcess().with_ports(ports));
    EXPECT_EQ(r.out, "/dev/ttyUSB0\tEvil\\x1B]0;title\\x07\\x09cable\tUSB ORVEN\\xFF\\x0A\n");
}

// ---- every command's frames on the line -----------------------------------------------------

struct ExpectedFrame {
    // The address as the user counts it, 1 to 512, or ALL_TUBES. On the wire it is one less: in
    // the worked example for tube 7 the frame holds 6, and decode_frame() gives 7 back.
    int target;
    std::uint8_t command;
    Bytes parameters;
};

// `args` leaves out the program's name, which run_in_process() puts in front. `frames` is in
// sending order, and its length also sets how many bytes and pauses the test expects.
struct CommandCase {
    std::vector<std::string> args;
    std::vector<ExpectedFrame> frames;
};

// GoogleTest finds this function through the argument's type and uses it to print the parameter.
// Without it, a struct like this would be shown as raw bytes. It has to stay in the namespace of
// CommandCase to be found.
void PrintTo(const CommandCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
}

class CompanionCommand : public ::testing::TestWithParam<CommandCase> {};

// Each row is checked in two ways. The bytes that reach the pseudo-terminal are decoded and
// compared field by field, and the steps recorded in `line` are compared with a list built from
// the same row. The first shows what was sent, the second in which order and with which pauses.
TEST_P(CompanionCommand, SendsTheCommandsFramesAndExitsWhenTheyAreOnTheLine) {
    const CommandCase& c = GetParam();
    PseudoTerminal pty;
    Recorded line;
    RunResult r = run_in_process(c.args, line.on(pty));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    // Exit 0 means every frame is on the wire already: they are all there, and nothing follows.
    std::vector<LineSend> sends = pty.wait_sends(c.frames.size(), 2s);
    // The loop below indexes `sends` by the row's frames, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(sends.size(), c.frames.size());
    // wait_sends() may return as soon as enough frames are there, so a surplus one could still be
    // on its way; the quiet period catches it. The byte count then catches stray bytes that form
    // no whole send: a static LED mode with two frames must leave exactly 1028 bytes.
    EXPECT_EQ(pty.sends_after_quiet(100ms).size(), c.frames.size());
    EXPECT_EQ(pty.bytes().size(), c.frames.size() * (1 + FRAME_SIZE));

    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(sends[i].break_byte, 0x00);
        DecodeResult d = decode_frame(sends[i].frame);
        // value() is read only after this check. The words of the error are printed because a
        // frame that doesn't decode says more about the fault than a field that differs.
        ASSERT_TRUE(d.ok()) << decode_error_name(d.kind()) << ": " << d.words();
        EXPECT_EQ(d.value().target, c.frames[i].target);
        EXPECT_EQ(d.value().command, c.frames[i].command);
        EXPECT_EQ(d.value().parameters, c.frames[i].parameters);
    }
    // The frames in order, and between a colour frame and its mode frame the 0.5 s pause, taken
    // once the colour frame was written.
    std::vector<std::string> expected;
    // For `led-mode "RGB (Static)" --rgb 10,20,30` this builds "frame 0x31", "pause 500ms", "frame
    // 0x30". The pause stands before every frame but the first, so a command with a single frame
    // expects no pause at all.
    for (const ExpectedFrame& f : c.frames) {
        if (!expected.empty()) expected.push_back("pause 500ms");
        // "0x31" and its closing zero take 5 of the 8 bytes. The two-digit upper-case form has to
        // match the recorded text exactly, as the steps are compared as strings.
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", f.command);
        expected.push_back(std::string("frame ") + code);
    }
    EXPECT_EQ(line.steps(), expected);
}

constexpr int ALL = ALL_TUBES;

// Values go out with the high byte first. An address is sent as one less than typed: 10 becomes 00
// 09, and 512 becomes 511, or 01 FF. A blackout time is sent as seconds in four bytes: 5min is
// 300, or 00 00 01 2C, and 30min is 1800, or 00 00 07 08. A white level fills all three colour
// bytes, so 200 is sent as 200, 200, 200. A new command or spelling needs its row here.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CompanionCommand,
    ::testing::Values(
        CommandCase{{"restart"}, {{ALL, 0x20, {}}}},
        CommandCase{{"-t", "all", "sync"}, {{ALL, 0x21, {}}}},
        CommandCase{{"-t", "12", "factory-reset"}, {{12, 0x22, {}}}},
        CommandCase{{"--target", "3", "restore-address"}, {{3, 0x41, {}}}},
        CommandCase{{"-t", "1", "show-address"}, {{1, 0x60, {}}}},
        CommandCase{{"-t", "512", "show-firmware"}, {{512, 0x61, {}}}},
        CommandCase{{"enter-bootloader"}, {{ALL, 0x50, {}}}},
        CommandCase{{"-t", "9", "exit-bootloader"}, {{9, 0x51, {}}}},
        CommandCase{{"mode", "live"}, {{ALL, 0x11, {0x00}}}},
        CommandCase{{"-t", "2", "mode", "config"}, {{2, 0x11, {0x01}}}},
        CommandCase{{"mode", "test"}, {{ALL, 0x11, {0x02}}}},
        CommandCase{{"-t", "1", "address", "10"}, {{1, 0x40, {0x00, 0x09}}}},
        CommandCase{{"-y", "address", "512"}, {{ALL, 0x40, {0x01, 0xFF}}}},
        CommandCase{{"-t", "7", "blackout", "5min"}, {{7, 0x12, {0x00, 0x00, 0x01, 0x2C}}}},
        CommandCase{{"blackout", "Disabled"}, {{ALL, 0x12, {0x00, 0x00, 0x00, 0x00}}}},
        CommandCase{{"blackout", "30min"}, {{ALL, 0x12, {0x00, 0x00, 0x07, 0x08}}}},
        CommandCase{{"tube-type", "RGBW Tube"}, {{ALL, 0x10, {0x00}}}},
        CommandCase{{"tube-type", "TW Tube"}, {{ALL, 0x10, {0x01}}}},
        CommandCase{{"-t", "4", "tube-type", "MV4R Tube"}, {{4, 0x10, {0x02}}}},
        CommandCase{{"led-mode", "RGBW_MIX (8Bit)"}, {{ALL, 0x30, {0x21}}}},
        CommandCase{{"-t", "5", "led-mode", "W (16Bit)"}, {{5, 0x30, {0x42}}}},
        CommandCase{{"led-mode", "TW (8Bit)"}, {{ALL, 0x30, {0x51}}}},
        // Global options after the command reach it too, in every spelling.
        CommandCase{{"restart", "-t", "300"}, {{300, 0x20, {}}}},
        CommandCase{{"--target=9", "sync"}, {{9, 0x21, {}}}},
        CommandCase{{"-t11", "sync"}, {{11, 0x21, {}}}},
        CommandCase{{"-yt", "5", "factory-reset"}, {{5, 0x22, {}}}},
        CommandCase{{"factory-reset", "--yes"}, {{ALL, 0x22, {}}}},
        CommandCase{{"-y", "factory-reset"}, {{ALL, 0x22, {}}}},
        CommandCase{{"address", "3", "-y"}, {{ALL, 0x40, {0x00, 0x02}}}},
        // Numbers as every number the tool takes from a user: blanks around, a sign, single
        // underscores between digits.
        CommandCase{{"-t", "+7", "restart"}, {{7, 0x20, {}}}},
        CommandCase{{"-t", "1", "address", "1_0"}, {{1, 0x40, {0x00, 0x09}}}},
        CommandCase{{"led-mode", "w-static", "--white", " 2_00 "}, {{ALL, 0x31, {200, 200, 200}}, {ALL, 0x30, {0x43}}}},
        // Values without regard to case; LED modes and tube types by their short names too.
        CommandCase{{"mode", "CONFIG"}, {{ALL, 0x11, {0x01}}}},
        CommandCase{{"-t", "ALL", "mode", "Live"}, {{ALL, 0x11, {0x00}}}},
        CommandCase{{"blackout", "5MIN"}, {{ALL, 0x12, {0x00, 0x00, 0x01, 0x2C}}}},
        CommandCase{{"blackout", "disabled"}, {{ALL, 0x12, {0x00, 0x00, 0x00, 0x00}}}},
        CommandCase{{"tube-type", "tw"}, {{ALL, 0x10, {0x01}}}},
        CommandCase{{"tube-type", "mv4r tube"}, {{ALL, 0x10, {0x02}}}},
        CommandCase{{"led-mode", "rgbw-8bit"}, {{ALL, 0x30, {0x11}}}},
        CommandCase{{"led-mode", "RGBW-MIX-16BIT"}, {{ALL, 0x30, {0x22}}}},
        CommandCase{{"led-mode", "rgb (16bit)"}, {{ALL, 0x30, {0x32}}}},
        CommandCase{{"led-mode", "tw-16bit"}, {{ALL, 0x30, {0x52}}}},
        CommandCase{{"led-mode", "w-static", "--white=7"}, {{ALL, 0x31, {7, 7, 7}}, {ALL, 0x30, {0x43}}}},
        // Static modes: the colour frame, then the mode frame.
        CommandCase{{"led-mode", "RGB (Static)", "--rgb", "10,20,30"},
                    {{ALL, 0x31, {10, 20, 30}}, {ALL, 0x30, {0x33}}}},
        CommandCase{{"-t", "8", "led-mode", "RGBW_MIX (Static)", "--rgb", "255,0,128"},
                    {{8, 0x31, {255, 0, 128}}, {8, 0x30, {0x23}}}},
        CommandCase{{"led-mode", "W (Static)", "--white", "200"},
                    {{ALL, 0x31, {200, 200, 200}}, {ALL, 0x30, {0x43}}}},
        CommandCase{{"led-mode", "TW (Static)", "--tw", "100,50"},
                    {{ALL, 0x32, {100, 50}}, {ALL, 0x30, {0x53}}}}));

// The real binary with an explicit port: the worked example frames byte for byte.
TEST(CompanionEndToEnd, WorkedExampleFramesByteForByte) {
    // These three frames are compared as raw bytes and not through decode_frame(). An error made
    // alike in the encoder and the decoder would cancel out in the table above, but not here.
    const struct {
        std::vector<std::string> args;
        Frame frame;
    } cases[] = {
        {{"restart"}, RESTART_ALL},
        {{"-t", "1", "address", "10"}, ADDRESS_10_AT_1},
        {{"-t", "7", "blackout", "5min"}, BLACKOUT_5MIN_AT_7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // A fresh pseudo-terminal for each case, so the bytes read at the end belong to this run
        // alone.
        PseudoTerminal pty;
        // The port is named outright because the real binary has no list of ports that the test
        // could set. The options go in front of the command, and the case's own words follow
        // unchanged.
        std::vector<std::string> args{"-p", pty.slave_name()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_binary(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(pty.wait_bytes(1 + FRAME_SIZE, 1s), send_of(c.frame));
    }
}

// ---- bad input: one line on standard error, non-zero exit, nothing on the line --------------

struct BadInputCase {
    // The words after the program's name. An empty list is a valid row and stands for calling the
    // program with nothing at all.
    std::vector<std::string> args;
    std::string says;  // part of the error line
    // 2 is for a command line or a file that is refused. The row with the device that doesn't
    // exist sets 1 instead: its line is correct, and only opening the port fails.
    int code = 2;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
}

class CompanionBadInput : public ::testing::TestWithParam<BadInputCase> {};

// A cable is present in every row, so a command that was wrongly accepted would find a port and
// its frames would show up in pty.bytes(). Without the cable, a missing check could hide behind
// the error for having no port.
TEST_P(CompanionBadInput, OneErrorLineAndNothingOnTheLine) {
    const BadInputCase& c = GetParam();
    PseudoTerminal pty;
    RunResult r = run_in_process(c.args, InProcess().with_ports(cable_on(pty)));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    // This has to come before the newline check. With an empty text find() gives npos and size() -
    // 1 wraps round to the same largest value, so the two would be equal and the check would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line end must be the last character. That one comparison proves both that the
    // message ends with a newline and that it has no second line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_THAT(r.err, StartsWith("orven-dmx: "));
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_TRUE(pty.bytes().empty());
}

// Rows that give the full text fix the wording; the others hold only the part that matters. Some
// suggestions depend on how ties are settled: "RGBW (32Bit)" is two edits away from both "RGBW
// (16Bit)" and "RGBW (8Bit)", and the name of the same length wins. Numbers are tried just outside
// their range: 0 and 513 for targets and addresses, 256 for a colour value.
INSTANTIATE_TEST_SUITE_P(
    Rejected, CompanionBadInput,
    ::testing::Values(
        BadInputCase{{"-t", "0", "restart"}, "invalid target '0': expected a tube address 1..512 or all"},
        BadInputCase{{"-t", "513", "restart"}, "invalid target '513'"},
        BadInputCase{{"-t", "abc", "restart"}, "invalid target 'abc'"},
        BadInputCase{{"-t", "-1", "restart"}, "invalid target '-1'"},
        BadInputCase{{"-t", "5x", "sync"}, "invalid target"},
        BadInputCase{{"-t", "", "sync"}, "invalid target ''"},
        BadInputCase{{"-t", "65536", "sync"}, "invalid target"},
        BadInputCase{{"-t", "1_", "sync"}, "invalid target '1_'"},
        BadInputCase{{"-t", "1__0", "sync"}, "invalid target '1__0'"},
        BadInputCase{{"-t", "+-1", "sync"}, "invalid target '+-1'"},
        BadInputCase{{"-t"}, "option -t needs a value: TARGET"},
        BadInputCase{{"restart", "--target"}, "option --target needs a value: TARGET"},
        BadInputCase{{"address", "0"}, "invalid address '0': expected 1..512"},
        BadInputCase{{"-t", "1", "address", "513"}, "invalid address '513'"},
        BadInputCase{{"-t", "1", "address", "ten"}, "invalid address 'ten'"},
        // Unknown words: the nearest valid one when there is one close enough.
        BadInputCase{{"restat"}, "unknown command 'restat'; did you mean 'restart'?"},
        BadInputCase{{"factory-rest"}, "did you mean 'factory-reset'?"},
        BadInputCase{{"frobnicate"}, "unknown command 'frobnicate' (orven-dmx --help lists the commands)"},
        BadInputCase{{"mode", "party"}, "unknown mode 'party': expected live, config, test"},
        BadInputCase{{"mode", "confg"}, "unknown mode 'confg'; did you mean 'config'?"},
        BadInputCase{{"led-mode", "RGBW (32Bit)"}, "unknown LED mode 'RGBW (32Bit)'; did you mean 'RGBW (16Bit)'?"},
        BadInputCase{{"led-mode", "rgbw-8bti"}, "did you mean 'rgbw-8bit'?"},
        BadInputCase{{"led-mode", "sparkle"}, "unknown LED mode 'sparkle': orven-dmx modes lists them"},
        // Encodable, but not one of the window's modes.
        BadInputCase{{"led-mode", "CHANNEL_CONTROL (8Bit)"}, "unknown LED mode"},
        BadInputCase{{"led-mode", "channel-control-8bit"}, "unknown LED mode"},
        BadInputCase{{"blackout", "2min"}, "unknown blackout timeout '2min'; did you mean '1min'?"},
        BadInputCase{{"blackout", "forever"}, "expected one of Disabled, 1s, 5s, 10s, 30s, 1min, 5min, 10min, 30min"},
        BadInputCase{{"tube-type", "rgb"}, "unknown tube type 'rgb'; did you mean 'rgbw'?"},
        BadInputCase{{"tube-type", "RGB Tube"}, "unknown tube type 'RGB Tube'"},
        BadInputCase{{"led-mode", "rgb-static", "--rbg", "1,2,3"}, "unknown option '--rbg'; did you mean '--rgb'?"},
        BadInputCase{{"--rgb", "1,2,3", "led-mode", "rgb-static"}, "unknown option '--rgb'"},
        BadInputCase{{"restart", "-x"}, "unknown option '-x'"},
        BadInputCase{{"restart", "--yes=1"}, "option --yes takes no value"},
        // Colours.
        BadInputCase{{"led-mode", "RGB (Static)"}, "needs its colour: --rgb R,G,B"},
        BadInputCase{{"led-mode", "W (Static)"}, "needs its colour: --white LEVEL"},
        BadInputCase{{"led-mode", "TW (Static)"}, "needs its colour: --tw LEVEL,BALANCE"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "256,0,0"}, "invalid --rgb '256,0,0'"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2,3,4"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "a,b,c"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,,3"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "-1,2,3"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "W (Static)", "--white", "300"}, "invalid --white"},
        BadInputCase{{"led-mode", "TW (Static)", "--tw", "10"}, "invalid --tw"},
        BadInputCase{{"led-mode", "TW (Static)", "--tw", "10,256"}, "invalid --tw"},
        BadInputCase{{"led-mode", "W (Static)", "--rgb", "1,2,3"}, "--rgb does not apply to LED mode 'W (Static)'"},
        BadInputCase{{"led-mode", "RGB (8Bit)", "--white", "10"}, "--white does not apply"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2,3", "--white", "4"}, "--white does not apply"},
        // The command line's shape.
        BadInputCase{{}, "no command given"},
        BadInputCase{{"-t", "4"}, "no command given"},
        BadInputCase{{"address"}, "address needs NEW (usage: orven-dmx [OPTIONS] address NEW)"},
        BadInputCase{{"restart", "sync"}, "unexpected argument 'sync'"},
        BadInputCase{{"-t", "1", "address", "5", "6"}, "unexpected argument '6'"},
        // Ports and files.
        BadInputCase{{"-p", "", "restart"}, "empty port name"},
        BadInputCase{{"restart", "--port="}, "empty port name"},
        BadInputCase{{"-p", "/dev/orven-no-such-port", "restart"}, "cannot open port '/dev/orven-no-such-port'", 1},
        BadInputCase{{"-y", "firmware", "/nonexistent/orven/fw.bin"}, "firmware file not found"},
        BadInputCase{{"-y", "firmware", "/tmp"}, "cannot use firmware file '/tmp': it is a folder"},
        BadInputCase{{"firmware", "--bootloader-delay", "10", "/nonexistent/fw.bin"},
                     "--bootloader-delay applies only with --enter-bootloader"},
        BadInputCase{{"firmware", "x.bin", "--enter-bootloader", "--bootloader-delay", "1s"},
                     "invalid --bootloader-delay '1s'"},
        BadInputCase{{"decode", "/nonexistent/orven/capture.bin"},
                     "cannot read '/nonexistent/orven/capture.bin': No such file or directory"},
        BadInputCase{{"decode", "/tmp"}, "cannot decode '/tmp': it is a folder"},
        BadInputCase{{"decode", "/dev/null"}, "cannot decode '/dev/null': it is a device"},
        BadInputCase{{"-v", "-q", "restart"}, "--verbose and --quiet cannot be used together"},
        BadInputCase{{"restart", "--quiet", "--verbose"}, "--verbose and --quiet cannot be used together"},
        BadInputCase{{"help", "restat"}, "unknown command 'restat'; did you mean 'restart'?"},
        BadInputCase{{"modes", "--tube-type", "rbgw"}, "unknown tube type 'rbgw'; did you mean 'rgbw'?"}));

// A port does exist here, but it isn't a Config Cable. The companion must stop with an error and
// not fall back to whatever port it finds, as that would send frames to an unrelated device.
TEST(CompanionPort, WithoutPortAndWithoutConfigCableIsAnError) {
    const std::vector<PortInfo> others{{"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678"}};
    RunResult r = run_in_process({"restart"}, InProcess().with_ports(others));
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, StartsWith("orven-dmx: no Config Cable found"));
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

// The modem stands first in the list and has to be passed over. The two cables differ only in
// their device name, so nothing but their order can decide between them, and the second must not
// receive a single byte.
TEST(CompanionPort, WithoutPortUsesTheFirstConfigCable) {
    PseudoTerminal first, second;
    std::vector<PortInfo> ports{{"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678"}};
    for (auto* pty : {&first, &second}) {
        auto c = cable_on(*pty);
        ports.insert(ports.end(), c.begin(), c.end());
    }
    RunResult r = run_in_process({"sync"}, InProcess().with_ports(ports));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(first.wait_sends(1, 1s).size(), 1u);
    EXPECT_TRUE(second.bytes().empty());
}

// A port that opens but whose writes fail as on an unplugged cable, after taking
// `frames_before` whole frames.
class UnpluggedPort : public SerialPort {
public:
    // With the default of 0 the very first write fails. A larger number lets a transfer get under
    // way before the cable is lost.
    explicit UnpluggedPort(std::size_t frames_before = 0) : frames_left_(frames_before) {}
    // Every name opens, so the failure can come only from a write and not from the opening that
    // precedes it.
    void open(const std::string&) override { open_ = true; }
    void close() noexcept override { open_ = false; }
    bool is_open() const override { return open_; }
    void set_baud_rate(int, Deadline) override {}
    // Only writes of exactly FRAME_SIZE bytes count as frames; shorter ones pass without using up
    // the allowance. Once it reaches 0, the next write of whatever size throws. With 3, a firmware
    // transfer gets its size frame and two chunks out and fails at the start of the third chunk.
    void write_all(std::span<const std::uint8_t> data, Deadline) override {
        // The text and EIO stand for what the system reports when a USB adapter is pulled out. The
        // tests below expect this text word for word inside the companion's own message.
        if (frames_left_ == 0) throw SerialError(SerialError::Kind::os, "write: Input/output error", EIO);
        if (data.size() == FRAME_SIZE) --frames_left_;
    }
    // Never fails, so an error seen by a test can be traced to write_all() alone.
    void drain(Deadline) override {}

private:
    bool open_ = false;
    std::size_t frames_left_;
};

// The commands cover a plain one, one with a value, and a static LED mode that would send two
// frames. For the last one the error must still appear only once, which means the second frame
// isn't tried after the first has failed.
TEST(CompanionPort, AFailedWriteIsOneErrorLineAndExitOne) {
    const std::vector<std::vector<std::string>> commands{
        {"restart"}, {"tube-type", "TW Tube"}, {"led-mode", "W (Static)", "--white", "9"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        // The bare word ORVEN in the last field is enough for the port to be picked as a Config
        // Cable, so no -p is needed. The device name is never opened for real.
        RunResult r = run_in_process(args, InProcess()
                                               .with_ports({{"/dev/ttyUSB0", "Config Cable", "ORVEN"}})
                                               .with_port([] { return std::make_unique<UnpluggedPort>(); }));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "orven-dmx: write failed, the cable was lost: write: Input/output error\n");
    }
}

// ---- decode ---------------------------------------------------------------------------------

TEST(CompanionDecode, LineCaptureDecodesBackToTheSameFrames) {
    // Four separate runs write to the same pseudo-terminal, and their bytes pile up in order to 4
    // x 514 = 2056. That capture then goes back in as the input of `decode`, so the sending side
    // supplies the test data for the reading side.
    PseudoTerminal pty;
    const std::vector<std::vector<std::string>> commands{
        {"restart"}, {"-t", "7", "blackout", "5min"}, {"-t", "1", "address", "10"}, {"led-mode", "W (8Bit)"}};
    for (const auto& args : commands) ASSERT_EQ(run_in_process(args, InProcess().with_ports(cable_on(pty))).code, 0);
    const Bytes captured = pty.wait_bytes(commands.size() * (1 + FRAME_SIZE), 1s);
    ASSERT_EQ(captured.size(), commands.size() * (1 + FRAME_SIZE));

    // The string is built from a pair of iterators because the capture is full of zero bytes. Made
    // from a plain pointer it would end at the first break byte and be empty.
    RunResult r = run_in_process({"decode"}, InProcess().with_input(std::string(captured.begin(), captured.end())));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "target all: restart_tube");
    EXPECT_THAT(lines[1], StartsWith("target 7: set_blackout_timeout 5min"));
    EXPECT_THAT(lines[2], StartsWith("target 1: set_tube_address 10"));
    EXPECT_THAT(lines[3], StartsWith("target all: set_led_output W (8Bit)"));

    // The same capture from a file, through the real binary.
    TempFile capture("capture.bin", captured);
    // Reading from a file and reading from standard input must give the same text, so the
    // in-process result serves as the expected value for the real binary.
    RunResult from_file = run_binary({"decode", capture.path()});
    EXPECT_EQ(from_file.code, 0);
    EXPECT_EQ(from_file.out, r.out);
}

// One stream holds each kind of damage with good frames in between, so every good frame that is
// reported proves that the decoder found its place again. The numbers beside the pieces are their
// offsets, and the expected lines repeat them. A piece of another length moves all the offsets
// after it.
TEST(CompanionDecode, DamagedStreamIsReportedAndResynchronised) {
    Frame bad_crc = RESTART_ALL;
    // The packet is 11 bytes long, index 0 to 10, with the CRC in the last two. Turning all the
    // bits of the last one makes 0x1F of 0xE0 and leaves the header, the length and the padding
    // correct, so only the CRC check can object.
    bad_crc[10] ^= 0xFF;  // low CRC byte
    const Bytes restart = send_of(RESTART_ALL);

    Bytes stream{'n', 'o', 'i', 's', 'e'};                                  // 0: garbage
    append(stream, restart);                                                  // 5
    append(stream, send_of(bad_crc));                                         // 519
    // The cut send has 300 bytes, so the next one begins at 1033 + 300 = 1333. A decoder that
    // always stepped on by 514 would go to 1547 and miss the good frame in between.
    append(stream, Bytes(restart.begin(), restart.begin() + 300));            // 1033: cut short
    append(stream, send_of(ADDRESS_10_AT_1));                                 // 1333
    // The last two bytes look like a break byte and the start of a header. The next byte is the
    // 0x00 that opens the following send, so the header doesn't go on and all three bytes count as
    // garbage.
    append(stream, {0x00, 0x00, 0x91});                                       // 1847: garbage
    // These 100 bytes are the start of a good send, but the input ends there. With no further
    // frame behind it, the piece is called truncated and not short.
    append(stream, Bytes(restart.begin(), restart.begin() + 100));            // 1850: truncated tail

    RunResult r = run_in_process({"decode"}, InProcess().with_input(std::string(stream.begin(), stream.end())));
    // Good frames were found, yet the code is 1: a single damaged part is enough. Standard output
    // still has the full report, so a script can read both.
    EXPECT_EQ(r.code, 1);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "offset 0: skipped 5 bytes that start no frame");
    EXPECT_EQ(lines[1], "target all: restart_tube");
    EXPECT_THAT(lines[2], StartsWith("offset 519: malformed frame: crc"));
    EXPECT_THAT(lines[3], StartsWith("offset 1033: short send (300 of 514 bytes): "));
    EXPECT_THAT(lines[4], StartsWith("target 1: set_tube_address 10"));
    EXPECT_EQ(lines[5], "offset 1847: skipped 3 bytes that start no frame");
    EXPECT_EQ(lines[6], "offset 1850: truncated send: 100 of 514 bytes");
}

TEST(CompanionDecode, MalformedFramesNameTheirCause) {
    // Byte 400 lies far behind the 11-byte packet, and the packet's CRC is still right. Only a
    // check that the rest of the frame is zero can notice the change.
    Frame bad_padding = RESTART_ALL;
    bad_padding[400] = 0x01;
    // No CRC is written for this frame, so its place holds zeros. The cause in its row is left
    // empty for that reason, and the comparison covers only the offset and the words "malformed
    // frame".
    Frame unknown_command = frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x77});
    const struct {
        Frame frame;
        std::string cause;
    } cases[] = {{bad_padding, "padding"}, {unknown_command, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        Bytes stream = send_of(c.frame);
        RunResult r = run_in_process({"decode"}, InProcess().with_input(std::string(stream.begin(), stream.end())));
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.out, StartsWith("offset 0: malformed frame: " + c.cause));
        EXPECT_EQ(lines_of(r.out).size(), 1u);
    }
}

// The default InProcess has an empty string as its standard input. No input isn't an error: the
// exit code stays 0, unlike for a stream that holds bytes but no frame.
TEST(CompanionDecode, EmptyInputHasNoFrames) {
    RunResult r = run_in_process({"decode"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

// ---- firmware -------------------------------------------------------------------------------

std::uint32_t u32_at(const Bytes& p, std::size_t at) {
    // Reads four bytes with the high one first, so 00 00 00 96 gives 150. The casts come before
    // the shifts because a byte is otherwise widened to a signed int, and a high byte of 0x80 or
    // more would then reach the sign bit. The caller makes sure that `at` + 3 lies inside the
    // vector.
    return static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
           static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3];
}

TEST(CompanionFirmware, SmallFileGoesOutInChunksAndExitsZero) {
    Bytes content(150);
    // The bytes run down from 255 to 106, so all 150 differ. Chunks that were swapped, repeated or
    // shifted by one would show when the file is put together again.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(255 - i);
    TempFile file("fw150.bin", content);
    PseudoTerminal pty;
    // Taken before the program starts, so the time includes its start-up. That is harmless because
    // the test sets only a lower limit, which a slow machine can't break.
    const auto started = std::chrono::steady_clock::now();
    RunResult r = run_binary({"-p", pty.slave_name(), "-t", "5", "firmware", file.path()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.code, 0) << r.err;
    // Its pauses (0.5 s after the size frame, 20 ms before each of the three chunks) are real
    // time here: it cannot have ended sooner.
    EXPECT_GE(took, 500ms + 3 * 20ms);
    EXPECT_THAT(r.err, HasSubstr("100% (150 of 150 bytes)"));
    EXPECT_EQ(r.err.find('\r'), std::string::npos);  // not a terminal: plain lines
    // The summary: bytes, frames (size frame and three chunks), time.
    EXPECT_THAT(lines_of(r.err).back(),
                ::testing::MatchesRegex("firmware: done: 150 bytes, 4 frames, 0:0[0-9]"));

    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 4u);
    std::vector<DecodedFrame> frames;
    for (const auto& s : sends) {
        DecodeResult d = decode_frame(s.frame);
        ASSERT_TRUE(d.ok()) << d.words();
        EXPECT_EQ(d.value().target, 5);
        frames.push_back(d.value());
    }
    EXPECT_EQ(frames[0].command, 0x52);
    EXPECT_EQ(frames[0].parameters, (Bytes{0x00, 0x00, 0x00, 150}));
    // Each chunk begins with the number of bytes still to come, itself included. With 64 bytes to
    // a chunk that is 150, then 150 - 64 = 86, then 86 - 64 = 22, which is also the size of the
    // last chunk.
    const std::uint32_t remaining[] = {150, 86, 22};
    Bytes reassembled;
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].command, 0x53);
        EXPECT_EQ(u32_at(frames[i].parameters, 0), remaining[i - 1]);
        // The first four parameter bytes are that count, and the file's content starts after them.
        // The last chunk isn't filled up to 64 bytes: padding would make the result longer than
        // the file, and the comparison below would fail.
        reassembled.insert(reassembled.end(), frames[i].parameters.begin() + 4, frames[i].parameters.end());
    }
    EXPECT_EQ(reassembled, content);
}

// Three bytes fit into one chunk, so the transfer is as short as it can be while still sending
// every kind of frame: Enter Bootloader, size, chunk.
TEST(CompanionFirmware, EnterBootloaderFirstThenPause) {
    TempFile file("fw3.bin", Bytes{0x0A, 0x00, 0x13});
    PseudoTerminal pty;
    Recorded line;
    const auto started = std::chrono::steady_clock::now();
    RunResult r = run_in_process(
        {"-y", "-p", pty.slave_name(), "firmware", file.path(), "--enter-bootloader", "--bootloader-delay", "300"},
        line.on(pty));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("firmware: done: 3 bytes, 3 frames, "));
    // Enter Bootloader, then (after the bootloader delay, which is the companion's own and real
    // time) the size frame, its pause, and the chunk after its own.
    EXPECT_EQ(line.steps(), (std::vector<std::string>{"frame 0x50", "frame 0x52", "pause 500ms", "pause 20ms",
                                                      "frame 0x53"}));
    // The bootloader delay doesn't appear among the recorded steps, so the clock is the only proof
    // that it was kept. Without this line a companion that ignored the option would pass.
    EXPECT_GE(took, 300ms);
    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 3u);
    for (const LineSend& send : sends) {
        DecodeResult d = decode_frame(send.frame);
        ASSERT_TRUE(d.ok());
        // No -t was given, so Enter Bootloader and the transfer must both go to all tubes. Frames
        // with different targets would put some tubes into the bootloader and then send the
        // firmware to others.
        EXPECT_EQ(d.value().target, ALL_TUBES);
    }
}

TEST(CompanionFirmware, TerminalGetsABarRedrawnInPlaceThenASummary) {
    // 200 bytes make four chunks, 64 + 64 + 64 + 8. Together with the size frame these are the
    // five frames that the summary has to name.
    TempFile file("fw200.bin", Bytes(200, 0x5A));
    PseudoTerminal pty;
    RunResult r = run_in_process({"-y", "-p", pty.slave_name(), "firmware", file.path()},
                                 InProcess().stderr_terminal(100));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(std::count(r.err.begin(), r.err.end(), '\r'), 4);  // one redraw per chunk
    EXPECT_THAT(r.err, HasSubstr("100%  200/200 bytes"));
    EXPECT_THAT(r.err, HasSubstr("left"));
    const auto lines = lines_of(r.err);
    // lines_of() splits at '\n' only, so however often the bar is redrawn with '\r', it counts as
    // one line. A third line would mean that the bar had moved down the screen.
    ASSERT_EQ(lines.size(), 2u) << r.err;  // the bar's line, the summary
    EXPECT_THAT(lines[1], StartsWith("firmware: done: 200 bytes, 5 frames, "));
}

// An empty file is accepted, not refused. The size frame goes out with 0 in all four bytes, no
// chunk follows, and the run counts as a success.
TEST(CompanionFirmware, EmptyFileSendsOnlyTheSizeFrame) {
    TempFile file("fw0.bin", {});
    PseudoTerminal pty;
    RunResult r = run_in_process({"-y", "-p", pty.slave_name(), "firmware", file.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 1u);
    DecodeResult d = decode_frame(sends[0].frame);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value().command, 0x52);
    EXPECT_EQ(d.value().parameters, (Bytes{0, 0, 0, 0}));
}

TEST(CompanionFirmware, CableLostMidTransferSaysHowFarItGot) {
    // 3840 bytes are 60 chunks, so plenty are left to send when the line is cut after the first
    // few.
    TempFile file("fw_long.bin", Bytes(64 * 60, 0x33));
    PseudoTerminal pty;
    // The transfer has to run on another thread, because this one must cut the line while the
    // transfer is still going on.
    auto run = std::async(std::launch::async,
                          [&] { return run_in_process({"-y", "-p", pty.slave_name(), "firmware", file.path()}); });
    // Four sends are the size frame and three chunks. Waiting for them makes sure that the
    // transfer is really under way, so that its failure isn't one of opening the port.
    ASSERT_GE(pty.wait_sends(4, 10s).size(), 4u);
    // With the master end closed, writing to the slave fails, much as it does when a cable is
    // pulled out.
    pty.close_master();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    RunResult r = run.get();
    EXPECT_EQ(r.code, 1);
    const auto lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    // How many chunks got through before the cut differs from run to run, so the pattern leaves
    // that number open and fixes only the total.
    EXPECT_THAT(lines.back(), ::testing::MatchesRegex("orven-dmx: firmware transfer failed after [0-9]+ of 3840 bytes: .*"));
    EXPECT_THAT(lines.back(), HasSubstr("bootloader"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("100%")));
}

// Progress and the messages count what the cable reported on the wire: the line fails after the
// size frame and two chunks, and the transfer says 128 bytes, never more.
TEST(CompanionFirmware, ProgressCountsWhatIsOnTheWire) {
    // 640 bytes are ten chunks of 64, so each chunk is exactly 10%. The port takes three frames,
    // the size frame and two chunks, which makes 128 bytes or 20%.
    TempFile file("fw640.bin", Bytes(640, 0x21));
    RunResult r = run_in_process({"-y", "firmware", file.path()},
                                 InProcess()
                                     .with_ports({{"/dev/ttyUSB0", "Config Cable", "ORVEN"}})
                                     .with_port([] { return std::make_unique<UnpluggedPort>(3); })
                                     .with_pacer([] { return std::make_unique<test_support::RecordingPacer>(); }));
    EXPECT_EQ(r.code, 1);
    const auto lines = lines_of(r.err);
    // The start, two steps of progress and the error. A line with 30% would mean that the third
    // chunk was counted when it was handed over, although its write had failed.
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[0], "firmware: sending 640 bytes from " + file.path() + " to all tubes");
    EXPECT_EQ(lines[1], "firmware: 10% (64 of 640 bytes)");
    EXPECT_EQ(lines[2], "firmware: 20% (128 of 640 bytes)");
    EXPECT_THAT(lines[3], StartsWith("orven-dmx: firmware transfer failed after 128 of 640 bytes: "));
}

// Firmware files a hostile or careless environment hands over: each is refused before the first
// frame, Enter Bootloader included, in bounded time and memory; exit 2, one line, nothing sent.
TEST(CompanionFirmware, HostileFilesAreRefusedBeforeAnyFrame) {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const std::string dir = ::testing::TempDir() + "orven_cli_fw_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // Nobody ever writes to this pipe. A plain open for reading would wait for a writer without
    // end, so the companion has to recognise the pipe before it gets that far.
    const std::string fifo = dir + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string too_large = dir + "/large.bin";
    { std::ofstream(too_large, std::ios::binary).put('\0'); }
    // One byte above the limit, 1048577, so a comparison that is off by one is found.
    std::filesystem::resize_file(too_large, FIRMWARE_SIZE_LIMIT + 1);  // sparse: no disk used
    const std::string five_gb = dir + "/five_gb.bin";
    { std::ofstream(five_gb, std::ios::binary).put('\0'); }
    // The cast makes the shift 64 bits wide; 5 << 30 doesn't fit into a 32-bit int. The result,
    // 5368709120, is also more than 32 bits can hold, so the message shows whether the size was
    // cut down on its way.
    std::filesystem::resize_file(five_gb, std::uintmax_t{5} << 30);
    // The link sits in an ordinary folder and has the name of a firmware file. It must be judged
    // by what it leads to, and so gets the same message as /dev/zero itself.
    const std::string link_to_zero = dir + "/zero.bin";
    std::filesystem::create_symlink("/dev/zero", link_to_zero);

    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {"/dev/zero", "it is a device, not a firmware file"},
        {link_to_zero, "it is a device, not a firmware file"},
        {fifo, "it is a named pipe (FIFO), not a firmware file"},
        {dir, "it is a folder, not a firmware file"},
        {too_large, "it is too large (1048577 bytes); a firmware image has at most 1048576 bytes"},
        {five_gb, "it is too large (5368709120 bytes)"},
        // A regular file of size 0 whose reads never end.
        {"/proc/self/pagemap", "it changed while it was read"},
        {dir + "/none.bin", "firmware file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == "/proc/self/pagemap" && !std::filesystem::exists(c.path)) continue;  // no /proc here
        PseudoTerminal pty;
        // --enter-bootloader with a delay of 0 makes this the strictest case: its frame is the
        // first to go out and nothing holds it back. If the file were checked only when the
        // transfer starts, that frame would already be on the line.
        RunResult r = run_in_process(
            {"-y", "-p", pty.slave_name(), "firmware", c.path, "--enter-bootloader", "--bootloader-delay", "0"},
            InProcess().with_ports(cable_on(pty)));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Counts the line ends instead of comparing the whole text, as the rest of the message
        // differs from file to file.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(r.err, HasSubstr("nothing was sent"));
        EXPECT_EQ(pty.sends_after_quiet(50ms).size(), 0u);
    }
    // remove_all() doesn't follow symbolic links, so it deletes the link and leaves /dev/zero
    // alone.
    std::filesystem::remove_all(dir);
}

// ---- what it prints: the confirmation, --verbose, --quiet ------------------------------------

struct OutputCase {
    std::vector<std::string> args;  // after -p PTY
    // Decides about the confirmation on standard output only. The lines of --verbose go to
    // standard error and come whether or not this is set.
    bool out_terminal;
    std::string out;                      // "PTY" stands for the port
    std::vector<std::string> err_lines;   // --verbose: each after its time of day
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
    *os << (c.out_terminal ? "(terminal)" : "(not a terminal)");
}

class CompanionOutput : public ::testing::TestWithParam<OutputCase> {};

std::string with_port(std::string text, const std::string& port) {
    // The search goes on behind the inserted name, not inside it. If it started again at `at`, a
    // port whose own name held "PTY" would be replaced over and over.
    for (std::size_t at = text.find("PTY"); at != std::string::npos; at = text.find("PTY", at + port.size())) {
        text.replace(at, 3, port);
    }
    return text;
}

// The two streams are checked separately: standard output has to match in full, and standard error
// line by line. Rows without error lines thus also prove that nothing was written there.
TEST_P(CompanionOutput, ConfirmsOnATerminalTellsEachFrameWhenVerboseAndNothingWhenQuiet) {
    const OutputCase& c = GetParam();
    PseudoTerminal pty;
    std::vector<std::string> args{"-p", pty.slave_name()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // with_ports() returns a reference to the temporary object, and `how` is copied from it before
    // the temporary is gone. Binding a reference to it instead would leave it dangling.
    InProcess how = InProcess().with_ports(cable_on(pty));
    if (c.out_terminal) how.stdout_terminal();
    RunResult r = run_in_process(args, how);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, with_port(c.out, pty.slave_name()));
    const auto lines = lines_of(r.err);
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.err_lines.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], ::testing::MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  .*")) << lines[i];
        // The time of day takes 8 characters and the two blanks make it 10, so the text starts at
        // index 10. substr() throws when the start lies behind the end, and the minimum turns a
        // line that is too short into an ordinary failed comparison.
        EXPECT_EQ(lines[i].substr(std::min<std::size_t>(10, lines[i].size())), c.err_lines[i]);
    }
}

// The confirmation uses the names one would type in a script, whatever spelling was given: "5MIN"
// comes back as 5min, "TW Tube" as tw, "RGB (Static)" as rgb-static. The lines of --verbose use
// the full names. They also count frames and not commands: a static LED mode has two such lines
// but a single confirmation.
INSTANTIATE_TEST_SUITE_P(
    EveryVerbosity, CompanionOutput,
    ::testing::Values(
        OutputCase{{"restart"}, true, "restart \u2192 all tubes on PTY\n", {}},
        OutputCase{{"restart"}, false, "", {}},
        OutputCase{{"-q", "restart"}, true, "", {}},
        OutputCase{{"restart", "--quiet"}, true, "", {}},
        OutputCase{{"-v", "restart"}, false, "", {"Restart \u2192 all tubes"}},
        OutputCase{{"restart", "--verbose"}, true, "restart \u2192 all tubes on PTY\n", {"Restart \u2192 all tubes"}},
        OutputCase{{"-vt", "3", "led-mode", "rgb-static", "--rgb", "1,2,3"},
                   false,
                   "",
                   {"Set static colour R 1, G 2, B 3 \u2192 tube 3", "Set LED mode RGB (Static) \u2192 tube 3"}},
        OutputCase{{"-t", "3", "led-mode", "RGB (Static)", "--rgb", "1,2,3"},
                   true,
                   "led-mode rgb-static --rgb 1,2,3 \u2192 tube 3 on PTY\n",
                   {}},
        OutputCase{{"-t", "1", "address", "10"}, true, "address 10 \u2192 tube 1 on PTY\n", {}},
        OutputCase{{"-v", "-t", "1", "address", "10"}, false, "", {"Set address 10 \u2192 tube 1"}},
        OutputCase{{"mode", "CONFIG"}, true, "mode config \u2192 all tubes on PTY\n", {}},
        OutputCase{{"-t", "7", "blackout", "5MIN"}, true, "blackout 5min \u2192 tube 7 on PTY\n", {}},
        OutputCase{{"-v", "-t", "7", "blackout", "5min"}, false, "", {"Set auto blackout 5min \u2192 tube 7"}},
        OutputCase{{"tube-type", "TW Tube"}, true, "tube-type tw \u2192 all tubes on PTY\n", {}},
        OutputCase{{"-v", "tube-type", "TW Tube"}, false, "", {"Set tube type TW Tube \u2192 all tubes"}},
        OutputCase{{"-t", "9", "exit-bootloader", "-v"}, true, "exit-bootloader \u2192 tube 9 on PTY\n",
                   {"Exit bootloader \u2192 tube 9"}},
        OutputCase{{"-y", "factory-reset"}, true, "factory-reset \u2192 all tubes on PTY\n", {}}));

// A firmware transfer with --verbose: every frame its line, in order, with the chunk's number;
// the progress in plain lines even on a terminal (a bar would be torn by the lines); the summary
// last. With --quiet: nothing at all.
TEST(CompanionOutput, FirmwareVerboseTellsEveryChunkAndQuietTellsNothing) {
    // 150 bytes give three chunks, so the numbers "1 of 3" to "3 of 3" show that counting starts
    // at 1 and that the total is known from the start.
    TempFile file("fw150v.bin", Bytes(150, 0x42));
    const auto pacer = [] { return std::make_unique<test_support::RecordingPacer>(); };
    {
        PseudoTerminal pty;
        RunResult r = run_in_process({"-v", "-p", pty.slave_name(), "-t", "5", "firmware", file.path()},
                                     InProcess().with_ports(cable_on(pty)).stderr_terminal(80).with_pacer(pacer));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
        std::vector<std::string> told;
        for (const std::string& line : lines_of(r.err)) {
            // Progress and summary begin with "firmware: " and have no time in front. What remains
            // are the lines for the frames, from which the 10 characters of the time are cut, as
            // they differ on every run.
            if (!line.starts_with("firmware: ")) told.push_back(line.substr(std::min<std::size_t>(10, line.size())));
        }
        EXPECT_EQ(told, (std::vector<std::string>{"Firmware size 150 bytes \u2192 tube 5",
                                                  "Firmware chunk 1 of 3 \u2192 tube 5",
                                                  "Firmware chunk 2 of 3 \u2192 tube 5",
                                                  "Firmware chunk 3 of 3 \u2192 tube 5"}));
        EXPECT_THAT(r.err, HasSubstr("firmware: 100% (150 of 150 bytes)"));
        EXPECT_THAT(lines_of(r.err).back(), StartsWith("firmware: done: 150 bytes, 4 frames, "));
    }
    {
        PseudoTerminal pty;
        // Both outputs are set to be terminals, the case in which the bar and the confirmation
        // would otherwise appear. Empty texts therefore show that -q silenced them, not that there
        // was no terminal.
        RunResult r = run_in_process({"-q", "-y", "-p", pty.slave_name(), "firmware", file.path()},
                                     InProcess().with_ports(cable_on(pty)).stderr_terminal(80).stdout_terminal().with_pacer(pacer));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // Being quiet must not change what is sent: the size frame and three chunks still reach
        // the line.
        EXPECT_EQ(pty.sends_after_quiet(100ms).size(), 4u);
    }
}

// A send that fails is told as failed, before the error line; --quiet keeps the error line.
TEST(CompanionOutput, AFailedSendIsToldThenTheError) {
    const auto unplugged = [] { return std::make_unique<UnpluggedPort>(); };
    const std::vector<PortInfo> cable{{"/dev/ttyUSB0", "Config Cable", "ORVEN"}};
    // Standard output is a terminal here, so a successful restart would be confirmed on it. It
    // must stay empty, because the confirmation may only follow a send that worked.
    RunResult verbose = run_in_process({"-v", "restart"}, InProcess().with_ports(cable).with_port(unplugged).stdout_terminal());
    EXPECT_EQ(verbose.code, 1);
    EXPECT_EQ(verbose.out, "");
    const auto lines = lines_of(verbose.err);
    ASSERT_EQ(lines.size(), 2u) << verbose.err;
    // Only the end is compared, since the line starts with the time of day. The brackets hold the
    // port's own error text, without the companion's explanation that follows in the next line.
    EXPECT_THAT(lines[0], ::testing::EndsWith("  Failed: Restart \u2192 all tubes (write: Input/output error)"));
    EXPECT_EQ(lines[1], "orven-dmx: write failed, the cable was lost: write: Input/output error");

    // Compared with the run above, only the line about the frame is gone. The error line and the
    // exit code are the same, so a script can use -q and still learn what went wrong.
    RunResult quiet = run_in_process({"-q", "restart"}, InProcess().with_ports(cable).with_port(unplugged));
    EXPECT_EQ(quiet.code, 1);
    EXPECT_EQ(quiet.err, "orven-dmx: write failed, the cable was lost: write: Input/output error\n");
}

}  // namespace
