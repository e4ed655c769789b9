// The Communicator with a fake view and a real cable on a pseudo-terminal: start-up and
// shutdown, the command events as they arrive on the line, the cable operations (connect
// failures by cause, hot-plug), what the view is told of each frame, and the LED mode
// procedure with its pause read from the pacer's journal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "communicator_rig.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

using namespace std::chrono_literals;
using test_support::CommunicatorRig;
using Pace = test_support::CommunicatorRig::Pace;
using test_support::FakeView;
using test_support::LineSend;
using test_support::PseudoTerminal;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The checks here are EXPECTs, so a bad frame is recorded with its decode error and the test goes
// on. The break byte is checked here too, so a test that goes through this helper or expect_frame
// covers it without asking for it.
DecodedFrame decoded(const LineSend& send) {
    EXPECT_EQ(send.break_byte, 0x00) << "break byte";
    DecodeResult result = decode_frame(send.frame);
    EXPECT_TRUE(result.ok()) << decode_error_name(result.kind()) << ": " << result.words();
    return result.value();
}

// Command bytes are widened to int so that a mismatch is printed as plain numbers rather than as
// characters.
void expect_frame(const LineSend& send, int target, std::uint8_t command, const Bytes& parameters) {
    const DecodedFrame f = decoded(send);
    EXPECT_EQ(f.target, target);
    EXPECT_EQ(int(f.command), int(command));
    EXPECT_EQ(f.parameters, parameters);
}

// What arrived once `count` sends are in and the line has then stayed quiet (so a surplus send
// shows up too).
std::vector<LineSend> settled_sends(PseudoTerminal& line, std::size_t count) {
    // The result of the wait is not used: if too few sends arrive, the caller's own size check
    // reports it. The list returned holds what the line has received since the start, not just
    // what is new, so a test that sends repeatedly on one line has to count cumulatively.
    line.wait_sends(count, 5s);
    return line.sends_after_quiet(150ms);
}

// A frame that tells which port the cable has open.
void send_probe(CommunicatorRig& rig) { rig.view->raise("restart", {ALL_TUBES}); }

}  // namespace

// ---- Start-up and shutdown ------------------------------------------------------------------

TEST(CommunicatorLife, StartsInOrderAndPrintsTheExitLinesAfterTheGui) {
    // The Communicator is built by hand because the two factories must record when they run. The
    // line and the port list are declared before it, so they outlive it.
    PseudoTerminal line;
    auto ports = std::make_shared<test_support::ListedPorts>(
        std::vector<PortInfo>{test_support::orven_port(line.slave_name())});
    std::vector<std::string> created;
    FakeView* view = nullptr;
    // Copied inside the cable factory, so it shows what the view had been told by then: the event
    // callback is already set before the cable exists.
    std::vector<std::string> calls_when_cable_created;
    std::vector<std::string> calls_after_run;

    // Capture starts before the Communicator is built and ends after its scope closes. The exact
    // comparison of the text below therefore also proves that neither construction nor destruction
    // prints a line of its own.
    testing::internal::CaptureStdout();
    {
        Communicator comm(
            [&] {
                created.push_back("view");
                auto v = std::make_unique<FakeView>();
                view = v.get();
                return v;
            },
            [&] {
                created.push_back("cable");
                // This goes through the pointer that the view factory has just stored, so the view
                // has to be created first; with the order reversed the pointer would still be null
                // here.
                calls_when_cable_created = view->calls();
                return std::make_unique<Cable>(ports, make_serial_port());
            });

        bool frame_went_out_during_gui = false;
        // The hook stands in for the event loop: run() stays inside the view's start() while it
        // executes. It blocks until the frame arrives, which can only succeed if the transmitter
        // works on another thread. The outcome goes into a flag that is checked once run() has
        // returned.
        view->gui = [&](FakeView& v) {
            // The transmitter already runs while the GUI does.
            v.raise("connect", {line.slave_name()});
            v.raise("sync", {ALL_TUBES});
            frame_went_out_during_gui = line.wait_sends(1, 5s).size() == 1;
            std::cout << "GUI running" << std::endl;
        };
        comm.run();
        EXPECT_TRUE(frame_went_out_during_gui);
        calls_after_run = view->calls();

        // After exit the transmitter is gone: a frame is no longer sent.
        DmxConfigPacket p(ALL_TUBES);
        p.restart_tube();
        // The waiting form is used because its result tells whether the frame went out; false is
        // the expected answer once run() has ended.
        EXPECT_FALSE(comm.cable().set_cmd_data_wait(p.get_message().value()));
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(created, (std::vector<std::string>{"view", "cable"}));
    EXPECT_EQ(calls_when_cable_created, (std::vector<std::string>{"set_event_cb"}));
    // An ASSERT, because the lines below index the list. The minimum is three calls: the callback
    // being set, the start, and the return from start. What the GUI hook caused, such as the
    // connect, lies between the last two.
    ASSERT_GE(calls_after_run.size(), 3u);
    EXPECT_EQ(calls_after_run.front(), "set_event_cb");
    EXPECT_EQ(calls_after_run[1], "start");
    EXPECT_EQ(calls_after_run.back(), "start returned");
    EXPECT_EQ(out, "GUI running\nUI Exit\nCommunicator Exit\n");
    // The one send is the sync raised inside the GUI hook. A second one would mean that the
    // restart frame posted after run() had still reached the line.
    EXPECT_EQ(line.sends_after_quiet(150ms).size(), 1u);
}

// With no GUI hook set, the whole list of calls can be compared exactly. The output is collected
// while the Communicator still exists, so both exit lines come from run() and not from the
// destructor.
TEST(CommunicatorLife, RunCallsStartOnceThenExits) {
    CommunicatorRig rig;
    testing::internal::CaptureStdout();
    rig.comm->run();
    const std::string out = testing::internal::GetCapturedStdout();
    const auto calls = rig.view->calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"set_event_cb", "start", "start returned"}));
    EXPECT_EQ(out, "UI Exit\nCommunicator Exit\n");
}

// ---- Command events on the line ---------------------------------------------------------------

struct EventCase {
    const char* name;
    EventArgs args;
    // From here down the fields are what must be decoded from the line, kept apart from the
    // arguments even where the numbers agree. The target is stated again so that a target lost or
    // altered on the way shows up.
    int target;
    std::uint8_t command;
    Bytes parameters;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages;
// without it the struct would be shown as a dump of its bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class CommandEvent : public testing::TestWithParam<EventCase> {};

// ui_cb is called directly because its return value is part of the check. A true result alone is
// not taken as proof of delivery; the frame is read back from the line and decoded.
TEST_P(CommandEvent, SendsOneFrameWithItsCommand) {
    const EventCase& c = GetParam();
    CommunicatorRig rig;
    rig.connect();
    EXPECT_TRUE(rig.comm->ui_cb(c.name, c.args));
    const auto sends = settled_sends(rig.line, 1);
    ASSERT_EQ(sends.size(), 1u);
    expect_frame(sends[0], c.target, c.command, c.parameters);
    // Plain commands never open a dialog.
    EXPECT_EQ(rig.view->calls(), (std::vector<std::string>{"set_event_cb", "cable_connected"}));
}

// Addresses go out counted from zero in two bytes, high byte first: address 10 becomes 9, sent as
// 0x00 0x09, and 512 becomes 511, sent as 0x01 0xFF. A blackout time is four bytes in seconds,
// high byte first: "5min" is 300, which is 0x012C, and "Disabled" is zero.
INSTANTIATE_TEST_SUITE_P(
    EveryEvent, CommandEvent,
    testing::Values(
        EventCase{"live_mode", {ALL_TUBES}, ALL_TUBES, 0x11, {0x00}},
        EventCase{"config_mode", {5}, 5, 0x11, {0x01}},
        EventCase{"test_mode", {512}, 512, 0x11, {0x02}},
        EventCase{"tube_address", {1, 10}, 1, 0x40, {0x00, 0x09}},
        EventCase{"tube_address", {ALL_TUBES, 512}, ALL_TUBES, 0x40, {0x01, 0xFF}},
        EventCase{"restart", {ALL_TUBES}, ALL_TUBES, 0x20, {}},
        EventCase{"signalize_address", {3}, 3, 0x60, {}},
        EventCase{"sync", {ALL_TUBES}, ALL_TUBES, 0x21, {}},
        EventCase{"signalize_firmware", {100}, 100, 0x61, {}},
        EventCase{"auto_blackout", {7, std::string("5min")}, 7, 0x12, {0x00, 0x00, 0x01, 0x2C}},
        EventCase{"auto_blackout", {ALL_TUBES, std::string("Disabled")}, ALL_TUBES, 0x12,
                  {0x00, 0x00, 0x00, 0x00}},
        EventCase{"enter_bootloader", {ALL_TUBES}, ALL_TUBES, 0x50, {}},
        EventCase{"exit_bootloader", {9}, 9, 0x51, {}},
        EventCase{"restore_tube_address", {2}, 2, 0x41, {}},
        EventCase{"factory_reset", {ALL_TUBES}, ALL_TUBES, 0x22, {}},
        EventCase{"led_mode", {4, std::string("RGBW (8Bit)")}, 4, 0x30, {0x11}},
        EventCase{"led_mode", {ALL_TUBES, std::string("TW (16Bit)")}, ALL_TUBES, 0x30, {0x52}}),
    [](const testing::TestParamInfo<EventCase>& row) {
        // The row index is appended because some events appear twice and GoogleTest needs unique
        // names: the two address rows become tube_address_3 and tube_address_4.
        return std::string(row.param.name) + "_" + std::to_string(row.index);
    });

// With waiting sends (the companion) the result says whether the frame went out.
TEST(CommandEventWaiting, ResultTellsWhetherTheFrameWentOut) {
    CommunicatorRig rig;
    rig.comm->set_waiting_sends(true);
    // This frame is posted with no port open, so the result must be false. The single send found
    // after the connect has command 0x21, the sync, which shows that the restart was not stored
    // and delivered late.
    EXPECT_FALSE(rig.comm->ui_cb("restart", {ALL_TUBES})) << "no port open";
    rig.connect();
    EXPECT_TRUE(rig.comm->ui_cb("sync", {ALL_TUBES}));
    const auto sends = settled_sends(rig.line, 1);
    ASSERT_EQ(sends.size(), 1u) << "the frame posted with no port open was not kept";
    EXPECT_EQ(int(decoded(sends[0]).command), 0x21);
}

struct MalformedCase {
    // The label names the test, since the event name cannot: "restart" is used by several rows,
    // and test names have to be unique.
    const char* label;
    const char* name;
    EventArgs args;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

class MalformedEvent : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedEvent, IsIgnoredAndSendsNothing) {
    const MalformedCase& c = GetParam();
    CommunicatorRig rig;
    rig.connect();
    // Taken after the connect, which itself calls the view, so the comparison below covers the
    // malformed event alone.
    const auto calls_before = rig.view->calls();
    EXPECT_FALSE(rig.comm->ui_cb(c.name, c.args));
    EXPECT_TRUE(rig.line.sends_after_quiet(150ms).empty());
    // The raw bytes are checked as well as the sends, so that stray output which does not amount
    // to a whole send would also fail the test.
    EXPECT_TRUE(rig.line.bytes().empty());
    EXPECT_EQ(rig.view->calls(), calls_before) << "the view was not called";
    // This matters most for the connect and scan rows: in their valid form both events close an
    // open connection, so a malformed one that was half carried out would show up here.
    EXPECT_TRUE(rig.comm->cable().is_connected());
}

// The first rows have the wrong number or type of arguments. Types are not converted: true is no
// target, and 1 is no scan flag. The last rows have the right shape but a value out of range, such
// as address 0, which has no place in a field that counts from zero, or a target one above
// ALL_TUBES.
INSTANTIATE_TEST_SUITE_P(
    Ignored, MalformedEvent,
    testing::Values(
        MalformedCase{"unknown_name", "reboot", {ALL_TUBES}},
        MalformedCase{"empty_name", "", {}},
        MalformedCase{"no_target", "restart", {}},
        MalformedCase{"target_as_text", "restart", {std::string("1")}},
        MalformedCase{"target_as_flag", "live_mode", {true}},
        MalformedCase{"extra_argument", "restart", {1, 2}},
        MalformedCase{"address_missing", "tube_address", {1}},
        MalformedCase{"address_as_text", "tube_address", {1, std::string("10")}},
        MalformedCase{"mode_as_number", "led_mode", {1, 17}},
        MalformedCase{"label_missing", "auto_blackout", {1}},
        MalformedCase{"scan_without_flag", "scan", {}},
        MalformedCase{"scan_flag_as_number", "scan_all", {1}},
        MalformedCase{"connect_without_port", "connect", {}},
        MalformedCase{"connect_port_as_number", "connect", {5}},
        MalformedCase{"fw_update_without_path", "start_fw_update", {1}},
        MalformedCase{"cancel_with_a_target", "cancel_fw_update", {1}},
        // Values that do not fit their field: no frame is built.
        MalformedCase{"target_zero", "restart", {0}},
        MalformedCase{"target_beyond_all", "sync", {ALL_TUBES + 1}},
        MalformedCase{"address_zero", "tube_address", {1, 0}},
        MalformedCase{"unknown_blackout_label", "auto_blackout", {1, std::string("7min")}},
        MalformedCase{"negative_target", "led_mode", {-3, std::string("RGB (8Bit)")}}),
    [](const testing::TestParamInfo<MalformedCase>& row) { return std::string(row.param.label); });

// ---- Cable operations -------------------------------------------------------------------------

struct ScanCase {
    const char* label;
    const char* event;
    // The flag sent with the event, as opposed to the expected outcome in the next field. They
    // differ for "scan_all", which leaves the cable disconnected even when the flag is true.
    bool auto_connect;
    bool connects;  // to the first Config Cable of the list
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class Scan : public testing::TestWithParam<ScanCase> {};

// Ports: a plain serial port, then two Config Cables. The rig starts connected to the second
// Config Cable, so every scan must close that connection first.
TEST_P(Scan, ClosesTheConnectionListsAndConnectsOnlyWhenAsked) {
    const ScanCase& c = GetParam();
    // Declared before the rig, whose constructor already calls the port list function and so needs
    // both device names.
    PseudoTerminal plain, second;
    CommunicatorRig rig(Pace::recorded, [&](const std::string& line) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name()),
                                     test_support::orven_port(line),
                                     test_support::orven_port(second.slave_name())};
    });

    rig.view->raise("connect", {second.slave_name()});
    ASSERT_TRUE(rig.comm->cable().is_connected());
    // The connect above has already called the view. Remembering the count lets the test compare
    // just the calls that the scan makes.
    const std::size_t before = rig.view->calls().size();

    EXPECT_TRUE(rig.comm->ui_cb(c.event, {c.auto_connect}));

    const auto all = rig.view->calls();
    const std::vector<std::string> calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // The order is part of the check: the scan is announced, the old connection is closed, the
    // list is handed over, and only then may a new connection follow. The view therefore knows the
    // ports before it hears that one of them is connected.
    std::vector<std::string> expected{"cable_scan_start", "cable_disconnected", "cable_scan_stop"};
    if (c.connects) expected.push_back("cable_connected");
    EXPECT_EQ(calls, expected);

    // "scan" keeps the ports recognised as Config Cables, two of the three here, while "scan_all"
    // lists all three. Both keep the order in which the ports were enumerated.
    const bool filtered = std::string(c.event) == "scan";
    const std::vector<std::string> expected_list =
        filtered ? std::vector<std::string>{rig.line.slave_name(), second.slave_name()}
                 : std::vector<std::string>{plain.slave_name(), rig.line.slave_name(), second.slave_name()};
    ASSERT_EQ(rig.view->scan_lists().size(), 1u);
    EXPECT_EQ(rig.view->scan_lists()[0], expected_list);

    EXPECT_EQ(rig.comm->cable().is_connected(), c.connects);
    // The probe shows which port is really open, which is_connected() cannot. It must come out on
    // the first Config Cable, not on the second, although the second was in use before the scan,
    // and nowhere at all when the scan did not connect.
    send_probe(rig);
    EXPECT_EQ(settled_sends(rig.line, c.connects ? 1 : 0).size(), c.connects ? 1u : 0u)
        << "first Config Cable";
    EXPECT_TRUE(second.sends_after_quiet(50ms).empty());
    EXPECT_TRUE(plain.sends_after_quiet(50ms).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Scans, Scan,
    testing::Values(ScanCase{"scan_auto_connect", "scan", true, true},
                    ScanCase{"scan_no_auto_connect", "scan", false, false},
                    ScanCase{"scan_all_auto_connect", "scan_all", true, false},
                    ScanCase{"scan_all_no_auto_connect", "scan_all", false, false}),
    [](const testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.label); });

// The view's preferred port (the cable connected last) wins an automatic connect when the scan
// lists it; otherwise the first Config Cable found is connected, as without a preference.
TEST(ScanPreference, ConnectsThePreferredCableWhenListedElseTheFirst) {
    // One rig serves all the rows, so the connection and the line history carry over: a row starts
    // with whatever the row before left connected, and its scan has to close that first.
    PseudoTerminal plain, second;
    struct Row {
        const char* label;
        std::string preferred;
        const char* event;
        PseudoTerminal* expected;  // null: nothing connected
    };
    CommunicatorRig rig(Pace::recorded, [&](const std::string& line) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name()), test_support::orven_port(line),
                                     test_support::orven_port(second.slave_name())};
    });
    const Row rows[] = {
        {"preferred listed second", second.slave_name(), "scan", &second},
        {"preferred listed first", rig.line.slave_name(), "scan", &rig.line},
        {"no preference", "", "scan", &rig.line},
        {"preferred gone", "/dev/orven-unplugged", "scan", &rig.line},
        {"preferred is no Config Cable", plain.slave_name(), "scan", &rig.line},
        {"every port listed: never connects", second.slave_name(), "scan_all", nullptr},
    };
    // Needed because the lines are never emptied between rows. The rig's own line is expected in
    // four rows, so its count runs 1, 2, 3, 4, while the second cable is expected to receive just
    // one frame.
    std::map<PseudoTerminal*, std::size_t> sent;  // sends each line has had so far
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        rig.view->preferred = row.preferred;
        const std::size_t before = rig.view->connected_ports().size();
        rig.view->raise(row.event, {true});
        const auto ports = rig.view->connected_ports();
        // The row that lists every port must not connect even though its preferred cable is in the
        // list. It also ends here with the previous row's connection closed, and no probe is sent.
        if (row.expected == nullptr) {
            EXPECT_EQ(ports.size(), before);
            EXPECT_FALSE(rig.comm->cable().is_connected());
            continue;
        }
        ASSERT_EQ(ports.size(), before + 1);
        EXPECT_EQ(ports.back(), row.expected->slave_name());
        // The frame goes to the cable that was told.
        send_probe(rig);
        // Counted up before the wait, so settled_sends waits for the new frame and does not return
        // on those of earlier rows.
        const std::size_t expected = ++sent[row.expected];
        EXPECT_EQ(settled_sends(*row.expected, expected).size(), expected);
    }
    EXPECT_TRUE(plain.sends_after_quiet(50ms).empty());
}

TEST(ScanNothing, EmptyListConnectsNothing) {
    PseudoTerminal plain;
    // The rig's own line exists but is left out of the list. The only port listed is a plain one,
    // which the scan filters out, so the automatic connect has nothing to choose from.
    CommunicatorRig rig(Pace::recorded, [&](const std::string&) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name())};
    });
    rig.view->raise("scan", {true});
    // The view must be handed the empty list too; a scan that finds nothing is still reported
    // once.
    ASSERT_EQ(rig.view->scan_lists().size(), 1u);
    EXPECT_TRUE(rig.view->scan_lists()[0].empty());
    EXPECT_FALSE(rig.comm->cable().is_connected());
    const auto calls = rig.view->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cable_connected"), 0);
}

TEST(Connect, WhileConnectedDisconnectsWhateverTheName) {
    PseudoTerminal other;
    CommunicatorRig rig;
    // While a port is open, the connect event acts as a disconnect and the port it names is not
    // used. Switching to another port therefore takes two events, as the rest of this test shows.
    rig.connect();
    rig.view->raise("connect", {other.slave_name()});
    EXPECT_FALSE(rig.comm->cable().is_connected());
    EXPECT_EQ(rig.view->calls().back(), "cable_disconnected");
    send_probe(rig);
    EXPECT_TRUE(other.sends_after_quiet(150ms).empty()) << "the other port was not opened";
    // A shorter quiet time is enough here, because the 150 ms spent on the other line have already
    // passed since the probe.
    EXPECT_TRUE(rig.line.sends_after_quiet(50ms).empty());

    // The next connect opens the port it names; the frame posted while no port was open was
    // not kept for it.
    rig.view->raise("connect", {other.slave_name()});
    EXPECT_TRUE(rig.comm->cable().is_connected());
    EXPECT_EQ(rig.view->calls().back(), "cable_connected");
    EXPECT_TRUE(other.sends_after_quiet(150ms).empty()) << "a frame crossed the disconnect";
    const auto reports = rig.view->reports();
    // The probe is the only frame raised in this test, so there is one report, and it must say
    // dropped. A frame that cannot go out is reported to the view rather than vanishing silently.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, SendReport::Outcome::dropped);
    EXPECT_EQ(int(decode_frame(reports[0].frame).value().command), 0x20);
}

// A failed connect is told to the view with its cause (the window shows it); the state stays
// not connected. The port fails as the system's would.
struct ConnectFailureCase {
    const char* label;
    int error_number;
    ConnectError kind;
};

void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.label; }

class ConnectFailure : public testing::TestWithParam<ConnectFailureCase> {};

TEST_P(ConnectFailure, IsToldWithItsCause) {
    const ConnectFailureCase& c = GetParam();
    CommunicatorRig rig;
    // Built with strerror so that the expected text follows the platform's own wording. The view
    // must receive this same text unchanged, along with the port name and the kind of failure.
    const std::string text = "cannot open " + rig.line.slave_name() + ": " + std::strerror(c.error_number);
    rig.port->fail_opens(c.error_number, text);
    rig.view->raise("connect", {rig.line.slave_name()});
    EXPECT_FALSE(rig.comm->cable().is_connected());
    // The exact list shows that a failed connect leads to one call, with neither cable_connected
    // nor cable_disconnected around it.
    EXPECT_EQ(rig.view->calls(), (std::vector<std::string>{"set_event_cb", "cable_connect_failed"}));
    const auto failures = rig.view->connect_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].port, rig.line.slave_name());
    // The result converts to true on success, so this stops the test before the kind and the words
    // of a failure are read from a result that has none.
    ASSERT_FALSE(failures[0].result);
    EXPECT_EQ(failures[0].result.kind(), c.kind);
    EXPECT_EQ(failures[0].result.words(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ConnectFailure,
    testing::Values(ConnectFailureCase{"no_such_port", ENOENT, ConnectError::no_such_port},
                    ConnectFailureCase{"permission_denied", EACCES, ConnectError::permission_denied},
                    ConnectFailureCase{"busy", EBUSY, ConnectError::busy},
                    ConnectFailureCase{"not_a_serial_port", ENOTTY, ConnectError::not_a_serial_port}),
    [](const testing::TestParamInfo<ConnectFailureCase>& row) { return std::string(row.param.label); });

TEST(ConnectFailureOnPty, BusyAndMissingPortsAreToldAsSuch) {
    CommunicatorRig rig;
    // Another cable holds the rig's line (as another program would).
    Cable holder(std::make_shared<test_support::ListedPorts>(), make_serial_port());
    // The holder connects by device name with a port list of its own in which nothing was entered,
    // so connecting does not depend on the port having been listed.
    ASSERT_TRUE(holder.connect(rig.line.slave_name()));
    rig.view->raise("connect", {rig.line.slave_name()});
    rig.view->raise("connect", {std::string("/dev/orven-unplugged-since-the-scan")});
    rig.view->raise("connect", {std::string()});

    const auto failures = rig.view->connect_failures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].result.kind(), ConnectError::busy) << describe(failures[0].result);
    EXPECT_EQ(failures[1].result.kind(), ConnectError::no_such_port) << describe(failures[1].result);
    EXPECT_EQ(failures[1].port, "/dev/orven-unplugged-since-the-scan");
    EXPECT_EQ(failures[2].result.kind(), ConnectError::no_such_port) << describe(failures[2].result);
    EXPECT_FALSE(rig.comm->cable().is_connected());
    const auto calls = rig.view->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cable_connected"), 0);

    holder.disconnect();
    // The rig's connect() throws when the port does not open, so reaching the end proves that the
    // three failures left the cable usable and the port free.
    rig.connect();  // free again
}

// ---- What went out ------------------------------------------------------------------------------

TEST(LineReport, EveryFrameOnTheLineReachesTheViewInTheSameOrderWithItsBytes) {
    CommunicatorRig rig;
    rig.connect();
    rig.view->raise("restart", {ALL_TUBES});
    rig.view->raise("sync", {5});
    rig.view->raise("factory_reset", {ALL_TUBES});
    // The window's sends do not wait: a later frame may replace an earlier one in the mailbox,
    // so compare what arrived with what was reported rather than with what was raised.
    rig.line.wait_sends(1, 5s);
    const auto sends = rig.line.sends_after_quiet(150ms);
    // Between one and three sends can arrive, depending on how quickly the transmitter empties the
    // mailbox. The test accepts any of these, but an empty list would make the comparison below
    // pass without checking anything.
    ASSERT_FALSE(sends.empty());
    // A frame is on the line before its report reaches the view, so reading the reports straight
    // away could miss the last one.
    ASSERT_TRUE(rig.view->wait_reports(sends.size(), 5s));
    std::vector<SendReport> sent;
    for (const auto& r : rig.view->reports()) {
        // Frames that never went out have other outcomes and no counterpart on the line. They are
        // left out so that the two lists can be compared index by index.
        if (r.outcome == SendReport::Outcome::sent) sent.push_back(r);
    }
    ASSERT_EQ(sent.size(), sends.size());
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].frame, sends[i].frame);
        EXPECT_EQ(sent[i].port, rig.line.slave_name());
    }
    EXPECT_EQ(int(decode_frame(sent.back().frame).value().command), 0x22) << "the last frame raised goes out";
}

TEST(LineReport, AFailedSendIsReportedAsFailedThenTheCableLost) {
    CommunicatorRig rig;
    rig.connect();
    rig.port->fail_next_write(EIO);
    rig.view->raise("restart", {ALL_TUBES});
    // The loss is told after the failed send is reported, so once this wait succeeds the report
    // can be read without a wait of its own.
    ASSERT_TRUE(rig.view->wait_lost(5s));
    const auto reports = rig.view->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, SendReport::Outcome::failed);
    EXPECT_NE(reports[0].reason.find("Input/output error"), std::string::npos) << reports[0].reason;
    // The view gets the same reason twice, with the failed frame and with the lost cable, so both
    // messages agree on the cause.
    EXPECT_EQ(rig.view->lost()[0], reports[0].reason);
}

// A frame still pending when a scan starts is dropped there: it never reaches the cable the scan
// connects to.
TEST(PendingFrame, NeverCrossesAScan) {
    CommunicatorRig rig;
    rig.connect();
    // Holds the transmitter inside the report for the restart frame. Without this it might pick up
    // the next frame before the scan begins, and the factory reset would then go out rightly on
    // the old connection.
    rig.view->hold_next_sent_report();
    rig.view->raise("restart", {ALL_TUBES});
    ASSERT_TRUE(rig.view->wait_report_held());  // restart is on the wire; the transmitter waits
    rig.view->raise("factory_reset", {ALL_TUBES});  // pending
    rig.view->raise("scan", {true});                 // closes, lists, connects again
    // Must come after the scan, which runs to its end on this thread while the transmitter is
    // still held. A scan that waited for that report to finish would therefore hang here.
    rig.view->release_report();
    ASSERT_TRUE(rig.comm->cable().is_connected());

    // The rig has a single cable, so the scan reconnects to the same line. A factory reset that
    // survived the scan would appear here as a second send.
    const auto sends = settled_sends(rig.line, 1);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(int(decoded(sends[0]).command), 0x20);
    std::vector<SendReport> dropped;
    for (const auto& r : rig.view->reports()) {
        // The restart has a report as well, with the outcome sent, so the list is filtered before
        // the dropped frame is checked.
        if (r.outcome == SendReport::Outcome::dropped) dropped.push_back(r);
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(int(decode_frame(dropped[0].frame).value().command), 0x22);
}

// ---- Hot-plug ---------------------------------------------------------------------------------

TEST(HotPlug, UnplugOfTheConnectedCableIsNoticedAtOnceWithoutASend) {
    CommunicatorRig rig;
    rig.connect();
    // The port list is changed before the event is raised, because the list handed to the view
    // afterwards must already lack the cable.
    rig.enumerator->set_ports({});
    ASSERT_TRUE(rig.devices->removed(rig.line.slave_name()));
    // Told on the watcher's thread, before the GUI thread runs anything.
    EXPECT_FALSE(rig.comm->cable().is_connected());
    ASSERT_EQ(rig.view->lost().size(), 1u);
    EXPECT_NE(rig.view->lost()[0].find("unplugged"), std::string::npos) << rig.view->lost()[0];
    // No byte was written, so the loss was noticed from the device event and not from a failed
    // send.
    EXPECT_TRUE(rig.line.bytes().empty());

    // The loss is told at once, but the new port list is posted for the GUI thread. run_posted()
    // plays that thread's part and returns how many posted tasks it ran.
    EXPECT_EQ(rig.view->run_posted(), 1u);
    ASSERT_EQ(rig.view->changed_lists().size(), 1u);
    EXPECT_TRUE(rig.view->changed_lists()[0].empty());
}

struct PlugCase {
    const char* label;
    // Leaves the Communicator with the auto-connect choice and the kind of list that the plug
    // event will then meet.
    std::function<void(CommunicatorRig&)> before;  // scans and settings before the plug
    bool config_cable;                             // what is plugged in is a Config Cable
    bool connects;
    // Follows the kind of list last asked for. With the plain port always present, a list of every
    // port has 2 entries, a filtered one has 1, and a filtered one has 0 when the newcomer is no
    // Config Cable.
    std::size_t listed;                            // ports in the list handed to the view
};

void PrintTo(const PlugCase& c, std::ostream* os) { *os << c.label; }

class HotPlugAdd : public testing::TestWithParam<PlugCase> {};

// The rig's line is "plugged in" after the start: the list follows, and with auto-connect a
// Config Cable is connected when nothing is and the list is not of every port.
TEST_P(HotPlugAdd, ListsThePortsAndConnectsOnlyWhenAsked) {
    const PlugCase& c = GetParam();
    PseudoTerminal plain;
    // The rig's line is left out at first, so the scans in a row's preparation cannot find it or
    // connect to it.
    CommunicatorRig rig(Pace::recorded, [&](const std::string&) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name())};
    });
    c.before(rig);
    // Counted after the preparation, whose scans call the view themselves.
    const std::size_t calls_before = rig.view->calls().size();

    const PortInfo plugged = c.config_cable ? test_support::orven_port(rig.line.slave_name())
                                            : test_support::other_port(rig.line.slave_name());
    rig.enumerator->set_ports({test_support::other_port(plain.slave_name()), plugged});
    ASSERT_TRUE(rig.devices->added(rig.line.slave_name()));
    EXPECT_EQ(rig.view->calls().size(), calls_before) << "nothing happens off the GUI thread";
    EXPECT_EQ(rig.view->run_posted(), 1u);

    const auto all = rig.view->calls();
    // The list comes before the connect, as in a scan, so the view already knows the port when it
    // is told of the connection.
    std::vector<std::string> expected{"cables_changed"};
    if (c.connects) expected.push_back("cable_connected");
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(calls_before), all.end()), expected);
    ASSERT_EQ(rig.view->changed_lists().size(), 1u);
    EXPECT_EQ(rig.view->changed_lists()[0].size(), c.listed);
    EXPECT_EQ(rig.comm->cable().is_connected(), c.connects);
}

// The auto-connect choice comes from the latest scan flag or setting, whichever was raised last.
// Whether every port is listed depends on the kind of the last scan, and before the first scan the
// list is filtered: the row without a cable expects 0 entries after the setting alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotPlugAdd,
    testing::Values(
        PlugCase{"auto_connect_from_the_scan", [](CommunicatorRig& r) { r.view->raise("scan", {true}); }, true, true, 1},
        PlugCase{"auto_connect_setting", [](CommunicatorRig& r) { r.view->raise("auto_connect", {true}); }, true, true, 1},
        PlugCase{"auto_connect_off", [](CommunicatorRig& r) { r.view->raise("scan", {false}); }, true, false, 1},
        PlugCase{"auto_connect_turned_off",
                 [](CommunicatorRig& r) {
                     r.view->raise("scan", {true});
                     r.view->raise("auto_connect", {false});
                 },
                 true, false, 1},
        PlugCase{"not_a_config_cable", [](CommunicatorRig& r) { r.view->raise("auto_connect", {true}); }, false, false, 0},
        // Listing every port never connects by itself, whatever the scan's flag or the setting.
        PlugCase{"every_port_listed", [](CommunicatorRig& r) { r.view->raise("scan_all", {true}); }, true, false, 2},
        PlugCase{"every_port_listed_then_auto_connect_setting",
                 [](CommunicatorRig& r) {
                     // Here the setting is raised after the scan, and still nothing connects:
                     // turning auto-connect on does not lift the rule for a list of every port.
                     r.view->raise("scan_all", {false});
                     r.view->raise("auto_connect", {true});
                 },
                 true, false, 2},
        PlugCase{"every_port_listed_not_a_cable", [](CommunicatorRig& r) { r.view->raise("scan_all", {true}); }, false,
                 false, 2},
        PlugCase{"cable_ports_listed_again",
                 [](CommunicatorRig& r) {
                     // The second scan switches back to the filtered list, and with that
                     // connecting by itself is possible again.
                     r.view->raise("scan_all", {true});
                     r.view->raise("scan", {true});
                 },
                 true, true, 1}),
    [](const testing::TestParamInfo<PlugCase>& row) { return std::string(row.param.label); });

TEST(HotPlug, ACableThatAppearsWhileConnectedOnlyChangesTheList) {
    PseudoTerminal second;
    CommunicatorRig rig;
    // Auto-connect is on, so the open connection is the only thing that keeps the new cable from
    // being connected.
    rig.view->raise("auto_connect", {true});
    rig.connect();
    rig.enumerator->set_ports({test_support::orven_port(rig.line.slave_name()), test_support::orven_port(second.slave_name())});
    ASSERT_TRUE(rig.devices->added(second.slave_name()));
    rig.view->run_posted();
    // The list change being the last call shows that neither a disconnect nor a connect followed
    // it.
    EXPECT_EQ(rig.view->calls().back(), "cables_changed");
    ASSERT_EQ(rig.view->changed_lists().size(), 1u);
    EXPECT_EQ(rig.view->changed_lists()[0].size(), 2u);
    send_probe(rig);
    EXPECT_EQ(settled_sends(rig.line, 1).size(), 1u) << "still on the first cable";
    EXPECT_TRUE(second.sends_after_quiet(50ms).empty());
}

TEST(Unplug, ReachesTheView) {
    CommunicatorRig rig;
    rig.connect();
    // No device event is raised here, unlike in the hot-plug tests. With the master side closed,
    // the probe gives the transmitter a write on a dead line, and the loss has to be noticed from
    // that.
    rig.line.close_master();
    send_probe(rig);
    ASSERT_TRUE(rig.view->wait_lost(5s));
    EXPECT_FALSE(rig.view->lost()[0].empty()) << "says what happened";
    EXPECT_FALSE(rig.comm->cable().is_connected());
}

// ---- LED mode procedure -----------------------------------------------------------------------

struct StaticModeCase {
    const char* mode;
    // The one dialog this mode may open, named as the fake view records the call.
    const char* dialog;
    std::uint8_t colour_command;
    Bytes colour;
    std::uint8_t mode_code;
};

void PrintTo(const StaticModeCase& c, std::ostream* os) { *os << c.mode; }

class StaticLedMode : public testing::TestWithParam<StaticModeCase> {};

// The colour frame goes out, then the pause, then the mode frame: read from the journal the
// port and the pacer share (the mode frame must not replace the colour frame in the one-frame
// mailbox, and the tubes get the whole pause between the two).
TEST_P(StaticLedMode, SendsColourThenPausesThenMode) {
    const StaticModeCase& c = GetParam();
    CommunicatorRig rig;
    // The three answers have no value in common, so a colour taken from the wrong dialog would
    // show in the frame's parameters.
    rig.view->rgb_answer = {10, 20, 30};
    rig.view->w_answer = 200;
    rig.view->tw_answer = {40, 250};
    rig.connect();

    EXPECT_TRUE(rig.comm->ui_cb("led_mode", {9, std::string(c.mode)}));
    const auto sends = settled_sends(rig.line, 2);
    ASSERT_EQ(sends.size(), 2u);
    expect_frame(sends[0], 9, c.colour_command, c.colour);
    expect_frame(sends[1], 9, 0x30, {c.mode_code});

    char colour[16];
    std::snprintf(colour, sizeof colour, "frame 0x%02X", unsigned(c.colour_command));
    // The whole story is compared, so a second pause, a pause after the mode frame or a repeated
    // frame would fail as well. The line alone could show the order of the frames but not that the
    // pause lay between them.
    EXPECT_EQ(test_support::story(*rig.journal),
              (std::vector<std::string>{colour, "pause 500 ms", "frame 0x30"}));

    const auto calls = rig.view->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(c.dialog)), 1);
    // The search from position 0 tests for a prefix, so it counts colour dialogs of any kind.
    // Together with the count above it shows that the expected dialog opened once and no other
    // did.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("show_color_dialog", 0) == 0; }),
              1)
        << "one dialog only";
}

// The first three modes use the same dialog and the same colour frame and differ just in the mode
// code. The single white value is repeated for three channels, 200 becoming {200, 200, 200}, while
// TW has its own command with two parameters.
INSTANTIATE_TEST_SUITE_P(
    Statics, StaticLedMode,
    testing::Values(
        StaticModeCase{"RGB (Static)", "show_color_dialog_rgb", 0x31, {10, 20, 30}, 0x33},
        StaticModeCase{"RGBW (Static)", "show_color_dialog_rgb", 0x31, {10, 20, 30}, 0x13},
        StaticModeCase{"RGBW_MIX (Static)", "show_color_dialog_rgb", 0x31, {10, 20, 30}, 0x23},
        StaticModeCase{"W (Static)", "show_color_dialog_w", 0x31, {200, 200, 200}, 0x43},
        StaticModeCase{"TW (Static)", "show_color_dialog_tw", 0x32, {40, 250}, 0x53}),
    [](const testing::TestParamInfo<StaticModeCase>& row) {
        std::string name;
        for (char ch : std::string(row.param.mode)) {
            // GoogleTest does not accept blanks or brackets in test names, so just letters and
            // digits are kept: "RGBW_MIX (Static)" becomes "RGBWMIXStatic". The names stay
            // distinct after this.
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        }
        return name;
    });

// The one check in real time: the whole procedure, timed by the caller, takes at least its
// pause, and the frames arrive in order.
TEST(LedModeRealTime, TheProcedureTakesAtLeastItsPauseAndTheFramesArriveInOrder) {
    CommunicatorRig rig(Pace::real_time);
    rig.view->w_answer = 200;
    rig.connect();
    // A steady clock, so a change of the system time cannot distort the measurement. Only a lower
    // limit is checked, because a busy machine may make the procedure take longer.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(rig.comm->ui_cb("led_mode", {ALL_TUBES, std::string("W (Static)")}));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, Communicator::LED_MODE_GAP);
    const auto sends = settled_sends(rig.line, 2);
    ASSERT_EQ(sends.size(), 2u);
    expect_frame(sends[0], ALL_TUBES, 0x31, {200, 200, 200});
    expect_frame(sends[1], ALL_TUBES, 0x30, {0x43});
}

TEST(LedMode, AColourThatDidNotGoOutIsNotFollowedByItsMode) {
    CommunicatorRig rig;
    rig.view->w_answer = 10;
    rig.connect();
    // The failure hits the first write after the connect, which belongs to the colour frame.
    rig.port->fail_next_write(EIO);
    // The result is false although waiting sends were not switched on: for a static mode the
    // procedure itself learns whether the colour went out before it continues.
    EXPECT_FALSE(rig.comm->ui_cb("led_mode", {ALL_TUBES, std::string("W (Static)")}));
    EXPECT_TRUE(rig.pacer->pauses().empty()) << "no pause after a failed colour";
    EXPECT_TRUE(rig.line.sends_after_quiet(150ms).empty());
}

TEST(LedMode, CancelledColourDialogSendsNothing) {
    for (const char* mode : {"RGB (Static)", "RGBW (Static)", "RGBW_MIX (Static)"}) {
        SCOPED_TRACE(mode);
        // A new rig for each mode, so the check for no bytes at all is not affected by the mode
        // before.
        CommunicatorRig rig;
        // -1 in the three channels is the dialog's answer for a cancelled choice. It has to be
        // caught before a frame is built, and the mode frame must be held back too.
        rig.view->rgb_answer = {-1, -1, -1};
        rig.connect();
        rig.view->raise("led_mode", {ALL_TUBES, std::string(mode)});
        EXPECT_TRUE(rig.line.sends_after_quiet(200ms).empty());
        EXPECT_TRUE(rig.line.bytes().empty());
    }
}

TEST(LedMode, ColourThatDoesNotFitSendsNothing) {
    CommunicatorRig rig;
    // One above the largest value a byte can hold. Cut down to eight bits it would become 0 and go
    // out as a valid but wrong colour, so the value has to be refused instead.
    rig.view->w_answer = 256;
    rig.connect();
    EXPECT_FALSE(rig.comm->ui_cb("led_mode", {ALL_TUBES, std::string("W (Static)")}));
    EXPECT_TRUE(rig.line.sends_after_quiet(200ms).empty()) << "not even the mode frame";
}

TEST(LedMode, NonStaticModeSendsExactlyOneFrameWithoutDialogOrPause) {
    for (const char* mode : {"RGB (8Bit)", "W (16Bit)", "TW (8Bit)", "RGBW_MIX (16Bit)"}) {
        SCOPED_TRACE(mode);
        CommunicatorRig rig;
        rig.connect();
        rig.view->raise("led_mode", {ALL_TUBES, std::string(mode)});
        const auto sends = settled_sends(rig.line, 1);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(int(decoded(sends[0]).command), 0x30);
        // The exact comparison rules out a pause as well as a second frame, and the list of view
        // calls below rules out a dialog.
        EXPECT_EQ(test_support::story(*rig.journal), std::vector<std::string>{"frame 0x30"});
        EXPECT_EQ(rig.view->calls(), (std::vector<std::string>{"set_event_cb", "cable_connected"}));
    }
}
