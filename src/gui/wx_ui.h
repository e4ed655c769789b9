#pragma once
// The window controller: validates input, raises command events for the Communicator, mirrors
// the cable's state and shows the tool's messages and dialogs.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/busyinfo.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/view.h"
#include "gui/ui.h"
#include "services/settings.h"

namespace orven {

// Pictures, relative to the directory of the program's own executable.
inline constexpr const char* LOGO = "res/logo_sm.png";
inline constexpr const char* GRADIENT_W = "res/gradient_w.png";
inline constexpr const char* GRADIENT_TW = "res/gradient_tw.png";
inline constexpr const char* ICON = "res/icon.png";

// Absolute path of a picture (LOGO, GRADIENT_W, ...) for a program in exe_dir: beside the program
// when it is there, else in exe_dir/../share/orven-dmx-config (an installed tree), else the place
// beside the program.
wxString find_resource(const wxString& exe_dir, const char* relative);

// A whole decimal number in lo..hi; blanks around it are allowed, nothing else. Empty when the
// text is not such a number (or does not fit).
std::optional<int> parse_whole_number(std::string_view text, int lo, int hi);

namespace wx_ui_detail {
// Built before the window: creates and initialises the wxWidgets application object when the
// process has none yet (the program), and reuses the existing one otherwise (the tests).
class AppOwner {
protected:
    AppOwner();
    ~AppOwner();
    AppOwner(const AppOwner&) = delete;
    AppOwner& operator=(const AppOwner&) = delete;

    wxAppConsole* app = nullptr;

private:
    bool owns_app_ = false;
};
}  // namespace wx_ui_detail

class WX_UI : private wx_ui_detail::AppOwner, public main_window, public View {
public:
    // Creates the wxWidgets application object when none exists yet, then builds and shows the
    // window and reads the settings. Throws std::runtime_error when the window system cannot be
    // started (no display).
    WX_UI();
    ~WX_UI() override;

    // View
    void set_event_cb(EventCallback cb) override;
    // Tells a settings notice (if any), scans when auto_scan is on, runs the event loop until
    // the user quits, then prints "UI Exit".
    void start() override;
    void cable_scan_start() override;
    void cable_scan_stop(const std::vector<std::string>& cables) override;
    void cable_connected() override;
    void cable_disconnected() override;
    std::array<int, 3> show_color_dialog_rgb() override;
    int show_color_dialog_w() override;
    std::array<int, 2> show_color_dialog_tw() override;
    void show_fw_update_dlg() override;
    void set_fw_update_progress(double value) override;
    void fw_update_failed(const std::string& reason) override;
    void cable_lost(const std::string& reason) override;
    void cable_connect_failed(const std::string& port, const ConnectResult& result) override;
    void line_report(const SendReport& report) override;
    void cables_changed(const std::vector<PortInfo>& cables) override;
    void post_to_gui(std::function<void()> task) override;

    // Ends the event loop.
    void exit();

    // 1..512, ALL_TUBES, or -2 (not connected, told) / -1 (invalid address, told).
    int get_target_tube();

    // Settings file
    void read_config();
    void create_config();
    void write_config();
    // What read_config found worth telling the user (told once, by start()); empty if nothing.
    const std::string& settings_notice() const { return settings_notice_; }

    // Firmware progress display
    void fw_update_timer_cb(wxTimerEvent& event);
    double get_fw_update_progress() const { return fw_update_progress.load(); }
    wxGenericProgressDialog* progress_dialog() const { return update_dlg; }
    wxTimer* progress_timer() const { return fw_update_timer.get(); }

    void check_for_update();

    // Replaceable for tests: where the version file is fetched from, how the help page is
    // opened and how the about box is shown.
    std::string update_url;
    std::function<bool(const wxString& url)> open_browser;
    std::function<void(const wxAboutDialogInfo& info, wxWindow* parent)> show_about_box;

    // Remembered values (mirrored in the settings file).
    int static_r = 0, static_g = 0, static_b = 0, static_w = 0;
    int static_tw_level = 0, static_tw_balance = 0;
    bool auto_scan = false, auto_connect = false, auto_set = false, list_all = false;

    // The window icon (also shown in the about box).
    const wxIcon& get_icon() const { return icon; }
    // Absolute path of a picture (LOGO, GRADIENT_W, ...) for this program: find_resource with
    // the directory of the running executable.
    static wxString resource_path(const char* relative);

protected:
    void on_scan(wxCommandEvent& event) override;
    void on_connect(wxCommandEvent& event) override;
    void on_all_tubes(wxCommandEvent& event) override;
    void on_live_mode(wxCommandEvent& event) override;
    void on_config_mode(wxCommandEvent& event) override;
    void on_test_mode(wxCommandEvent& event) override;
    void on_tube_type(wxCommandEvent& event) override;
    void on_set_led_mode(wxCommandEvent& event) override;
    void on_set_tube_address(wxCommandEvent& event) override;
    void on_decrease(wxCommandEvent& event) override;
    void on_increase(wxCommandEvent& event) override;
    void on_restart(wxCommandEvent& event) override;
    void on_signalize_address(wxCommandEvent& event) override;
    void on_sync(wxCommandEvent& event) override;
    void on_signalize_firmware(wxCommandEvent& event) override;
    void on_set_auto_blackout(wxCommandEvent& event) override;
    void on_enter_bootloader(wxCommandEvent& event) override;
    void on_start_firmware_update(wxCommandEvent& event) override;
    void on_exit(wxCommandEvent& event) override;
    void on_auto_scan(wxCommandEvent& event) override;
    void on_auto_connect(wxCommandEvent& event) override;
    void on_auto_set(wxCommandEvent& event) override;
    void on_list_all_cable_ports(wxCommandEvent& event) override;
    void on_restore_last_tube_address(wxCommandEvent& event) override;
    void on_factory_reset(wxCommandEvent& event) override;
    void on_check_for_updates(wxCommandEvent& event) override;
    void on_help(wxCommandEvent& event) override;
    void on_about(wxCommandEvent& event) override;

private:
    static void dummy_cb(const std::string&, const EventArgs&) {}
    void raise(const EventName& event, EventArgs args);
    void on_close(wxCloseEvent& event);
    void step_address(bool increase);
    void run_target_command(const EventName& event);
    void close_fw_update_dlg();
    void end_failed_fw_update();
    AppSettings current_settings() const;

    // Messages (modal, parent the main window). The questions return true only for Yes.
    int show_message(const char* text, const char* title, long style);
    void msg_no_cable();
    void msg_not_connected();
    void msg_target_tube();
    void msg_tube_address();
    void msg_fw_file_not_found();
    bool msg_fw_update();
    bool msg_last_tube_address();
    bool msg_factory_reset();
    void msg_cable_lost();
    void msg_fw_update_failed();
    void msg_settings_notice(const std::string& notice);
    void dlg_no_update();
    void dlg_update_available(const std::string& version);
    void dlg_update_check_failed();

    EventCallback event_cb;
    std::atomic<double> fw_update_progress{0.0};
    wxIcon icon;
    std::unique_ptr<wxBusyInfo> wait_box;
    std::unique_ptr<wxBusyCursor> wait_cursor;
    std::unique_ptr<wxTimer> fw_update_timer;
    wxGenericProgressDialog* update_dlg = nullptr;
    bool updating_dlg_ = false;
    std::string settings_notice_;
};

}  // namespace orven
