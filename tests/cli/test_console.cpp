// Standard error during a command: the transmitter, the transfer and the command hand their text
// over and never wait for standard error, memory stays bounded while standard error is stuck (the
// lines let go are counted and told once it takes text again), the bar is redrawn with its newest
// values only, and flush() returns only once everything handed over before it is written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cli/console.h"
#include "protocol/dmx.h"

using namespace orven;

namespace {

SendReport restart_report() {
    DmxConfigPacket packet(ALL_TUBES);
    packet.restart_tube();
    SendReport report;
    report.frame = packet.get_message().value();
    report.port = "/dev/ttyUSB0";
    report.wall_time = std::chrono::system_clock::now();
    return report;
}

// Standard error that takes nothing until the test lets it.
class StuckOutput {
public:
    void write(std::string_view line) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        lines_.emplace_back(line);
    }
    void wait_until_stuck() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
    std::vector<std::string> lines_;
};

TEST(Console, NeverHoldsUpTheLineAndStaysBounded) {
    StuckOutput out;
    Console console([&](std::string_view text) { out.write(text); }, [] { return 60; });
    const SendReport report = restart_report();
    console.report(report);
    out.wait_until_stuck();  // the first line is being written, and standard error takes nothing

    // The transmitter goes on reporting, the transfer on telling its progress, the command its
    // lines; none of these calls waits.
    constexpr std::size_t MORE = Console::MAX_WAITING + 10;
    for (std::size_t i = 0; i < MORE; ++i) console.report(report);
    for (std::size_t i = 0; i < MORE; ++i) console.bar({i, MORE, 50.0, 1.0});
    console.say("firmware: done\n");

    out.open();
    console.flush();
    const std::vector<std::string> lines = out.lines();
    // The first report, the count, the newest reports, one bar (the newest), the last line.
    ASSERT_EQ(lines.size(), 1 + 1 + Console::MAX_WAITING);
    EXPECT_THAT(lines[0], ::testing::EndsWith("  Restart \u2192 all tubes\n"));
    // The oldest reports were let go to make room for the bar and the last line; the bars merged.
    EXPECT_THAT(lines[1], ::testing::EndsWith("  12 lines not shown: standard error could not keep up\n"));
    EXPECT_THAT(lines[2], ::testing::EndsWith("  Restart \u2192 all tubes\n"));
    const std::string& bar = lines[lines.size() - 2];
    EXPECT_THAT(bar, ::testing::StartsWith("\r["));
    EXPECT_THAT(bar, ::testing::HasSubstr(std::to_string(MORE - 1) + "/" + std::to_string(MORE) + " bytes"));
    EXPECT_EQ(lines.back(), "\nfirmware: done\n");  // the bar ends before the line
}

// A bar is a state: redraws that wait are merged into the newest, and a line in between keeps
// its place.
TEST(Console, BarsWaitingAreMergedLinesKeepTheirPlace) {
    StuckOutput out;
    Console console([&](std::string_view text) { out.write(text); }, [] { return 60; });
    console.say("firmware: sending\n");
    out.wait_until_stuck();
    for (std::uintmax_t sent = 64; sent <= 320; sent += 64) {
        console.bar({sent, 640, static_cast<double>(sent) / 6.4, 1.0});
    }
    console.say("note\n");
    console.bar({640, 640, 100.0, 2.0});
    console.end_bar();
    console.say("firmware: done\n");
    out.open();
    console.flush();
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "firmware: sending\n");
    EXPECT_THAT(lines[1], ::testing::StartsWith("\r["));
    EXPECT_THAT(lines[1], ::testing::HasSubstr(" 50%  320/640 bytes"));
    EXPECT_EQ(lines[2], "\nnote\n");
    EXPECT_THAT(lines[3], ::testing::HasSubstr("100%  640/640 bytes"));
    EXPECT_EQ(lines[4], "\n");
    EXPECT_EQ(lines[5], "firmware: done\n");
}

// What a report carries from outside (the port's name, the system's reason) is printed inert.
TEST(Console, ReasonsArePrintedEscaped) {
    std::vector<std::string> lines;
    {
        Console console([&](std::string_view line) { lines.emplace_back(line); }, [] { return 80; });
        SendReport report = restart_report();
        report.outcome = SendReport::Outcome::failed;
        report.reason = "write: \x1b]0;title\x07 gone";
        console.report(report);
    }  // the console writes what is waiting before it ends
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("  Failed: Restart \u2192 all tubes (write: \\x1B]0;title\\x07 gone)\n"));
}

}  // namespace
