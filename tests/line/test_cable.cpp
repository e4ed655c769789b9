// The cable: mailbox rules and waits on a recording port (a write can be held to make "during a
// send" deterministic), what it reports of each frame, connect failures by cause, deadlines,
// device removal, and the whole transmission on real pseudo-terminals (not on Windows, which has
// none: the companion's wire tests under wine cover the line there).

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "fake_device_events.h"
#include "line/cable.h"
#include "listed_ports.h"
#include "recording_port.h"

#ifndef _WIN32
#include <unistd.h>

#include "pty_line.h"
#endif

using namespace orven;

using namespace std::chrono_literals;
using test_support::FakeDeviceEvents;
using test_support::PortCall;
using test_support::RecordingPort;

namespace {

// A wait bounded by LONG ends as soon as its condition holds, so the five seconds are spent only
// when something expected did not happen.
constexpr auto LONG = 5s;  // generous bound for things that must happen

// A recognisable frame; the cable does not look inside frames.
Frame tagged(std::uint8_t tag) {
    // The braces zero the whole frame first. The tag goes in the second byte and in the last one,
    // so a frame that was cut short or shifted does not compare equal: tagged(0x42) is 0x91, 0x42,
    // zeros, 0x42.
    Frame f{};
    f[0] = 0x91;
    f[1] = tag;
    f[FRAME_SIZE - 1] = tag;
    return f;
}

// Waiting does not consume the result, so the same future can be checked again and then read with
// get(). A future from std::async also blocks in its destructor until its task ends. That is why
// the tests release a held port or report before any assertion that could leave the test early.
template <typename T>
bool ready(std::future<T>& f, std::chrono::milliseconds within) {
    return f.wait_for(within) == std::future_status::ready;
}

// Collects what the cable reports: frames (SendReport) and losses (unplug), with the thread
// each came on. A report can be held: the transmitter then waits inside the callback, holding
// no lock, between two sends.
struct CableLog {
    // Guards every field below. It is mutable so that the const readers can lock it too.
    mutable std::mutex mutex;
    // One condition variable serves several kinds of waiter (a held report, a loss, a number of
    // reports), so changes are announced with notify_all and each waiter checks its own predicate.
    std::condition_variable changed;
    std::vector<SendReport> reports;
    // Entry i belongs to reports[i]; both are appended under the same lock.
    std::vector<std::thread::id> report_threads;
    std::vector<std::string> lost;
    std::vector<std::thread::id> lost_threads;
    // What is_connected() answered inside the unplug callback, in step with lost. It shows whether
    // the port was already closed when the loss was told.
    std::vector<bool> connected_inside_lost;
    // Armed by a test and cleared by the callback that honours it, so one report is held for each
    // arming. holding is then true until release().
    bool hold_next_sent = false;
    bool holding = false;

    // The callbacks keep this log's address and a reference to the cable, so the log must stay
    // where it is and outlive the cable. The fixtures call this before start(), so the callbacks
    // are in place before the transmitter can have anything to report.
    void attach(Cable& cable) {
        cable.set_report_cb([this](const SendReport& r) {
            std::unique_lock lock(mutex);
            reports.push_back(r);
            report_threads.push_back(std::this_thread::get_id());
            changed.notify_all();
            // A failed or dropped report does not use up the hold: it stays armed until a frame is
            // reported as sent.
            if (r.outcome == SendReport::Outcome::sent && hold_next_sent) {
                hold_next_sent = false;
                holding = true;
                changed.notify_all();
                // The wait gives up the mutex, so the test can read the log and call release()
                // while the transmitter stands here.
                changed.wait(lock, [this] { return !holding; });
            }
        });
        cable.set_unplug_cb([this, &cable](const std::string& reason) {
            // Asked before the log's mutex is taken, so the log's lock is not held while the cable
            // is entered. If the cable called back while holding a non-recursive lock that
            // is_connected() needs, the test would hang here.
            const bool connected = cable.is_connected();  // calling back into the cable must work
            std::lock_guard lock(mutex);
            lost.push_back(reason);
            lost_threads.push_back(std::this_thread::get_id());
            connected_inside_lost.push_back(connected);
            changed.notify_all();
        });
    }
    // False when no sent report was held within LONG. The hold must have been armed first, or
    // there is nothing to wait for.
    bool wait_holding() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, LONG, [this] { return holding; });
    }
    // Ends a hold that has begun. It does not clear hold_next_sent, so a hold that is armed but
    // not yet reached stays armed.
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    // The count is a total since the log was made, not the number of new losses since the last
    // call; wait_reports() counts in the same way.
    bool wait_lost(std::size_t count = 1) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, LONG, [&] { return lost.size() >= count; });
    }
    bool wait_reports(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, LONG, [&] { return reports.size() >= count; });
    }
    // Returns a copy made under the lock, so a caller can walk it while the transmitter goes on
    // appending.
    std::vector<SendReport> all() const {
        std::lock_guard lock(mutex);
        return reports;
    }
    // Filters the copy from all() and keeps the order of the reports. It takes no lock of its own:
    // all() locks the mutex, and std::mutex cannot be locked twice by one thread.
    std::vector<SendReport> with(SendReport::Outcome outcome) const {
        std::vector<SendReport> picked;
        for (const SendReport& r : all()) {
            if (r.outcome == outcome) picked.push_back(r);
        }
        return picked;
    }
    std::vector<std::string> losses() const {
        std::lock_guard lock(mutex);
        return lost;
    }
};

// A started cable on a recording port that simulates the line, with its reports logged and a
// fake device-event source.
struct FakeLine {
    // The cable owns the port and the device source; these pointers only observe them and are
    // valid as long as the cable keeps them.
    RecordingPort* port;
    FakeDeviceEvents* devices;
    CableLog log;  // before the cable: its transmitter reports here until it has ended
    Cable cable;

    // Members are initialised in the order they are declared, so port and devices take their
    // addresses from p and d before the cable's initialiser moves both away. With the cable
    // declared first, both pointers would be null.
    explicit FakeLine(std::unique_ptr<RecordingPort> p = std::make_unique<RecordingPort>(),
                      std::unique_ptr<FakeDeviceEvents> d = std::make_unique<FakeDeviceEvents>())
        : port(p.get()),
          devices(d.get()),
          cable(std::make_shared<test_support::ListedPorts>(), std::move(p), std::move(d)) {
        log.attach(cable);
        cable.start();
    }

    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test goes
    // on to its next line.
    void connect(const std::string& name = "fake0") {
        const ConnectResult opened = cable.connect(name);
        ASSERT_TRUE(opened) << describe(opened);
    }

    // Posts `frame` and holds its send at the first write (the break byte): the transmitter is
    // then in the middle of a send. False if the send did not start in time.
    bool hold_send_of(const Frame& frame) {
        // The hold is armed before the frame is posted; the other way round, the transmitter could
        // write the break byte before the hold was in place.
        port->hold_next_write();
        if (!cable.set_cmd_data(frame)) return false;
        return port->wait_held();
    }

    // Sends `frame` and keeps the transmitter in the report of it: the frame is on the wire, the
    // port lock is free, and the next frame posted stays pending until release_after_send().
    bool hold_after_send_of(const Frame& frame) {
        {
            // The inner block ends the lock before the frame is posted and before wait_holding(),
            // which locks the same mutex and would otherwise block on it for good.
            std::lock_guard lock(log.mutex);
            log.hold_next_sent = true;
        }
        if (!cable.set_cmd_data(frame)) return false;
        return log.wait_holding();
    }
    void release_after_send() { log.release(); }
};

// Drops everything up to and including the first open, so a test sees the calls of its sends
// without those of the connect. Later opens stay in the result, and with no open at all the calls
// come back whole.
std::vector<PortCall> calls_after_open(const RecordingPort& port) {
    auto calls = port.calls();
    auto it = std::find_if(calls.begin(), calls.end(), [](const PortCall& c) { return c.kind == PortCall::Kind::open; });
    return it == calls.end() ? calls : std::vector<PortCall>(it + 1, calls.end());
}

// ---- One send on the line ------------------------------------------------------------------------

TEST(CableSend, IsBreakByteAtLowRateThenFrameAtDmxRateEachDrainedWithinItsDeadline) {
    // The waiting form of the post is used, so the send is complete when the call returns and the
    // recorded calls can be read without further waiting.
    FakeLine line;
    line.connect();
    const Frame f = tagged(0x42);
    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(line.cable.set_cmd_data_wait(f));
    auto took = std::chrono::steady_clock::now() - before;

    // Calls 0 to 2 are the break step and 3 to 5 the frame step. At 19200 baud the start bit and
    // eight zero bits hold the line low for about 469 microseconds, a long break by DMX standards.
    // At 250000 baud a bit takes 4 microseconds, so a slot of 11 bits takes 44. The drain before
    // the second rate change keeps the break byte from being cut off or sent at the wrong speed.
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
        // Each step has a deadline of its own: a few times its wire time plus the margin, set
        // when the step began.
        const bool break_step = i < 3;
        // This is an upper limit and not an equality, because the deadline is counted from the
        // start of the step and a later call in the same step has less of it left.
        const auto allowance = break_step ? send_allowance(1, Cable::BREAK_BAUD) : send_allowance(FRAME_SIZE, Cable::DMX_BAUD);
        EXPECT_LE(calls[i].deadline - calls[i].at, allowance) << "call " << i;
        EXPECT_GT(calls[i].deadline, calls[i].at) << "call " << i;
    }
    // Equal deadlines on the first and last call show that the three calls share one budget. With
    // a fresh deadline for each call, a slow line could stretch the step to several times its
    // allowance.
    EXPECT_EQ(calls[0].deadline, calls[2].deadline) << "one deadline for the break step";
    EXPECT_EQ(calls[3].deadline, calls[5].deadline) << "one deadline for the frame step";
    EXPECT_GE(send_allowance(FRAME_SIZE, Cable::DMX_BAUD), 4 * wire_time(FRAME_SIZE, Cable::DMX_BAUD));
    // The waiter is released only after the break pause and the pause after the frame.
    EXPECT_GE(took, Cable::BREAK_PAUSE + Cable::FRAME_PAUSE);
}

// ---- What the transmitter reports ------------------------------------------------------------------

TEST(CableReport, EachFrameOnTheWireIsReportedWithItsBytesPortAndTimeBeforeTheWaiterReturns) {
    // The first frame is posted with a wait and the second without. So the first report must be in
    // the log when the call returns, while the second has to be waited for.
    FakeLine line;
    line.connect("fake7");
    const auto wall_before = std::chrono::system_clock::now();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(line.cable.set_cmd_data_wait(tagged(1)));
    // Reported before the waiter was released: no waiting here.
    auto reports = line.log.all();
    ASSERT_EQ(reports.size(), 1u);
    const std::uint8_t levels[2] = {7, 8};
    ASSERT_TRUE(line.cable.set_dmx_data(2, levels));
    ASSERT_TRUE(line.log.wait_reports(2));
    reports = line.log.all();
    const auto after = std::chrono::steady_clock::now();

    // Byte 0 stays zero as the start code, so level 1 sits at index 1: the levels {7, 8} become 0,
    // 7, 8 and then zeros.
    Frame dmx{};
    dmx[1] = 7, dmx[2] = 8;
    const std::vector<Frame> expected = {tagged(1), dmx};
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(line.port->frames(), expected);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].outcome, SendReport::Outcome::sent);
        EXPECT_EQ(reports[i].frame, expected[i]) << "the exact bytes written";
        EXPECT_EQ(reports[i].port, "fake7");
        EXPECT_TRUE(reports[i].reason.empty());
        EXPECT_GE(reports[i].steady_time, before);
        EXPECT_LE(reports[i].steady_time, after);
        EXPECT_GE(reports[i].wall_time, wall_before);
        // report_threads is read in place and not through a copying accessor, so the log's mutex
        // has to be held here.
        std::lock_guard lock(line.log.mutex);
        EXPECT_NE(line.log.report_threads[i], std::this_thread::get_id()) << "on the transmitter thread";
    }
    EXPECT_LE(reports[0].steady_time, reports[1].steady_time);
}

// The journal names the cable by its USB serial number: the reports carry the one the port list
// gives for the port connected, from the last scan's list or, for a port named without a scan,
// from the system's list at the connect.
TEST(CableReport, CarriesTheUsbSerialNumberOfThePortFromThePortList) {
    // The serial number is the text after SER= up to the next space, here OC0042.
    const PortInfo with_serial{"fake1", "Config Cable", "USB VID:PID=0403:6001 SER=OC0042 MANUFACTURER=ORVEN"};
    const PortInfo without_serial{"fake1", "Config Cable", "USB VID:PID=0403:6001 MANUFACTURER=ORVEN"};
    const PortInfo other_port{"fake2", "Other", "USB VID:PID=0403:6001 SER=ZZ99 ORVEN"};
    // Each case connects to fake1. When the scan listed fake1, its record counts even if the
    // system's list has changed since: scanned with OC0042, then gone from the list, still reports
    // OC0042. When there was no scan, or the scan listed only fake2, the list at the connect
    // decides.
    const struct {
        const char* name;
        std::vector<PortInfo> at_scan;     // listed when the test scans (empty: no scan)
        std::vector<PortInfo> at_connect;  // listed from the scan on
        std::string serial;
    } cases[] = {
        {"scanned", {with_serial}, {with_serial}, "OC0042"},
        {"named without a scan", {}, {other_port, with_serial}, "OC0042"},
        {"the scan's list, not a later one", {with_serial}, {other_port}, "OC0042"},
        {"listed without a serial number", {}, {without_serial}, ""},
        {"not listed", {}, {other_port}, ""},
        {"a port the scan did not list", {other_port}, {with_serial}, "OC0042"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test keeps its own share of the list, so it can change the ports after the cable has
        // been given them.
        auto ports = std::make_shared<test_support::ListedPorts>(c.at_scan);
        CableLog log;
        Cable cable(ports, std::make_unique<RecordingPort>());
        log.attach(cable);
        cable.start();
        if (!c.at_scan.empty()) static_cast<void>(cable.scan_all());
        ports->set_ports(c.at_connect);
        ASSERT_TRUE(cable.connect("fake1"));
        ASSERT_TRUE(cable.set_cmd_data_wait(tagged(1)));
        // After the disconnect the post is refused, and its dropped report is expected in the log
        // by the time the call returns: the size is checked below with no wait in between.
        cable.disconnect();
        ASSERT_FALSE(cable.set_cmd_data(tagged(2)));  // no port: dropped, and no serial number
        const auto reports = log.all();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].port, "fake1");
        EXPECT_EQ(reports[0].serial, c.serial);
        EXPECT_EQ(reports[1].outcome, SendReport::Outcome::dropped);
        EXPECT_EQ(reports[1].serial, "");
    }
}

// ---- Connect failures by cause ------------------------------------------------------------------------

struct ConnectCase {
    const char* label;
    int error_number;  // what the port's open throws (0: a name that is empty)
    ConnectError kind;
};

// Each error number is thrown by the port's open and must come out as its kind with the text
// unchanged. ENOENT and ENODEV share a kind, and EIO stands for the errors without a kind of their
// own. The same cable must then connect and send normally.
TEST(CableConnect, AFailureSaysItsCauseAndTheSystemsWords) {
    const ConnectCase cases[] = {
        {"no such port", ENOENT, ConnectError::no_such_port},
        {"gone since the scan", ENODEV, ConnectError::no_such_port},
        {"permission denied", EACCES, ConnectError::permission_denied},
        {"busy (lock or exclusive flag)", EBUSY, ConnectError::busy},
        {"not a serial port", ENOTTY, ConnectError::not_a_serial_port},
        {"anything else", EIO, ConnectError::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeLine line;
        const std::string text = std::string("cannot open fake0: ") + std::strerror(c.error_number);
        line.port->fail_opens(c.error_number, text);
        const ConnectResult result = line.cable.connect("fake0");
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.words(), text);
        EXPECT_NE(describe(result).find(text), std::string::npos) << describe(result);
        EXPECT_FALSE(line.cable.is_connected());
        EXPECT_FALSE(line.cable.set_cmd_data(tagged(1))) << "nothing is kept for a later connect";

        // Error number 0 turns the failure off again. The next connect then succeeds, and the port
        // receives tagged(2) alone, which shows that the refused tagged(1) was not stored.
        line.port->fail_opens(0, "");
        line.connect();
        EXPECT_TRUE(line.cable.set_cmd_data_wait(tagged(2)));
        EXPECT_EQ(line.port->frames(), std::vector<Frame>{tagged(2)});
    }

    FakeLine line;
    // No open failure is set on this line, so the error comes from the empty name itself.
    const ConnectResult empty = line.cable.connect("");
    EXPECT_EQ(empty.kind(), ConnectError::no_such_port);
    EXPECT_FALSE(empty.words().empty());
    line.cable.disconnect();
    line.cable.disconnect();  // twice: nothing
    EXPECT_FALSE(line.cable.is_connected());
}

// ---- Mailbox rules --------------------------------------------------------------------------------

TEST(CableMailbox, AFramePostedDuringASendGoesOutNextAndReplacesAnEarlierOne) {
    // The transmitter has already taken frame 1, so the mailbox is empty when frame 2 arrives.
    // Frame 3 then overwrites it, and the line sees 1 and 3.
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_send_of(tagged(1)));  // frame 1 is being sent
    ASSERT_TRUE(line.cable.set_cmd_data(tagged(2)));
    ASSERT_TRUE(line.cable.set_cmd_data(tagged(3)));
    line.port->release();
    auto frames = line.port->wait_frames(2);
    EXPECT_EQ(frames, (std::vector<Frame>{tagged(1), tagged(3)}));
    EXPECT_FALSE(line.cable.cmd_pending());
}

// Says which of the two frames is posted first while the transmitter is held; the order on the
// wire has to be the same either way.
struct PriorityCase {
    const char* label;
    bool dmx_first;
};

// Both frames go out whichever is posted first, so a configuration frame and a data frame wait in
// separate places and do not replace each other. Only the order of sending is fixed: 1, then 7,
// then the levels.
TEST(CableMailbox, AConfigurationFrameGoesBeforeADmxDataFrame) {
    for (const PriorityCase c : {PriorityCase{"dmx posted first", true}, PriorityCase{"config posted first", false}}) {
        SCOPED_TRACE(c.label);
        FakeLine line;
        line.connect();
        ASSERT_TRUE(line.hold_send_of(tagged(1)));
        const std::uint8_t levels[3] = {10, 20, 30};
        Frame dmx{};
        dmx[1] = 10, dmx[2] = 20, dmx[3] = 30;
        if (c.dmx_first) {
            ASSERT_TRUE(line.cable.set_dmx_data(3, levels));
        }
        ASSERT_TRUE(line.cable.set_cmd_data(tagged(7)));
        if (!c.dmx_first) {
            ASSERT_TRUE(line.cable.set_dmx_data(3, levels));
        }
        line.port->release();
        EXPECT_EQ(line.port->wait_frames(3), (std::vector<Frame>{tagged(1), tagged(7), dmx}));
    }
}

// The posts run on a second thread, so a call that blocks shows up as a timeout and not as a hung
// test. is_connected() is part of the chain because it too must answer while a send holds the
// port.
TEST(CableMailbox, PostingNeverWaitsForASendInProgress) {
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto post = std::async(std::launch::async, [&] {
        const std::uint8_t level[1] = {1};
        return line.cable.set_cmd_data(tagged(2)) && line.cable.set_dmx_data(1, level) && line.cable.is_connected();
    });
    bool finished = ready(post, LONG);
    line.port->release();  // release before asserting, so a failure cannot hang the test
    ASSERT_TRUE(finished) << "posting blocked on the transmitter";
    EXPECT_TRUE(post.get());
}

// length is the number of slots asked for and data_size the number of bytes supplied. Surplus
// bytes are ignored, while too few bytes or more than 512 slots refuse the call.
struct DmxCase {
    const char* label;
    std::size_t length;
    std::size_t data_size;
    bool accepted;
};

// With the transmitter held on another frame, an earlier data frame is left pending and the call
// under test follows. The second frame on the wire then tells the outcome: the new levels if the
// call was accepted, the earlier ones if it was refused.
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
        line.connect();
        ASSERT_TRUE(line.hold_send_of(tagged(9)));
        // A frame already pending: a rejected call must leave it as it is.
        const std::uint8_t earlier_levels[2] = {0xEE, 0xDD};
        ASSERT_TRUE(line.cable.set_dmx_data(2, earlier_levels));
        Frame earlier{};
        earlier[1] = 0xEE, earlier[2] = 0xDD;

        std::vector<std::uint8_t> data(c.data_size);
        // The values count up from 1 and wrap at 256, so slot 255 carries 255, slot 256 carries 0
        // and slot 257 carries 1. The expected frame is built with the same cast.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(line.cable.set_dmx_data(c.length, data), c.accepted);

        // An accepted call replaces the whole frame and not just the slots it names. Length 2 with
        // five bytes gives 0, 1, 2 and then zeros, and length 0 still replaces the pending levels
        // with a frame of zeros.
        Frame expected{};
        if (c.accepted) {
            for (std::size_t i = 0; i < c.length; ++i) expected[i + 1] = static_cast<std::uint8_t>(i + 1);
        } else {
            expected = earlier;
        }
        line.port->release();
        auto frames = line.port->wait_frames(2);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1], expected);
    }
}

// ---- A pending frame never crosses a closed port ---------------------------------------------------

struct CrossingCase {
    const char* label;
    // Makes frame 2 pending (or posts it with no port), then closes the port in its own way.
    std::function<void(FakeLine&)> close;
    // Matched as a substring, so the rest of the wording may change without breaking the test.
    const char* reason;  // part of the dropped report's reason
    bool lost;           // told as a lost cable
};

// Every case must end with the port closed, nothing pending and exactly one dropped report, the
// one for frame 2. A connect to a new port then follows, and frame 3 must be the last frame
// written with no trace of frame 2.
TEST(CablePending, IsDroppedAtAClosedPortAndNeverReachesALaterConnect) {
    const CrossingCase cases[] = {
        {"posted while no port is open",
         [](FakeLine& line) { EXPECT_FALSE(line.cable.set_cmd_data(tagged(2))); }, "no port is open", false},
        {"pending at a disconnect",
         [](FakeLine& line) {
             line.connect();
             // The transmitter stands in the report of frame 1, so it cannot pick up frame 2, and
             // the port lock is free, so the disconnect can run straight through on this thread.
             ASSERT_TRUE(line.hold_after_send_of(tagged(1)));
             ASSERT_TRUE(line.cable.set_cmd_data(tagged(2)));
             line.cable.disconnect();
             line.release_after_send();
         },
         "closed", false},
        {"pending at a connect to another port",
         [](FakeLine& line) {
             line.connect();
             ASSERT_TRUE(line.hold_after_send_of(tagged(1)));
             ASSERT_TRUE(line.cable.set_cmd_data(tagged(2)));
             // Connecting while already connected closes the first port, which is what drops frame
             // 2. The transmitter is released while the second port is open, so a frame that had
             // survived could still go out there and be caught by the count below. The last
             // disconnect leaves the closed state that the common checks expect.
             line.connect("fake1");
             line.release_after_send();
             line.cable.disconnect();
         },
         "closed", false},
        {"pending when a write fails",
         [](FakeLine& line) {
             line.connect();
             // The failure and the hold apply to the same write, the break byte of frame 1: it is
             // first held, which gives time to post frame 2, and then fails on release.
             line.port->fail_next_write(EIO);
             ASSERT_TRUE(line.hold_send_of(tagged(1)));
             ASSERT_TRUE(line.cable.set_cmd_data(tagged(2)));
             line.port->release();
             // The failure is handled on the transmitter thread, so the case has to wait for it.
             // The common checks then read the dropped report without waiting, so it must be
             // logged before the loss is told.
             ASSERT_TRUE(line.log.wait_lost());
         },
         "lost", true},
        {"pending when the device is removed",
         [](FakeLine& line) {
             line.connect();
             ASSERT_TRUE(line.hold_after_send_of(tagged(1)));
             ASSERT_TRUE(line.cable.set_cmd_data(tagged(2)));
             ASSERT_TRUE(line.devices->removed("fake0"));
             line.release_after_send();
         },
         "lost", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeLine line;
        c.close(line);
        EXPECT_FALSE(line.cable.is_connected());
        EXPECT_FALSE(line.cable.cmd_pending());

        // Frame 1 is not counted here: where it was posted, it was reported as sent or failed. A
        // second dropped entry would mean that one frame was reported twice.
        const auto dropped = line.log.with(SendReport::Outcome::dropped);
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].frame, tagged(2));
        EXPECT_NE(dropped[0].reason.find(c.reason), std::string::npos) << dropped[0].reason;
        EXPECT_EQ(line.log.losses().size(), c.lost ? 1u : 0u);

        line.connect("fake9");
        ASSERT_TRUE(line.cable.set_cmd_data_wait(tagged(3)));
        auto frames = line.port->frames();
        EXPECT_EQ(std::count(frames.begin(), frames.end(), tagged(2)), 0) << "frame 2 went out after all";
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), tagged(3));
    }
}

// ---- Waiting producers ----------------------------------------------------------------------------

TEST(CableWait, ReturnsSentOnlyOnceTheFrameIsOnTheWire) {
    FakeLine line;
    line.connect();
    line.port->hold_next_write();  // the break byte of the frame
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(5)); });
    ASSERT_TRUE(line.port->wait_held());
    // Proving that nothing happens needs a short fixed wait. A slow machine cannot make this check
    // fail; it can only make an early return harder to catch.
    EXPECT_FALSE(ready(waiter, 50ms)) << "returned before its frame was written";
    line.port->release();
    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_TRUE(waiter.get().ok());
    auto calls = line.port->calls();
    ASSERT_GE(calls.size(), 2u);
    const Frame f = tagged(5);
    // The frame's write and its drain are the last two calls, so success was not reported on the
    // strength of the write alone.
    EXPECT_EQ(calls[calls.size() - 2], PortCall::write({f.begin(), f.end()}));
    EXPECT_EQ(calls.back(), PortCall::drain());
}

// Success here means that the mailbox has moved on, not that the caller's own bytes went out: the
// waiter for frame 2 is released by frame 3, and frame 2 is absent from the line.
TEST(CableWait, AWaiterWhoseFrameWasReplacedReturnsOnceTheNewerFrameIsOut) {
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    // Polls until frame 2 is in the mailbox. Without this, frame 3 could be posted first, and
    // frame 2 would then be the one that replaces it. The transmitter is held, so the pending
    // state cannot pass unseen.
    const auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!line.cable.cmd_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(line.cable.set_cmd_data(tagged(3)));  // replaces 2
    line.port->release();
    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(line.port->frames(), (std::vector<Frame>{tagged(1), tagged(3)}));
}

// The call runs on its own thread because a wait with no port open would have nothing to end it.
// The frame sent after the connect must be the only one on the line.
TEST(CableWait, WithThePortClosedReturnsAtOnceAndKeepsNothing) {
    FakeLine line;
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(9)); });
    ASSERT_TRUE(ready(waiter, LONG)) << "waited with the port closed";
    EXPECT_EQ(waiter.get().kind(), SendError::not_connected);
    EXPECT_FALSE(line.cable.cmd_pending());
    line.connect();
    EXPECT_TRUE(line.cable.set_cmd_data_wait(tagged(1)));
    EXPECT_EQ(line.port->frames(), std::vector<Frame>{tagged(1)});
}

// The three copies are identical, and a frame posted too early would overwrite the one still
// pending. Three frames on the line therefore show that each copy was sent before the next took
// its place.
TEST(CableWait, LoopSendsEveryCopyOnlyWhenThePortIsOpen) {
    FakeLine line;
    EXPECT_EQ(line.cable.set_cmd_data_loop(3, tagged(4)).kind(), SendError::not_connected);
    EXPECT_FALSE(line.cable.cmd_pending()) << "posted with the port closed";
    line.connect();
    EXPECT_TRUE(line.cable.set_cmd_data_loop(3, tagged(4)));
    EXPECT_EQ(line.port->frames(), (std::vector<Frame>{tagged(4), tagged(4), tagged(4)}));
}

// The waiter must be freed by the disconnect itself, since the transmitter is stuck in a report
// and cannot do it.
TEST(CableWait, DisconnectReleasesAWaitingProducer) {
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_after_send_of(tagged(1)));  // the transmitter cannot take frame 2
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    const auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!line.cable.cmd_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(ready(waiter, 20ms));
    line.cable.disconnect();
    // The answer is taken before the transmitter is let go, so a true value can only come from the
    // disconnect. The assertion follows the release so that a failure does not leave the
    // transmitter held while the line is destroyed.
    bool released = ready(waiter, LONG);
    line.release_after_send();
    ASSERT_TRUE(released);
    const SendResult result = waiter.get();
    // A deliberate disconnect has its own error kind, distinct from line_failed, which stands for
    // a write error, a stall or a removed device.
    EXPECT_EQ(result.kind(), SendError::disconnected);
    EXPECT_FALSE(result.words().empty());
    EXPECT_FALSE(line.cable.is_connected());
}

// ---- Port lifetime --------------------------------------------------------------------------------

TEST(CablePort, DisconnectWaitsForTheWriteInProgress) {
    // The hold is on the break byte, yet the last three calls must be the frame's write, its drain
    // and the close. So the disconnect waits for the whole send and not just for the single write
    // in progress.
    FakeLine line;
    line.connect();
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

// Covers the order of a shutdown under load: waiters are freed first, the current send is
// finished, the pending frame is left unsent, and the port is closed as the last call.
TEST(CablePort, ExitReleasesWaitersEndsAfterTheCurrentSendAndLeavesThePendingFrame) {
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_send_of(tagged(1)));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    const auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!line.cable.cmd_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);

    // Called while the send is still held by this same thread, so exit() must only signal and
    // return. If it waited for the transmitter, the release below would not be reached.
    line.cable.exit();
    bool released = ready(waiter, LONG);
    line.port->release();
    ASSERT_TRUE(released) << "a waiter was kept after exit";
    EXPECT_EQ(waiter.get().kind(), SendError::exiting);

    // join() has no time limit of its own; running it in a task turns a transmitter that does not
    // end into a failed check.
    auto joined = std::async(std::launch::async, [&] { line.cable.join(); });
    ASSERT_TRUE(ready(joined, LONG));
    EXPECT_EQ(line.port->frames(), std::vector<Frame>{tagged(1)});  // 2 was never sent
    EXPECT_FALSE(line.port->is_open());
    EXPECT_EQ(line.port->calls().back().kind, PortCall::Kind::close);
    EXPECT_FALSE(line.cable.is_connected());
    // After exit() the error is exiting, although the port is closed too and not_connected would
    // also fit.
    EXPECT_EQ(line.cable.set_cmd_data_wait(tagged(3)).kind(), SendError::exiting);
    EXPECT_TRUE(line.devices->stopped()) << "exit stops the device watcher";
}

// With nothing to send, the transmitter is asleep, so exit() has to wake it both with and without
// an open port. No frame may come out on the way.
TEST(CablePort, ExitWhileIdleEndsPromptlyAndClosesThePort) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        FakeLine line;
        if (connected) {
            line.connect();
        }
        line.cable.exit();
        auto joined = std::async(std::launch::async, [&] { line.cable.join(); });
        ASSERT_TRUE(ready(joined, LONG));
        EXPECT_FALSE(line.port->is_open());
        EXPECT_TRUE(line.port->frames().empty());
    }
}

// One failure has to reach everyone concerned: the producer of the failing frame, the producer of
// a frame not yet started, the report log and the unplug callback. The cable must remain usable
// afterwards.
TEST(CablePort, AFailingWriteClosesThePortReleasesEveryWaiterAndReports) {
    FakeLine line;
    line.connect();

    line.port->hold_next_write();
    line.port->fail_next_write(EIO);
    auto first = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(1)); });
    ASSERT_TRUE(line.port->wait_held());
    auto second = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    const auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!line.cable.cmd_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    line.port->release();  // the held write fails now

    ASSERT_TRUE(ready(first, LONG));
    ASSERT_TRUE(ready(second, LONG));
    // The second producer's frame was not attempted, yet it gets the same kind and the same system
    // text as the first.
    for (SendResult result : {first.get(), second.get()}) {
        EXPECT_EQ(result.kind(), SendError::line_failed);
        EXPECT_NE(result.words().find("Input/output error"), std::string::npos) << result.words();
    }
    ASSERT_TRUE(line.log.wait_lost());
    {
        std::lock_guard lock(line.log.mutex);
        ASSERT_EQ(line.log.lost.size(), 1u);
        EXPECT_NE(line.log.lost[0].find("Input/output error"), std::string::npos) << line.log.lost[0];
        EXPECT_NE(line.log.lost_threads[0], std::this_thread::get_id());
        EXPECT_FALSE(line.log.connected_inside_lost[0]) << "reported before the port was closed";
    }
    const auto failed = line.log.with(SendReport::Outcome::failed);
    // Only the frame being sent counts as failed, so the pending frame 2 must not appear here.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].frame, tagged(1));
    EXPECT_EQ(failed[0].port, "fake0");
    EXPECT_NE(failed[0].reason.find("Input/output error"), std::string::npos) << failed[0].reason;
    EXPECT_FALSE(line.cable.is_connected());
    EXPECT_FALSE(line.port->is_open());
    EXPECT_TRUE(line.port->frames().empty());

    // The transmitter is still there: a new connect works.
    line.connect();
    EXPECT_TRUE(line.cable.set_cmd_data_wait(tagged(3)));
    EXPECT_EQ(line.port->frames(), std::vector<Frame>{tagged(3)});
}

// A stall raises no system error, so the deadline is what ends the send. From there on it is
// treated like a failed write: the port is closed, the loss is told, and the producer gets the
// same words as the unplug callback.
TEST(CablePort, ALineThatStopsTakingDataFailsAtItsDeadlineLikeAnUnplug) {
    FakeLine line;
    line.connect();
    line.port->stall_next_write();
    const auto before = std::chrono::steady_clock::now();
    const SendResult result = line.cable.set_cmd_data_wait(tagged(1));
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_EQ(result.kind(), SendError::line_failed);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix and
    // leaves the text after it open.
    EXPECT_EQ(result.words().rfind("the line stopped taking data: ", 0), 0u) << result.words();
    // The stalled write was the break byte: its deadline is the break step's allowance.
    EXPECT_GE(took, send_allowance(1, Cable::BREAK_BAUD) - 50ms);
    EXPECT_LT(took, send_allowance(1, Cable::BREAK_BAUD) + LONG);
    ASSERT_TRUE(line.log.wait_lost());
    EXPECT_EQ(line.log.losses()[0], result.words());
    EXPECT_FALSE(line.cable.is_connected());
    EXPECT_FALSE(line.port->is_open());
}

// ---- Device events ----------------------------------------------------------------------------------

TEST(CableDevices, RemovingTheOpenPortEndsTheConnectionAtOnceOtherEventsPassThrough) {
    FakeLine line;
    // The callback fills these vectors and the test reads them without a lock. That relies on each
    // event having been handled in full when added() or removed() returns.
    std::vector<DeviceEvent> seen;
    std::vector<bool> connected_when_told;
    line.cable.set_device_cb([&](const DeviceEvent& e) {
        seen.push_back(e);
        connected_when_told.push_back(line.cable.is_connected());
    });
    ASSERT_TRUE(line.devices->started()) << "start() starts the watcher";
    line.connect("fake0");

    // Events for a port that is not the open one leave the connection alone but are still passed
    // on.
    ASSERT_TRUE(line.devices->added("fake1"));
    ASSERT_TRUE(line.devices->removed("fake1"));  // another port
    EXPECT_TRUE(line.cable.is_connected());
    EXPECT_TRUE(line.log.losses().empty());

    ASSERT_TRUE(line.devices->removed("fake0"));
    EXPECT_FALSE(line.cable.is_connected()) << "without waiting for a send";
    EXPECT_FALSE(line.port->is_open());
    ASSERT_EQ(line.log.losses().size(), 1u);
    EXPECT_NE(line.log.losses()[0].find("unplugged"), std::string::npos) << line.log.losses()[0];
    EXPECT_NE(line.log.losses()[0].find("fake0"), std::string::npos) << line.log.losses()[0];

    ASSERT_TRUE(line.devices->removed("fake0"));  // again: nothing more to lose
    EXPECT_EQ(line.log.losses().size(), 1u);

    // The four events are fake1 added, fake1 removed and fake0 removed twice. The second removal
    // of fake0 is passed on as well, though it adds no loss. Index 2 is the removal that closed
    // the port, and the cable already answered not connected when it was told.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, DeviceEvent::Kind::added);
    EXPECT_EQ(seen[0].node, "fake1");
    EXPECT_EQ(seen[2].node, "fake0");
    EXPECT_FALSE(connected_when_told[2]) << "the cable dealt with the removal before telling";
}

// As with a disconnect, the waiter has to be freed while the transmitter is still held, but the
// kind is line_failed because the cable did not go away on request.
TEST(CableDevices, ARemovalReleasesAWaitingProducer) {
    FakeLine line;
    line.connect();
    ASSERT_TRUE(line.hold_after_send_of(tagged(1)));
    auto waiter = std::async(std::launch::async, [&] { return line.cable.set_cmd_data_wait(tagged(2)); });
    const auto deadline = std::chrono::steady_clock::now() + LONG;
    while (!line.cable.cmd_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(line.devices->removed("fake0"));
    const bool released = ready(waiter, LONG);
    line.release_after_send();
    ASSERT_TRUE(released);
    const SendResult result = waiter.get();
    EXPECT_EQ(result.kind(), SendError::line_failed);
    EXPECT_NE(result.words().find("unplugged"), std::string::npos) << result.words();
}

// ---- Port discovery -------------------------------------------------------------------------------

TEST(CableScan, KeepsThePortsWhoseAddressNamesTheMakerInOrder) {
    // Only the third field decides, by a case-sensitive search for ORVEN anywhere in it. So
    // XORVENX matches, while lower-case orven and a description with the name do not.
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
        // Scanning needs neither a started transmitter nor an open port.
        Cable cable(std::make_shared<test_support::ListedPorts>(c.ports), std::make_unique<RecordingPort>());
        EXPECT_EQ(cable.scan(), c.cables);
        EXPECT_EQ(cable.ports(), c.cables);
        auto records = cable.list_ports(false);
        ASSERT_EQ(records.size(), c.cables.size());
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].name, c.cables[i]);

        std::vector<std::string> all;
        for (const auto& p : c.ports) all.push_back(p.name);
        // A full scan replaces the filtered list that ports() returned just before, and keeps the
        // system's order.
        EXPECT_EQ(cable.scan_all(), all);
        EXPECT_EQ(cable.ports(), all);
    }
}

// A null enumerator is an accepted argument, and both kinds of scan must cope with it.
TEST(CableScan, WithoutAnEnumeratorTheListIsEmpty) {
    Cable cable(nullptr, std::make_unique<RecordingPort>());
    EXPECT_TRUE(cable.scan().empty());
    EXPECT_TRUE(cable.scan_all().empty());
}

// ---- On a pseudo-terminal --------------------------------------------------------------------------
#ifndef _WIN32

using test_support::PseudoTerminal;

// The counterpart of FakeLine on a real serial port: what was sent is read from the master side of
// the pseudo-terminal and not from recorded calls.
struct PtyLine {
    PseudoTerminal pty;
    FakeDeviceEvents* devices;
    CableLog log;  // before the cable: its transmitter reports here until it has ended
    Cable cable;
    explicit PtyLine(PseudoTerminal::Master master = PseudoTerminal::Master::read)
        : pty(master), cable(make(devices)) {
        log.attach(cable);
        cable.start();
    }

private:
    // The device source's address must be noted before ownership moves into the cable, which a
    // plain member initialiser has no room for. devices is set through the reference while the
    // cable is being built, so it has to stay declared before it. The cable is returned as a
    // temporary and thus constructed in place, without a move.
    static Cable make(FakeDeviceEvents*& devices) {
        auto d = std::make_unique<FakeDeviceEvents>();
        devices = d.get();
        return Cable(std::make_shared<test_support::ListedPorts>(), make_serial_port(), std::move(d));
    }
};

// Output processing would turn an LF into CR LF, and software flow control would give XON and XOFF
// a meaning of their own. Sending every byte value and comparing whole frames catches both, and
// the settings are checked directly at the end.
TEST(CableOnPty, EachSendIsTheBreakByteThenTheExactFrameAndEveryByteValuePassesUnchanged) {
    PtyLine line;
    ASSERT_TRUE(line.cable.connect(line.pty.slave_name()));

    // Two data frames that carry every byte value (LF, CR, XON and XOFF among them) and a
    // configuration frame.
    std::vector<std::uint8_t> up(512), down(512);
    // up runs through 0 to 255 twice. down steps by 3 (255, 252, 249 and so on); 3 has no common
    // factor with 256, so it too reaches every value within 256 slots, in a different order.
    for (std::size_t i = 0; i < 512; ++i) {
        up[i] = static_cast<std::uint8_t>(i);
        down[i] = static_cast<std::uint8_t>(255 - (i * 3) % 256);
    }
    Frame up_frame{}, down_frame{};
    std::copy(up.begin(), up.end(), up_frame.begin() + 1);
    std::copy(down.begin(), down.end(), down_frame.begin() + 1);
    Frame config{};
    // The sum wraps: it starts at 0x91 and reaches 0x00 at index 111.
    for (std::size_t i = 0; i < FRAME_SIZE; ++i) config[i] = static_cast<std::uint8_t>(0x91 + i);

    ASSERT_TRUE(line.cable.set_dmx_data(512, up));
    // The first data frame must be on the line before the configuration frame is posted, because a
    // pending configuration frame goes first and would change the order expected below.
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
    // The total shows that there are no bytes between the sends or after them.
    EXPECT_EQ(line.pty.bytes().size(), 3 * (1 + FRAME_SIZE));
    // What the transmitter reported is what arrived, in the same order.
    ASSERT_TRUE(line.log.wait_reports(3));
    const auto reports = line.log.all();
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].frame, sends[i].frame) << i;

    // Read after the last send, so the rate is the one the frame step left behind, not the break
    // byte's 19200.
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

// The holder keeps the pseudo-terminal open throughout, which makes the third case busy. It is not
// started, since connecting does not need the transmitter. /dev/null exists but is no terminal, so
// it gets a different kind from a missing device.
TEST(CableOnPty, ConnectFailuresSayTheirCause) {
    PseudoTerminal pty;
    Cable holder(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    ASSERT_TRUE(holder.connect(pty.slave_name()));

    struct Case {
        const char* label;
        std::string name;
        ConnectError kind;
    };
    const Case cases[] = {
        {"empty name", "", ConnectError::no_such_port},
        {"no such device", "/dev/orven-no-such-port", ConnectError::no_such_port},
        {"held by another cable", pty.slave_name(), ConnectError::busy},
        {"not a terminal", "/dev/null", ConnectError::not_a_serial_port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Cable cable(std::make_shared<test_support::ListedPorts>(), make_serial_port());
        cable.start();
        const ConnectResult result = cable.connect(c.name);
        EXPECT_EQ(result.kind(), c.kind) << describe(result);
        EXPECT_FALSE(result.words().empty());
        EXPECT_FALSE(cable.is_connected());
        EXPECT_EQ(cable.set_cmd_data_wait(tagged(1)).kind(), SendError::not_connected);
    }
    // Closing must also give up the claim on the port: another cable can open the same name right
    // away.
    holder.disconnect();
    Cable next(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    const ConnectResult now_free = next.connect(pty.slave_name());
    EXPECT_TRUE(now_free) << describe(now_free);
}

// The recording port wraps a real one here, so a write can be held and still reach the
// pseudo-terminal. Closing the master during the hold makes the real write fail with EIO, as with
// a cable pulled out in the middle of a send.
TEST(CableOnPty, UnplugWhileAProducerWaitsFailsItReportsAndALaterConnectWorks) {
    auto unplugged = std::make_unique<PseudoTerminal>();
    auto wrapper = std::make_unique<RecordingPort>(make_serial_port());
    RecordingPort* port = wrapper.get();
    CableLog log;
    Cable cable(std::make_shared<test_support::ListedPorts>(), std::move(wrapper));
    log.attach(cable);
    cable.start();
    ASSERT_TRUE(cable.connect(unplugged->slave_name()));

    port->hold_next_write();
    auto waiter = std::async(std::launch::async, [&] { return cable.set_cmd_data_wait(tagged(1)); });
    ASSERT_TRUE(port->wait_held());
    unplugged->close_master();  // the cable goes away mid-send
    port->release();

    ASSERT_TRUE(ready(waiter, LONG));
    EXPECT_EQ(waiter.get().kind(), SendError::line_failed);
    ASSERT_TRUE(log.wait_lost());
    EXPECT_NE(log.losses()[0].find("Input/output error"), std::string::npos) << log.losses()[0];
    EXPECT_FALSE(cable.is_connected());

    // The old name is of no use once its master is closed, so the later connect uses a new
    // pseudo-terminal. It also shows that the transmitter survived the failure.
    PseudoTerminal fresh;
    const ConnectResult opened = cable.connect(fresh.slave_name());
    ASSERT_TRUE(opened) << describe(opened);
    ASSERT_TRUE(cable.set_cmd_data_wait(tagged(2)));
    auto sends = fresh.wait_sends(1, LONG);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].break_byte, 0x00);
    EXPECT_EQ(sends[0].frame, tagged(2));
}

// Sends until the line takes no more; the failing send and how long it took.
struct StuckSend {
    SendResult result;
    std::size_t sent = 0;
    std::chrono::steady_clock::duration took{};
};

// The limit keeps the loop finite. If the line never gets stuck, the last result is a success, and
// the caller's check of the error kind fails.
StuckSend send_until_stuck(Cable& cable) {
    StuckSend stuck;
    for (std::size_t i = 0; i < 10000; ++i) {  // far more than any pty buffer holds
        // Timed afresh in each round, so took ends up as the duration of the failing send alone
        // and not of the whole loop.
        const auto before = std::chrono::steady_clock::now();
        stuck.result = cable.set_cmd_data_wait(tagged(static_cast<std::uint8_t>(i)));
        stuck.took = std::chrono::steady_clock::now() - before;
        if (!stuck.result) break;
        ++stuck.sent;
    }
    return stuck;
}

// With no reader, the terminal's buffer fills up. The first sends succeed into it, and a later one
// cannot finish and runs into its deadline.
TEST(CableOnPty, AMasterNobodyReadsEndsTheConnectionAtTheDeadline) {
    PtyLine line(PseudoTerminal::Master::unread);
    ASSERT_TRUE(line.cable.connect(line.pty.slave_name()));
    const StuckSend stuck = send_until_stuck(line.cable);

    EXPECT_GT(stuck.sent, 0u) << "the buffer takes some frames first";
    EXPECT_EQ(stuck.result.kind(), SendError::line_failed);
    EXPECT_EQ(stuck.result.words().rfind("the line stopped taking data: ", 0), 0u) << stuck.result.words();
    // Bounded: the frame step's allowance (plus the break step's at most), then it fails.
    EXPECT_LT(stuck.took, send_allowance(1, Cable::BREAK_BAUD) + send_allowance(FRAME_SIZE, Cable::DMX_BAUD) + LONG);
    ASSERT_TRUE(line.log.wait_lost());
    EXPECT_EQ(line.log.losses()[0], stuck.result.words());
    EXPECT_FALSE(line.cable.is_connected());
    // The earlier frames were reported as sent, so exactly one failed report remains, for the
    // frame that got stuck.
    EXPECT_EQ(line.log.with(SendReport::Outcome::failed).size(), 1u);
}

// Opening /dev/ptmx creates a new master, and nothing here opens or reads its other end. Where the
// device cannot be opened the test is skipped, because that depends on the system and not on the
// cable.
TEST(CableOnPty, ThePtmxDeviceOpenedAsAPortIsAMasterNobodyReads) {
    CableLog log;
    Cable cable(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    log.attach(cable);
    cable.start();
    const ConnectResult opened = cable.connect("/dev/ptmx");
    if (!opened) GTEST_SKIP() << "/dev/ptmx cannot be opened here: " << describe(opened);
    const StuckSend stuck = send_until_stuck(cable);
    EXPECT_EQ(stuck.result.kind(), SendError::line_failed);
    EXPECT_EQ(stuck.result.words().rfind("the line stopped taking data: ", 0), 0u) << stuck.result.words();
    ASSERT_TRUE(log.wait_lost());
    EXPECT_FALSE(cable.is_connected());
}

// The cable is connected by the link's name while the removal event carries the device's own name,
// so comparing the two as plain text would miss it. The cable has to know which device the link
// leads to.
TEST(CableOnPty, RemovalOfTheDeviceBehindALinkEndsTheConnection) {
    PtyLine line;
    // The process id keeps test runs at the same time from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() / ("orven-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto link = dir / "by-id-orven-cable";
    std::filesystem::create_symlink(line.pty.slave_name(), link);

    const ConnectResult opened = line.cable.connect(link.string());
    ASSERT_TRUE(opened) << describe(opened);
    ASSERT_TRUE(line.devices->removed(line.pty.slave_name()));  // udev names the device, not the link
    EXPECT_FALSE(line.cable.is_connected());
    ASSERT_EQ(line.log.losses().size(), 1u);
    std::filesystem::remove_all(dir);
}

#endif  // _WIN32

}  // namespace
