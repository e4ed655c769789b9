// What the window makes of the cable's reports, without a window: each frame in words (decoded
// from its exact bytes), a firmware transfer folded into one growing line, the status bar's
// account of the newest frame for each outcome, the log's bound, the inbox between the
// transmitter and the GUI thread, and the text Copy and Save write.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <thread>

#include "app/line_log.h"
#include "app/line_words.h"
#include "protocol/dmx.h"

using namespace orven;

namespace {

using Outcome = SendReport::Outcome;

// The frames come from the packet class itself, so the log has to decode properly encoded bytes.
// `apply` picks the command.
Frame build(int target, const std::function<void(DmxConfigPacket&)>& apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return packet.get_message().value();
}

// 12:03:05.123 local time, on some day.
std::chrono::system_clock::time_point at_12_03_05() {
    // mktime reads the fields as local time, so the clock shows 12:03:05 in whatever zone the test
    // runs. The year counts from 1900 and the month from 0, so 5 is June. With tm_isdst at -1
    // mktime works out daylight saving itself; a fixed 0 could move the hour in summer. time_t is
    // used for the whole seconds, and the 123 ms are added afterwards.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 14;
    local.tm_hour = 12;
    local.tm_min = 3;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(123);
}

// The defaults describe a frame that was sent on one fixed port, so a test names only what
// differs. The wall time is fixed to make the texts comparable, while the steady time is the real
// one.
SendReport report(const Frame& frame, Outcome outcome = Outcome::sent, std::string reason = {},
                  std::string port = "/dev/ttyUSB0") {
    SendReport r;
    r.outcome = outcome;
    r.frame = frame;
    r.port = std::move(port);
    r.reason = std::move(reason);
    r.wall_time = at_12_03_05();
    r.steady_time = std::chrono::steady_clock::now();
    return r;
}

// The tests that use this look at sizes and counts, not at the content.
std::vector<std::uint8_t> image(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

// The frames of a firmware transfer of `data` to `target`: the size frame, then the chunks.
std::vector<Frame> transfer_frames(int target, const std::vector<std::uint8_t>& data) {
    // Because the size frame comes first, frames[k] is chunk k counted from 1. Empty data would
    // give the size frame alone.
    std::vector<Frame> frames{build(target, [&](DmxConfigPacket& p) { p.set_update_filesize(std::int64_t(data.size())); })};
    for (std::size_t offset = 0; offset < data.size(); offset += FW_CHUNK_SIZE) {
        // Each chunk carries the number of bytes still to go, itself included. For 150 bytes the
        // pairs of remaining and length are 150 and 64, 86 and 64, 22 and 22.
        const std::size_t length = std::min(FW_CHUNK_SIZE, data.size() - offset);
        frames.push_back(build(target, [&](DmxConfigPacket& p) {
            p.set_update_data(std::int64_t(data.size() - offset), std::span(data.data() + offset, length));
        }));
    }
    return frames;
}

TEST(LineWords, TimeOfDay) {
    // Milliseconds appear only on request: the status bar goes without them, the monitor's time
    // column has them.
    EXPECT_EQ(clock_text(at_12_03_05()), "12:03:05");
    EXPECT_EQ(clock_text(at_12_03_05(), true), "12:03:05.123");
}

TEST(LineWords, EveryCommandOfTheWindowInWords) {
    struct Row {
        Frame frame;
        const char* status;     // the status bar after the time
        const char* command;    // the monitor's columns
        const char* arguments;
    };
    // Each row goes through the real encoder and back through the decoder. Commands without a
    // value must leave the arguments empty, and the target is worded as "all tubes" or by its
    // number.
    const Row rows[] = {
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); }), "Restart \u2192 all tubes", "Restart", ""},
        {build(7, [](DmxConfigPacket& p) { p.sync_tube(); }), "Sync \u2192 tube 7", "Sync", ""},
        {build(1, [](DmxConfigPacket& p) { p.factory_reset_tube(); }), "Factory reset \u2192 tube 1", "Factory reset", ""},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.set_led_output("RGBW (8Bit)"); }),
         "Set LED mode RGBW (8Bit) \u2192 all tubes", "Set LED mode", "RGBW (8Bit)"},
        {build(512, [](DmxConfigPacket& p) { p.set_tube_address(10); }), "Set address 10 \u2192 tube 512", "Set address",
         "10"},
        {build(3, [](DmxConfigPacket& p) { p.set_operating_mode("live"); }), "Set operating mode live \u2192 tube 3",
         "Set operating mode", "live"},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); }),
         "Set auto blackout 5min \u2192 all tubes", "Set auto blackout", "5min"},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.set_rgbw_static_colors({255, 128, 0}); }),
         "Set static colour R 255, G 128, B 0 \u2192 all tubes", "Set static colour", "R 255, G 128, B 0"},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.set_tw_static_colors({180, 60}); }),
         "Set static tunable white level 180, balance 60 \u2192 all tubes", "Set static tunable white",
         "level 180, balance 60"},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); }),
         "Set tube type TW Tube \u2192 all tubes", "Set tube type", "TW Tube"},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.restore_tube_address(); }),
         "Restore last address \u2192 all tubes", "Restore last address", ""},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.enter_bootloader(); }), "Enter bootloader \u2192 all tubes",
         "Enter bootloader", ""},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.show_address(); }), "Signalize address \u2192 all tubes",
         "Signalize address", ""},
        {build(ALL_TUBES, [](DmxConfigPacket& p) { p.show_firmware_version(); }),
         "Signalize firmware version \u2192 all tubes", "Signalize firmware version", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // A fresh log for each row makes back() the line of this very frame.
        LineLog log;
        log.add(report(row.frame));
        ASSERT_EQ(log.size(), 1u);
        // The status bar puts two blanks between the time and the words.
        EXPECT_EQ(status_text(log.back()), std::string("12:03:05  ") + row.status);
        const LineColumns columns = line_columns(log.back());
        EXPECT_EQ(columns.time, "12:03:05.123");
        EXPECT_EQ(columns.command, row.command);
        EXPECT_EQ(columns.arguments, row.arguments);
        EXPECT_EQ(columns.result, "sent");
        EXPECT_EQ(columns.port, "/dev/ttyUSB0");
    }
}

TEST(LineWords, RawBytesAreThePacketThenTheZeroPadding) {
    LineLog log;
    log.add(report(build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); })));
    // Eleven bytes are spelled out and the run of zeros is only counted: 11 + 502 = 513 bytes in
    // the frame.
    EXPECT_EQ(line_columns(log.back()).raw, "91 01 D2 01 00 09 FF FF 20 02 E0 + 502 zero bytes");
}

TEST(LineWords, FailedAndDroppedFramesSayWhy) {
    // The same frame is reported twice, once failed and once dropped, and must give two lines. The
    // status bar puts the reason in brackets at the end, the result column after a colon. A
    // dropped frame may come with an empty port.
    const Frame restart = build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); });
    LineLog log;
    log.add(report(restart, Outcome::failed, "write failed: Input/output error"));
    EXPECT_EQ(status_text(log.back()), "12:03:05  Failed: Restart \u2192 all tubes (write failed: Input/output error)");
    EXPECT_EQ(line_columns(log.back()).result, "failed: write failed: Input/output error");
    log.add(report(restart, Outcome::dropped, "no port is open", ""));
    EXPECT_EQ(status_text(log.back()), "12:03:05  Not sent: Restart \u2192 all tubes (no port is open)");
    EXPECT_EQ(line_columns(log.back()).result, "not sent: no port is open");
    EXPECT_EQ(log.size(), 2u);
}

TEST(LineWords, BytesThatAreNoConfigurationFrameAreShownAsSuch) {
    Frame damaged = build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); });
    // Flipping all eight bits turns E0 into 1F, so the checksum cannot match. The raw column below
    // still shows the byte as it was.
    damaged[10] ^= 0xFF;  // the CRC's low byte
    LineLog log;
    log.add(report(damaged));
    const LineColumns columns = line_columns(log.back());
    EXPECT_EQ(columns.command, "Not a configuration frame");
    // rfind with position 0 matches only at the start, so the text must begin with "crc: ".
    EXPECT_EQ(columns.arguments.rfind("crc: ", 0), 0u) << columns.arguments;
    // The target is left blank, as bytes that fail the check are no source for one.
    EXPECT_EQ(columns.target, "");
    EXPECT_EQ(columns.raw, "91 01 D2 01 00 09 FF FF 20 02 1F + 502 zero bytes");
}

// ---- Firmware transfers -------------------------------------------------------------------------

TEST(LineLogTransfer, OneLineGrowsWithEveryChunk) {
    const auto frames = transfer_frames(ALL_TUBES, image(150));  // chunks of 64, 64, 22
    LineLog log;
    // This command takes the first line, so the log must stay at two lines however many transfer
    // frames follow.
    log.add(report(build(ALL_TUBES, [](DmxConfigPacket& p) { p.enter_bootloader(); })));
    const char* status[] = {"Firmware size 150 bytes", "Firmware chunk 1 of 3", "Firmware chunk 2 of 3",
                            "Firmware chunk 3 of 3"};
    const char* progress[] = {"0 of 3 chunks, 0 of 150 bytes", "1 of 3 chunks, 64 of 150 bytes",
                              "2 of 3 chunks, 128 of 150 bytes", "3 of 3 chunks, 150 of 150 bytes"};
    // Frame 0 only announces the size and already opens the line with 0 of 3 chunks. From then on
    // the status bar names the newest chunk while the arguments hold the running total: 64, 128,
    // then 150 bytes.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(status[i]);
        log.add(report(frames[i]));
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(status_text(log.back()), std::string("12:03:05  ") + status[i] + " \u2192 all tubes");
        const LineColumns columns = line_columns(log.back());
        EXPECT_EQ(columns.command, "Firmware transfer");
        EXPECT_EQ(columns.arguments, progress[i]);
        EXPECT_EQ(columns.result, "sent");
    }
    EXPECT_EQ(log.firmware_bytes_sent(), 150u);

    // The next command is a line of its own; so is the next transfer.
    log.add(report(build(ALL_TUBES, [](DmxConfigPacket& p) { p.exit_bootloader(); })));
    // The lines are now enter, first transfer, exit and second transfer, which makes four.
    for (const Frame& frame : transfer_frames(ALL_TUBES, image(64))) log.add(report(frame));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(line_columns(log.back()).arguments, "1 of 1 chunks, 64 of 64 bytes");
    // The count runs over the whole log and not just the newest transfer: 150 + 64 = 214.
    EXPECT_EQ(log.firmware_bytes_sent(), 214u);
}

TEST(LineLogTransfer, AFailedChunkEndsTheLineAndOnlySentChunksCount) {
    // The chunks hold 64, 64, 64 and 8 bytes, so frames[4] is the short last one.
    const auto frames = transfer_frames(7, image(200));  // 4 chunks
    LineLog log;
    log.add(report(frames[0]));
    log.add(report(frames[1]));
    // The failure lands on the transfer's own line and adds nothing to its progress, which stays
    // at 1 of 4 chunks and 64 bytes. The status bar, in contrast, names the chunk that was tried,
    // the second.
    log.add(report(frames[2], Outcome::failed, "the line stopped taking data: write timed out"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(line_columns(log.back()).arguments, "1 of 4 chunks, 64 of 200 bytes");
    EXPECT_EQ(line_columns(log.back()).result, "failed: the line stopped taking data: write timed out");
    EXPECT_EQ(status_text(log.back()),
              "12:03:05  Failed: Firmware chunk 2 of 4 \u2192 tube 7 (the line stopped taking data: write timed out)");
    EXPECT_EQ(log.firmware_bytes_sent(), 64u);

    // A chunk after the failure (another port, no size frame) starts a line of its own.
    log.add(report(frames[4], Outcome::sent, {}, "/dev/ttyUSB1"));
    ASSERT_EQ(log.size(), 2u);
    // With no size frame on this line the total is unknown, so the arguments count only what the
    // line has seen. The remaining 8 bytes in the status text come from the chunk frame itself.
    EXPECT_EQ(line_columns(log.back()).arguments, "1 chunk, 8 bytes");
    EXPECT_EQ(status_text(log.back()), "12:03:05  Firmware chunk, 8 bytes remaining \u2192 tube 7");
}

TEST(LineLogTransfer, ChunksForAnotherTargetOrPortAreNotFoldedIn) {
    const auto to_seven = transfer_frames(7, image(128));
    const auto to_eight = transfer_frames(8, image(128));
    LineLog log;
    // Three reports must give three lines. The first opens a transfer to tube 7; the second is a
    // chunk for tube 8, so it cannot join. The third would continue the second by target and
    // count, but its port differs.
    log.add(report(to_seven[0]));
    log.add(report(to_eight[1]));                          // another target
    log.add(report(to_eight[2], Outcome::sent, {}, "/dev/ttyUSB9"));  // the same target, another port
    EXPECT_EQ(log.size(), 3u);
}

// ---- Bounds ----------------------------------------------------------------------------------

TEST(LineLogBound, KeepsTheNewestLinesAndCountsTheOnesLetGo) {
    LineLog log(5);
    // Eight lines go into a log of five, so addresses 1 to 3 are let go and 4 to 8 remain. Index 0
    // is the oldest line still kept, not the first ever added.
    for (int address = 1; address <= 8; ++address) {
        log.add(report(build(ALL_TUBES, [&](DmxConfigPacket& p) { p.set_tube_address(address); })));
    }
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.removed(), 3u);
    EXPECT_EQ(line_columns(log[0]).arguments, "4");
    EXPECT_EQ(line_columns(log.back()).arguments, "8");
    EXPECT_EQ(LineLog().limit(), 10000u);
}

TEST(ReportInboxBound, OneDrainPerBatchAndTheOldestLetGoBeyondTheBound) {
    ReportInbox inbox;
    const Frame restart = build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); });
    // A true result tells the caller to ask the GUI thread for a drain. Until take() runs, further
    // reports return false, so one batch leads to one request.
    EXPECT_TRUE(inbox.put(report(restart)));   // ask for a drain
    EXPECT_FALSE(inbox.put(report(restart)));  // one is pending already
    // The odd starting value shows that take() writes the count even when nothing was lost.
    std::size_t lost = 99;
    EXPECT_EQ(inbox.take(lost).size(), 2u);
    EXPECT_EQ(lost, 0u);
    EXPECT_TRUE(inbox.put(report(restart)));  // drained: the next report asks again
    // The inbox is emptied so that the flood below starts from zero.
    inbox.take(lost);

    // A GUI thread that does not drain: the transmitter's thread goes on, memory does not grow.
    std::thread transmitter([&] {
        for (int address = 1; address <= int(ReportInbox::MAX_WAITING) + 3; ++address) {
            // Addresses are folded into 1 to 512: 512 stays 512 and 513 becomes 1 again.
            const int a = (address - 1) % 512 + 1;
            // The requests for a drain are ignored on purpose; that is how the inbox gets to its
            // bound.
            static_cast<void>(inbox.put(report(build(ALL_TUBES, [&](DmxConfigPacket& p) { p.set_tube_address(a); }))));
        }
    });
    // Joining before take() ensures that all the reports are in, so exactly three are beyond the
    // bound.
    transmitter.join();
    const std::vector<SendReport> reports = inbox.take(lost);
    EXPECT_EQ(reports.size(), ReportInbox::MAX_WAITING);
    EXPECT_EQ(lost, 3u);
    // The oldest three went: the first kept is the fourth.
    LineLog log;
    log.add(reports.front());
    EXPECT_EQ(line_columns(log.back()).arguments, "4");
    // Lost frames get a line of their own in the log, so the gap stays visible.
    log.add_lost(lost, at_12_03_05());
    EXPECT_EQ(status_text(log.back()), "12:03:05  3 frames not shown: the window could not keep up");
}

// ---- Text ------------------------------------------------------------------------------------

TEST(LineText, TabSeparatedColumnsWithAHeadingAndTheRawBytesOnDemand) {
    LineLog log;
    log.add(report(build(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); })));
    log.add(report(build(7, [](DmxConfigPacket& p) { p.set_tube_address(10); }), Outcome::failed,
                   "write failed:\tbroken\nline"));
    // The tab and the line break inside the reason become blanks, since either would break the
    // table apart. The empty arguments of Restart still take their place between two tabs.
    EXPECT_EQ(lines_text(log, {0, 1}, false),
              "Time\tTarget\tCommand\tArguments\tPort\tResult\n"
              "12:03:05.123\tall tubes\tRestart\t\t/dev/ttyUSB0\tsent\n"
              "12:03:05.123\ttube 7\tSet address\t10\t/dev/ttyUSB0\tfailed: write failed: broken line\n");
    // Row 5 does not exist and is passed over, which leaves the heading and one row. The flag adds
    // the raw bytes as a last column, in the heading too.
    EXPECT_EQ(lines_text(log, {0, 5}, true),
              "Time\tTarget\tCommand\tArguments\tPort\tResult\tRaw bytes\n"
              "12:03:05.123\tall tubes\tRestart\t\t/dev/ttyUSB0\tsent\t91 01 D2 01 00 09 FF FF 20 02 E0 + 502 zero bytes\n");
}

}  // namespace
