#pragma once
// The window controller: validates input, raises command events for the Communicator, mirrors
// the cable's state and shows the tool's messages and dialogs.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/busyinfo.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "communicator.h"
#include "settings.h"
#include "ui.h"

class WX_UI : public main_window, public View {
public:
    // RGBW tube LED modes, in list order.
    static const std::vector<std::string> RGBW_LED_MODES;
    // TW tube LED modes, in list order.
    static const std::vector<std::string> TW_LED_MODES;

    // Creates the wxWidgets application object when none exists yet, then builds and shows the
    // window and reads the settings.
    WX_UI();
    ~WX_UI() override;

    // View
    void set_event_cb(EventCallback cb) override;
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

    // Ends the event loop.
    void exit();

    // 1..512, ALL_TUBES, or -2 (not connected, told) / -1 (invalid address, told).
    int get_target_tube();

    // Settings file
    void read_config();
    void create_config();
    void write_config();

    void check_for_update();

    // Replaceable for tests: how the help page is opened.
    std::function<bool(const wxString& url)> open_browser;

    // Remembered values (mirrored in the settings file).
    int static_r = 0, static_g = 0, static_b = 0, static_w = 0;
    int static_tw_level = 0, static_tw_balance = 0;
    bool auto_scan = false, auto_connect = false, auto_set = false, list_all = false;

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
    EventCallback event_cb;
    std::atomic<double> fw_update_progress{0.0};
    wxIcon icon;
    std::unique_ptr<wxBusyInfo> wait_box;
    std::unique_ptr<wxBusyCursor> wait_cursor;
    std::unique_ptr<wxTimer> fw_update_timer;
    wxGenericProgressDialog* update_dlg = nullptr;
};
