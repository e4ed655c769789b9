// The command-line companion: in process (run_companion with a pseudo-terminal presented as the
// Config Cable) and end to end (the real orven-dmx binary with -p <pty slave>).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/companion.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "listed_ports.h"
#include "pty_line.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::LineSend;
using test_support::PseudoTerminal;
using Bytes = std::vector<std::uint8_t>;


struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the companion in this process; the enumerator lists `ports`.
RunResult run_in_process(const std::vector<std::string>& args, std::vector<PortInfo> ports,
                         const std::string& input = {}, bool terminal = false,
                         std::function<std::unique_ptr<SerialPort>()> make_port = make_serial_port) {
    std::vector<const char*> argv{"orven-dmx"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    CompanionEnv env;
    env.make_enumerator = [ports] { return std::make_unique<test_support::ListedPorts>(ports); };
    env.make_port = make_port;
    env.in = &in;
    env.out = &out;
    env.err = &err;
    env.err_is_terminal = terminal;
    RunResult r;
    r.code = run_companion(static_cast<int>(argv.size()), argv.data(), env);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The pseudo-terminal presented as the only Config Cable.
std::vector<PortInfo> cable_on(const PseudoTerminal& pty) {
    return {{pty.slave_name(), "Config Cable", "USB VID:PID=0403:6001 SER=OC0001 ORVEN DMX Config Cable"}};
}

// Reads a whole descriptor until end of file.
std::string drain_fd(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}

// Runs the real binary with `args` and `input` on its standard input.
RunResult run_binary(const std::vector<std::string>& args, const std::string& input = {}) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    std::vector<char*> argv{const_cast<char*>(ORVEN_DMX_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    std::thread feeder([&] {
        const char* p = input.data();
        std::size_t left = input.size();
        while (left > 0) {
            ssize_t n = ::write(in_pipe[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(in_pipe[1]);
    });
    auto err_text = std::async(std::launch::async, [&] { return drain_fd(err_pipe[0]); });
    RunResult r;
    r.out = drain_fd(out_pipe[0]);
    r.err = err_text.get();
    feeder.join();
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::filesystem::path temp_file(const std::string& name, const Bytes& content) {
    auto path = std::filesystem::temp_directory_path() /
                ("orven_companion_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

// A whole frame: the given packet bytes (length and CRC included), zero up to 513.
Frame frame_of(const Bytes& packet) {
    Frame f{};
    std::copy(packet.begin(), packet.end(), f.begin());
    return f;
}

// One send as it appears on the line: the break byte, then the frame.
Bytes send_of(const Frame& frame) {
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

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// ---- help, version, list --------------------------------------------------------------------

TEST(CompanionCli, HelpListsEveryCommand) {
    RunResult r = run_binary({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* command :
         {"list", "mode", "led-mode", "address", "restore-address", "blackout", "restart", "sync",
          "factory-reset", "show-address", "show-firmware", "tube-type", "enter-bootloader",
          "exit-bootloader", "firmware", "decode", "--port", "--target", "--version"}) {
        EXPECT_THAT(r.out, HasSubstr(command)) << command;
    }
}

TEST(CompanionCli, VersionPrintsTheVersionText) {
    RunResult r = run_binary({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2.1\n");
    EXPECT_EQ(r.err, "");
}

TEST(CompanionCli, ListShowsConfigCablesUnlessAll) {
    const std::vector<PortInfo> ports{
        {"/dev/ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=A1 ORVEN Config Cable"},
        {"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678 SER=M1"},
        {"/dev/ttyUSB1", "USB Serial", "USB VID:PID=1a86:7523 orven lower case"},  // exact case only
        {"/dev/ttyUSB2", "Second cable", "USB VID:PID=0403:6001 SER=A2 ORVEN Config Cable"},
    };
    RunResult filtered = run_in_process({"list"}, ports);
    EXPECT_EQ(filtered.code, 0);
    EXPECT_EQ(filtered.out,
              "/dev/ttyUSB0\tFT232R USB UART\tUSB VID:PID=0403:6001 SER=A1 ORVEN Config Cable\n"
              "/dev/ttyUSB2\tSecond cable\tUSB VID:PID=0403:6001 SER=A2 ORVEN Config Cable\n");

    RunResult all = run_in_process({"list", "--all"}, ports);
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out,
              "/dev/ttyUSB0\tFT232R USB UART\tUSB VID:PID=0403:6001 SER=A1 ORVEN Config Cable\n"
              "/dev/ttyACM0\tModem\tUSB VID:PID=1234:5678 SER=M1\n"
              "/dev/ttyUSB1\tUSB Serial\tUSB VID:PID=1a86:7523 orven lower case\n"
              "/dev/ttyUSB2\tSecond cable\tUSB VID:PID=0403:6001 SER=A2 ORVEN Config Cable\n");

    RunResult none = run_in_process({"list"}, {});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "");
}

// ---- every command's frames on the line -----------------------------------------------------

struct ExpectedFrame {
    int target;
    std::uint8_t command;
    Bytes parameters;
};

struct CommandCase {
    std::vector<std::string> args;
    std::vector<ExpectedFrame> frames;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
}

class CompanionCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CompanionCommand, SendsTheCommandsFramesAndExitsWhenTheyAreOnTheLine) {
    const CommandCase& c = GetParam();
    PseudoTerminal pty;
    RunResult r = run_in_process(c.args, cable_on(pty));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    // Exit 0 means every frame is on the wire already: they are all there, and nothing follows.
    std::vector<LineSend> sends = pty.wait_sends(c.frames.size(), 2s);
    ASSERT_EQ(sends.size(), c.frames.size());
    EXPECT_EQ(pty.sends_after_quiet(100ms).size(), c.frames.size());
    EXPECT_EQ(pty.bytes().size(), c.frames.size() * (1 + FRAME_SIZE));

    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(sends[i].break_byte, 0x00);
        DecodeResult d = decode_frame(sends[i].frame);
        ASSERT_TRUE(d.ok()) << decode_error_name(d.error) << ": " << d.detail;
        EXPECT_EQ(d.frame.target, c.frames[i].target);
        EXPECT_EQ(d.frame.command, c.frames[i].command);
        EXPECT_EQ(d.frame.parameters, c.frames[i].parameters);
    }
    // A colour frame and its mode frame: the mode frame no sooner than 0.5 s after the colour.
    if (sends.size() == 2) {
        EXPECT_GE(sends[1].arrived - sends[0].arrived, 500ms);
    }
}

constexpr int ALL = ALL_TUBES;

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
        CommandCase{{"address", "512"}, {{ALL, 0x40, {0x01, 0xFF}}}},
        CommandCase{{"-t", "7", "blackout", "5min"}, {{7, 0x12, {0x00, 0x00, 0x01, 0x2C}}}},
        CommandCase{{"blackout", "Disabled"}, {{ALL, 0x12, {0x00, 0x00, 0x00, 0x00}}}},
        CommandCase{{"blackout", "30min"}, {{ALL, 0x12, {0x00, 0x00, 0x07, 0x08}}}},
        CommandCase{{"tube-type", "RGBW Tube"}, {{ALL, 0x10, {0x00}}}},
        CommandCase{{"tube-type", "TW Tube"}, {{ALL, 0x10, {0x01}}}},
        CommandCase{{"-t", "4", "tube-type", "MV4R Tube"}, {{4, 0x10, {0x02}}}},
        CommandCase{{"led-mode", "RGBW_MIX (8Bit)"}, {{ALL, 0x30, {0x21}}}},
        CommandCase{{"-t", "5", "led-mode", "W (16Bit)"}, {{5, 0x30, {0x42}}}},
        CommandCase{{"led-mode", "TW (8Bit)"}, {{ALL, 0x30, {0x51}}}},
        // Global options after the command reach it too.
        CommandCase{{"restart", "-t", "300"}, {{300, 0x20, {}}}},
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
        PseudoTerminal pty;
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
    std::vector<std::string> args;
    std::string says;  // part of the error line
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
}

class CompanionBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(CompanionBadInput, OneErrorLineNonZeroExitNothingOnTheLine) {
    const BadInputCase& c = GetParam();
    PseudoTerminal pty;
    RunResult r = run_in_process(c.args, cable_on(pty));
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_THAT(r.err, StartsWith("orven-dmx: "));
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_TRUE(pty.bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, CompanionBadInput,
    ::testing::Values(
        BadInputCase{{"-t", "0", "restart"}, "invalid target \"0\""},
        BadInputCase{{"-t", "513", "restart"}, "invalid target \"513\""},
        BadInputCase{{"-t", "abc", "restart"}, "invalid target \"abc\""},
        BadInputCase{{"-t", "-1", "restart"}, "invalid target"},
        BadInputCase{{"-t", "5x", "sync"}, "invalid target"},
        BadInputCase{{"-t", "", "sync"}, "invalid target"},
        BadInputCase{{"-t", "65536", "sync"}, "invalid target"},
        BadInputCase{{"address", "0"}, "invalid address \"0\""},
        BadInputCase{{"address", "513"}, "invalid address \"513\""},
        BadInputCase{{"address", "ten"}, "invalid address"},
        BadInputCase{{"mode", "party"}, "unknown mode \"party\""},
        BadInputCase{{"led-mode", "RGBW (32Bit)"}, "unknown LED mode"},
        BadInputCase{{"led-mode", "rgbw (8bit)"}, "unknown LED mode"},
        // Encodable, but not one of the window's modes.
        BadInputCase{{"led-mode", "CHANNEL_CONTROL (8Bit)"}, "unknown LED mode"},
        BadInputCase{{"led-mode", "RGB (Static)"}, "needs its colour: --rgb"},
        BadInputCase{{"led-mode", "W (Static)"}, "needs its colour: --white"},
        BadInputCase{{"led-mode", "TW (Static)"}, "needs its colour: --tw"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "256,0,0"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2,3,4"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "a,b,c"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,,3"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "-1,2,3"}, "invalid --rgb"},
        BadInputCase{{"led-mode", "W (Static)", "--white", "300"}, "invalid --white"},
        BadInputCase{{"led-mode", "TW (Static)", "--tw", "10"}, "invalid --tw"},
        BadInputCase{{"led-mode", "TW (Static)", "--tw", "10,256"}, "invalid --tw"},
        BadInputCase{{"led-mode", "W (Static)", "--rgb", "1,2,3"}, "--rgb does not apply"},
        BadInputCase{{"led-mode", "RGB (8Bit)", "--white", "10"}, "--white does not apply"},
        BadInputCase{{"led-mode", "RGB (Static)", "--rgb", "1,2,3", "--white", "4"}, "excludes"},
        BadInputCase{{"blackout", "2min"}, "unknown blackout timeout \"2min\""},
        BadInputCase{{"tube-type", "RGB Tube"}, "unknown tube type \"RGB Tube\""},
        BadInputCase{{"frobnicate"}, "frobnicate"},
        BadInputCase{{}, "no command given"},
        BadInputCase{{"-t", "4"}, "no command given"},
        BadInputCase{{"address"}, "NEW is required"},
        BadInputCase{{"restart", "sync"}, "sync"},
        BadInputCase{{"-p", "/dev/orven-no-such-port", "restart"}, "cannot open port /dev/orven-no-such-port"},
        BadInputCase{{"firmware", "/nonexistent/orven/fw.bin"}, "firmware file not found"},
        BadInputCase{{"firmware", "/tmp"}, "firmware file not found"},
        BadInputCase{{"firmware", "--bootloader-delay", "10", "/nonexistent/fw.bin"}, "requires"},
        BadInputCase{{"decode", "/nonexistent/orven/capture.bin"}, "cannot read"}));

TEST(CompanionPort, WithoutPortAndWithoutConfigCableIsAnError) {
    const std::vector<PortInfo> others{{"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678"}};
    RunResult r = run_in_process({"restart"}, others);
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, StartsWith("orven-dmx: no Config Cable found"));
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

TEST(CompanionPort, WithoutPortUsesTheFirstConfigCable) {
    PseudoTerminal first, second;
    std::vector<PortInfo> ports{{"/dev/ttyACM0", "Modem", "USB VID:PID=1234:5678"}};
    for (auto* pty : {&first, &second}) {
        auto c = cable_on(*pty);
        ports.insert(ports.end(), c.begin(), c.end());
    }
    RunResult r = run_in_process({"sync"}, ports);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(first.wait_sends(1, 1s).size(), 1u);
    EXPECT_TRUE(second.bytes().empty());
}

// A port that opens but whose writes fail as on an unplugged cable.
class UnpluggedPort : public SerialPort {
public:
    void open(const std::string&) override { open_ = true; }
    void close() noexcept override { open_ = false; }
    bool is_open() const override { return open_; }
    void set_baud_rate(int, Deadline) override {}
    void write_all(std::span<const std::uint8_t>, Deadline) override {
        throw SerialError(SerialError::Kind::os, "write: Input/output error", EIO);
    }
    void drain(Deadline) override {}

private:
    bool open_ = false;
};

TEST(CompanionPort, AFailedWriteIsOneErrorLineAndExitOne) {
    const std::vector<std::vector<std::string>> commands{
        {"restart"}, {"tube-type", "TW Tube"}, {"led-mode", "W (Static)", "--white", "9"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        RunResult r = run_in_process(args, {{"/dev/ttyUSB0", "Config Cable", "ORVEN"}}, {}, false,
                                     [] { return std::make_unique<UnpluggedPort>(); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "orven-dmx: write failed, the cable was lost: write: Input/output error\n");
    }
}

// ---- decode ---------------------------------------------------------------------------------

TEST(CompanionDecode, LineCaptureDecodesBackToTheSameFrames) {
    PseudoTerminal pty;
    const std::vector<std::vector<std::string>> commands{
        {"restart"}, {"-t", "7", "blackout", "5min"}, {"-t", "1", "address", "10"}, {"led-mode", "W (8Bit)"}};
    for (const auto& args : commands) ASSERT_EQ(run_in_process(args, cable_on(pty)).code, 0);
    const Bytes captured = pty.wait_bytes(commands.size() * (1 + FRAME_SIZE), 1s);
    ASSERT_EQ(captured.size(), commands.size() * (1 + FRAME_SIZE));

    RunResult r = run_in_process({"decode"}, {}, std::string(captured.begin(), captured.end()));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "target all: restart_tube");
    EXPECT_THAT(lines[1], StartsWith("target 7: set_blackout_timeout 5min"));
    EXPECT_THAT(lines[2], StartsWith("target 1: set_tube_address 10"));
    EXPECT_THAT(lines[3], StartsWith("target all: set_led_output W (8Bit)"));

    // The same capture from a file, through the real binary.
    auto path = temp_file("capture.bin", captured);
    RunResult from_file = run_binary({"decode", path.string()});
    std::filesystem::remove(path);
    EXPECT_EQ(from_file.code, 0);
    EXPECT_EQ(from_file.out, r.out);
}

TEST(CompanionDecode, DamagedStreamIsReportedAndResynchronised) {
    Frame bad_crc = RESTART_ALL;
    bad_crc[10] ^= 0xFF;  // low CRC byte
    const Bytes restart = send_of(RESTART_ALL);

    Bytes stream{'n', 'o', 'i', 's', 'e'};                                  // 0: garbage
    append(stream, restart);                                                  // 5
    append(stream, send_of(bad_crc));                                         // 519
    append(stream, Bytes(restart.begin(), restart.begin() + 300));            // 1033: cut short
    append(stream, send_of(ADDRESS_10_AT_1));                                 // 1333
    append(stream, {0x00, 0x00, 0x91});                                       // 1847: garbage
    append(stream, Bytes(restart.begin(), restart.begin() + 100));            // 1850: truncated tail

    RunResult r = run_in_process({"decode"}, {}, std::string(stream.begin(), stream.end()));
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
    Frame bad_padding = RESTART_ALL;
    bad_padding[400] = 0x01;
    Frame unknown_command = frame_of({0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x77});
    const struct {
        Frame frame;
        std::string cause;
    } cases[] = {{bad_padding, "padding"}, {unknown_command, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        Bytes stream = send_of(c.frame);
        RunResult r = run_in_process({"decode"}, {}, std::string(stream.begin(), stream.end()));
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.out, StartsWith("offset 0: malformed frame: " + c.cause));
        EXPECT_EQ(lines_of(r.out).size(), 1u);
    }
}

TEST(CompanionDecode, EmptyInputHasNoFrames) {
    RunResult r = run_in_process({"decode"}, {}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

// ---- firmware -------------------------------------------------------------------------------

std::uint32_t u32_at(const Bytes& p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
           static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3];
}

TEST(CompanionFirmware, SmallFileGoesOutInChunksAndExitsZero) {
    Bytes content(150);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(255 - i);
    auto path = temp_file("fw150.bin", content);
    PseudoTerminal pty;
    RunResult r = run_binary({"-p", pty.slave_name(), "-t", "5", "firmware", path.string()});
    std::filesystem::remove(path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("100% (150 of 150 bytes)"));
    EXPECT_EQ(r.err.find('\r'), std::string::npos);  // not a terminal: plain lines

    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 4u);
    std::vector<DecodedFrame> frames;
    for (const auto& s : sends) {
        DecodeResult d = decode_frame(s.frame);
        ASSERT_TRUE(d.ok()) << d.detail;
        EXPECT_EQ(d.frame.target, 5);
        frames.push_back(d.frame);
    }
    EXPECT_EQ(frames[0].command, 0x52);
    EXPECT_EQ(frames[0].parameters, (Bytes{0x00, 0x00, 0x00, 150}));
    const std::uint32_t remaining[] = {150, 86, 22};
    Bytes reassembled;
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].command, 0x53);
        EXPECT_EQ(u32_at(frames[i].parameters, 0), remaining[i - 1]);
        reassembled.insert(reassembled.end(), frames[i].parameters.begin() + 4, frames[i].parameters.end());
    }
    EXPECT_EQ(reassembled, content);
    EXPECT_GE(sends[1].arrived - sends[0].arrived, 500ms);
}

TEST(CompanionFirmware, EnterBootloaderFirstThenPause) {
    auto path = temp_file("fw3.bin", Bytes{0x0A, 0x00, 0x13});
    PseudoTerminal pty;
    RunResult r = run_in_process(
        {"-p", pty.slave_name(), "firmware", path.string(), "--enter-bootloader", "--bootloader-delay", "300"}, {});
    std::filesystem::remove(path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 3u);
    std::uint8_t expected[] = {0x50, 0x52, 0x53};
    for (std::size_t i = 0; i < 3; ++i) {
        DecodeResult d = decode_frame(sends[i].frame);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.frame.command, expected[i]);
        EXPECT_EQ(d.frame.target, ALL_TUBES);
    }
    EXPECT_GE(sends[1].arrived - sends[0].arrived, 300ms);
}

TEST(CompanionFirmware, TerminalGetsABarRedrawnInPlace) {
    auto path = temp_file("fw200.bin", Bytes(200, 0x5A));
    PseudoTerminal pty;
    RunResult r = run_in_process({"-p", pty.slave_name(), "firmware", path.string()}, {}, {}, true);
    std::filesystem::remove(path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(std::count(r.err.begin(), r.err.end(), '\r'), 4);  // one redraw per chunk
    EXPECT_THAT(r.err, HasSubstr("100%  200/200 bytes"));
    EXPECT_THAT(r.err, HasSubstr("left"));
    EXPECT_EQ(r.err.back(), '\n');
}

TEST(CompanionFirmware, EmptyFileSendsOnlyTheSizeFrame) {
    auto path = temp_file("fw0.bin", {});
    PseudoTerminal pty;
    RunResult r = run_in_process({"-p", pty.slave_name(), "firmware", path.string()}, {});
    std::filesystem::remove(path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<LineSend> sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 1u);
    DecodeResult d = decode_frame(sends[0].frame);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.frame.command, 0x52);
    EXPECT_EQ(d.frame.parameters, (Bytes{0, 0, 0, 0}));
}

TEST(CompanionFirmware, CableLostMidTransferFailsWithAMessage) {
    auto path = temp_file("fw_long.bin", Bytes(64 * 60, 0x33));
    PseudoTerminal pty;
    auto run = std::async(std::launch::async, [&] {
        return run_in_process({"-p", pty.slave_name(), "firmware", path.string()}, {});
    });
    ASSERT_GE(pty.wait_sends(4, 10s).size(), 4u);
    pty.close_master();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    RunResult r = run.get();
    std::filesystem::remove(path);
    EXPECT_EQ(r.code, 1);
    const auto lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), StartsWith("orven-dmx: firmware transfer failed"));
    EXPECT_THAT(lines.back(), HasSubstr("bootloader"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("100%")));
}

}  // namespace
