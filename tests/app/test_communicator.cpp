// The Communicator with a fake view and a real cable on a pseudo-terminal: start-up and
// shutdown, the command events as they arrive on the line, the cable operations and the LED
// mode procedure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "communicator_rig.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

using namespace std::chrono_literals;
using test_support::CommunicatorRig;
using test_support::FakeView;
using test_support::LineSend;
using test_support::PseudoTerminal;

namespace {

using Bytes = std::vector<std::uint8_t>;

DecodedFrame decoded(const LineSend& send) {
    EXPECT_EQ(send.break_byte, 0x00) << "break byte";
    DecodeResult result = decode_frame(send.frame);
    EXPECT_TRUE(result.ok()) << decode_error_name(result.error) << ": " << result.detail;
    return result.frame;
}

void expect_frame(const LineSend& send, int target, std::uint8_t command, const Bytes& parameters) {
    const DecodedFrame f = decoded(send);
    EXPECT_EQ(f.target, target);
    EXPECT_EQ(int(f.command), int(command));
    EXPECT_EQ(f.parameters, parameters);
}

// What arrived once `count` sends are in and the line has then stayed quiet (so a surplus send
// shows up too).
std::vector<LineSend> settled_sends(PseudoTerminal& line, std::size_t count) {
    line.wait_sends(count, 5s);
    return line.sends_after_quiet(150ms);
}

// A frame that tells which port the cable has open.
void send_probe(CommunicatorRig& rig) { rig.view->raise("restart", {ALL_TUBES}); }

}  // namespace

// ---- Start-up and shutdown ------------------------------------------------------------------

TEST(CommunicatorLife, StartsInOrderAndPrintsTheExitLinesAfterTheGui) {
    PseudoTerminal line;
    auto ports = std::make_shared<test_support::ListedPorts>(
        std::vector<PortInfo>{test_support::orven_port(line.slave_name())});
    std::vector<std::string> created;
    FakeView* view = nullptr;
    std::vector<std::string> calls_when_cable_created;
    std::vector<std::string> calls_after_run;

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
                calls_when_cable_created = view->calls();
                return std::make_unique<Cable>(ports, make_serial_port());
            },
            test_support::quick_timing());

        bool frame_went_out_during_gui = false;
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
        EXPECT_FALSE(comm.cable().set_cmd_data_wait(p.get_message()));
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(created, (std::vector<std::string>{"view", "cable"}));
    EXPECT_EQ(calls_when_cable_created, (std::vector<std::string>{"set_event_cb"}));
    ASSERT_GE(calls_after_run.size(), 3u);
    EXPECT_EQ(calls_after_run.front(), "set_event_cb");
    EXPECT_EQ(calls_after_run[1], "start");
    EXPECT_EQ(calls_after_run.back(), "start returned");
    EXPECT_EQ(out, "GUI running\nUI Exit\nCommunicator Exit\n");
    EXPECT_EQ(line.sends_after_quiet(150ms).size(), 1u);
}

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
    int target;
    std::uint8_t command;
    Bytes parameters;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class CommandEvent : public testing::TestWithParam<EventCase> {};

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
        EventCase{"restore_tube_address", {2}, 2, 0x41, {}},
        EventCase{"factory_reset", {ALL_TUBES}, ALL_TUBES, 0x22, {}},
        EventCase{"led_mode", {4, std::string("RGBW (8Bit)")}, 4, 0x30, {0x11}},
        EventCase{"led_mode", {ALL_TUBES, std::string("TW (16Bit)")}, ALL_TUBES, 0x30, {0x52}}),
    [](const testing::TestParamInfo<EventCase>& row) {
        return std::string(row.param.name) + "_" + std::to_string(row.index);
    });

// With waiting sends (the companion) the result says whether the frame went out.
TEST(CommandEventWaiting, ResultTellsWhetherTheFrameWentOut) {
    CommunicatorRig rig;
    rig.comm->set_waiting_sends(true);
    EXPECT_FALSE(rig.comm->ui_cb("restart", {ALL_TUBES})) << "no port open";
    rig.connect();
    ASSERT_EQ(rig.line.wait_sends(1, 5s).size(), 1u) << "the pending frame goes out on connect";
    EXPECT_TRUE(rig.comm->ui_cb("sync", {ALL_TUBES}));
    const auto sends = rig.line.wait_sends(2, 5s);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(int(decoded(sends[1]).command), 0x21);
}

struct MalformedCase {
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
    const auto calls_before = rig.view->calls();
    EXPECT_FALSE(rig.comm->ui_cb(c.name, c.args));
    EXPECT_TRUE(rig.line.sends_after_quiet(150ms).empty());
    EXPECT_TRUE(rig.line.bytes().empty());
    EXPECT_EQ(rig.view->calls(), calls_before) << "the view was not called";
    EXPECT_TRUE(rig.comm->cable().is_connected());
}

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
    bool auto_connect;
    bool connects;  // to the first Config Cable of the list
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class Scan : public testing::TestWithParam<ScanCase> {};

// Ports: a plain serial port, then two Config Cables. The rig starts connected to the second
// Config Cable, so every scan must close that connection first.
TEST_P(Scan, ClosesTheConnectionListsAndConnectsOnlyWhenAsked) {
    const ScanCase& c = GetParam();
    PseudoTerminal plain, second;
    CommunicatorRig rig(test_support::quick_timing(), [&](const std::string& line) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name()),
                                     test_support::orven_port(line),
                                     test_support::orven_port(second.slave_name())};
    });

    rig.view->raise("connect", {second.slave_name()});
    ASSERT_TRUE(rig.comm->cable().is_connected());
    const std::size_t before = rig.view->calls().size();

    EXPECT_TRUE(rig.comm->ui_cb(c.event, {c.auto_connect}));

    const auto all = rig.view->calls();
    const std::vector<std::string> calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::vector<std::string> expected{"cable_scan_start", "cable_disconnected", "cable_scan_stop"};
    if (c.connects) expected.push_back("cable_connected");
    EXPECT_EQ(calls, expected);

    const bool filtered = std::string(c.event) == "scan";
    const std::vector<std::string> expected_list =
        filtered ? std::vector<std::string>{rig.line.slave_name(), second.slave_name()}
                 : std::vector<std::string>{plain.slave_name(), rig.line.slave_name(), second.slave_name()};
    ASSERT_EQ(rig.view->scan_lists().size(), 1u);
    EXPECT_EQ(rig.view->scan_lists()[0], expected_list);

    EXPECT_EQ(rig.comm->cable().is_connected(), c.connects);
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

TEST(ScanNothing, EmptyListConnectsNothing) {
    PseudoTerminal plain;
    CommunicatorRig rig(test_support::quick_timing(), [&](const std::string&) {
        return std::vector<PortInfo>{test_support::other_port(plain.slave_name())};
    });
    rig.view->raise("scan", {true});
    ASSERT_EQ(rig.view->scan_lists().size(), 1u);
    EXPECT_TRUE(rig.view->scan_lists()[0].empty());
    EXPECT_FALSE(rig.comm->cable().is_connected());
    const auto calls = rig.view->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cable_connected"), 0);
}

TEST(Connect, WhileConnectedDisconnectsWhateverTheName) {
    PseudoTerminal other;
    CommunicatorRig rig;
    rig.connect();
    rig.view->raise("connect", {other.slave_name()});
    EXPECT_FALSE(rig.comm->cable().is_connected());
    EXPECT_EQ(rig.view->calls().back(), "cable_disconnected");
    send_probe(rig);
    EXPECT_TRUE(other.sends_after_quiet(150ms).empty()) << "the other port was not opened";
    EXPECT_TRUE(rig.line.sends_after_quiet(50ms).empty());

    // The next connect opens the port it names.
    rig.view->raise("connect", {other.slave_name()});
    EXPECT_TRUE(rig.comm->cable().is_connected());
    EXPECT_EQ(rig.view->calls().back(), "cable_connected");
    EXPECT_EQ(other.wait_sends(1, 5s).size(), 1u) << "the pending frame goes out on the new port";
}

TEST(Connect, FailureShowsNothing) {
    for (const std::string port : {"/nonexistent/ttyORVEN0", ""}) {
        SCOPED_TRACE("port '" + port + "'");
        CommunicatorRig rig;
        rig.view->raise("connect", {port});
        EXPECT_FALSE(rig.comm->cable().is_connected());
        EXPECT_EQ(rig.view->calls(), (std::vector<std::string>{"set_event_cb"}));
    }
}

TEST(Unplug, ReachesTheView) {
    CommunicatorRig rig;
    rig.connect();
    rig.line.close_master();
    send_probe(rig);
    ASSERT_TRUE(rig.view->wait_lost(5s));
    EXPECT_FALSE(rig.view->lost()[0].empty()) << "says what happened";
    EXPECT_FALSE(rig.comm->cable().is_connected());
}

// ---- LED mode procedure -----------------------------------------------------------------------

struct StaticModeCase {
    const char* mode;
    const char* dialog;
    std::uint8_t colour_command;
    Bytes colour;
    std::uint8_t mode_code;
};

void PrintTo(const StaticModeCase& c, std::ostream* os) { *os << c.mode; }

class StaticLedMode : public testing::TestWithParam<StaticModeCase> {};

// Real spacing: the mode frame must not replace the colour frame in the one-frame mailbox.
TEST_P(StaticLedMode, SendsColourThenModeHalfASecondLater) {
    const StaticModeCase& c = GetParam();
    CommunicatorRig rig(Communicator::Timing{});
    rig.view->rgb_answer = {10, 20, 30};
    rig.view->w_answer = 200;
    rig.view->tw_answer = {40, 250};
    rig.connect();

    EXPECT_TRUE(rig.comm->ui_cb("led_mode", {9, std::string(c.mode)}));
    const auto sends = settled_sends(rig.line, 2);
    ASSERT_EQ(sends.size(), 2u);
    expect_frame(sends[0], 9, c.colour_command, c.colour);
    expect_frame(sends[1], 9, 0x30, {c.mode_code});
    EXPECT_GE(sends[1].arrived - sends[0].arrived, 500ms);
    EXPECT_LT(sends[1].arrived - sends[0].arrived, 5s);

    const auto calls = rig.view->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(c.dialog)), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("show_color_dialog", 0) == 0; }),
              1)
        << "one dialog only";
}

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
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        }
        return name;
    });

TEST(LedMode, CancelledColourDialogSendsNothing) {
    for (const char* mode : {"RGB (Static)", "RGBW (Static)", "RGBW_MIX (Static)"}) {
        SCOPED_TRACE(mode);
        CommunicatorRig rig;
        rig.view->rgb_answer = {-1, -1, -1};
        rig.connect();
        rig.view->raise("led_mode", {ALL_TUBES, std::string(mode)});
        EXPECT_TRUE(rig.line.sends_after_quiet(200ms).empty());
        EXPECT_TRUE(rig.line.bytes().empty());
    }
}

TEST(LedMode, ColourThatDoesNotFitSendsNothing) {
    CommunicatorRig rig;
    rig.view->w_answer = 256;
    rig.connect();
    EXPECT_FALSE(rig.comm->ui_cb("led_mode", {ALL_TUBES, std::string("W (Static)")}));
    EXPECT_TRUE(rig.line.sends_after_quiet(200ms).empty()) << "not even the mode frame";
}

TEST(LedMode, NonStaticModeSendsExactlyOneFrameWithoutDialog) {
    for (const char* mode : {"RGB (8Bit)", "W (16Bit)", "TW (8Bit)", "RGBW_MIX (16Bit)"}) {
        SCOPED_TRACE(mode);
        CommunicatorRig rig(Communicator::Timing{});
        rig.connect();
        rig.view->raise("led_mode", {ALL_TUBES, std::string(mode)});
        rig.line.wait_sends(1, 5s);
        // Longer than the colour-to-mode gap: a second frame would have come by then.
        const auto sends = rig.line.sends_after_quiet(700ms);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(int(decoded(sends[0]).command), 0x30);
        EXPECT_EQ(rig.view->calls(), (std::vector<std::string>{"set_event_cb", "cable_connected"}));
    }
}
