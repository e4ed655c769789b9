// --verbose's printer: the transmitter hands reports over and never waits for standard error,
// memory stays bounded while standard error is stuck, and flush() returns only once every report
// put before it is printed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cli/line_printer.h"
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
    void write(const std::string& line) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        lines_.push_back(line);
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

TEST(LinePrinter, NeverHoldsUpTheTransmitterAndStaysBounded) {
    StuckOutput out;
    LinePrinter printer([&](const std::string& line) { out.write(line); });
    const SendReport report = restart_report();
    printer.put(report);
    out.wait_until_stuck();  // the first line is being written, and standard error takes nothing

    // The transmitter goes on putting reports; none of these calls waits.
    constexpr std::size_t MORE = LinePrinter::MAX_WAITING + 10;
    for (std::size_t i = 0; i < MORE; ++i) printer.put(report);

    out.open();
    printer.flush();
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1 + 1 + LinePrinter::MAX_WAITING);
    EXPECT_THAT(lines[0], ::testing::EndsWith("  Restart \u2192 all tubes\n"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("  10 frames not shown: standard error could not keep up\n"));
    EXPECT_THAT(lines.back(), ::testing::EndsWith("  Restart \u2192 all tubes\n"));
}

// What a report carries from outside (the port's name, the system's reason) is printed inert.
TEST(LinePrinter, ReasonsArePrintedEscaped) {
    std::vector<std::string> lines;
    {
        LinePrinter printer([&](const std::string& line) { lines.push_back(line); });
        SendReport report = restart_report();
        report.outcome = SendReport::Outcome::failed;
        report.reason = "write: \x1b]0;title\x07 gone";
        printer.put(report);
    }  // the printer prints what is waiting before it ends
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("  Failed: Restart \u2192 all tubes (write: \\x1B]0;title\\x07 gone)\n"));
}

}  // namespace
