// The cable: mailbox rules and waits on a recording port (a write can be held to make "during a
// send" deterministic), and the whole transmission on real pseudo-terminals.

#include <algorithm>
#include <cerrno>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "line/cable.h"
#include "listed_ports.h"
#include "pty_line.h"
#include "recording_port.h"

using namespace orven;

using namespace std::chrono_literals;
using test_support::PortCall;
using test_support::PseudoTerminal;
using test_support::RecordingPort;

namespace {

constexpr auto LONG = 5s;  // generous bound for things that must happen

// A recognisable frame; the cable does not look inside frames.
Frame tagged(std::uint8_t tag) {
    Frame f{};
    f[0] = 0x91;
    f[1] = tag;
    f[FRAME_SIZE - 1] = tag;
    return f;
}


// A started cable on a recording port that simulates the line.
struct FakeLine {
    RecordingPort* port;
    Cable cable;

    explicit FakeLine(std::unique_ptr<RecordingPort> p = std::make_unique<RecordingPort>())
        : port(p.get()), cable(std::make_shared<test_support::ListedPorts>(), std::move(p)) {
        cable.start();
    }

    // Posts `frame` and holds its send at the first write (the break byte): the transmitter is
    // then in the middle of a send. False if the send did not start in time.
    bool hold_send_of(const Frame& frame) {
        port->hold_next_write();
        cable.set_cmd_data(frame);
        return port->wait_held();
    }
};

template <typename T>
bool ready(std::future<T>& f, std::chrono::milliseconds within) {
    return f.wait_for(within) == std::future_status::ready;
}

// Waits (bounded) until the cable holds a posted configuration frame not yet taken.
bool wait_cmd_pending(const Cable& cable) {
    auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!cable.cmd_pending()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<PortCall> calls_after_open(const RecordingPort& port) {
    auto calls = port.calls();
    auto it = std::find_if(calls.begin(), calls.end(), [](const PortCall& c) { return c.kind == PortCall::Kind::open; });
    return it == calls.end() ? calls : std::vector<PortCall>(it + 1, calls.end());
}

// Collects unplug reports from the transmitter thread.
struct UnplugLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> reasons;
    std::vector<std::thread::id> threads;
    std::vector<bool> connected_inside;

    Cable::UnplugCallback callback(Cable& cable) {
        return [this, &cable](const std::string& reason) {
            bool connected = cable.is_connected();  // calling back into the cable must work
            std::lock_guard lock(mutex);
            reasons.push_back(reason);
            threads.push_back(std::this_thread::get_id());
            connected_inside.push_back(connected);
            changed.notify_all();
        };
    }
    bool wait(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, LONG, [&] { return reasons.size() >= count; });
    }
};

// ---- One send on the line ------------------------------------------------------------------------

TEST(CableSend, IsBreakByteAtLowRateThenFrameAtDmxRateEachDrained) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    const Frame f = tagged(0x42);
    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(line.cable.set_cmd_data_wait(f));
    auto took = std::chrono::steady_clock::now() - before;

    const std::vector<PortCall> expected = {
        PortCall::rate(19200),
        PortCall::write({0x00}),
        PortCall::drain(),
        PortCall::rate(250000),
        PortCall::write({f.begin(), f.end()}),
        PortCall::drain(),
    };
    auto calls = calls_after_open(*line.port);
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i], expected[i]) << "call " << i << ": " << test_support::describe(calls[i]);
    }
    // The waiter is released only after the break pause and the pause after the frame.
    EXPECT_GE(took, Cable::BREAK_PAUSE + Cable::FRAME_PAUSE);
}

// ---- Mailbox rules --------------------------------------------------------------------------------

TEST(CableMailbox, FramesPostedWhileClosedStayPendingAndOnlyTheNewestGoesOut) {
    FakeLine line;
    line.cable.set_cmd_data(tagged(1));
    line.cable.set_cmd_data(tagged(2));
    EXPECT_TRUE(line.port->frames().empty());
    ASSERT_TRUE(line.cable.connect("fake0"));
    // 1 was replaced by 2 before the port opened; 2 goes out on connect.
    EXPECT_EQ(line.port->wait_frames(1), std::vector<Frame>{tagged(2)});
    EXPECT_FALSE(line.cable.cmd_pending());
}

TEST(CableMailbox, AFramePostedDuringASendGoesOutNextAndReplacesAnEarlierOne) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    ASSERT_TRUE(line.hold_send_of(tagged(1)));  // frame 1 is being sent
    line.cable.set_cmd_data(tagged(2));
    line.cable.set_cmd_data(tagged(3));
    line.port->release();
    auto frames = line.port->wait_frames(2);
    EXPECT_EQ(frames, (std::vector<Frame>{tagged(1), tagged(3)}));
    EXPECT_FALSE(line.cable.cmd_pending());
}

struct PriorityCase {
    const char* label;
    bool dmx_first;
};

TEST(CableMailbox, AConfigurationFrameGoesBeforeADmxDataFrame) {
    for (const PriorityCase c : {PriorityCase{"dmx posted first", true}, PriorityCase{"config posted first", false}}) {
        SCOPED_TRACE(c.label);
        FakeLine line;
        const std::uint8_t levels[3] = {10, 20, 30};
        Frame dmx{};
        dmx[1] = 10, dmx[2] = 20, dmx[3] = 30;
        if (c.dmx_first) {
            ASSERT_TRUE(line.cable.set_dmx_data(3, levels));
        }
        line.cable.set_cmd_data(tagged(7));
        if (!c.dmx_first) {
            ASSERT_TRUE(line.cable.set_dmx_data(3, levels));
        }
        ASSERT_TRUE(line.cable.connect("fake0"));
        EXPECT_EQ(line.port->wait_frames(2), (std::vector<Frame>{tagged(7), dmx}));
    }
}

TEST(CableMailbox, PostingNeverWaitsForASendInProgress) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto post = std::async(std::launch::async, [&] {
        line.cable.set_cmd_data(tagged(2));
        const std::uint8_t level[1] = {1};
        line.cable.set_dmx_data(1, level);
        return line.cable.is_connected();
    });
    bool finished = ready(post, LONG);
    line.port->release();  // release before asserting, so a failure cannot hang the test
    ASSERT_TRUE(finished) << "posting blocked on the transmitter";
    EXPECT_TRUE(post.get());
}

struct DmxCase {
    const char* label;
    std::size_t length;
    std::size_t data_size;
    bool accepted;
};

TEST(CableMailbox, DmxDataIsZeroStartCodeThenTheLevelsThenZeros) {
    const DmxCase cases[] = {
        {"three levels", 3, 3, true},
        {"more data than length", 2, 5, true},
        {"nothing", 0, 0, true},
        {"every slot", 512, 512, true},
        {"513 slots", 513, 513, false},
        {"fewer data than length", 4, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeLine line;
        // A frame already pending: a rejected call must leave it as it is.
        const std::uint8_t earlier_levels[2] = {0xEE, 0xDD};
        ASSERT_TRUE(line.cable.set_dmx_data(2, earlier_levels));
        Frame earlier{};
        earlier[1] = 0xEE, earlier[2] = 0xDD;

        std::vector<std::uint8_t> data(c.data_size);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(line.cable.set_dmx_data(c.length, data), c.accepted);

        Frame expected{};
        if (c.accepted) {
            for (std::size_t i = 0; i < c.length; ++i) expected[i + 1] = static_cast<std::uint8_t>(i + 1);
        } else {
            expected = earlier;
        }
        ASSERT_TRUE(line.cable.connect("fake0"));
        auto frames = line.port->wait_frames(1);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], expected);
    }
}

// ---- Waiting producers ----------------------------------------------------------------------------

TEST(CableWait, ReturnsTrueOnlyOnceTheFrameIsOnTheWire) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    line.port->hold_next_write();  // the break byte of the frame
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(5)); });
    ASSERT_TRUE(line.port->wait_held());
    EXPECT_FALSE(ready(waiter, 50ms)) << "returned before its frame was written";
    line.port->release();
    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_TRUE(waiter.get());
    auto calls = line.port->calls();
    ASSERT_GE(calls.size(), 2u);
    const Frame f = tagged(5);
    EXPECT_EQ(calls[calls.size() - 2], PortCall::write({f.begin(), f.end()}));
    EXPECT_EQ(calls.back(), PortCall::drain());
}

TEST(CableWait, AWaiterWhoseFrameWasReplacedReturnsOnceTheNewerFrameIsOut) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    ASSERT_TRUE(wait_cmd_pending(line.cable));
    line.cable.set_cmd_data(tagged(3));  // replaces 2
    line.port->release();
    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(line.port->frames(), (std::vector<Frame>{tagged(1), tagged(3)}));
}

TEST(CableWait, WithThePortClosedReturnsFalseAtOnceAndTheFrameGoesOutOnConnect) {
    FakeLine line;
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(9)); });
    ASSERT_TRUE(ready(waiter, LONG)) << "waited with the port closed";
    EXPECT_FALSE(waiter.get());
    EXPECT_TRUE(line.cable.cmd_pending());
    ASSERT_TRUE(line.cable.connect("fake0"));
    EXPECT_EQ(line.port->wait_frames(1), std::vector<Frame>{tagged(9)});
}

TEST(CableWait, LoopSendsEveryCopyOnlyWhenThePortIsOpen) {
    FakeLine line;
    EXPECT_FALSE(line.cable.set_cmd_data_loop(3, tagged(4)));
    EXPECT_FALSE(line.cable.cmd_pending()) << "posted with the port closed";
    ASSERT_TRUE(line.cable.connect("fake0"));
    EXPECT_TRUE(line.cable.set_cmd_data_loop(3, tagged(4)));
    EXPECT_EQ(line.port->frames(), (std::vector<Frame>{tagged(4), tagged(4), tagged(4)}));
}

TEST(CableWait, DisconnectReleasesAWaitingProducerWithFalse) {
    // The transmitter is kept busy in the unplug callback, so the frame cannot go out while the
    // producer waits.
    FakeLine line;
    std::promise<void> leave_callback;
    std::shared_future<void> leave = leave_callback.get_future().share();
    std::promise<void> in_callback;
    line.cable.set_unplug_cb([&, leave](const std::string&) {
        in_callback.set_value();
        leave.wait();
    });
    ASSERT_TRUE(line.cable.connect("fake0"));
    line.port->fail_next_write(EIO);
    line.cable.set_cmd_data(tagged(1));
    auto entered = in_callback.get_future();
    ASSERT_EQ(entered.wait_for(LONG), std::future_status::ready);

    ASSERT_TRUE(line.cable.connect("fake0"));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    ASSERT_TRUE(wait_cmd_pending(line.cable));
    EXPECT_FALSE(ready(waiter, 20ms));
    line.cable.disconnect();
    bool released = ready(waiter, LONG);
    leave_callback.set_value();
    ASSERT_TRUE(released);
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(line.cable.is_connected());
}

// ---- Port lifetime --------------------------------------------------------------------------------

TEST(CablePort, DisconnectWaitsForTheWriteInProgress) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto closing = std::async(std::launch::async, [&] { line.cable.disconnect(); });
    EXPECT_FALSE(ready(closing, 50ms)) << "closed while a write was in progress";
    line.port->release();
    ASSERT_TRUE(ready(closing, LONG));
    EXPECT_FALSE(line.port->overlap_seen());
    EXPECT_FALSE(line.cable.is_connected());
    auto calls = line.port->calls();
    ASSERT_GE(calls.size(), 3u);
    const Frame f = tagged(1);
    EXPECT_EQ(calls[calls.size() - 3], PortCall::write({f.begin(), f.end()}));
    EXPECT_EQ(calls[calls.size() - 2], PortCall::drain());
    EXPECT_EQ(calls.back().kind, PortCall::Kind::close);
}

TEST(CablePort, ExitReleasesWaitersEndsAfterTheCurrentSendAndLeavesThePendingFrame) {
    FakeLine line;
    ASSERT_TRUE(line.cable.connect("fake0"));
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    ASSERT_TRUE(wait_cmd_pending(line.cable));

    line.cable.exit();
    bool released = ready(waiter, LONG);
    line.port->release();
    ASSERT_TRUE(released) << "a waiter was kept after exit";
    EXPECT_FALSE(waiter.get());

    auto joined = std::async(std::launch::async, [&] { line.cable.join(); });
    ASSERT_TRUE(ready(joined, LONG));
    EXPECT_EQ(line.port->frames(), std::vector<Frame>{tagged(1)});  // 2 was never sent
    EXPECT_FALSE(line.port->is_open());
    EXPECT_EQ(line.port->calls().back().kind, PortCall::Kind::close);
    EXPECT_FALSE(line.cable.is_connected());
    EXPECT_FALSE(line.cable.set_cmd_data_wait(tagged(3)));
}

TEST(CablePort, ExitWhileIdleEndsPromptlyAndClosesThePort) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        FakeLine line;
        if (connected) {
            ASSERT_TRUE(line.cable.connect("fake0"));
        }
        line.cable.exit();
        auto joined = std::async(std::launch::async, [&] { line.cable.join(); });
        ASSERT_TRUE(ready(joined, LONG));
        EXPECT_FALSE(line.port->is_open());
        EXPECT_TRUE(line.port->frames().empty());
    }
}

TEST(CablePort, AFailingWriteClosesThePortReleasesEveryWaiterAndReports) {
    FakeLine line;
    UnplugLog log;
    line.cable.set_unplug_cb(log.callback(line.cable));
    ASSERT_TRUE(line.cable.connect("fake0"));

    line.port->hold_next_write();
    line.port->fail_next_write(EIO);
    auto first = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(1)); });
    ASSERT_TRUE(line.port->wait_held());
    auto second = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    ASSERT_TRUE(wait_cmd_pending(line.cable));
    line.port->release();  // the held write fails now

    ASSERT_TRUE(ready(first, LONG));
    ASSERT_TRUE(ready(second, LONG));
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
    ASSERT_TRUE(log.wait(1));
    {
        std::lock_guard lock(log.mutex);
        ASSERT_EQ(log.reasons.size(), 1u);
        EXPECT_NE(log.reasons[0].find("Input/output error"), std::string::npos) << log.reasons[0];
        EXPECT_NE(log.threads[0], std::this_thread::get_id());
        EXPECT_FALSE(log.connected_inside[0]) << "reported before the port was closed";
    }
    EXPECT_FALSE(line.cable.is_connected());
    EXPECT_FALSE(line.port->is_open());
    EXPECT_TRUE(line.port->frames().empty());

    // The transmitter is still there: a new connect works; frame 2, still pending, goes first.
    ASSERT_TRUE(line.cable.connect("fake0"));
    EXPECT_TRUE(line.cable.set_cmd_data_wait(tagged(3)));
    auto frames = line.port->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), tagged(3));
}

TEST(CablePort, ConnectFailureIsReportedOnlyThroughTheResult) {
    FakeLine line;
    line.port->fail_opens("cannot open fake0: No such file or directory");
    EXPECT_FALSE(line.cable.connect("fake0"));
    EXPECT_FALSE(line.cable.is_connected());
    EXPECT_NE(line.cable.last_error().find("No such file"), std::string::npos);
    EXPECT_FALSE(line.cable.connect(""));
    EXPECT_FALSE(line.cable.last_error().empty());

    line.port->fail_opens("");
    EXPECT_TRUE(line.cable.connect("fake0"));
    EXPECT_TRUE(line.cable.last_error().empty());
    line.cable.disconnect();
    line.cable.disconnect();  // twice: nothing
    EXPECT_FALSE(line.cable.is_connected());
}

// ---- Port discovery -------------------------------------------------------------------------------

TEST(CableScan, KeepsThePortsWhoseAddressNamesTheMakerInOrder) {
    const std::vector<PortInfo> system = {
        {"/dev/ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=X MANUFACTURER=FTDI"},
        {"/dev/ttyUSB1", "Config Cable", "USB VID:PID=0403:6001 SER=A1 MANUFACTURER=ORVEN PRODUCT=Config Cable"},
        {"/dev/ttyS0", "ttyS0", "native"},
        {"/dev/ttyUSB2", "orven cable", "USB MANUFACTURER=orven PRODUCT=Orven"},       // wrong case
        {"/dev/ttyUSB3", "ORVEN in the description only", "USB VID:PID=1234:5678"},  // not the address
        {"/dev/ttyACM0", "Second cable", "USB PRODUCT=XORVENX LOCATION=1-4"},
    };
    struct Case {
        const char* label;
        std::vector<PortInfo> ports;
        std::vector<std::string> cables;
    };
    const Case cases[] = {
        {"mixed", system, {"/dev/ttyUSB1", "/dev/ttyACM0"}},
        {"none matches", {system[0], system[2], system[3]}, {}},
        {"no ports", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Cable cable(std::make_shared<test_support::ListedPorts>(c.ports), std::make_unique<RecordingPort>());
        EXPECT_EQ(cable.scan(), c.cables);
        EXPECT_EQ(cable.ports(), c.cables);
        auto records = cable.list_ports(false);
        ASSERT_EQ(records.size(), c.cables.size());
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].name, c.cables[i]);

        std::vector<std::string> all;
        for (const auto& p : c.ports) all.push_back(p.name);
        EXPECT_EQ(cable.scan_all(), all);
        EXPECT_EQ(cable.ports(), all);
    }
}

TEST(CableScan, WithoutAnEnumeratorTheListIsEmpty) {
    Cable cable(nullptr, std::make_unique<RecordingPort>());
    EXPECT_TRUE(cable.scan().empty());
    EXPECT_TRUE(cable.scan_all().empty());
}

// ---- On a pseudo-terminal --------------------------------------------------------------------------

struct PtyLine {
    PseudoTerminal pty;
    Cable cable{std::make_shared<test_support::ListedPorts>(), make_serial_port()};
    PtyLine() { cable.start(); }
};

TEST(CableOnPty, EachSendIsTheBreakByteThenTheExactFrameAndEveryByteValuePassesUnchanged) {
    PtyLine line;
    ASSERT_TRUE(line.cable.connect(line.pty.slave_name()));

    // Two data frames that carry every byte value (LF, CR, XON and XOFF among them) and a
    // configuration frame.
    std::vector<std::uint8_t> up(512), down(512);
    for (std::size_t i = 0; i < 512; ++i) {
        up[i] = static_cast<std::uint8_t>(i);
        down[i] = static_cast<std::uint8_t>(255 - (i * 3) % 256);
    }
    Frame up_frame{}, down_frame{};
    std::copy(up.begin(), up.end(), up_frame.begin() + 1);
    std::copy(down.begin(), down.end(), down_frame.begin() + 1);
    Frame config{};
    for (std::size_t i = 0; i < FRAME_SIZE; ++i) config[i] = static_cast<std::uint8_t>(0x91 + i);

    ASSERT_TRUE(line.cable.set_dmx_data(512, up));
    ASSERT_EQ(line.pty.wait_sends(1, LONG).size(), 1u);
    ASSERT_TRUE(line.cable.set_cmd_data_wait(config));
    ASSERT_TRUE(line.cable.set_dmx_data(512, down));
    auto sends = line.pty.wait_sends(3, LONG);

    const std::vector<Frame> expected = {up_frame, config, down_frame};
    ASSERT_EQ(sends.size(), expected.size());
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].break_byte, 0x00);
        EXPECT_EQ(sends[i].frame, expected[i]);
    }
    EXPECT_EQ(line.pty.bytes().size(), 3 * (1 + FRAME_SIZE));

    auto s = line.pty.slave_settings();
    EXPECT_TRUE(s.custom_rate);
    EXPECT_EQ(s.ospeed, 250000u);
    EXPECT_TRUE(s.two_stop_bits);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_FALSE(s.parity);
    EXPECT_FALSE(s.output_processing);
    EXPECT_FALSE(s.hw_flow);
    EXPECT_FALSE(s.sw_flow);
}

TEST(CableOnPty, ConnectFailsForAnEmptyNameAMissingDeviceAndAPortHeldByAnotherCable) {
    PseudoTerminal pty;
    Cable holder(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    ASSERT_TRUE(holder.connect(pty.slave_name()));

    struct Case {
        const char* label;
        std::string name;
    };
    const Case cases[] = {
        {"empty name", ""},
        {"no such device", "/dev/orven-no-such-port"},
        {"held exclusively", pty.slave_name()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Cable cable(std::make_shared<test_support::ListedPorts>(), make_serial_port());
        cable.start();
        EXPECT_FALSE(cable.connect(c.name));
        EXPECT_FALSE(cable.is_connected());
        EXPECT_FALSE(cable.last_error().empty());
        EXPECT_FALSE(cable.set_cmd_data_wait(tagged(1)));
    }
    holder.disconnect();
    Cable next(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    EXPECT_TRUE(next.connect(pty.slave_name())) << next.last_error();
}

TEST(CableOnPty, UnplugWhileAProducerWaitsFailsItReportsAndALaterConnectWorks) {
    auto unplugged = std::make_unique<PseudoTerminal>();
    auto wrapper = std::make_unique<RecordingPort>(make_serial_port());
    RecordingPort* port = wrapper.get();
    Cable cable(std::make_shared<test_support::ListedPorts>(), std::move(wrapper));
    UnplugLog log;
    cable.set_unplug_cb(log.callback(cable));
    cable.start();
    ASSERT_TRUE(cable.connect(unplugged->slave_name()));

    port->hold_next_write();
    auto waiter = std::async(std::launch::async, [&] { return cable.set_cmd_data_wait(tagged(1)); });
    ASSERT_TRUE(port->wait_held());
    unplugged->close_master();  // the cable goes away mid-send
    port->release();

    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_FALSE(waiter.get());
    ASSERT_TRUE(log.wait(1));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_NE(log.reasons[0].find("Input/output error"), std::string::npos) << log.reasons[0];
    }
    EXPECT_FALSE(cable.is_connected());

    PseudoTerminal fresh;
    ASSERT_TRUE(cable.connect(fresh.slave_name())) << cable.last_error();
    ASSERT_TRUE(cable.set_cmd_data_wait(tagged(2)));
    auto sends = fresh.wait_sends(1, LONG);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].break_byte, 0x00);
    EXPECT_EQ(sends[0].frame, tagged(2));
}

}  // namespace
