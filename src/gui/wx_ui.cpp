#include "gui/wx_ui.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <utility>

#include <wx/colordlg.h>
#include <wx/filename.h>

#include "gui/accessible.h"
#include "gui/connection_mark.h"
#include "gui/i18n.h"
#include "gui/logo_plate.h"
#include "gui/notice_dialog.h"
#include "gui/resources.h"
#include "gui/static_tw_dialog.h"
#include "gui/static_w_dialog.h"

#include "base/numbers.h"
#include "base/text.h"
#include "base/words.h"

#include "app/firmware_file.h"
#include "app/init.h"
#include "app/journal_files.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"
#include "services/update_check.h"

namespace orven {

namespace {

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string to_utf8(const wxString& text) { return text.utf8_string(); }

const char* const APP_NAME = wxTRANSLATE("ORVEN\u2122 - DMX Config Tool");

// How much of a port's description and of the system's words a message or the status bar
// repeats. (Port and file names are quoted short: base quote.)
constexpr std::size_t MAX_SHOWN_DESCRIPTION = 120;
constexpr std::size_t MAX_SHOWN_REASON = 200;

// A port as messages and the status bar name it: quoted short and escaped, so any name fits
// and reads as it is.
std::string quoted_port(const std::string& port) { return port.empty() ? tr("(no port)") : quote(port); }

// Words from the line (the system's words, a reason) with the name of `port` in them quoted
// short where it is long or not printable: such a name would push the reason itself out of the
// message.
std::string with_port_quoted(const std::string& port, std::string words) {
    const std::string quoted = quote(port);
    if (port.empty() || quoted == "'" + port + "'") return words;
    for (std::size_t at = words.find(port); at != std::string::npos; at = words.find(port, at + quoted.size())) {
        words.replace(at, port.size(), quoted);
    }
    return words;
}

// The same on one line, short.
std::string words_about(const std::string& port, const std::string& words) {
    return one_line(with_port_quoted(port, words), MAX_SHOWN_REASON);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

namespace {

void fill_list(wxComboBox* list, std::span<const LedMode> modes) {
    list->Clear();
    for (const LedMode& mode : modes) list->Append(utf8(mode.name));
    list->SetSelection(0);
}

}  // namespace

WX_UI::WX_UI()
    : main_window(nullptr),
      app(wxTheApp),
      fw_progress_([this] { fw_update_done(); }, [this](const std::string& reason) { fw_update_ended_early(reason); }) {
    update_url = UPDATE_URL;
    open_browser = [](const wxString& url) { return wxLaunchDefaultBrowser(url); };
    help_url = HELP_URL;
    help_page_reachable = [](const std::string& url, const std::function<bool()>& cancelled) {
        return check_page(url, PAGE_CHECK_LIMITS, cancelled).ok();
    };
    help_manual = resource_path(HELP_MANUAL);
    show_about_box = [](const wxAboutDialogInfo& info, wxWindow* parent) { wxAboutBox(info, parent); };

    read_config();
    settings_to_controls();

    fill_list(cb_led_mode, RGBW_LED_MODES);

    SetTitle(_(APP_NAME) + " - V" + utf8(APP_VERSION));

    if (const wxIconBundle icons = load_window_icons(); !icons.IsEmpty()) {
        SetIcons(icons);
        icon = icons.GetIconByIndex(icons.GetIconCount() - 1);  // the largest
    }
    // The firmware file chosen last.
    if (!settings_.firmware_file.empty()) fp_fw_file->SetPath(utf8(settings_.firmware_file));

    const wxBitmap logo = load_picture(LOGO);
    if (logo.IsOk()) bm_logo->SetBitmap(logo_for_background(logo, bm_logo->GetParent()->GetBackgroundColour()));

    // Closing the window ends the event loop; the window itself belongs to the Communicator
    // and is deleted by it, never by the toolkit.
    Bind(wxEVT_CLOSE_WINDOW, &WX_UI::on_close, this);

    // The LED list is filled now: the smallest window is what the filled layout needs (or the
    // screen, when that is smaller).
    fit_to_screen();
    cb_cables->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!IsBeingDeleted()) show_cable_tooltip();
    });
    Show();
    Refresh();

    event_cb = &WX_UI::dummy_cb;
}

WX_UI::~WX_UI() {
    help_cancel_ = true;
    if (help_check_.joinable()) help_check_.join();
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
    // The Communicator connects a Config Cable plugged in later only when told so.
    tell_auto_connect();
    if (settings_.auto_scan) {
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
    cable_names_.clear();
    show_cable_tooltip();
    wait_box.reset();
    wait_cursor.reset();
    wait_cursor = std::make_unique<wxBusyCursor>();
    wait_box = std::make_unique<wxBusyInfo>(_("Scanning for ORVEN\u2122 Config Cables"), this);
}

void WX_UI::cable_scan_stop(const std::vector<std::string>& cables) {
    wait_box.reset();
    wait_cursor.reset();
    if (!cables.empty()) {
        // Each port with its description, so two adapters can be told apart.
        for (const auto& cable : cables) {
            cb_cables->Append(utf8(cable_label(cable, ports_ ? ports_->find(cable) : std::nullopt)));
        }
        cable_names_ = cables;
        cb_cables->SetSelection(0);
        show_cable_tooltip();
        bt_connect->Enable();
    } else {
        bt_connect->Disable();
        msg_no_cable();
    }
}

namespace {

// The Connect button's label, tooltip and accessible name and description change together.
void show_connect_button(wxButton* button, const wxString& label, const wxString& description) {
    button->SetLabel(label);
    button->SetToolTip(description);
    set_accessible(button, label, description);
}

}  // namespace

void WX_UI::show_connection_mark(bool connected) {
    // The size the layout gave the first one.
    const wxBitmap shown = bm_connection->GetBitmap();
    const int size = shown.IsOk() ? shown.GetHeight() : std::max(12, lb_status->GetCharHeight());
    bm_connection->SetBitmap(connection_mark(connected, size, bm_connection->GetParent()->GetBackgroundColour()));
    const wxString said = connected ? _("Connected to the Config Cable") : _("No Config Cable connected");
    bm_connection->SetToolTip(said);
    set_accessible_description(bm_connection, said);
}

void WX_UI::show_cable_tooltip() {
    // A label the field cuts off is shown whole in the tooltip.
    const wxString label = cb_cables->GetStringSelection();
    const int room = cb_cables->GetSize().x - cb_cables->GetSize().y - 16;  // less the drop-down button
    const bool cut = !label.empty() && cb_cables->GetTextExtent(label).x > room;
    const wxString tip = cut ? label : _(CABLES_TOOLTIP);
    // Set only when it changes: on Windows a new tooltip can resize the list, which asks again.
    if (cb_cables->GetToolTipText() != tip) cb_cables->SetToolTip(tip);
}

void WX_UI::on_cable_chosen(wxCommandEvent& event) {
    event.Skip();
    show_cable_tooltip();
}

void WX_UI::show_connection_text(const std::string& text) {
    lb_connection->SetLabelText(utf8(text));
    lb_connection->SetToolTip(utf8(text));
}

void WX_UI::show_connected(const std::string& port) {
    connected_ = true;
    connected_port_ = port;
    show_connect_button(bt_connect, _("Disconnect"), _("Disconnect from the Config Cable"));
    bt_connect->Enable();
    lb_status->SetLabel(_("Connected"));
    show_connection_mark(true);
    lb_status->GetParent()->Layout();
    if (port.empty()) {
        show_connection_text(tr("Connected"));
        return;
    }
    // "Connected to '/dev/ttyUSB0' — ORVEN Config Cable", as the port list describes it.
    std::string description;
    if (ports_) {
        if (const std::optional<PortInfo> info = ports_->find(port)) {
            description = one_line(info->description, MAX_SHOWN_DESCRIPTION);
            if (description == port) description.clear();
        }
    }
    show_connection_text(description.empty() ? fill(tr("Connected to {}"), {quote(port)})
                                             : fill(tr("Connected to {} \u2014 {}"), {quote(port), description}));
}

void WX_UI::cable_connected() { show_connected({}); }

void WX_UI::cable_connected_to(const std::string& port) {
    show_connected(port);
    select_cable(port);
    // Remembered for the next automatic scan with Auto Connect.
    if (settings_.last_port != port && is_storable_port_name(port)) {
        settings_.last_port = port;
        write_config();
    }
}

std::string WX_UI::preferred_port() { return settings_.last_port; }

void WX_UI::cable_disconnected() {
    connected_ = false;
    connected_port_.clear();
    show_connect_button(bt_connect, _("Connect"), _("Connect to selected Config Cable"));
    bt_connect->Enable(!cable_names_.empty());
    lb_status->SetLabel(_("Not Connected"));
    show_connection_mark(false);
    lb_status->GetParent()->Layout();
    show_connection_text(tr("Not connected"));
}

void WX_UI::cable_lost(const std::string& reason) {
    // Arrives on the transmitter thread or the device watcher's: widgets are only touched on the
    // GUI thread. A write that failed and the device's removal may both report one loss: the
    // user hears of it once, while the window still shows the connection. During a firmware
    // transfer the transfer's own message tells it (it fails for the same cause).
    CallAfter([this, reason] {
        if (!connected_) return;
        const std::string port = connected_port_;
        cable_disconnected();
        show_connection_text(fill(tr("Not connected: the cable was lost ({})"), {words_about(port, reason_words(reason))}));
        if (transfer_open_) {
            loss_held_ = true;
            return;
        }
        msg_cable_lost();
    });
}

namespace {

// The message for a connect that failed, by its cause.
Message connect_failure_message(ConnectError error) {
    switch (error) {
        case ConnectError::no_such_port: return Message::connect_no_such_port;
        case ConnectError::permission_denied: return Message::connect_permission_denied;
        case ConnectError::busy: return Message::connect_busy;
        case ConnectError::not_a_serial_port: return Message::connect_not_a_serial_port;
        case ConnectError::other: break;
    }
    return Message::connect_failed;
}

}  // namespace

std::string WX_UI::connect_failure_text(const std::string& port, const ConnectResult& result) {
    const std::string said = result.words().empty()
                                 ? std::string()
                                 : "\n" + fill(tr("The system said: {}"), {words_about(port, reason_words(result.words()))});
    return message_text(connect_failure_message(result.kind()), {quoted_port(port), said});
}

void WX_UI::cable_connect_failed(const std::string& port, const ConnectResult& result) {
    // The status stays "Not Connected"; the status bar says what happened.
    show_connection_text(fill(tr("Not connected: could not open {} ({})"),
                              {quoted_port(port), tr(connect_error_words(result.kind()))}));
    msg_connect_failed(port, result);
}

void WX_UI::line_report(const SendReport& report) {
    // The transmitter's time: hand the report over and return. One drain serves every report
    // that arrives before it runs.
    if (line_inbox_.put(report)) CallAfter([this] { drain_line_reports(); });
}

void WX_UI::drain_line_reports() {
    std::size_t lost = 0;
    const std::vector<SendReport> reports = line_inbox_.take(lost);
    if (reports.empty() && lost == 0) return;
    line_log_->add_lost(lost, std::chrono::system_clock::now());
    for (const SendReport& report : reports) {
        line_log_->add(report);
        if (assistant_ != nullptr) assistant_->line_report(report);
        if (rig_window_ != nullptr) rig_window_->line_report(report);
    }
    const std::string text = status_text(line_log_->back());
    lb_last_frame->SetLabelText(utf8(text));
    lb_last_frame->SetToolTip(utf8(text));
    if (line_monitor_ && line_monitor_->IsShown()) line_monitor_->refresh();
}

bool WX_UI::select_cable(const std::string& name) {
    const auto found = std::find(cable_names_.begin(), cable_names_.end(), name);
    if (found == cable_names_.end()) return false;
    cb_cables->SetSelection(static_cast<int>(found - cable_names_.begin()));
    show_cable_tooltip();
    return true;
}

void WX_UI::cables_changed(const std::vector<PortInfo>& cables) {
    // The entry chosen now stays chosen while its port is listed.
    std::string chosen;
    const int selection = cb_cables->GetSelection();
    if (selection >= 0 && static_cast<std::size_t>(selection) < cable_names_.size()) {
        chosen = cable_names_[static_cast<std::size_t>(selection)];
    }
    cb_cables->Clear();
    cable_names_.clear();
    for (const PortInfo& port : cables) {
        cb_cables->Append(utf8(cable_label(port.name, port)));
        cable_names_.push_back(port.name);
    }
    if (!select_cable(chosen) && !select_cable(connected_port_) && !cable_names_.empty()) cb_cables->SetSelection(0);
    show_cable_tooltip();
    // As after a scan, without the message for an empty list; Disconnect stays usable.
    bt_connect->Enable(connected_ || !cable_names_.empty());
}

void WX_UI::post_to_gui(std::function<void()> task) { CallAfter(std::move(task)); }

void WX_UI::show_line_monitor() {
    if (!line_monitor_) {
        line_monitor_ = new LineMonitor(this, line_log_);
        line_monitor_->CentreOnParent();
    }
    drain_line_reports();
    line_monitor_->refresh();
    line_monitor_->Show();
    line_monitor_->Raise();
}

void WX_UI::on_line_monitor(wxCommandEvent&) { show_line_monitor(); }

// ---- Target and handlers ----------------------------------------------------------------------

int WX_UI::get_target_tube() {
    // The connection's state, not the label's text (which is in the user's language).
    if (!connected_) {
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

void WX_UI::on_scan(wxCommandEvent&) {
    raise(settings_.list_all ? events::SCAN_ALL : events::SCAN, {settings_.auto_connect});
}

void WX_UI::on_connect(wxCommandEvent&) {
    // The list shows names with descriptions; the cable is connected by its device name.
    const int selection = cb_cables->GetSelection();
    std::string name;
    if (selection >= 0 && static_cast<std::size_t>(selection) < cable_names_.size()) {
        name = cable_names_[static_cast<std::size_t>(selection)];
    }
    raise(events::CONNECT, {name});
}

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
    const int step = cb_tube_type->GetSelection() == 0 ? 3 : 2;
    set_accessible(bt_increase, step_button_name(step), _("Increase DMX address value"));
    set_accessible(bt_decrease, step_button_name(-step), _("Decrease DMX address value"));
    bt_increase->GetParent()->Layout();
}

void WX_UI::on_set_led_mode(wxCommandEvent&) {
    const int tt = get_target_tube();
    // The list shows the modes by their names, which are the command's keys in every language.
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
    // RGBW tubes step by 3 addresses, TW tubes by 2 (as the buttons show).
    const int size = cb_tube_type->GetSelection() == 0 ? 3 : 2;
    int value = *address + (increase ? size : -size);
    if (increase) {
        if (value > 512) value = 512;
    } else {
        if (value < 1) value = 1;
    }
    en_tube_address->ChangeValue(wxString::Format("%d", value));
    if (settings_.auto_set) {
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
    // The list is in the order of the timeouts' table; the command takes the table's name.
    const int chosen = cb_auto_blackout->GetSelection();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= BLACKOUT_TIMEOUTS.size()) return;
    if (tt > 0) raise(events::AUTO_BLACKOUT, {tt, std::string(BLACKOUT_TIMEOUTS[static_cast<std::size_t>(chosen)].name)});
}

void WX_UI::on_start_firmware_update(wxCommandEvent&) {
    const int tt = get_target_tube();
    if (tt <= 0) return;
    const std::string path = to_utf8(fp_fw_file->GetPath());
    // The transfer's own checks, before the question: a file it would refuse (not there, a
    // folder or a named pipe, too large, unreadable) is told now and nothing is asked. The file
    // is opened without blocking, so a named pipe cannot hold the window. The path is taken as
    // the transfer will take it (the event carries the same text).
    const std::filesystem::path file = path_from_utf8(path);
    if (path.empty()) {
        msg_fw_file_not_found();
        return;
    }
    const FirmwareFileCheck check = check_firmware_file(file);
    if (!check) {
        if (check.kind() == FirmwareFileError::not_found) {
            msg_fw_file_not_found();
        } else {
            msg_fw_file_refused(firmware_file_sentence(file, check.error()));
        }
        return;
    }
    const std::u8string name = file.filename().u8string();
    FirmwareTransfer transfer{tt, std::string(name.begin(), name.end()), check.value()};
    if (!msg_fw_update(transfer)) return;
    remember_firmware_file(path);
    // The Communicator opens the progress display while the event is handled.
    confirmed_fw_ = transfer;
    raise(events::START_FW_UPDATE, {tt, path});
    confirmed_fw_.reset();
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

int WX_UI::show(Message id, std::initializer_list<std::string_view> parts) { return show_message(this, id, parts); }

void WX_UI::msg_no_cable() { show(Message::no_cable); }
void WX_UI::msg_not_connected() { show(Message::not_connected); }
void WX_UI::msg_target_tube() { show(Message::target_tube); }
void WX_UI::msg_tube_address() { show(Message::tube_address); }
void WX_UI::msg_fw_file_not_found() { show(Message::fw_file_not_found); }
void WX_UI::msg_fw_file_refused(const std::string& why) { show(Message::fw_file_refused, {why}); }

bool WX_UI::msg_fw_update(const FirmwareTransfer& transfer) {
    // What would be sent where, on a line of its own below the question.
    return show(Message::fw_update, {quote(transfer.file_name), byte_count(transfer.size),
                                     target_words(transfer.target)}) == wxID_YES;
}

bool WX_UI::msg_last_tube_address() { return show(Message::last_tube_address) == wxID_YES; }
bool WX_UI::msg_factory_reset() { return show(Message::factory_reset) == wxID_YES; }
void WX_UI::msg_cable_lost() { show(Message::cable_lost); }

void WX_UI::journal_failed(const std::string& words) { show(Message::journal_not_written, {one_line(words, 400)}); }

void WX_UI::msg_connect_failed(const std::string& port, const ConnectResult& result) {
    show_message_text(this, connect_failure_message(result.kind()), connect_failure_text(port, result));
}

void WX_UI::msg_fw_update_failed(const std::string& reason) {
    // The transfer's own words: what happened and what went out (nothing, or how many chunks).
    show(Message::fw_update_failed, {reason});
}

void WX_UI::msg_fw_update_done(const FirmwareTransfer& transfer, std::uint64_t sent) {
    show(Message::fw_update_done, {byte_count(sent), quote(transfer.file_name), target_words(transfer.target)});
}

void WX_UI::msg_settings_notice(const std::string& notice) {
    if (!needs_scrolled_notice(notice)) {
        show(Message::settings_notice, {notice});
        return;
    }
    const MessageForm& form = message_form(Message::settings_notice);
    NoticeDialog dialog(this, utf8(notice), translated(form.title));
    dialog.ShowModal();
}

void WX_UI::dlg_no_update() { show(Message::no_update); }

void WX_UI::dlg_update_available(const std::string& version) {
    show(Message::update_available, {version, WEBSITE_URL});
}

void WX_UI::dlg_update_check_failed() { show(Message::update_check_failed); }

// ---- Settings ---------------------------------------------------------------------------------

void WX_UI::settings_to_controls() {
    st_auto_scan->Check(settings_.auto_scan);
    st_auto_connect->Check(settings_.auto_connect);
    st_auto_set->Check(settings_.auto_set);
    st_list_all_cable_ports->Check(settings_.list_all);
    // The language stored (in use since this start, or chosen for the next); System when its
    // catalog is not there.
    const auto stored = std::find(language_codes.begin(), language_codes.end(), settings_.language);
    const auto checked = static_cast<std::size_t>(stored == language_codes.end() ? 0 : stored - language_codes.begin());
    if (checked < st_language.size()) st_language[checked]->Check(true);
}

void WX_UI::settings_from_controls() {
    settings_.auto_scan = st_auto_scan->IsChecked();
    settings_.auto_connect = st_auto_connect->IsChecked();
    settings_.auto_set = st_auto_set->IsChecked();
    settings_.list_all = st_list_all_cable_ports->IsChecked();
}

void WX_UI::use_settings(const AppSettings& settings) {
    settings_ = settings;
    settings_to_controls();
    write_config();
}

void WX_UI::read_config() {
    LoadResult loaded = load_settings(config_path());
    if (!loaded.file_existed) create_config();
    settings_ = loaded.settings;
    settings_notice_ = loaded.notice;
    const auto stored = store_settings(config_path(), settings_);
    if (!stored && settings_notice_.empty()) {
        settings_notice_ =
            fill(tr("The settings could not be saved; changes will be lost when the tool ends.\n{}."), {stored.words()});
    }
}

void WX_UI::create_config() {
    // store_settings makes the folder and adds whatever sections are missing.
    write_config();
}

void WX_UI::write_config() {
    // A settings file that cannot be written is not fatal: the tool works on with its values.
    static_cast<void>(store_settings(config_path(), settings_));
}

// Each of the four Settings items stores the menu's switches and the file at once.
void WX_UI::on_auto_scan(wxCommandEvent&) {
    settings_from_controls();
    write_config();
}

void WX_UI::on_auto_connect(wxCommandEvent&) {
    settings_from_controls();
    write_config();
    tell_auto_connect();
}

void WX_UI::on_auto_set(wxCommandEvent&) {
    settings_from_controls();
    write_config();
}

void WX_UI::on_list_all_cable_ports(wxCommandEvent&) {
    settings_from_controls();
    write_config();
    tell_auto_connect();
}

void WX_UI::on_language(wxCommandEvent& event) {
    for (std::size_t i = 0; i < st_language.size(); ++i) {
        if (st_language[i]->GetId() != event.GetId()) continue;
        settings_.language = language_codes[i];
        write_config();
        return;
    }
}

void WX_UI::tell_auto_connect() { raise(events::AUTO_CONNECT, {settings_.auto_connect && !settings_.list_all}); }

// ---- Static colour dialogs --------------------------------------------------------------------

std::array<int, 3> WX_UI::show_color_dialog_rgb() {
    wxColourData data;
    auto channel = [](int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); };
    data.SetColour(wxColour(channel(settings_.static_r), channel(settings_.static_g), channel(settings_.static_b),
                            wxALPHA_OPAQUE));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return {-1, -1, -1};
    const wxColour chosen = dialog.GetColourData().GetColour();
    settings_.static_r = chosen.Red();
    settings_.static_g = chosen.Green();
    settings_.static_b = chosen.Blue();
    write_config();
    return {settings_.static_r, settings_.static_g, settings_.static_b};
}

int WX_UI::show_color_dialog_w() {
    StaticWDialog dialog(this, settings_.static_w);
    dialog.ShowModal();  // OK or the close box: the slider's value counts either way
    settings_.static_w = dialog.level();
    write_config();
    return settings_.static_w;
}

std::array<int, 2> WX_UI::show_color_dialog_tw() {
    StaticTwDialog dialog(this, settings_.static_tw_level, settings_.static_tw_balance);
    dialog.ShowModal();
    settings_.static_tw_level = dialog.level();
    settings_.static_tw_balance = dialog.balance();
    write_config();
    return {settings_.static_tw_level, settings_.static_tw_balance};
}

// ---- Firmware progress display ----------------------------------------------------------------

void WX_UI::show_fw_update_dlg() {
    transfer_open_ = true;
    loss_held_ = false;
    transfer_port_ = connected_port_;
    if (assistant_ != nullptr && assistant_->owns_transfer()) {
        // The assistant shows this transfer itself.
        fw_to_assistant_ = true;
        return;
    }
    // The transfer just confirmed, if the window raised it (told again when it has completed).
    running_fw_ = confirmed_fw_;
    // Its chunks are counted from the line reports from here on.
    drain_line_reports();
    fw_bytes_before_ = line_log_->firmware_bytes_sent();
    fw_progress_.show();
}

void WX_UI::fw_update_failed(const std::string& reason) {
    // On the firmware worker's thread.
    if (!fw_to_assistant_) {
        fw_progress_.failed(reason);
        return;
    }
    CallAfter([this, reason] {
        if (assistant_ != nullptr) assistant_->transfer_failed(with_port_quoted(transfer_port_, reason));
        assistant_transfer_ended(false);
    });
}

void WX_UI::fw_update_sent(const FirmwareSent& sent) {
    if (!fw_to_assistant_) return;
    CallAfter([this, sent] {
        if (assistant_ != nullptr) assistant_->transfer_sent(sent);
    });
}

void WX_UI::fw_update_completed(const FirmwareSent& sent) {
    if (!fw_to_assistant_) return;
    CallAfter([this, sent] {
        if (assistant_ != nullptr) assistant_->transfer_completed(sent);
        assistant_transfer_ended(true);
    });
}

void WX_UI::assistant_transfer_ended(bool completed) {
    fw_to_assistant_ = false;
    transfer_open_ = false;
    // A failure's words tell a cable lost with it; after a completed transfer the loss is a
    // loss of its own.
    if (std::exchange(loss_held_, false) && completed) {
        if (assistant_ != nullptr) show_message(assistant_, Message::cable_lost);
        else msg_cable_lost();
    }
}

void WX_UI::show_firmware_assistant() {
    FirmwareAssistantChoice choice;
    choice.file = to_utf8(fp_fw_file->GetPath());
    if (choice.file.empty()) choice.file = settings_.firmware_file;
    choice.all_tubes = cb_all_tubes->IsChecked();
    choice.address = to_utf8(en_target_tube->GetValue());
    FirmwareAssistantHost host;
    // The same gate as every tube command (get_target_tube).
    host.connected = [this] { return connected_; };
    host.raise = [this](const EventName& event, EventArgs args) { raise(event, std::move(args)); };
    host.remember_file = [this](const std::string& path) { remember_firmware_file(path); };
    FirmwareAssistant dialog(this, std::move(host), choice);
    assistant_ = &dialog;
    dialog.ShowModal();
    assistant_ = nullptr;
    // The panel offers the file chosen last.
    dialog.TransferDataFromWindow();
    if (!dialog.choice().file.empty()) fp_fw_file->SetPath(utf8(dialog.choice().file));
}

void WX_UI::on_update_firmware(wxCommandEvent&) { show_firmware_assistant(); }

namespace {

// The journal in the user's state folder; a folder that is not known is an empty journal.
Result<JournalReading, JournalError> read_state_journal(const std::shared_ptr<LineJournal>& journal,
                                                        const JournalVisitor& visit, const DamagedVisitor& damaged) {
    // Every frame reported so far is in the file before it is read.
    if (journal) static_cast<void>(journal->flush(std::chrono::seconds(2)));
    const auto folder = journal_folder();
    if (!folder) return JournalReading{};
    return read_journal(*folder, std::nullopt, visit, damaged);
}

}  // namespace

void WX_UI::show_rig_window() {
    drain_line_reports();
    RigWindowHost host;
    host.connected = [this] { return lb_status->GetLabel() != utf8("Not Connected"); };
    host.start_sequence = [this](SequenceRequest request) -> Result<void, SequenceRefusal> {
        if (!sequence_cb_) return fail(SequenceRefusal::exiting, "The tool is closing.");
        return sequence_cb_(std::move(request));
    };
    host.raise = [this](const EventName& event, EventArgs args) { raise(event, std::move(args)); };
    host.read_journal = [this](const JournalVisitor& visit, const DamagedVisitor& damaged) {
        if (journal_reader) return journal_reader(visit, damaged);
        return read_state_journal(journal_, visit, damaged);
    };
    host.last_folder = [this] { return rig_folder_; };
    host.remember_folder = [this](const std::string& folder) { rig_folder_ = folder; };
    RigWindow dialog(this, std::move(host));
    rig_window_ = &dialog;
    dialog.ShowModal();
    rig_window_ = nullptr;
}

void WX_UI::on_rig(wxCommandEvent&) { show_rig_window(); }

void WX_UI::show_bench_assistant() {
    drain_line_reports();
    BenchAssistantHost host;
    host.connected = [this] { return lb_status->GetLabel() != utf8("Not Connected"); };
    host.start_sequence = [this](SequenceRequest request) -> Result<void, SequenceRefusal> {
        if (!sequence_cb_) return fail(SequenceRefusal::exiting, "The tool is closing.");
        return sequence_cb_(std::move(request));
    };
    host.read_journal = [this](const JournalVisitor& visit, const DamagedVisitor& damaged) {
        if (journal_reader) return journal_reader(visit, damaged);
        return read_state_journal(journal_, visit, damaged);
    };
    BenchAssistant dialog(this, std::move(host), bench_choice_);
    bench_ = &dialog;
    dialog.ShowModal();
    bench_ = nullptr;
    dialog.TransferDataFromWindow();
    bench_choice_ = dialog.choice();
}

void WX_UI::on_bench(wxCommandEvent&) { show_bench_assistant(); }

void WX_UI::remember_firmware_file(const std::string& path) {
    if (settings_.firmware_file == path || !is_storable_file_path(path)) return;
    settings_.firmware_file = path;
    write_config();
}

void WX_UI::on_fw_file_changed(wxFileDirPickerEvent& event) {
    // Called for a path the picker takes (an existing file): remembered for the next start.
    remember_firmware_file(to_utf8(event.GetPath()));
}

void WX_UI::fw_update_done() {
    // Completed: a cable lost after the last chunk is a loss of its own, told after the Info.
    transfer_open_ = false;
    const bool lost = std::exchange(loss_held_, false);
    if (running_fw_) {
        const FirmwareTransfer transfer = *running_fw_;
        running_fw_.reset();
        // The last chunk was reported before the transfer reported 100: it is in the inbox if not
        // drained yet. The message tells what went on the wire, not what the file holds.
        drain_line_reports();
        msg_fw_update_done(transfer, line_log_->firmware_bytes_sent() - fw_bytes_before_);
    }
    if (lost) msg_cable_lost();
}

void WX_UI::fw_update_ended_early(const std::string& reason) {
    running_fw_.reset();
    // One message for the transfer and the cable lost with it, in either order: a loss that
    // arrives while this message is up is held as well.
    msg_fw_update_failed(with_port_quoted(transfer_port_, reason));
    transfer_open_ = false;
    loss_held_ = false;
}

// ---- Update check, help, about ----------------------------------------------------------------

void WX_UI::check_for_update() {
    const UpdateCheckResult result = [this] {
        wxBusyCursor busy;
        return fetch_update_status(update_url, APP_VERSION);
    }();
    if (!result)
        dlg_update_check_failed();
    else if (result->status == UpdateStatus::no_update)
        dlg_no_update();
    else
        dlg_update_available(result->version);
}

void WX_UI::on_check_for_updates(wxCommandEvent&) { check_for_update(); }

void WX_UI::on_help(wxCommandEvent&) { show_help(); }

void WX_UI::show_help() {
    if (help_checking_) return;  // the help opens once the running check has its answer
    help_checking_ = true;
    if (help_check_.joinable()) help_check_.join();  // the last check, over already
    help_check_ = std::thread([this, url = help_url, reachable = help_page_reachable] {
        const bool answer = reachable && reachable(url, [this] { return help_cancel_.load(); });
        if (!help_cancel_) CallAfter([this, answer] { open_help(answer); });
    });
}

void WX_UI::open_help(bool reachable) {
    help_checking_ = false;
    if (reachable && open_browser && open_browser(utf8(help_url))) return;
    // No network, a help page that is not there, or no browser for it: the manual that comes
    // with the tool.
    const wxFileName manual(help_manual);
    if (!manual.FileExists()) {
        show(Message::help_missing, {to_utf8(help_manual)});
        return;
    }
    if (open_browser && open_browser(wxFileName::FileNameToURL(manual))) return;
    show(Message::help_not_opened, {to_utf8(help_manual)});
}

void WX_UI::on_about(wxCommandEvent&) {
    wxAboutDialogInfo info;
    info.SetName(_(APP_NAME));
    info.SetVersion(utf8(std::string("V").append(APP_VERSION)));
    info.SetDescription(_("Use this tool to configure DMX based ORVEN\u2122 tubes"));
    info.SetCopyright(utf8("(C) ORVEN\u2122 Lighting"));
    info.SetWebSite(utf8(WEBSITE_URL));
    if (const wxIcon about_icon = load_about_icon(icon); about_icon.IsOk()) info.SetIcon(about_icon);
    if (show_about_box) show_about_box(info, this);
}

}  // namespace orven
