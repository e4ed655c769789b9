// The real window, Communicator and Cable on a pseudo-terminal presented as a Config Cable: scan,
// connect, every tube command decoded on the line, disconnect and unplug; the shutdown lines in
// process and from the real program closed as a user closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "app/line_words.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"
#include "window_rig.h"

// Last: Xlib's macros must not reach anything else.
#include "real_program.h"
#include "x11_input.h"

#include <X11/keysym.h>

using namespace orven;

using namespace gui_test;

namespace {

class EndToEndTest : public WindowTestBase {};

struct LineCommand {
    const char* label;
    std::function<void(WX_UI&)> press;
    std::uint8_t code;
    std::vector<std::uint8_t> parameters;
};

TEST_F(EndToEndTest, EveryTubeButtonPutsItsFrameOnTheLine) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    rig.scan_and_connect();
    set_check(ui.cb_all_tubes, false);
    ui.en_target_tube->ChangeValue("7");
    choose(ui.cb_led_mode, "RGBW (8Bit)");
    ui.en_tube_address->ChangeValue("10");
    choose(ui.cb_auto_blackout, "5min");

    const LineCommand commands[] = {
        {"Live Mode", [](WX_UI& w) { click(w.bt_live_mode); }, 0x11, {0x00}},
        {"Config Mode", [](WX_UI& w) { click(w.bt_config_mode); }, 0x11, {0x01}},
        {"Test Mode", [](WX_UI& w) { click(w.bt_test_mode); }, 0x11, {0x02}},
        {"LED Mode Set", [](WX_UI& w) { click(w.bt_set_led_mode); }, 0x30, {0x11}},
        {"Tube Address Set", [](WX_UI& w) { click(w.bt_set_tube_address); }, 0x40, {0x00, 0x09}},
        {"Restart Tubes", [](WX_UI& w) { click(w.bt_restart); }, 0x20, {}},
        {"Signalize Address", [](WX_UI& w) { click(w.bt_signalize_address); }, 0x60, {}},
        {"Sync Tubes", [](WX_UI& w) { click(w.bt_sync); }, 0x21, {}},
        {"Signalize Firmware Version", [](WX_UI& w) { click(w.bt_signalize_firmware); }, 0x61, {}},
        {"Auto Blackout Set", [](WX_UI& w) { click(w.bt_set_auto_blackout); }, 0x12, {0x00, 0x00, 0x01, 0x2C}},
        {"Enter Bootloader", [](WX_UI& w) { click(w.bt_enter_bootloader); }, 0x50, {}},
        {"Restore Last Tube Address",
         [](WX_UI& w) {
             wxTEST_DIALOG(choose(&w, w.me_restore_last_tube_address), question(text::LAST_TUBE_ADDRESS, wxID_YES));
         },
         0x41, {}},
        {"Factory Reset Tubes",
         [](WX_UI& w) { wxTEST_DIALOG(choose(&w, w.me_factory_reset), question(text::FACTORY_RESET, wxID_YES)); },
         0x22, {}},
    };
    std::size_t sent = 0;
    for (const LineCommand& command : commands) {
        SCOPED_TRACE(command.label);
        command.press(ui);
        const auto sends = rig.pty.wait_sends(sent + 1, std::chrono::seconds(5));
        ASSERT_EQ(sends.size(), sent + 1);
        const DecodedFrame frame = decoded(sends.back());
        EXPECT_EQ(frame.target, 7);
        EXPECT_EQ(frame.command, command.code);
        EXPECT_EQ(frame.parameters, command.parameters);
        ++sent;
    }

    // All tubes: the same button goes to 0xFFFF.
    set_check(ui.cb_all_tubes, true);
    click(ui.bt_restart);
    const auto sends = rig.pty.wait_sends(sent + 1, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), sent + 1);
    EXPECT_EQ(decoded(sends.back()).target, ALL_TUBES);
    const Frame restart_all = {0x91, 0x01, 0xD2, 0x01, 0x00, 0x09, 0xFF, 0xFF, 0x20, 0x02, 0xE0};
    EXPECT_EQ(sends.back().frame, restart_all);
}

TEST_F(EndToEndTest, DisconnectThenNothingGoesOut) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    rig.scan_and_connect();
    click(ui.bt_connect);  // the same button disconnects
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Not Connected");
    EXPECT_EQ(utf8(ui.bt_connect->GetLabel()), "Connect");
    wxTEST_DIALOG(click(ui.bt_restart), error_message(text::NOT_CONNECTED));
    EXPECT_TRUE(rig.pty.sends_after_quiet(std::chrono::milliseconds(300)).empty());

    click(ui.bt_connect);
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Connected");
    click(ui.bt_sync);
    ASSERT_EQ(rig.pty.wait_sends(1, std::chrono::seconds(5)).size(), 1u);
}

TEST_F(EndToEndTest, ScanListsCablesOnlyUnlessAllPortsAreAskedFor) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    choose(&ui, ui.st_list_all_cable_ports);
    click(ui.bt_scan);
    ASSERT_EQ(ui.cb_cables->GetCount(), 2u);
    EXPECT_EQ(utf8(ui.cb_cables->GetString(0)), "orven-test-modem \u2014 Modem (42)");
    EXPECT_EQ(utf8(ui.cb_cables->GetString(1)), rig.cable_entry());
    EXPECT_EQ(ui.cable_names(), (std::vector<std::string>{"/dev/orven-test-modem", rig.pty.slave_name()}));

    // Auto Connect with the filtered scan connects to the cable found.
    choose(&ui, ui.st_list_all_cable_ports);
    choose(&ui, ui.st_auto_connect);
    click(ui.bt_scan);
    EXPECT_EQ(ui.cb_cables->GetCount(), 1u);
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Connected");
}

TEST_F(EndToEndTest, UnplugWhileConnectedShowsNotConnectedWithAMessage) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    rig.scan_and_connect();
    rig.pty.close_master();
    click(ui.bt_restart);
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return utf8(ui.lb_status->GetLabel()) == "Not Connected"; })),
                  ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true));
    EXPECT_EQ(utf8(ui.bt_connect->GetLabel()), "Connect");
    EXPECT_FALSE(rig.comm->cable().is_connected());
}

TEST_F(EndToEndTest, QuittingPrintsTheShutdownLinesInOrder) {
    struct Row {
        const char* how;
        std::function<void(WX_UI&)> quit;
    };
    const Row rows[] = {
        {"close box", [](WX_UI& w) { w.Close(); }},
        {"menu Exit", [](WX_UI& w) { choose(&w, w.me_exit); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        WindowRig rig;
        rig.ui->CallAfter([&row, ui = rig.ui] { row.quit(*ui); });
        testing::internal::CaptureStdout();
        rig.comm->run();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "UI Exit\nCommunicator Exit\n");
    }
}

TEST_F(EndToEndTest, AutoScanAndAutoConnectFromTheFileConnectBeforeTheLoop) {
    home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\n");
    WindowRig rig;
    bool connected_when_loop_ran = false;
    rig.ui->CallAfter([&] {
        connected_when_loop_ran = utf8(rig.ui->lb_status->GetLabel()) == "Connected";
        rig.ui->exit();
    });
    testing::internal::CaptureStdout();
    rig.comm->run();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(connected_when_loop_ran);
}

// ---- The real program --------------------------------------------------------------------------

TEST_F(EndToEndTest, RealProgramClosedByTheUserPrintsThreeLinesAndEnds) {
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    x11_windows::XConnection display(x);
    ASSERT_NE(display.get(), nullptr) << "no X display";

    RealProgram program({});
    ASSERT_TRUE(program.started());
    const Window window = program.wait_for_window(x, display.get(), "DMX Config Tool - V2.1");
    EXPECT_NE(window, 0u) << "the program's window did not appear";
    if (window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Left out of the start until needed: libcurl and its TLS libraries (the first update
        // check loads them).
        std::ifstream maps_file("/proc/" + std::to_string(program.pid()) + "/maps");
        const std::string maps{std::istreambuf_iterator<char>(maps_file), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(maps.empty());
        EXPECT_EQ(maps.find("libcurl"), std::string::npos);
        x11_windows::send_delete_window(x, display.get(), window);
    }
    EXPECT_TRUE(program.wait()) << "the program did not end within 10 s of closing its window";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(program.out(), "UI Exit\nCommunicator Exit\nMain Exit\n");
    // It ran in this test's HOME.
    EXPECT_TRUE(std::filesystem::exists(home.config_file()));
}

// Where a control lies inside its top-level window (from its top-left corner): the middle of it.
wxPoint middle_in_window(wxWindow* control) {
    const wxPoint at = control->GetScreenPosition() - wxGetTopLevelParent(control)->GetScreenPosition();
    return at + wxPoint(control->GetSize().x / 2, control->GetSize().y / 2);
}

// The real program given a pseudo-terminal with --port, scanning and connecting at start from
// its settings, driven with the pointer and the keyboard through X: four buttons clicked, the
// frames decoded on the master side, and the line monitor (opened with Ctrl+L, its lines taken
// with its Copy button from the clipboard) listing the same frames in the same order.
TEST_F(EndToEndTest, RealProgramOnAPseudoTerminalShowsWhatWentOutInTheLineMonitor) {
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    x11_input::XTest xtest;
    ASSERT_TRUE(xtest.ok()) << "libXtst not available";
    x11_windows::XConnection display(x);
    ASSERT_NE(display.get(), nullptr) << "no X display";

    // Where the buttons are: the same window built here has the same layout.
    std::vector<wxPoint> presses;
    wxPoint copy_at;
    {
        auto replica = make_window();
        for (wxButton* button : {replica->bt_restart, replica->bt_sync, replica->bt_signalize_address,
                                 replica->bt_live_mode}) {
            presses.push_back(middle_in_window(button));
        }
        LineMonitor monitor(replica.get(), std::make_shared<LineLog>());
        monitor.Show();
        copy_at = middle_in_window(monitor.bt_copy);
    }

    home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\n");
    test_support::PseudoTerminal line;
    RealProgram program({"--port", line.slave_name()}, {{"GDK_CORE_DEVICE_EVENTS", "1"}});
    ASSERT_TRUE(program.started());
    const Window window = program.wait_for_window(x, display.get(), "DMX Config Tool - V2.1");
    ASSERT_NE(window, 0u) << "the program's window did not appear";
    // Connected at start: the line is set up as a DMX line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.slave_settings().ospeed != 250000u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(line.slave_settings().ospeed, 250000u);

    int left = 0, top = 0;
    ASSERT_TRUE(x11_input::origin(x, display.get(), window, left, top));
    std::vector<DecodedFrame> on_the_line;
    for (const wxPoint& press : presses) {
        x11_input::click(xtest, x, display.get(), left + press.x, top + press.y);
        x11_input::park_pointer(xtest, x, display.get());
        const auto sends = line.wait_sends(on_the_line.size() + 1, std::chrono::seconds(5));
        ASSERT_EQ(sends.size(), on_the_line.size() + 1) << "a click sent nothing";
        on_the_line.push_back(decoded(sends.back()));
    }
    const std::uint8_t expected_commands[] = {0x20, 0x21, 0x60, 0x11};
    for (std::size_t i = 0; i < on_the_line.size(); ++i) {
        EXPECT_EQ(on_the_line[i].command, expected_commands[i]);
        EXPECT_EQ(on_the_line[i].target, ALL_TUBES);
    }

    // Ctrl+L opens the line monitor; its Copy button puts every line on the clipboard.
    ASSERT_TRUE(x11_input::send_key(x, display.get(), window, XK_l, ControlMask));
    const Window monitor = program.wait_for_window(x, display.get(), "Line Monitor", std::chrono::seconds(10));
    ASSERT_NE(monitor, 0u) << "Ctrl+L opened no line monitor";
    // A loaded machine may map the monitor before it lays out its buttons: click Copy again each
    // second until the clipboard holds the lines (a second Copy changes nothing).
    std::string copied;
    const auto copy_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (copied.find('\n') == std::string::npos && std::chrono::steady_clock::now() < copy_deadline) {
        int monitor_left = 0, monitor_top = 0;
        ASSERT_TRUE(x11_input::origin(x, display.get(), monitor, monitor_left, monitor_top));
        x11_input::click(xtest, x, display.get(), monitor_left + copy_at.x, monitor_top + copy_at.y);
        x11_input::park_pointer(xtest, x, display.get());
        const auto next_click = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (copied.find('\n') == std::string::npos && std::chrono::steady_clock::now() < next_click) {
            run_loop_for(std::chrono::milliseconds(100));
            wxClipboardLocker clipboard;
            wxTextDataObject data;
            if (!!clipboard && wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) {
                copied = utf8(data.GetText());
            }
        }
    }
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = copied.find('\n', at)) != std::string::npos; at = end + 1) {
        rows.push_back(copied.substr(at, end - at));
    }
    ASSERT_EQ(rows.size(), on_the_line.size() + 1) << copied;
    EXPECT_EQ(rows[0], "Time\tTarget\tCommand\tArguments\tPort\tResult");
    for (std::size_t i = 0; i < on_the_line.size(); ++i) {
        SCOPED_TRACE(rows[i + 1]);
        const FrameWords words = frame_words(on_the_line[i]);
        const std::string after_time = rows[i + 1].substr(rows[i + 1].find('\t'));
        EXPECT_EQ(after_time, "\tall tubes\t" + words.command + "\t" + words.arguments + "\t" + line.slave_name() + "\tsent");
    }

    x11_windows::send_delete_window(x, display.get(), window);
    EXPECT_TRUE(program.wait()) << "the program did not end within 10 s of closing its window";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(program.out(), "UI Exit\nCommunicator Exit\nMain Exit\n");
}

}  // namespace
