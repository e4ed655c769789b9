// orven-dmx monitor: the virtual cable end to end (the real program as a child, the companion
// sending to the device it printed), captures decoded as they are read, the line-settings check,
// and the rig's bookkeeping of what was commanded, firmware transfers included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/monitor.h"
#include "cli/rig.h"
#include "app/sha256.h"
#include "base/json.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "temp_dir.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test_support::InProcess;
using test_support::LiveRun;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::StateFolder;
using test_support::TempFile;

// ---- helpers ----------------------------------------------------------------------------------

std::vector<std::uint8_t> send_of(const Frame& frame) {
    // The buffer is one byte longer than the frame and zero filled, so the byte left in front is
    // the break byte 0x00 and the frame starts at index 1. frame_of drops that byte again before
    // it decodes.
    std::vector<std::uint8_t> bytes(1 + frame.size(), 0x00);
    std::copy(frame.begin(), frame.end(), bytes.begin() + 1);
    return bytes;
}

// Builds the bytes of one send: `apply` sets a command on a packet for `target`, and the packet's
// message goes through send_of. value() throws when there is no message, so a wrongly built packet
// fails the test here instead of feeding nothing.
template <typename Apply>
std::vector<std::uint8_t> send(int target, Apply apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return send_of(packet.get_message().value());
}

// mt19937 yields the same sequence for the same seed on any standard library, so two calls with
// equal arguments give equal bytes. Tests rely on this: they call it a second time to work out the
// SHA-256 of an image sent earlier.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    return bytes;
}

// The sends of a firmware transfer of `image` to `target`, chunked as the transfer chunks it.
std::vector<std::vector<std::uint8_t>> firmware_sends(int target, const std::vector<std::uint8_t>& image) {
    std::vector<std::vector<std::uint8_t>> sends;
    // The size frame goes first, as it announces the transfer that the chunks belong to. An empty
    // image gives this frame alone, since the loop below does not run.
    sends.push_back(send(target, [&](DmxConfigPacket& p) { p.set_update_filesize(static_cast<std::int64_t>(image.size())); }));
    for (std::size_t at = 0; at < image.size(); at += FW_CHUNK_SIZE) {
        const std::size_t n = std::min(FW_CHUNK_SIZE, image.size() - at);
        sends.push_back(send(target, [&](DmxConfigPacket& p) {
            // The remaining count includes the chunk that carries it. For 150 bytes the three
            // chunks carry 150, 86 and 22, and the last value equals the length of the last chunk.
            p.set_update_data(static_cast<std::int64_t>(image.size() - at), std::span(image).subspan(at, n));
        }));
    }
    return sends;
}

// Picks lines by their text, in the order given, without parsing them. The match includes the
// single space after the colon, so a JSON writer with other spacing would give an empty result.
std::vector<std::string> with_kind(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l.find("\"kind\": \"" + kind + "\"") != std::string::npos) out.push_back(l);
    }
    return out;
}

// ---- the virtual cable, end to end ------------------------------------------------------------

// The companion's runs are recorded in the journal of the user's state folder (StateFolder), which
// a second program reads back: one end-to-end check of the journal, beside the monitor's.
TEST(MonitorPty, DecodesTheCompanionsCommandsAndFirmwareLiveAndReportsAWrongLineOnce) {
    // Declared before the monitor, so the folder is in place when the first child starts and goes
    // away after the monitor object does.
    StateFolder state;
    LiveRun monitor({"monitor", "--pty", "--json"});
    const auto first = monitor.wait_lines(1);
    // An assertion that stops the test, because first[0] is read next and a monitor that printed
    // nothing would leave the vector empty.
    ASSERT_FALSE(first.empty());
    ASSERT_THAT(first[0], ::testing::StartsWith("virtual cable: /dev/pts/"));
    const std::string device = first[0].substr(std::string("virtual cable: ").size());

    const std::vector<std::uint8_t> image = random_bytes(1000, 7);  // 15 whole chunks and 40 bytes
    const TempFile firmware("monitor-fw.bin", image);
    // Each run opens the device, sends and closes it again: the monitor carries on.
    struct Step {
        std::vector<std::string> args;
        std::vector<std::string> expected;  // the frames, as target, command and arguments
    };
    // The led-mode step expects two frames, the colour before the mode that shows it. Its second
    // literal uses the delimiter j because the text "RGB (Static)" contains a parenthesis followed
    // by a quote, which would end a plain raw string early.
    const std::vector<Step> steps{
        {{"restart"}, {R"("target": "all", "command": "restart_tube", "code": 32, "arguments": {})"}},
        {{"-t", "5", "mode", "test"}, {R"("target": 5, "command": "set_operating_mode", "code": 17, "arguments": {"mode": "test"})"}},
        {{"-t", "9", "led-mode", "rgb-static", "--rgb", "1,2,3"},
         {R"("target": 9, "command": "set_rgbw_static_colors", "code": 49, "arguments": {"r": 1, "g": 2, "b": 3})",
          R"j("target": 9, "command": "set_led_output", "code": 48, "arguments": {"led_mode": "RGB (Static)", "code": 51})j"}},
        {{"-t", "512", "address", "10"}, {R"("target": 512, "command": "set_tube_address", "code": 64, "arguments": {"address": 10})"}},
        {{"blackout", "5min"},
         {R"("target": "all", "command": "set_blackout_timeout", "code": 18, "arguments": {"blackout": "5min", "seconds": 300})"}},
        {{"firmware", firmware.path()},
         {R"("target": "all", "command": "set_update_filesize", "code": 82, "arguments": {"size": 1000})"}},
    };
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        std::vector<std::string> args{"-p", device, "-y"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        // Each run has ended before the next starts, so the frames reach the cable in the order of
        // the steps and can be compared by index later.
        const auto r = run_binary(args);
        ASSERT_EQ(r.code, 0) << r.err;
        expected.insert(expected.end(), step.expected.begin(), step.expected.end());
    }
    // The chunk frames are appended after the steps, which is right only while firmware is the
    // last step. The first expects remaining 1000 with length 64, the sixteenth remaining 40 with
    // length 40. The 64 is written out, so a change of FW_CHUNK_SIZE shows up here.
    for (std::size_t at = 0; at < image.size(); at += 64) {
        expected.push_back(R"("target": "all", "command": "set_update_data", "code": 83, "arguments": {"remaining": )" +
                           std::to_string(image.size() - at) + ", \"length\": " +
                           std::to_string(std::min<std::size_t>(64, image.size() - at)) + "}");
    }
    // The transfer must be fully decoded before the device is opened by hand with other settings;
    // otherwise the two frames written there could not be told to come after the companion's.
    ASSERT_TRUE(monitor.wait_for("\"kind\": \"firmware\""));

    // The device opened by hand, set to 9600 8N1 (raw), two frames: one report, both frames.
    {
        // O_NOCTTY keeps the opened device from becoming the controlling terminal of the test
        // process.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        // cfmakeraw sets 8 data bits and no parity but leaves the stop bits alone, so the second
        // stop bit has to be cleared separately to get 8N1.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
        // Two sends under the same wrong setting: both must be decoded, while the setting is
        // reported a single time.
        for (int i = 0; i < 2; ++i) {
            const auto bytes = send(3, [](DmxConfigPacket& p) { p.sync_tube(); });
            ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            // The pause keeps the two sends apart and holds the device open for a moment after the
            // second one before it is closed.
            std::this_thread::sleep_for(50ms);
        }
        ::close(fd);
    }
    expected.push_back(R"("target": 3, "command": "sync_tube", "code": 33, "arguments": {})");
    expected.push_back(R"("target": 3, "command": "sync_tube", "code": 33, "arguments": {})");
    // The three extra lines are the device line, the firmware report and the line-settings report.
    // With 7 frames from the steps, 16 chunks and 2 frames by hand that makes 28 lines, and
    // waiting for them keeps the signal below from cutting the output short.
    ASSERT_GE(monitor.wait_lines(expected.size() + 3).size(), expected.size() + 3);

    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.finish(), 0);
    const auto lines = monitor.lines();

    const auto frames = with_kind(lines, "frame");
    // Stops the test on a mismatch, since the loop after it indexes frames by the positions of
    // expected.
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_THAT(frames[i], HasSubstr(expected[i])) << i;
    // Closes the gap the substring checks leave: an extra line of some other kind would pass them
    // but breaks this sum.
    EXPECT_EQ(frames.size() + 3, lines.size()) << "nothing but frames, one firmware and one line report";

    const auto done = with_kind(lines, "firmware");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_THAT(done[0], HasSubstr(R"("target": "all", "announced_size": 1000, "received": 1000, "chunks": 16, "in_order": true, "problem": null, "sha256": ")" +
                                   sha256_hex(image) + "\""));

    const auto reports = with_kind(lines, "line_settings");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(R"("baud": 9600, "data_bits": 8, "parity": "N", "stop_bits": 1, "raw": true)"));
    EXPECT_THAT(reports[0], HasSubstr("line set to 9600 8N1: the tubes would not understand this"));

    // The journal holds every frame the companion sent, in the order the monitor decoded them,
    // and nothing of the two written by hand.
    const auto journal = run_binary({"journal", "--json"});
    ASSERT_EQ(journal.code, 0) << journal.err;
    const auto recorded = test_support::lines_of(journal.out);
    // The two frames written by hand did not go through the companion, so they are missing here.
    // They were the last on the cable, which is why entry i still matches frame i.
    ASSERT_EQ(recorded.size(), frames.size() - 2);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        const Json entry = parse_json(recorded[i]);
        const Json decoded = parse_json(frames[i]);
        // Both lines must have parsed as objects before their members are looked up by name.
        ASSERT_TRUE(entry.is_object() && decoded.is_object()) << recorded[i];
        EXPECT_EQ(entry["program"], "orven-dmx");
        EXPECT_EQ(entry["port"], device);
        EXPECT_EQ(entry["result"], "sent");
        EXPECT_EQ(entry["target"], decoded["target"]);
        EXPECT_EQ(entry["command"], decoded["command"]);
        EXPECT_EQ(entry["arguments"], decoded["arguments"]);
    }
}

TEST(MonitorPty, IdlesQuietlyAfterASenderLeftAndEndsWithStatusZeroOnSigterm) {
    LiveRun monitor({"monitor", "--pty"});
    const auto first = monitor.wait_lines(1);
    ASSERT_FALSE(first.empty());
    const std::string device = first[0].substr(std::string("virtual cable: ").size());
    // A sender opens the device, writes a few bytes and goes away.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // A single byte is no whole frame, so the sender leaves with something half begun behind it.
    ASSERT_EQ(::write(fd, "\x13", 1), 1);
    ::close(fd);
    // Processor time is measured, not elapsed time. Once the last sender has closed a
    // pseudo-terminal, poll on the other side reports the hangup at once, so a loop that simply
    // polled again would use nearly the whole second.
    const auto before = monitor.cpu_time();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(monitor.cpu_time() - before, 250ms) << "the monitor spins on a line without a sender";
    monitor.signal(SIGTERM);
    // Being stopped by a signal is the normal end of a live monitor, and the stray byte does not
    // change the status, whereas a capture file with problems ends with 1.
    EXPECT_EQ(monitor.finish(), 0);
}

// ---- captures as they are read ------------------------------------------------------------------

std::vector<std::uint8_t> sample_capture() {
    // Holds one event of each sort in a known order: a good frame, 3 bytes of noise, a good frame,
    // a damaged one, then a size frame and 3 chunks. That is 6 good frames, and the tests below
    // count on these numbers and positions.
    std::vector<std::uint8_t> bytes;
    auto add = [&](const std::vector<std::uint8_t>& s) { bytes.insert(bytes.end(), s.begin(), s.end()); };
    add(send(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); }));
    add({0x13, 0x37, 0x00});  // noise
    add(send(7, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); }));
    auto damaged = send(2, [](DmxConfigPacket& p) { p.show_address(); });
    // Flipping all bits of the byte changes it whatever its value was. Index 10 lies inside the
    // frame, past the break byte, so the frame keeps its start and length and fails on its
    // checksum.
    damaged[10] ^= 0xFF;  // the CRC no longer matches
    add(damaged);
    for (const auto& s : firmware_sends(ALL_TUBES, random_bytes(150, 3))) add(s);
    return bytes;
}

TEST(MonitorCapture, SameEventsHoweverTheCaptureIsSliced) {
    const auto capture = sample_capture();
    // One fixed instant for all feeds of all runs, so that the time cannot be what makes two
    // outputs differ.
    const auto when = Monitor::Clock::time_point{} + 1h;
    auto decode = [&](std::size_t slice) {
        std::ostringstream out;
        Monitor monitor(out, Monitor::Options{Monitor::View::json});
        for (std::size_t at = 0; at < capture.size(); at += slice) {
            // The last slice is cut to what is left, because subspan must not reach past the end
            // of the capture.
            monitor.feed(std::span(capture).subspan(at, std::min(slice, capture.size() - at)), when);
        }
        // Has to come before the text is taken, as the monitor also tells what was still open when
        // the line ended.
        monitor.finish(when);
        // The noise and the damaged frame count as problems however the bytes were sliced.
        EXPECT_FALSE(monitor.clean());
        return out.str();
    };
    // The capture fed in one piece is the reference. Its counts are checked first, since otherwise
    // two equally wrong outputs would compare as equal.
    const std::string whole = decode(capture.size());
    EXPECT_EQ(with_kind(test_support::lines_of(whole), "frame").size(), 6u);
    EXPECT_EQ(with_kind(test_support::lines_of(whole), "skipped").size(), 1u);
    EXPECT_EQ(with_kind(test_support::lines_of(whole), "malformed").size(), 1u);
    EXPECT_EQ(with_kind(test_support::lines_of(whole), "firmware").size(), 1u);
    // Slices of one byte spread each frame over many feeds, and the larger ones put the cuts at
    // different places inside frames, so state carried from one feed to the next is put to the
    // test.
    for (std::size_t slice : {1u, 7u, 513u, 514u, 4096u}) EXPECT_EQ(decode(slice), whole) << "slices of " << slice;
}

TEST(MonitorCapture, StandardInputIsDecodedAsItArrives) {
    LiveRun monitor({"monitor", "--json", "-"});
    const auto first = send(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); });
    // The first send, in two slices: its line comes before anything more is written.
    monitor.write(std::vector<std::uint8_t>(first.begin(), first.begin() + 100));
    monitor.write(std::vector<std::uint8_t>(first.begin() + 100, first.end()));
    // Waiting here, with the input still open and nothing more written, shows that the line
    // depends neither on a following frame nor on the end of input.
    ASSERT_TRUE(monitor.wait_for("restart_tube"));
    monitor.write(send(4, [](DmxConfigPacket& p) { p.sync_tube(); }));
    // The end of input ends this monitor, so no signal is needed, and with valid frames alone the
    // status is 0.
    monitor.close_input();
    EXPECT_EQ(monitor.finish(), 0);
    const auto frames = with_kind(monitor.lines(), "frame");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_THAT(frames[1], HasSubstr(R"("target": 4, "command": "sync_tube")"));
}

TEST(MonitorCapture, ACaptureFileWithProblemsEndsWithStatusOne) {
    const TempFile capture("monitor-capture.bin", sample_capture());
    const auto r = run_binary({"monitor", capture.path()});
    EXPECT_EQ(r.code, 1);
    const auto lines = test_support::lines_of(r.out);
    // Nine lines: restart, the skipped noise, blackout, the malformed frame, four firmware frames
    // and the report of the finished transfer. The exact count makes the fixed indexes below
    // valid.
    ASSERT_EQ(lines.size(), 9u) << r.out;
    // The time of day differs from run to run, so just its shape is matched.
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(R"(^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} target all: restart_tube$)"));
    EXPECT_THAT(lines[1], HasSubstr("skipped 3 bytes that start no frame"));
    EXPECT_THAT(lines[3], HasSubstr("malformed frame: crc"));
    EXPECT_THAT(lines[8], HasSubstr("firmware to all ended: 150 bytes announced, 150 received in 3 chunks, in order, SHA-256 " +
                                    sha256_hex(random_bytes(150, 3))));
}

TEST(MonitorCommandLine, RefusesContradictoryOrMissingSources) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"monitor"}, "give --pty"},
        {{"monitor", "--pty", "capture.bin"}, "not both"},
        {{"monitor", "--rig", "--json", "-"}, "do not go together"},
    };
    for (const Case& c : cases) {
        const auto r = run_in_process(c.args);
        // Status 2 marks a command line that was refused, apart from the 1 of a capture that was
        // read and had problems.
        EXPECT_EQ(r.code, 2) << c.args.back();
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

// ---- line settings --------------------------------------------------------------------------

TEST(MonitorLineSettings, OnlyTheCablesOwnSettingsPass) {
    struct Case {
        // The members are the rate, data bits, parity, stop bits and a list of what keeps the line
        // from being raw. A non-empty list fails the setting even when the rate and 8N2 are right.
        LineSetting setting;
        bool understood;
        std::string described;
    };
    const std::vector<Case> cases{
        {{250000, 8, 'N', 2, {}}, true, "250000 8N2"},
        {{19200, 8, 'N', 2, {}}, true, "19200 8N2"},  // the break byte before every frame
        {{9600, 8, 'N', 1, {}}, false, "9600 8N1"},
        {{250000, 8, 'N', 1, {}}, false, "250000 8N1"},
        {{250000, 7, 'E', 2, {}}, false, "250000 7E2"},
        {{250000, 8, 'N', 2, {"output processing", "echo"}}, false, "250000 8N2, not raw (output processing, echo)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.setting.understood(), c.understood) << c.described;
        EXPECT_EQ(c.setting.describe(), c.described);
    }
}

TEST(MonitorLineSettings, EachDistinctSettingIsReportedOnceAndTheirNumberIsBounded) {
    std::ostringstream out;
    Monitor monitor(out, Monitor::Options{});
    const auto now = Monitor::Clock::now();
    const LineSetting slow{9600, 8, 'N', 1, {}};
    const LineSetting cable{250000, 8, 'N', 2, {}};
    // The good setting comes between the wrong ones, so each return to 9600 8N1 is a change of
    // setting again. Still one report is expected, which a mere comparison with the previous
    // setting would not give.
    for (int i = 0; i < 3; ++i) {
        monitor.check_line(slow, now);
        monitor.check_line(cable, now);
    }
    // Differs from the first wrong setting in its stop bits alone, and that is enough to count as
    // another setting.
    monitor.check_line(LineSetting{9600, 8, 'N', 2, {}}, now);
    auto lines = test_support::lines_of(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("line set to 9600 8N1: the tubes would not understand this"));
    EXPECT_THAT(lines[1], HasSubstr("line set to 9600 8N2"));

    // A sender going through every rate is told about a bounded number of them.
    for (unsigned baud = 1; baud < 1000; ++baud) monitor.check_line(LineSetting{baud, 8, 'N', 1, {}}, now);
    lines = test_support::lines_of(out.str());
    // The output still holds the two reports from above, and they count towards the limit. The one
    // line beyond it is the notice that further settings are no longer reported.
    EXPECT_EQ(lines.size(), Monitor::MAX_SETTINGS_REPORTED + 1);
    EXPECT_THAT(lines.back(), HasSubstr("no longer reported"));
}

// ---- the rig ------------------------------------------------------------------------------------

DecodedFrame frame_of(const std::vector<std::uint8_t>& send_bytes) {
    // The decoder takes a frame without its break byte, hence the offset of 1. value() throws if
    // the bytes do not decode, so a broken send cannot reach the rig unnoticed.
    return decode_frame(std::span(send_bytes).subspan(1)).value();
}

TEST(Rig, FollowsFirmwareTransfersChunkByChunk) {
    const auto image = random_bytes(150, 11);
    const auto sends = firmware_sends(ALL_TUBES, image);  // size, 150, 86, 22
    struct Case {
        std::string name;
        std::vector<std::size_t> order;  // indexes into sends
        bool in_order;
        std::string problem;
        bool hashed;
    };
    // The problem names the first chunk that did not fit, and later ones do not replace it. After
    // the size frame 150 is expected; with two chunks swapped, 86 comes first, so chunk 1 is
    // blamed although the next is out of place too.
    const std::vector<Case> cases{
        {"in order", {0, 1, 2, 3}, true, "", true},
        {"two chunks swapped", {0, 2, 1, 3}, false, "chunk 1 carried remaining 86, expected 150", false},
        {"a chunk lost", {0, 1, 3}, false, "chunk 2 carried remaining 22, expected 86", false},
        {"a chunk twice", {0, 1, 1, 2, 3}, false, "chunk 2 carried remaining 150, expected 86", false},
        {"no size frame", {1, 2, 3}, false, "data without a size frame before it", false},
    };
    for (const Case& c : cases) {
        Rig rig;
        std::vector<FirmwareDone> done;
        for (std::size_t i : c.order) {
            // Each frame may finish a transfer, so the results of all calls are gathered. Every
            // order ends with the last chunk, and the transfer must be told exactly once, even
            // when no size frame began it.
            for (const FirmwareDone& d : rig.apply(frame_of(sends[i]))) done.push_back(d);
        }
        ASSERT_EQ(done.size(), 1u) << c.name;
        EXPECT_EQ(done[0].in_order, c.in_order) << c.name;
        EXPECT_EQ(done[0].problem, c.problem) << c.name;
        // A hash is expected just for the transfer in order; for the others the field stays empty,
        // as the bytes received do not add up to the image.
        EXPECT_EQ(done[0].sha256, c.hashed ? sha256_hex(image) : "") << c.name;
    }
}

TEST(Rig, AnEmptyImageIsCompleteAtItsSizeFrame) {
    Rig rig;
    // With a size of 0 no chunk will follow, so the size frame itself has to finish the transfer,
    // or it would stay open until something abandoned it.
    const auto done = rig.apply(frame_of(send(4, [](DmxConfigPacket& p) { p.set_update_filesize(0); })));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].target, 4);
    EXPECT_EQ(done[0].sha256, sha256_hex({}));
    EXPECT_EQ(done[0].abandoned, "");
}

// A transfer that never gets its last chunk is told as well, in every view, with why: a new size
// frame replaced it, another command for its target interrupted it, or the line ended first. A
// frame for another target changes nothing.
TEST(MonitorFirmware, AnAbandonedTransferIsToldInEveryView) {
    const auto image = random_bytes(300, 9);
    using Sends = std::vector<std::vector<std::uint8_t>>;
    const Sends transfer = firmware_sends(ALL_TUBES, image);        // the size frame and 5 chunks
    // Two chunks of 64 make the 128 bytes received in the counts below, and leave 172 of the 300
    // outstanding.
    const Sends begun(transfer.begin(), transfer.begin() + 3);      // the size frame and 2 chunks
    const auto exit_bootloader = send(ALL_TUBES, [](DmxConfigPacket& p) { p.exit_bootloader(); });
    const auto sync_5 = send(5, [](DmxConfigPacket& p) { p.sync_tube(); });
    // Takes the first part by value and extends the copy, so begun and transfer can be used again
    // in the following cases.
    const auto then = [](Sends line, const Sends& more) {
        line.insert(line.end(), more.begin(), more.end());
        return line;
    };
    const std::string begun_counts = "300 bytes announced, 128 received in 2 chunks, in order";
    const struct {
        std::string why;  // empty: not abandoned
        Sends line;
        // Independent of `why`: in the first case the old transfer is abandoned and the new one
        // still completes, so both a reason and a completion are expected.
        bool completed;   // the transfer (or the one after it) ends with its last chunk
    } cases[] = {
        {"replaced by a new size frame", then(begun, transfer), true},
        {"interrupted by exit_bootloader", then(begun, {exit_bootloader}), false},
        {"unfinished when the line ended", begun, false},
        {"", then(then(begun, {sync_5}), Sends(transfer.begin() + 3, transfer.end())), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.empty() ? "another target's frame" : c.why);
        // The view is chosen when a monitor is made, so each view gets a fresh one fed with the
        // same bytes at the same fixed time.
        const auto run = [&](Monitor::View view) {
            std::ostringstream out;
            Monitor monitor(out, Monitor::Options{view});
            const auto when = Monitor::Clock::time_point{} + 1h;
            for (const auto& bytes : c.line) monitor.feed(bytes, when);
            monitor.finish(when);
            EXPECT_TRUE(monitor.clean());  // valid frames, all of them
            return out.str();
        };
        const std::string log = run(Monitor::View::log);
        const auto firmware = with_kind(test_support::lines_of(run(Monitor::View::json)), "firmware");
        const std::string rig = run(Monitor::View::rig);
        if (c.why.empty()) {
            EXPECT_THAT(log, ::testing::Not(HasSubstr("abandoned")));
            EXPECT_THAT(rig, ::testing::Not(HasSubstr("abandoned")));
        } else {
            // The newline at the end is part of the match: nothing, such as a hash, may follow the
            // counts of an abandoned transfer.
            EXPECT_THAT(log, HasSubstr(" firmware to all abandoned (" + c.why + "): " + begun_counts + "\n"));
            ASSERT_FALSE(firmware.empty());
            // The abandoned transfer is the first report, before that of a transfer that replaced
            // it. Its chunks were in order with no problem, yet the hash is null because the image
            // is not whole.
            EXPECT_THAT(firmware[0], HasSubstr(R"("target": "all", "announced_size": 300, "received": 128, )"
                                               R"("chunks": 2, "in_order": true, "problem": null, "sha256": null, )"
                                               R"("abandoned": ")" +
                                               c.why + "\""));
            EXPECT_THAT(rig, HasSubstr(c.why));
        }
        // A transfer that does end is told as ended, with its image's SHA-256.
        const std::string ended =
            "firmware to all ended: 300 bytes announced, 300 received in 5 chunks, in order, SHA-256 " +
            sha256_hex(image);
        // Compares both ways: a completed transfer must be told as ended, and one that was cut off
        // must not be.
        EXPECT_EQ(log.find(ended) != std::string::npos, c.completed);
        // One report for an abandoned transfer plus one for a completed one: 2 when a new size
        // frame replaced it, and 1 in each of the other cases.
        EXPECT_EQ(firmware.size(), (c.why.empty() ? 0u : 1u) + (c.completed ? 1u : 0u));
    }
}

TEST(Rig, ShowsTheLastCommandOfEachKindPerTarget) {
    Rig rig;
    // A command to all tubes gets its own row and is not counted in the row of target 7, which
    // shows 9 frames and not 10.
    rig.apply(frame_of(send(ALL_TUBES, [](DmxConfigPacket& p) { p.set_operating_mode("config"); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_operating_mode("live"); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_operating_mode("test"); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_tw_static_colors({10, 20}); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_led_output("TW (Static)"); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_tube_address(12); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.enter_bootloader(); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.exit_bootloader(); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); })));
    rig.apply(frame_of(send(7, [](DmxConfigPacket& p) { p.show_address(); })));
    const auto lines = rig.render();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("^all +1 +config +- +- +- +- +- +- +-$"));
    // The later command of a kind wins: test replaces live, and leaving the bootloader replaces
    // entering it. Colour, LED mode, address and tube type are kept side by side, as they are
    // different kinds.
    EXPECT_THAT(lines[2], ::testing::MatchesRegex(
                              "^7 +9 +test +TW Tube +TW \\(Static\\) +tw 10,20 +set 12 +- +left +show_address$"));
}

TEST(Rig, RowsAreBoundedWhateverTheTargets) {
    Rig rig;
    for (int target = 1; target <= 2000; ++target) {
        rig.apply(frame_of(send(target, [](DmxConfigPacket& p) { p.sync_tube(); })));
    }
    // Sent after the rows have filled up, and all tubes must still get a row of their own.
    rig.apply(frame_of(send(ALL_TUBES, [](DmxConfigPacket& p) { p.sync_tube(); })));
    EXPECT_EQ(rig.rows(), Rig::MAX_ROWS);
    // One line more than the rows, for the header. The last row gathers the targets from 513 up,
    // so the many targets past 512 add no rows.
    EXPECT_EQ(rig.render().size(), Rig::MAX_ROWS + 1);
    EXPECT_THAT(rig.render().back(), ::testing::StartsWith("513..65535 "));
    const auto fitted = rig.render(10);
    ASSERT_EQ(fitted.size(), 10u);
    // Of the 10 lines one is the header and one this notice, which leaves 8 rows shown. With 514
    // rows in all, 506 are left out.
    EXPECT_EQ(fitted.back(), "... 506 more targets (a taller terminal shows them)");
}

}  // namespace

namespace {

TEST(RigView, OnATerminalTheTableIsRedrawnInPlaceWithinTheScreen) {
    std::ostringstream out;
    Monitor::Options options{Monitor::View::rig};
    options.terminal = true;
    // The draws checked below may take up 10 of these 12 rows and 59 of the 60 columns, so the
    // table neither scrolls the screen nor wraps.
    options.terminal_rows = [] { return 12; };
    options.terminal_columns = [] { return 60; };
    // With no minimum interval, and a clock moved on by 1 ms for each send, redraws are not held
    // back and there are many to check.
    options.redraw_interval = std::chrono::milliseconds(0);
    Monitor monitor(out, options);
    auto when = Monitor::Clock::now();
    for (const auto& s : firmware_sends(ALL_TUBES, random_bytes(100, 5))) monitor.feed(s, when += 1ms);
    // Targets 1, 8, ... 596 are 86 frames. With the size frame and 2 chunks of the 100-byte image
    // they make the 89 frames in the last draw.
    for (int target = 1; target <= 600; target += 7) {
        monitor.feed(send(target, [](DmxConfigPacket& p) { p.sync_tube(); }), when += 1ms);
    }
    monitor.finish(when);

    // Each draw after the first goes back up over the previous one and clears it.
    const std::string text = out.str();
    std::vector<std::string> draws;
    std::size_t from = 0;
    // A redraw begins with a carriage return, so the text is cut in front of each one and the
    // character stays at the head of its piece. A carriage return anywhere else in the table would
    // break this split.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        draws.push_back(text.substr(from, at - from));
        from = at;
    }
    // No carriage return follows the last draw, so the loop does not add it.
    draws.push_back(text.substr(from));
    ASSERT_GT(draws.size(), 10u);
    std::size_t previous = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // The number of newlines is how far the cursor moved down, and so how far the next draw
        // has to go back up.
        const auto lines = static_cast<std::size_t>(std::count(draws[i].begin(), draws[i].end(), '\n'));
        EXPECT_LE(lines, 10u) << "draw " << i << " does not fit the terminal";
        // No line wraps: each fits in the 59 columns left of the last.
        std::size_t start = draws[i].find("\x1b[J");
        // Skips the 3 bytes of the clearing sequence and what stands before it, so that control
        // bytes do not count as width. The first draw has no such sequence and is measured from
        // its start.
        start = start == std::string::npos ? 0 : start + 3;
        for (std::size_t end; (end = draws[i].find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_LE(end - start, 59u) << draws[i].substr(start, end - start);
        }
        if (i > 0) {
            // rfind with position 0 matches at the start alone, so this tests a prefix. Moving up
            // by another number than the previous draw's lines would leave old rows standing or
            // overwrite what was above the table.
            EXPECT_EQ(draws[i].rfind("\r\x1b[" + std::to_string(previous) + "A\x1b[J", 0), 0u) << i;
        }
        previous = lines;
    }
    // The last draw comes from finish, so the totals are final and the end of the line is stated.
    EXPECT_THAT(draws.back(), HasSubstr("frames 89, problems 0 (line ended)"));
    EXPECT_THAT(draws.back(), HasSubstr("more targets (a taller terminal shows them)"));
}

}  // namespace
