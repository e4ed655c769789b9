// What went out, as the window shows it: the status bar and the line monitor, with the real window,
// Communicator and cable on a pseudo-terminal. Each frame decoded on the master side appears in
// both, in the same order; the status bar is written when the frame is on the wire, not on the
// click; failed and dropped frames say so; the monitor is one window that goes on collecting
// while closed, copies and saves its lines; and the status bar's text is in the accessibility tree.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>

#include "gtk_probe.h"
#include "app/line_words.h"
#include "protocol/frame_decoder.h"
#include "recording_port.h"
#include "window_rig.h"

using namespace orven;

using namespace gui_test;

namespace {

enum Column { TIME, TARGET, COMMAND, ARGUMENTS, PORT, RESULT, RAW };

std::string cell(LineMonitor& monitor, long row, int column) {
    return utf8(monitor.lc_lines->GetItemText(row, column));
}

std::string last_frame_text(WX_UI& ui) { return utf8(ui.lb_last_frame->GetLabel()); }

// Waits until the window has taken `count` lines into its log.
bool wait_lines(WX_UI& ui, std::size_t count) {
    return run_loop_until([&] { return ui.line_log().size() >= count; }, std::chrono::seconds(5));
}

class LineDisplayTest : public WindowTestBase {};

// The save dialog of the line monitor, checked and cancelled.
class SaveDialog : public wxExpectModal<wxFileDialog> {
public:
    SaveDialog() : wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL) {}

protected:
    int OnInvoked(wxFileDialog* dlg) const override {
        EXPECT_EQ(utf8(dlg->GetMessage()), "Save the line monitor as text");
        EXPECT_EQ(utf8(dlg->GetFilename()), "line-monitor.txt");
        EXPECT_EQ(utf8(dlg->GetWildcard()), "Text files (*.txt)|*.txt|All files|*");
        EXPECT_TRUE(dlg->HasFlag(wxFD_SAVE));
        EXPECT_TRUE(dlg->HasFlag(wxFD_OVERWRITE_PROMPT));
        return wxID_CANCEL;
    }
};

TEST_F(LineDisplayTest, StatusBarAndMonitorShowTheFramesOnTheLineInOrder) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    EXPECT_EQ(utf8(ui.lb_connection->GetLabel()), "Not connected");
    EXPECT_EQ(last_frame_text(ui), "Nothing sent yet");
    rig.scan_and_connect();
    EXPECT_EQ(utf8(ui.lb_connection->GetLabel()), "Connected to '" + rig.pty.slave_name() + "' \u2014 Config Cable");

    set_check(ui.cb_all_tubes, false);
    ui.en_target_tube->ChangeValue("7");
    choose(ui.cb_led_mode, "RGBW (8Bit)");
    ui.en_tube_address->ChangeValue("10");
    wxButton* const presses[] = {ui.bt_restart, ui.bt_set_led_mode, ui.bt_set_tube_address, ui.bt_sync,
                                 ui.bt_live_mode};
    std::vector<DecodedFrame> on_the_line;
    for (wxButton* button : presses) {
        SCOPED_TRACE(utf8(button->GetName()));
        click(button);
        const auto sends = rig.pty.wait_sends(on_the_line.size() + 1, std::chrono::seconds(5));
        ASSERT_EQ(sends.size(), on_the_line.size() + 1);
        on_the_line.push_back(decoded(sends.back()));
        ASSERT_TRUE(wait_lines(ui, on_the_line.size()));
        // The status bar tells the frame the master side read: time, what, where.
        const std::string expected = "  " + frame_words(on_the_line.back()).joined() + " \u2192 tube 7";
        const std::string shown = last_frame_text(ui);
        EXPECT_EQ(shown, clock_text(ui.line_log().back().time) + expected);
        EXPECT_EQ(utf8(ui.lb_last_frame->GetToolTipText()), shown);
    }
    EXPECT_EQ(last_frame_text(ui).substr(8), "  Set operating mode live \u2192 tube 7");

    // The monitor lists the same frames in the same order.
    choose(&ui, ui.me_line_monitor);
    LineMonitor* monitor = ui.line_monitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->IsShown());
    EXPECT_TRUE(monitor->lc_lines->HasFlag(wxLC_VIRTUAL));
    ASSERT_EQ(monitor->lc_lines->GetItemCount(), long(on_the_line.size()));
    for (std::size_t i = 0; i < on_the_line.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameWords words = frame_words(on_the_line[i]);
        const long row = long(i);
        EXPECT_EQ(cell(*monitor, row, TARGET), "tube 7");
        EXPECT_EQ(cell(*monitor, row, COMMAND), words.command);
        EXPECT_EQ(cell(*monitor, row, ARGUMENTS), words.arguments);
        EXPECT_EQ(cell(*monitor, row, RESULT), "sent");
        EXPECT_EQ(cell(*monitor, row, PORT), rig.pty.slave_name());
        EXPECT_EQ(cell(*monitor, row, TIME), clock_text(ui.line_log()[i].time, true));
    }
    EXPECT_EQ(cell(*monitor, 1, ARGUMENTS), "RGBW (8Bit)");
    EXPECT_EQ(cell(*monitor, 2, ARGUMENTS), "10");
}

TEST_F(LineDisplayTest, StatusIsWrittenWhenTheFrameIsOnTheWireNotOnTheClick) {
    auto port = std::make_unique<test_support::RecordingPort>(make_serial_port());
    test_support::RecordingPort* line = port.get();
    WindowRig::Parts parts;
    parts.serial_port = std::move(port);
    WindowRig rig(std::move(parts));
    rig.scan_and_connect();

    line->hold_next_write();  // the break byte: nothing of the frame is on the wire
    click(rig.ui->bt_restart);
    ASSERT_TRUE(line->wait_held());
    run_loop_for(std::chrono::milliseconds(200));
    EXPECT_EQ(last_frame_text(*rig.ui), "Nothing sent yet");
    EXPECT_TRUE(rig.ui->line_log().empty());

    line->release();
    ASSERT_TRUE(wait_lines(*rig.ui, 1));
    EXPECT_EQ(last_frame_text(*rig.ui).substr(8), "  Restart \u2192 all tubes");
    EXPECT_EQ(rig.pty.wait_sends(1, std::chrono::seconds(5)).size(), 1u);
}

TEST_F(LineDisplayTest, FailedSendAndDroppedFrameAreShownAsSuch) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    rig.scan_and_connect();
    rig.pty.close_master();  // the cable goes: the next write fails
    click(ui.bt_restart);
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return utf8(ui.lb_status->GetLabel()) == "Not Connected"; })),
                  ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true));
    ASSERT_TRUE(wait_lines(ui, 1));
    EXPECT_EQ(last_frame_text(ui).find("  Failed: Restart \u2192 all tubes ("), 8u) << last_frame_text(ui);
    EXPECT_EQ(utf8(ui.lb_connection->GetLabel()).rfind("Not connected: the cable was lost (", 0), 0u)
        << utf8(ui.lb_connection->GetLabel());

    // A frame that reaches the cable while no port is open (the window's own checks stop a
    // click; here the Communicator is asked directly) is dropped and shown as not sent.
    EXPECT_EQ(rig.comm->ui_cb("sync", {ALL_TUBES}).kind(), CommandError::not_sent);
    ASSERT_TRUE(wait_lines(ui, 2));
    EXPECT_EQ(last_frame_text(ui).substr(8), "  Not sent: Sync \u2192 all tubes (no port is open)");

    ui.show_line_monitor();
    LineMonitor& monitor = *ui.line_monitor();
    ASSERT_EQ(monitor.lc_lines->GetItemCount(), 2);
    EXPECT_EQ(cell(monitor, 0, RESULT).rfind("failed: ", 0), 0u) << cell(monitor, 0, RESULT);
    EXPECT_EQ(cell(monitor, 1, RESULT), "not sent: no port is open");
    EXPECT_EQ(cell(monitor, 1, PORT), "");
    // The loss was told once.
    run_loop_for(std::chrono::milliseconds(300));
}

TEST_F(LineDisplayTest, MonitorIsOneWindowThatGoesOnCollectingWhileClosed) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    EXPECT_EQ(ui.line_monitor(), nullptr);
    rig.scan_and_connect();
    choose(&ui, ui.me_line_monitor);
    LineMonitor* monitor = ui.line_monitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->GetParent(), &ui);
    EXPECT_EQ(utf8(monitor->lb_note->GetLabel()),
              "Every frame this tool has put on the line since it started, oldest first. The last 10,000 lines are "
              "kept.");
    EXPECT_EQ(monitor->lc_lines->GetItemCount(), 0);

    click(ui.bt_restart);
    ASSERT_TRUE(wait_lines(ui, 1));
    EXPECT_EQ(monitor->lc_lines->GetItemCount(), 1);  // live while open

    click(monitor->bt_close);
    EXPECT_FALSE(monitor->IsShown());
    click(ui.bt_sync);
    ASSERT_TRUE(wait_lines(ui, 2));

    // Opened again: the same window, with what came while it was closed.
    choose(&ui, ui.me_line_monitor);
    EXPECT_EQ(ui.line_monitor(), monitor);
    EXPECT_TRUE(monitor->IsShown());
    ASSERT_EQ(monitor->lc_lines->GetItemCount(), 2);
    EXPECT_EQ(cell(*monitor, 1, COMMAND), "Sync");
    EXPECT_EQ(rig.pty.wait_sends(2, std::chrono::seconds(5)).size(), 2u);
}

TEST_F(LineDisplayTest, MonitorShowsRawBytesCopiesAndSavesItsLines) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    rig.scan_and_connect();
    click(ui.bt_restart);
    ASSERT_TRUE(wait_lines(ui, 1));  // on the wire before the next frame is posted
    click(ui.bt_sync);
    ASSERT_TRUE(wait_lines(ui, 2));
    ui.show_line_monitor();
    LineMonitor& monitor = *ui.line_monitor();

    // Raw bytes on demand, as they went on the line.
    EXPECT_EQ(monitor.lc_lines->GetColumnCount(), 6);
    set_check(monitor.cb_raw_bytes, true);
    ASSERT_EQ(monitor.lc_lines->GetColumnCount(), 7);
    const Frame restart = rig.pty.wait_sends(1, std::chrono::seconds(5)).at(0).frame;
    EXPECT_EQ(cell(monitor, 0, RAW),
              hex_bytes(std::span(restart).first(11)) + " + 502 zero bytes");
    EXPECT_EQ(cell(monitor, 0, RAW), "91 01 D2 01 00 09 FF FF 20 02 E0 + 502 zero bytes");

    // Nothing selected: every line; a selection: those lines.
    const std::string all = lines_text(ui.line_log(), {0, 1}, true);
    EXPECT_EQ(monitor.chosen_text(), all);
    monitor.lc_lines->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(monitor.chosen_lines(), std::vector<std::size_t>{1});
    monitor.lc_lines->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    set_check(monitor.cb_raw_bytes, false);
    const std::string plain = lines_text(ui.line_log(), {0, 1}, false);
    EXPECT_EQ(monitor.chosen_text(), plain);

    // Copy puts the text on the clipboard.
    click(monitor.bt_copy);
    {
        wxClipboardLocker clipboard;
        ASSERT_FALSE(!clipboard);
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        EXPECT_EQ(utf8(data.GetText()), plain);
    }

    // "Save as text…" asks for a file to write (cancelled: nothing happens) ...
    wxTEST_DIALOG(click(monitor.bt_save), SaveDialog());
    // ... and writes the lines to the file chosen.
    const std::string path = (home.dir() / "line.txt").string();
    EXPECT_TRUE(monitor.save_as(u8(path)));
    std::ifstream saved(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), plain);

    // A file that cannot be written is told, with the reason.
    const std::string nowhere = (home.dir() / "no-such-folder" / "line.txt").string();
    wxTEST_DIALOG(EXPECT_FALSE(monitor.save_as(u8(nowhere))),
                  ExpectMessage("The line monitor could not be saved.\n'" + nowhere + "': No such file or directory.",
                                "Error", wxOK, wxICON_ERROR));
}

TEST_F(LineDisplayTest, ReportsFromTheTransmitterOnlyPassThroughAndStayBounded) {
    auto ui = make_window();
    // Reports as the transmitter hands them over, far more than the log keeps, with no GUI
    // thread to take them meanwhile.
    const std::size_t count = LineLog::LIMIT + 50;
    std::thread transmitter([&] {
        for (std::size_t i = 0; i < count; ++i) {
            SendReport report;
            DmxConfigPacket packet(ALL_TUBES);
            packet.set_tube_address(int(i % 512) + 1);
            report.frame = packet.get_message().value();
            report.port = "/dev/ttyUSB0";
            report.wall_time = std::chrono::system_clock::now();
            ui->line_report(report);
        }
    });
    transmitter.join();
    // Nothing was touched off the GUI thread.
    EXPECT_TRUE(ui->line_log().empty());
    EXPECT_EQ(last_frame_text(*ui), "Nothing sent yet");

    ASSERT_TRUE(run_loop_until([&] { return !ui->line_log().empty(); }));
    EXPECT_EQ(ui->line_log().size(), LineLog::LIMIT);
    EXPECT_GT(ui->line_log().removed(), 0u);
    EXPECT_EQ(line_columns(ui->line_log().back()).arguments, std::to_string((count - 1) % 512 + 1));
    EXPECT_EQ(last_frame_text(*ui), status_text(ui->line_log().back()));

    ui->show_line_monitor();
    EXPECT_EQ(ui->line_monitor()->lc_lines->GetItemCount(), long(LineLog::LIMIT));
    EXPECT_NE(utf8(ui->line_monitor()->lb_note->GetLabel()).find("older line was let go."), std::string::npos);
}

// ---- The status bar for screen readers ---------------------------------------------------------

// The texts of the labels below `node`.
void labels(const gtk::AtkNode& node, std::vector<std::string>& out) {
    if (node.role == "label") out.push_back(node.name);
    for (const gtk::AtkNode& child : node.children) labels(child, out);
}

TEST_F(LineDisplayTest, StatusBarTextIsInTheAccessibilityTree) {
    ASSERT_TRUE(gtk::available());
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    auto read = [&] {
        const gtk::AtkNode bar = gtk::tree(ui.p_status);
        EXPECT_EQ(bar.role, "statusbar");
        EXPECT_EQ(bar.name, "Status bar");
        std::vector<std::string> texts;
        labels(bar, texts);
        return texts;
    };
    EXPECT_EQ(read(), (std::vector<std::string>{"Not connected", "Nothing sent yet"}));

    rig.scan_and_connect();
    click(ui.bt_restart);
    ASSERT_TRUE(wait_lines(ui, 1));
    const std::vector<std::string> texts = read();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Connected to '" + rig.pty.slave_name() + "' \u2014 Config Cable");
    EXPECT_EQ(texts[1], last_frame_text(ui));
    EXPECT_NE(texts[1].find("Restart \u2192 all tubes"), std::string::npos);
}

}  // namespace
