#pragma once
// Shared pieces of the window controller tests: a private HOME per test, a guard that turns any
// unexpected modal dialog or wx assertion into a test failure instead of a hang, expectations
// that check a message box's text, title, buttons and icon, and helpers that drive the window as
// a user would (buttons, menu items, the event loop).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "gui/resources.h"
#include "gui/wx_ui.h"
#include "protocol/dmx.h"
#include "temp_dir.h"

namespace orven::gui_test {

inline wxString u8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
inline std::string utf8(const wxString& text) { return text.utf8_string(); }

// The tool's fixed message texts, written out as the user reads them.
namespace text {
inline const std::string NO_CABLE =
    "ORVEN\u2122 Config Cable not detected.\n"
    "Double check connection and make sure drivers are installed properly.";
inline const std::string NOT_CONNECTED =
    "ORVEN\u2122 Config Cable not connected.\nConnect a ORVEN\u2122 Config Cable first.";
inline const std::string TARGET_TUBE =
    "Invalid Target Tube Address.\n"
    "Please enter a value within in the range of 1 to 512 or check 'All Tubes'.";
inline const std::string TUBE_ADDRESS =
    "Invalid Tube Address.\nPlease enter a value within in the range of 1 to 512.";
inline const std::string FW_FILE_NOT_FOUND =
    "Invalid Firmware File.\nFirmware File does not exist. Select a proper file and try again.";
inline const std::string FW_UPDATE =
    "Tube Firmware Update.\nDo you really want to flash the tubes with a new firmware?";
inline const std::string LAST_TUBE_ADDRESS =
    "Restore Last Tube Address.\nDo you really want to restore the previous programmed tube addresses?";
inline const std::string FACTORY_RESET =
    "Factory Reset.\nDo you really want to execute a factory reset on connected tubes?";
inline const std::string FW_DONE = "Tube Firmware Update finished.";
inline const std::string NO_UPDATE = "No update available";
inline const std::string CHECK_FAILED = "Could not check for update.\nAre you connected to the internet?";

// The firmware question with the line naming the file (quoted), its size and the target below it.
inline std::string fw_update(const std::string& file, const std::string& size, const std::string& target) {
    return FW_UPDATE + "\n'" + file + "' (" + size + ") \u2192 " + target;
}
// The message after a completed transfer.
inline std::string fw_done(const std::string& file, const std::string& size, const std::string& target) {
    return FW_DONE + "\nSent " + size + " of '" + file + "' to " + target + ".";
}
}  // namespace text

// A message box expected by wxTEST_DIALOG: checks its text (exactly, or that it contains
// `text` when `contains` is set), title, buttons and icon, then answers with `answer`.
class ExpectMessage : public wxExpectModal<wxMessageDialog> {
public:
    ExpectMessage(std::string text, std::string title, long buttons, long icon, int answer = wxID_OK,
                  bool contains = false)
        : wxExpectModal<wxMessageDialog>(answer),
          text_(std::move(text)),
          title_(std::move(title)),
          buttons_(buttons),
          icon_(icon),
          contains_(contains) {
        m_description = u8("message \"" + text_ + "\"");
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        const std::string message = utf8(dlg->GetMessage());
        if (contains_) {
            EXPECT_NE(message.find(text_), std::string::npos) << "message: " << message;
        } else {
            EXPECT_EQ(message, text_);
        }
        EXPECT_EQ(utf8(dlg->GetTitle()), title_) << "message: " << message;
        const long style = dlg->GetMessageDialogStyle();
        EXPECT_EQ(style & (wxOK | wxYES_NO | wxCANCEL), buttons_) << "message: " << message;
        EXPECT_EQ(style & wxICON_MASK, icon_) << "message: " << message;
        EXPECT_EQ((style & wxNO_DEFAULT) != 0, no_default) << "message: " << message;
        EXPECT_EQ(dlg->GetParent() != nullptr, expect_parent) << "message: " << message;
        return m_id;
    }

public:
    bool expect_parent = true;
    // Whether No is the default button (a question about an action that cannot be undone).
    bool no_default = false;

private:
    std::string text_, title_;
    long buttons_, icon_;
    bool contains_;
};

inline ExpectMessage error_message(const std::string& text) {
    return ExpectMessage(text, "Error", wxOK, wxICON_ERROR);
}
// A question before an action that cannot be undone: Yes/No with No as the default button.
inline ExpectMessage question(const std::string& text, int answer) {
    ExpectMessage expected(text, "Warning", wxYES_NO, wxICON_EXCLAMATION, answer);
    expected.no_default = true;
    return expected;
}
inline ExpectMessage info_message(const std::string& text) {
    return ExpectMessage(text, "Info", wxOK, wxICON_INFORMATION);
}

// Any modal dialog that no wxTEST_DIALOG expects fails the test and is answered with Cancel, so
// a mistake never leaves the suite waiting for a click. Registered first, so the hooks of
// wxTEST_DIALOG (registered later) are asked before it.
class UnexpectedDialogGuard : public wxModalDialogHook {
public:
    UnexpectedDialogGuard() { Register(); }
    // While set, dialogs are really shown (a test that closes them itself).
    bool let_through = false;

protected:
    int Enter(wxDialog* dialog) override {
        if (let_through) return wxID_NONE;
        std::string what = utf8(dialog->GetTitle());
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) what += ": " + utf8(message->GetMessage());
        ADD_FAILURE() << "unexpected modal dialog " << what;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

inline void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                           const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << utf8(file) << ":" << line << " in " << utf8(func) << ": "
                  << utf8(cond) << " " << utf8(msg);
}

// HOME points at a fresh temporary folder while it lives, so ~/.orven is never touched.
class TempHome {
public:
    TempHome() {
        // GTK keeps its recently-used list here; without the folder it warns on every file pick.
        std::filesystem::create_directories(folder_.path() / ".local" / "share");
        if (const char* old = std::getenv("HOME")) old_home_ = old, had_home_ = true;
        setenv("HOME", folder_.path().c_str(), 1);
    }
    ~TempHome() {
        if (had_home_) setenv("HOME", old_home_.c_str(), 1); else unsetenv("HOME");
    }
    const std::filesystem::path& dir() const { return folder_.path(); }
    std::filesystem::path config_file() const { return folder_.path() / ".orven" / "dmx_config.ini"; }
    std::string config_text() const {
        std::ifstream in(config_file(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void write_config(const std::string& content) const {
        std::filesystem::create_directories(folder_.path() / ".orven");
        std::ofstream(config_file(), std::ios::binary) << content;
    }

private:
    test_support::TempDir folder_{"orven-gui-"};
    const std::filesystem::path& dir_ = folder_.path();
    std::string old_home_;
    bool had_home_ = false;
};

// Runs a real event loop until `done` holds or `timeout` passes; true if it holds.
inline bool run_loop_until(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (done()) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    wxGUIEventLoop loop;
    wxTimer poll;
    // ScheduleExit: the condition may come true while a nested loop runs (a message box that
    // stays up for a while); the loop ends once that one has.
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || std::chrono::steady_clock::now() >= deadline) loop.ScheduleExit();
    });
    poll.Start(10);
    loop.Run();
    poll.Stop();
    return done();
}

// Runs `action` from inside a running event loop, as a click in the program is handled (some
// toolkit dialogs tie themselves to the loop that is active when they are made).
inline void run_in_loop(const std::function<void()>& action) {
    wxGUIEventLoop loop;
    wxTimer once;
    once.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        action();
        loop.Exit();
    });
    once.StartOnce(1);
    loop.Run();
}

// Runs the event loop for about `time`.
inline void run_loop_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    run_loop_until([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}

// A click on a button, as the toolkit delivers it.
inline void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

// Enter in a text field (one that takes Enter), as the toolkit delivers it.
inline void press_enter(wxTextCtrl* field) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
    event.SetEventObject(field);
    event.SetString(field->GetValue());
    field->HandleWindowEvent(event);
}

// Picks an entry of a read-only list, as the user does.
inline void choose(wxComboBox* list, const std::string& entry) {
    const int index = list->FindString(u8(entry), true);
    ASSERT_NE(index, wxNOT_FOUND) << entry;
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    event.SetString(u8(entry));
    list->HandleWindowEvent(event);
}

// Ticks or unticks the check box and tells the window.
inline void set_check(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->HandleWindowEvent(event);
}

// Chooses a menu item as the user does (a check item toggles first).
inline void choose(wxFrame* frame, wxMenuItem* item) { frame->ProcessCommand(item); }

// One raised command event, arguments written as text ("7", "true", "W (Static)").
struct Event {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    out << e.name << "(";
    for (std::size_t i = 0; i < e.args.size(); ++i) out << (i ? ", " : "") << e.args[i];
    return out << ")";
}

inline Event to_event(const std::string& name, const EventArgs& args) {
    Event e{name, {}};
    for (const auto& arg : args) {
        if (auto* b = std::get_if<bool>(&arg)) e.args.push_back(*b ? "true" : "false");
        else if (auto* i = std::get_if<int>(&arg)) e.args.push_back(std::to_string(*i));
        else e.args.push_back(std::get<std::string>(arg));
    }
    return e;
}

// Base for the window's tests: the private HOME, the guards, and the window built in it.
class WindowTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        old_assert_ = wxSetAssertHandler(&fail_on_assert);
        guard_ = std::make_unique<UnexpectedDialogGuard>();
    }
    void TearDown() override {
        guard_.reset();
        wxSetAssertHandler(old_assert_);
    }
    // A new window in this test's HOME, recording its events into `events`.
    std::unique_ptr<WX_UI> make_window() {
        auto window = std::make_unique<WX_UI>();
        window->set_event_cb([this](const std::string& name, const EventArgs& args) {
            events.push_back(to_event(name, args));
        });
        return window;
    }

    TempHome home;
    std::vector<Event> events;
    std::unique_ptr<UnexpectedDialogGuard> guard_;

private:
    wxAssertHandler_t old_assert_ = nullptr;
};

// One window built for each test, in the test's HOME.
class OneWindowTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        ui = make_window();
    }
    void TearDown() override {
        ui.reset();
        WindowTestBase::TearDown();
    }
    std::unique_ptr<WX_UI> ui;
};

}  // namespace orven::gui_test
