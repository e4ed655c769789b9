// A Connect that fails says why: an "Error" naming the port, the cause in plain words and what to
// do, for each cause as the system reports it (through a port that fails its open as the system
// does), and for real on pseudo-terminals and devices: a port another program holds, a device
// given with --port that does not exist, a device that is no serial port. The status stays
// "Not Connected". Port names that are long, not UTF-8 or hold controls are quoted short and
// escaped, and the message stays within the screen with the system's reason in it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <wx/display.h>

#include "base/text.h"
#include "gtk_probe.h"
#include "press_return.h"

#include "listed_ports.h"
#include "recording_port.h"
#include "window_rig.h"

using namespace orven;

using namespace gui_test;

namespace {

class ConnectFailureTest : public WindowTestBase {};

// An "Error" message with OK only, holding `part`.
ExpectMessage connect_error(const std::string& part) {
    return ExpectMessage(part, "Error", wxOK, wxICON_ERROR, wxID_OK, true);
}

// Takes an "Error" message with OK only and keeps its text.
class CaptureError : public wxExpectModal<wxMessageDialog> {
public:
    explicit CaptureError(std::string* text) : wxExpectModal<wxMessageDialog>(wxID_OK), text_(text) {
        m_description = "an error message";
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *text_ = utf8(dlg->GetMessage());
        EXPECT_EQ(utf8(dlg->GetTitle()), "Error");
        EXPECT_EQ(dlg->GetMessageDialogStyle() & wxICON_MASK, wxICON_ERROR);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxOK | wxYES_NO | wxCANCEL), wxOK);
        return m_id;
    }

private:
    std::string* text_;
};

// A failure message starts with the port and holds each of `parts`.
void expect_failure_text(const std::string& text, const std::string& port, const std::vector<std::string>& parts) {
    EXPECT_EQ(text.rfind("Could not connect to '" + port + "'.\n", 0), 0u) << text;
    for (const std::string& part : parts) EXPECT_NE(text.find(part), std::string::npos) << part << "\nin: " << text;
}

TEST_F(ConnectFailureTest, EachCauseAsTheSystemReportsItIsToldWithItsFix) {
    struct Row {
        const char* cause;
        int error_number;
        std::vector<std::string> parts;  // the cause in words, the fix
        const char* status_words;
    };
    const Row rows[] = {
        {"unplugged since the scan", ENOENT,
         {"does not exist (any more): the cable was unplugged since the scan", "press Scan and connect again"},
         "no such port"},
        {"no such device", ENODEV, {"does not exist (any more)"}, "no such port"},
        {"permission", EACCES,
         {"Permission denied: this user may not open the port", "udev rule", "70-orven-config-cable.rules",
          "dialout group", "log in again"},
         "permission denied"},
        {"busy", EBUSY, {"The port is busy: another program holds it", "Close the other program"}, "busy"},
        {"not a serial port", ENOTTY, {"This device is not a serial port", "press Scan"}, "not a serial port"},
        {"anything else", EIO, {"The port could not be opened", "Check the cable"}, "could not be opened"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        auto port = std::make_unique<test_support::RecordingPort>();
        port->fail_opens(row.error_number, "cannot open /dev/ttyUSB0: " + std::string(std::strerror(row.error_number)));
        WindowRig::Parts parts;
        parts.serial_port = std::move(port);
        parts.ports = [](const std::string&) {
            return std::make_shared<test_support::ListedPorts>(std::vector<PortInfo>{
                {"/dev/ttyUSB0", "ORVEN Config Cable", "USB VID:PID=0403:6001 SER=A1 ORVEN"}});
        };
        WindowRig rig(std::move(parts));
        WX_UI& ui = *rig.ui;
        click(ui.bt_scan);
        ASSERT_EQ(ui.cable_names(), std::vector<std::string>{"/dev/ttyUSB0"});

        std::string shown;
        wxTEST_DIALOG(click(ui.bt_connect), CaptureError(&shown));
        expect_failure_text(shown, "/dev/ttyUSB0", row.parts);
        // The system's own words close the message.
        EXPECT_NE(shown.find("\nThe system said: cannot open /dev/ttyUSB0: " + std::string(std::strerror(row.error_number))),
                  std::string::npos)
            << shown;

        EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Not Connected");
        EXPECT_EQ(utf8(ui.bt_connect->GetLabel()), "Connect");
        EXPECT_TRUE(ui.bt_connect->IsEnabled());
        EXPECT_EQ(utf8(ui.lb_connection->GetLabel()),
                  std::string("Not connected: could not open '/dev/ttyUSB0' (") + row.status_words + ")");
        EXPECT_FALSE(rig.comm->cable().is_connected());
        // Nothing is remembered of a port that could not be opened.
        EXPECT_EQ(ui.settings().last_port, "");
    }
}

TEST_F(ConnectFailureTest, PortHeldByAnotherProgramIsBusy) {
    WindowRig rig;
    WX_UI& ui = *rig.ui;
    // Another program has the pseudo-terminal open as a serial port (exclusively).
    std::unique_ptr<SerialPort> other = make_serial_port();
    other->open(rig.pty.slave_name());
    click(ui.bt_scan);
    wxTEST_DIALOG(click(ui.bt_connect),
                  connect_error("Could not connect to '" + rig.pty.slave_name() +
                                "'.\nThe port is busy: another program holds it."));
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Not Connected");

    // Once the other program lets go, Connect works.
    other->close();
    click(ui.bt_connect);
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Connected");
}

TEST_F(ConnectFailureTest, GivenDevicesThatCannotBeOpenedSayWhy) {
    struct Row {
        std::string device;
        std::string said;
    };
    const Row rows[] = {
        {"/dev/orven-no-such-port", "The port does not exist (any more)"},
        {"/dev/null", "This device is not a serial port."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        WindowRig rig({row.device});
        WX_UI& ui = *rig.ui;
        click(ui.bt_scan);
        ASSERT_EQ(ui.cable_names().front(), row.device);  // given with --port: listed first, chosen
        wxTEST_DIALOG(click(ui.bt_connect),
                      connect_error("Could not connect to '" + row.device + "'.\n" + row.said));
        EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Not Connected");
        EXPECT_FALSE(rig.comm->cable().is_connected());
    }
}

// Every line of a message is short, valid UTF-8 and free of control characters.
void expect_tame(const std::string& text) {
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        EXPECT_LE(line.size(), 400u) << line.substr(0, 80);
        EXPECT_FALSE(has_control_character(line)) << line;
        from = end + 1;
    }
}

TEST_F(ConnectFailureTest, HostilePortNamesAreQuotedShortAndEscapedAndTheReasonStays) {
    struct Row {
        const char* label;
        std::string port;
        std::string quoted;  // how the message names it, in its first line
    };
    const std::string long_name = "/dev/" + std::string(10 * 1024, 'p');
    const Row rows[] = {
        {"10 KB", long_name, "'/dev/" + std::string(54, 'p') + "\u2026'"},
        {"terminal controls", "/dev/\x1b]0;x\x07tty", "'/dev/\\x1B]0;x\\x07tty'"},
        {"not UTF-8", "/dev/orven-\xff\xfe", "'/dev/orven-\\xFF\\xFE'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The system's words name the port, as the line reports them.
        const std::string text = WX_UI::connect_failure_text(
            row.port, fail(ConnectError::other, "cannot open " + row.port + ": File name too long"));
        EXPECT_EQ(text.rfind("Could not connect to " + row.quoted + ".\n", 0), 0u) << text;
        EXPECT_NE(text.find("The system said: cannot open " + row.quoted + ": File name too long"), std::string::npos)
            << text;
        expect_tame(text);
    }
}

// A device given with --port whose name is 10 KB long: the error fits the screen and still says
// why; the list entry and the status bar name it short.
TEST_F(ConnectFailureTest, ATenKilobytePortNameGivesAMessageThatFitsTheScreen) {
    const std::string name = "/dev/" + std::string(10 * 1024, 'p');
    WindowRig rig({name});
    WX_UI& ui = *rig.ui;
    click(ui.bt_scan);
    ASSERT_EQ(ui.cable_names().front(), name);
    EXPECT_LE(utf8(ui.cb_cables->GetString(0)).size(), 120u);

    // Shown for real: its width once it is on the screen; Return takes OK.
    guard_->let_through = true;
    int width = -1;
    std::string text;
    PressReturn press;
    press.on_shown = [&](wxDialog* dialog) {
        width = gtk::allocated_width(dialog);
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) text = utf8(message->GetMessage());
    };
    click(ui.bt_connect);
    ASSERT_NE(press.pressed_in, nullptr) << "the message was not shown";
    EXPECT_GT(width, 0);
    EXPECT_LE(width, wxDisplay(static_cast<unsigned>(0)).GetGeometry().width) << text;
    EXPECT_NE(text.find(std::strerror(ENAMETOOLONG)), std::string::npos) << text;
    expect_tame(text);
    EXPECT_LE(utf8(ui.lb_connection->GetLabel()).size(), 120u);
    EXPECT_EQ(utf8(ui.lb_status->GetLabel()), "Not Connected");
}

// A device name that is not UTF-8: listed and told escaped, never as an empty text.
TEST_F(ConnectFailureTest, APortNameThatIsNotUtf8IsShownEscaped) {
    const std::string name = "/dev/orven-\xff\xfe-nothing";
    WindowRig rig({name});
    WX_UI& ui = *rig.ui;
    click(ui.bt_scan);
    ASSERT_EQ(ui.cable_names().front(), name);
    EXPECT_EQ(utf8(ui.cb_cables->GetString(0)), "orven-\\xFF\\xFE-nothing \u2014 given with --port");
    EXPECT_EQ(utf8(ui.cb_cables->GetStringSelection()), utf8(ui.cb_cables->GetString(0)));

    std::string shown;
    wxTEST_DIALOG(click(ui.bt_connect), CaptureError(&shown));
    expect_failure_text(shown, "/dev/orven-\\xFF\\xFE-nothing", {"The port does not exist (any more)"});
    EXPECT_EQ(utf8(ui.lb_connection->GetLabel()),
              "Not connected: could not open '/dev/orven-\\xFF\\xFE-nothing' (no such port)");
}

}  // namespace
