#include "gui/wx_ui.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>

#include <wx/colordlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "app/init.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"
#include "services/update_check.h"

namespace orven {

namespace {

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string to_utf8(const wxString& text) { return text.utf8_string(); }

const char* const APP_NAME = "ORVEN\u2122 - DMX Config Tool";

}  // namespace

std::optional<int> parse_whole_number(std::string_view text, int lo, int hi) {
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return std::nullopt;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < lo || value > hi) return std::nullopt;
    return static_cast<int>(value);
}

// ---- The application object ------------------------------------------------------------------

namespace wx_ui_detail {

AppOwner::AppOwner() {
    if (!wxTheApp) {
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "orven-dmx-config";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv)) {
            throw std::runtime_error("The window system could not be started (is there a display?)");
        }
        if (!wxTheApp->CallOnInit()) {
            wxEntryCleanup();
            throw std::runtime_error("The window system could not be initialised");
        }
        owns_app_ = true;
    }
    app = wxTheApp;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
}

AppOwner::~AppOwner() {
    if (owns_app_ && wxTheApp) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
}

}  // namespace wx_ui_detail

// ---- Construction ------------------------------------------------------------------------------

wxString find_resource(const wxString& exe_dir, const char* relative) {
    auto under = [&](const wxString& dir) {
        wxFileName file(dir + wxFileName::GetPathSeparator() + utf8(relative));
        file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        return file.GetFullPath();
    };
    // Beside the program: the build tree, or a folder the program was unpacked into.
    const wxString beside = under(exe_dir);
    if (wxFileName::FileExists(beside)) return beside;
    // Installed: <prefix>/bin/orven-dmx-config with its pictures in <prefix>/share/orven-dmx-config.
    const wxString sep = wxFileName::GetPathSeparator();
    const wxString shared = under(exe_dir + sep + ".." + sep + "share" + sep + "orven-dmx-config");
    if (wxFileName::FileExists(shared)) return shared;
    // Neither: the place beside the program, so a message about a missing picture names it.
    return beside;
}

wxString WX_UI::resource_path(const char* relative) {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return find_resource(exe.GetPath(), relative);
}

namespace {

// Loads a picture quietly: a missing or broken file leaves the picture empty instead of popping
// up a log window.
wxBitmap load_picture(const char* relative) {
    wxLogNull quiet;
    wxBitmap bitmap;
    bitmap.LoadFile(WX_UI::resource_path(relative), wxBITMAP_TYPE_PNG);
    return bitmap;
}

void fill_list(wxComboBox* list, std::span<const LedMode> modes) {
    list->Clear();
    for (const LedMode& mode : modes) list->Append(utf8(mode.name));
    list->SetSelection(0);
}

}  // namespace

WX_UI::WX_UI() : main_window(nullptr) {
    update_url = UPDATE_URL;
    open_browser = [](const wxString& url) { return wxLaunchDefaultBrowser(url); };
    show_about_box = [](const wxAboutDialogInfo& info, wxWindow* parent) { wxAboutBox(info, parent); };

    read_config();

    st_auto_scan->Check(auto_scan);
    st_auto_connect->Check(auto_connect);
    st_auto_set->Check(auto_set);
    st_list_all_cable_ports->Check(list_all);

    fill_list(cb_led_mode, RGBW_LED_MODES);

    SetTitle(utf8(std::string(APP_NAME) + " - V" + std::string(APP_VERSION)));

    const wxBitmap picture = load_picture(ICON);
    if (picture.IsOk()) icon.CopyFromBitmap(picture);
    if (icon.IsOk()) SetIcon(icon);
    const wxBitmap logo = load_picture(LOGO);
    if (logo.IsOk()) bm_logo->SetBitmap(logo);

    // Closing the window ends the event loop; the window itself belongs to the Communicator
    // and is deleted by it, never by the toolkit.
    Bind(wxEVT_CLOSE_WINDOW, &WX_UI::on_close, this);

    Fit();
    Show();
    Refresh();

    event_cb = &WX_UI::dummy_cb;
}

WX_UI::~WX_UI() {
    if (fw_update_timer) fw_update_timer->Stop();
    close_fw_update_dlg();
    wait_box.reset();
    wait_cursor.reset();
}

// ---- Operations used by the Communicator ------------------------------------------------------

void WX_UI::set_event_cb(EventCallback cb) { event_cb = cb ? std::move(cb) : EventCallback(&WX_UI::dummy_cb); }

void WX_UI::raise(const EventName& event, EventArgs args) {
    if (event_cb) event_cb(std::string(event.name), args);
}

void WX_UI::start() {
    if (!settings_notice_.empty()) {
        std::string notice = std::move(settings_notice_);
        settings_notice_.clear();
        msg_settings_notice(notice);
    }
    if (auto_scan) {
        wxCommandEvent event(wxEVT_BUTTON, bt_scan->GetId());
        on_scan(event);
    }
    app->OnRun();
    std::cout << "UI Exit" << std::endl;
}

void WX_UI::exit() {
    if (app) app->ExitMainLoop();
}

void WX_UI::on_close(wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    Hide();
    exit();
}

void WX_UI::cable_scan_start() {
    cb_cables->Clear();
    wait_box.reset();
    wait_cursor.reset();
    wait_cursor = std::make_unique<wxBusyCursor>();
    wait_box = std::make_unique<wxBusyInfo>(utf8("Scanning for ORVEN\u2122 Config Cables"), this);
}

void WX_UI::cable_scan_stop(const std::vector<std::string>& cables) {
    wait_box.reset();
    wait_cursor.reset();
    if (!cables.empty()) {
        for (const auto& cable : cables) cb_cables->Append(utf8(cable));
        cb_cables->SetSelection(0);
        bt_connect->Enable();
    } else {
        bt_connect->Disable();
        msg_no_cable();
    }
}

void WX_UI::cable_connected() {
    bt_connect->SetLabel(utf8("Disconnect"));
    lb_status->SetLabel(utf8("Connected"));
    lb_status->GetParent()->Layout();
}

void WX_UI::cable_disconnected() {
    bt_connect->SetLabel(utf8("Connect"));
    lb_status->SetLabel(utf8("Not Connected"));
    lb_status->GetParent()->Layout();
}

void WX_UI::cable_lost(const std::string& /*reason*/) {
    // Arrives on the transmitter thread: widgets are only touched on the GUI thread.
    CallAfter([this] {
        cable_disconnected();
        msg_cable_lost();
    });
}

// Not shown yet: a failed connect stays silent, sent frames and device changes change nothing
// on screen.
void WX_UI::cable_connect_failed(const std::string& /*port*/, const ConnectResult& /*result*/) {}
void WX_UI::line_report(const SendReport& /*report*/) {}
void WX_UI::cables_changed(const std::vector<PortInfo>& /*cables*/) {}

void WX_UI::post_to_gui(std::function<void()> task) { CallAfter(std::move(task)); }

// ---- Target and handlers ----------------------------------------------------------------------

int WX_UI::get_target_tube() {
    if (lb_status->GetLabel() == utf8("Not Connected")) {
        msg_not_connected();
        return -2;
    }
    if (cb_all_tubes->IsChecked()) return ALL_TUBES;
    if (auto target = parse_whole_number(to_utf8(en_target_tube->GetValue()), 1, 512)) return *target;
    msg_target_tube();
    return -1;
}

void WX_UI::run_target_command(const EventName& event) {
    const int tt = get_target_tube();
    if (tt > 0) raise(event, {tt});
}

void WX_UI::on_scan(wxCommandEvent&) { raise(list_all ? events::SCAN_ALL : events::SCAN, {auto_connect}); }

void WX_UI::on_connect(wxCommandEvent&) { raise(events::CONNECT, {to_utf8(cb_cables->GetStringSelection())}); }

void WX_UI::on_all_tubes(wxCommandEvent&) {
    if (cb_all_tubes->IsChecked()) {
        en_target_tube->Disable();
        en_target_tube->ChangeValue(wxString());
    } else {
        en_target_tube->Enable();
        en_target_tube->ChangeValue(utf8("1"));
    }
}

void WX_UI::on_live_mode(wxCommandEvent&) { run_target_command(events::LIVE_MODE); }
void WX_UI::on_config_mode(wxCommandEvent&) { run_target_command(events::CONFIG_MODE); }
void WX_UI::on_test_mode(wxCommandEvent&) { run_target_command(events::TEST_MODE); }

void WX_UI::on_tube_type(wxCommandEvent&) {
    if (cb_tube_type->GetSelection() == 0) {
        fill_list(cb_led_mode, RGBW_LED_MODES);
        bt_increase->SetLabel(utf8("+3"));
        bt_decrease->SetLabel(utf8("-3"));
    } else {
        fill_list(cb_led_mode, TW_LED_MODES);
        bt_increase->SetLabel(utf8("+2"));
        bt_decrease->SetLabel(utf8("-2"));
    }
    bt_increase->GetParent()->Layout();
}

void WX_UI::on_set_led_mode(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt > 0) raise(events::LED_MODE, {tt, to_utf8(cb_led_mode->GetStringSelection())});
}

void WX_UI::on_set_tube_address(wxCommandEvent&) {
    const int tt = get_target_tube();
    const auto address = parse_whole_number(to_utf8(en_tube_address->GetValue()), 1, 512);
    if (!address) {
        msg_tube_address();
        return;
    }
    if (tt > 0) raise(events::TUBE_ADDRESS, {tt, *address});
}

void WX_UI::step_address(bool increase) {
    const auto address = parse_whole_number(to_utf8(en_tube_address->GetValue()), 1, 512);
    if (!address) {
        msg_tube_address();
        return;
    }
    wxButton* button = increase ? bt_increase : bt_decrease;
    // The button shows the signed step ("-3", "+2", ...).
    const int step = parse_whole_number(to_utf8(button->GetLabel()), -512, 512).value_or(0);
    int value = *address + step;
    if (increase) {
        if (value > 512) value = 512;
    } else {
        if (value < 1) value = 1;
    }
    en_tube_address->ChangeValue(wxString::Format("%d", value));
    if (auto_set) {
        wxCommandEvent event(wxEVT_BUTTON, bt_set_tube_address->GetId());
        on_set_tube_address(event);
    }
}

void WX_UI::on_decrease(wxCommandEvent&) { step_address(false); }
void WX_UI::on_increase(wxCommandEvent&) { step_address(true); }

void WX_UI::on_restart(wxCommandEvent&) { run_target_command(events::RESTART); }
void WX_UI::on_signalize_address(wxCommandEvent&) { run_target_command(events::SIGNALIZE_ADDRESS); }
void WX_UI::on_sync(wxCommandEvent&) { run_target_command(events::SYNC); }
void WX_UI::on_signalize_firmware(wxCommandEvent&) { run_target_command(events::SIGNALIZE_FIRMWARE); }
void WX_UI::on_enter_bootloader(wxCommandEvent&) { run_target_command(events::ENTER_BOOTLOADER); }

void WX_UI::on_set_auto_blackout(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt > 0) raise(events::AUTO_BLACKOUT, {tt, to_utf8(cb_auto_blackout->GetStringSelection())});
}

void WX_UI::on_start_firmware_update(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt <= 0) return;
    const wxString path = fp_fw_file->GetPath();
    if (path.empty() || !wxFileName::Exists(path)) {
        msg_fw_file_not_found();
        return;
    }
    if (msg_fw_update()) raise(events::START_FW_UPDATE, {tt, to_utf8(path)});
}

void WX_UI::on_restore_last_tube_address(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt <= 0) return;
    if (msg_last_tube_address()) raise(events::RESTORE_TUBE_ADDRESS, {tt});
}

void WX_UI::on_factory_reset(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt <= 0) return;
    if (msg_factory_reset()) raise(events::FACTORY_RESET, {tt});
}

void WX_UI::on_exit(wxCommandEvent&) { exit(); }

// ---- Messages ---------------------------------------------------------------------------------

int WX_UI::show_message(const char* text, const char* title, long style) {
    wxMessageDialog dialog(this, utf8(text), utf8(title), style);
    return dialog.ShowModal();
}

void WX_UI::msg_no_cable() {
    show_message("ORVEN\u2122 Config Cable not detected.\n"
                 "Double check connection and make sure drivers are installed properly.",
                 "Warning", wxOK | wxICON_EXCLAMATION);
}

void WX_UI::msg_not_connected() {
    show_message("ORVEN\u2122 Config Cable not connected.\nConnect a ORVEN\u2122 Config Cable first.",
                 "Error", wxOK | wxICON_ERROR);
}

void WX_UI::msg_target_tube() {
    show_message("Invalid Target Tube Address.\n"
                 "Please enter a value within in the range of 1 to 512 or check 'All Tubes'.",
                 "Error", wxOK | wxICON_ERROR);
}

void WX_UI::msg_tube_address() {
    show_message("Invalid Tube Address.\nPlease enter a value within in the range of 1 to 512.", "Error",
                 wxOK | wxICON_ERROR);
}

void WX_UI::msg_fw_file_not_found() {
    show_message("Invalid Firmware File.\n"
                 "Firmware File does not exist. Select a proper file and try again.",
                 "Error", wxOK | wxICON_ERROR);
}

bool WX_UI::msg_fw_update() {
    return show_message("Tube Firmware Update.\n"
                        "Do you really want to flash the tubes with a new firmware?",
                        "Warning", wxYES_NO | wxICON_EXCLAMATION) == wxID_YES;
}

bool WX_UI::msg_last_tube_address() {
    return show_message("Restore Last Tube Address.\n"
                        "Do you really want to restore the previous programmed tube addresses?",
                        "Warning", wxYES_NO | wxICON_EXCLAMATION) == wxID_YES;
}

bool WX_UI::msg_factory_reset() {
    return show_message("Factory Reset.\nDo you really want to execute a factory reset on connected tubes?",
                        "Warning", wxYES_NO | wxICON_EXCLAMATION) == wxID_YES;
}

void WX_UI::msg_cable_lost() {
    show_message("ORVEN\u2122 Config Cable lost.\n"
                 "The connection to the cable was interrupted. Check the cable and connect again.",
                 "Error", wxOK | wxICON_ERROR);
}

void WX_UI::msg_fw_update_failed() {
    show_message("Tube Firmware Update failed.\n"
                 "The transfer did not complete. The tubes may need the firmware update again.",
                 "Error", wxOK | wxICON_ERROR);
}

void WX_UI::msg_settings_notice(const std::string& notice) {
    show_message(notice.c_str(), "Warning", wxOK | wxICON_EXCLAMATION);
}

// ---- Settings ---------------------------------------------------------------------------------

AppSettings WX_UI::current_settings() const {
    AppSettings settings;
    settings.static_r = static_r;
    settings.static_g = static_g;
    settings.static_b = static_b;
    settings.static_w = static_w;
    settings.static_tw_level = static_tw_level;
    settings.static_tw_balance = static_tw_balance;
    settings.auto_scan = auto_scan;
    settings.auto_connect = auto_connect;
    settings.auto_set = auto_set;
    settings.list_all = list_all;
    return settings;
}

void WX_UI::read_config() {
    LoadResult loaded = load_settings(config_path());
    if (!loaded.file_existed) create_config();
    const AppSettings& s = loaded.settings;
    static_r = s.static_r;
    static_g = s.static_g;
    static_b = s.static_b;
    static_w = s.static_w;
    static_tw_level = s.static_tw_level;
    static_tw_balance = s.static_tw_balance;
    auto_scan = s.auto_scan;
    auto_connect = s.auto_connect;
    auto_set = s.auto_set;
    list_all = s.list_all;
    settings_notice_ = loaded.notice;
    const std::string error = store_settings(config_path(), current_settings());
    if (!error.empty() && settings_notice_.empty()) {
        settings_notice_ = "The settings could not be saved; changes will be lost when the tool ends.\n" + error;
    }
}

void WX_UI::create_config() {
    // store_settings makes the folder and adds whatever sections are missing.
    write_config();
}

void WX_UI::write_config() {
    // A settings file that cannot be written is not fatal: the tool works on with its fields.
    store_settings(config_path(), current_settings());
}

void WX_UI::on_auto_scan(wxCommandEvent&) {
    auto_scan = st_auto_scan->IsChecked();
    write_config();
}

void WX_UI::on_auto_connect(wxCommandEvent&) {
    auto_connect = st_auto_connect->IsChecked();
    write_config();
}

void WX_UI::on_auto_set(wxCommandEvent&) {
    auto_set = st_auto_set->IsChecked();
    write_config();
}

void WX_UI::on_list_all_cable_ports(wxCommandEvent&) {
    list_all = st_list_all_cable_ports->IsChecked();
    write_config();
}

// ---- Static colour dialogs --------------------------------------------------------------------

std::array<int, 3> WX_UI::show_color_dialog_rgb() {
    wxColourData data;
    auto channel = [](int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); };
    data.SetColour(wxColour(channel(static_r), channel(static_g), channel(static_b), wxALPHA_OPAQUE));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return {-1, -1, -1};
    const wxColour chosen = dialog.GetColourData().GetColour();
    static_r = chosen.Red();
    static_g = chosen.Green();
    static_b = chosen.Blue();
    write_config();
    return {static_r, static_g, static_b};
}

int WX_UI::show_color_dialog_w() {
    dlg_static_w dialog(this);
    wxBitmap gradient = load_picture(GRADIENT_W);
    if (gradient.IsOk()) dialog.bm_gradient->SetBitmap(gradient);
    dialog.sl_level->SetValue(static_w);
    dialog.ShowModal();  // OK or the close box: the slider's value counts either way
    static_w = dialog.sl_level->GetValue();
    write_config();
    return static_w;
}

std::array<int, 2> WX_UI::show_color_dialog_tw() {
    dlg_static_tw dialog(this);
    wxBitmap gradient = load_picture(GRADIENT_TW);
    if (gradient.IsOk()) dialog.bm_gradient->SetBitmap(gradient);
    dialog.sl_level->SetValue(static_tw_level);
    dialog.sl_balance->SetValue(static_tw_balance);
    dialog.ShowModal();
    static_tw_level = dialog.sl_level->GetValue();
    static_tw_balance = dialog.sl_balance->GetValue();
    write_config();
    return {static_tw_level, static_tw_balance};
}

// ---- Firmware progress display ----------------------------------------------------------------

void WX_UI::show_fw_update_dlg() {
    close_fw_update_dlg();
    fw_update_progress.store(0.0);

    fw_update_timer = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &WX_UI::fw_update_timer_cb, this, fw_update_timer->GetId());
    fw_update_timer->Start(1000);

    update_dlg = new wxGenericProgressDialog(
        utf8("Firmware Update"),
        utf8("Firmware is updating. Please wait.\nDo not interrupt transfer or disconnect tubes!"), 100, nullptr,
        wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME | wxPD_APP_MODAL | wxPD_SMOOTH |
            wxPD_AUTO_HIDE);
}

void WX_UI::set_fw_update_progress(double value) { fw_update_progress.store(value); }

void WX_UI::fw_update_timer_cb(wxTimerEvent&) {
    const double progress = fw_update_progress.load();
    int whole = static_cast<int>(progress);
    if (whole < 0) whole = 0;
    if (whole > 100) whole = 100;
    if (whole >= 100 && fw_update_timer) fw_update_timer->Stop();
    if (update_dlg) {
        // Update() yields to the toolkit; a failure report arriving meanwhile waits for it.
        updating_dlg_ = true;
        update_dlg->Update(whole);
        updating_dlg_ = false;
    }
    if (whole >= 100) {
        // Hidden by now (auto-hide at the maximum); the display is kept only while shown.
        close_fw_update_dlg();
    }
}

void WX_UI::close_fw_update_dlg() {
    if (fw_update_timer) {
        fw_update_timer->Stop();
        Unbind(wxEVT_TIMER, &WX_UI::fw_update_timer_cb, this, fw_update_timer->GetId());
    }
    if (update_dlg) {
        wxGenericProgressDialog* dialog = update_dlg;
        update_dlg = nullptr;
        dialog->Hide();
        delete dialog;  // re-enables the windows the application-modal display disabled
    }
}

void WX_UI::fw_update_failed(const std::string& /*reason*/) {
    // Arrives on the firmware worker thread.
    CallAfter(&WX_UI::end_failed_fw_update);
}

void WX_UI::end_failed_fw_update() {
    if (updating_dlg_) {
        CallAfter(&WX_UI::end_failed_fw_update);
        return;
    }
    close_fw_update_dlg();
    msg_fw_update_failed();
}

// ---- Update check, help, about ----------------------------------------------------------------

void WX_UI::check_for_update() {
    UpdateCheckResult result;
    {
        wxBusyCursor busy;
        result = fetch_update_status(update_url, APP_VERSION);
    }
    switch (result.status) {
        case UpdateStatus::no_update: dlg_no_update(); break;
        case UpdateStatus::update_available: dlg_update_available(result.version); break;
        case UpdateStatus::failed: dlg_update_check_failed(); break;
    }
}

void WX_UI::dlg_no_update() { show_message("No update available", "Info", wxOK | wxICON_INFORMATION); }

void WX_UI::dlg_update_available(const std::string& version) {
    const std::string text =
        "Update to Version " + version + " available!\nPlease download at " + WEBSITE_URL + ".";
    show_message(text.c_str(), "Info", wxOK | wxICON_EXCLAMATION);
}

void WX_UI::dlg_update_check_failed() {
    show_message("Could not check for update.\nAre you connected to the internet?", "Error",
                 wxOK | wxICON_ERROR);
}

void WX_UI::on_check_for_updates(wxCommandEvent&) { check_for_update(); }

void WX_UI::on_help(wxCommandEvent&) {
    if (open_browser) open_browser(utf8(HELP_URL));  // a failure to open is not reported
}

void WX_UI::on_about(wxCommandEvent&) {
    wxAboutDialogInfo info;
    info.SetName(utf8(APP_NAME));
    info.SetVersion(utf8(std::string("V").append(APP_VERSION)));
    info.SetDescription(utf8("Use this tool to configure DMX based ORVEN\u2122 tubes"));
    info.SetCopyright(utf8("(C) ORVEN\u2122 Lighting"));
    info.SetWebSite(utf8(WEBSITE_URL));
    if (icon.IsOk()) info.SetIcon(icon);
    if (show_about_box) show_about_box(info, this);
}

}  // namespace orven
