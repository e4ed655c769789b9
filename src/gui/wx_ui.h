#pragma once
// The window controller: validates input, raises command events for the Communicator, mirrors
// the cable's state and shows the tool's messages and dialogs.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/firmware_file.h"
#include "app/view.h"
#include "gui/bench_assistant.h"
#include "gui/cable_list.h"
#include "gui/rig_window.h"
#include "gui/firmware_assistant.h"
#include "gui/fw_progress.h"
#include "app/line_log.h"
#include "gui/line_monitor.h"
#include "gui/messages.h"
#include "app/line_words.h"
#include "gui/ui.h"
#include "services/settings.h"

namespace orven {

class WX_UI : public main_window, public View {
public:
    // Builds and shows the window and reads the settings. The toolkit runs already (WindowSystem
    // in the program, the test binary's own main in the tests).
    WX_UI();
    ~WX_UI() override;

    // View
    void set_event_cb(EventCallback cb) override;
    void set_sequence_cb(SequenceCallback cb) override { sequence_cb_ = std::move(cb); }
    void set_journal(std::shared_ptr<LineJournal> journal) override { journal_ = std::move(journal); }
    // Tells a settings notice (if any), scans when auto_scan is on, runs the event loop until
    // the user quits, then prints "UI Exit".
    void start() override;
    void cable_scan_start() override;
    void cable_scan_stop(const std::vector<std::string>& cables) override;
    void cable_connected() override;
    // Shows the port in the status bar, selects it in the cable list and remembers it as the
    // settings' last port.
    void cable_connected_to(const std::string& port) override;
    void cable_disconnected() override;
    // The remembered port (settings' last_port).
    std::string preferred_port() override;
    std::array<int, 3> show_color_dialog_rgb() override;
    int show_color_dialog_w() override;
    std::array<int, 2> show_color_dialog_tw() override;
    // The firmware progress display (FwProgress); the worker's two calls only pass through.
    void show_fw_update_dlg() override;
    void set_fw_update_progress(double value) override { fw_progress_.set_progress(value); }
    // A transfer the firmware assistant started goes to the assistant (on the GUI thread); any
    // other to the progress display.
    void fw_update_failed(const std::string& reason) override;
    void fw_update_sent(const FirmwareSent& sent) override;
    void fw_update_completed(const FirmwareSent& sent) override;
    // Shown once: not connected, with the cable-lost message (a second report of the same loss,
    // or one after the user disconnected, changes nothing).
    void cable_lost(const std::string& reason) override;
    // An "Error" message naming the port and the cause, with what to do about it.
    void cable_connect_failed(const std::string& port, const ConnectResult& result) override;
    // Any thread: the report is handed to the GUI thread (a bounded inbox drained in batches),
    // where it goes into the line log, the status bar and the line monitor.
    void line_report(const SendReport& report) override;
    // The cable list follows the ports plugged in and out, keeping the chosen entry.
    void cables_changed(const std::vector<PortInfo>& cables) override;
    void post_to_gui(std::function<void()> task) override;
    // A "Warning" naming the journal's file and the reason, once a run.
    void journal_failed(const std::string& words) override;

    // GUI thread: takes every waiting line report into the log and shows the newest.
    void drain_line_reports();
    const LineLog& line_log() const { return *line_log_; }
    // The line monitor window, once opened (Extras > Line Monitor); null before.
    LineMonitor* line_monitor() const { return line_monitor_.get(); }
    // Opens the line monitor (or brings it to the front).
    void show_line_monitor();
    // The port of the connection shown, empty when not connected (or not known).
    const std::string& connected_port() const { return connected_port_; }
    // The connect failure's message text for `port` and `result`.
    static std::string connect_failure_text(const std::string& port, const ConnectResult& result);
    // Where the cable list finds each port's description (shared with the port enumerator the
    // cable uses). Without it the list shows the device names alone.
    void set_port_directory(std::shared_ptr<const PortDirectory> directory) { ports_ = std::move(directory); }
    // The device name behind each entry of cb_cables, in list order.
    const std::vector<std::string>& cable_names() const { return cable_names_; }

    // Opens the firmware assistant (Extras > Update Firmware…), modal, with the firmware file and
    // the target the window shows; afterwards the panel shows the file chosen in it.
    void show_firmware_assistant();
    // The assistant while it is open, else null.
    FirmwareAssistant* firmware_assistant() const { return assistant_; }
    // Opens the rig window (Extras > Rig…, Ctrl+R), modal.
    void show_rig_window();
    // The rig window while it is open, else null.
    RigWindow* rig_window() const { return rig_window_; }
    // Opens the addressing assistant (Extras > Address Tubes One by One…), modal; it keeps its
    // settings from one opening to the next.
    void show_bench_assistant();
    BenchAssistant* bench_assistant() const { return bench_; }
    // Reads the journal of the line for the rig window and the assistant, oldest first. Replaceable
    // for tests; by default the journal in the user's state folder, flushed first.
    std::function<Result<JournalReading, JournalError>(const JournalVisitor&, const DamagedVisitor&)> journal_reader;

    // Keeps `path` as the firmware file chosen last (settings' firmware_file).
    void remember_firmware_file(const std::string& path);

    // Ends the event loop.
    void exit();

    // 1..512, ALL_TUBES, or -2 (not connected, told) / -1 (invalid address, told).
    int get_target_tube();

    // Settings file: the ten remembered values, held as one.
    void read_config();
    void create_config();
    void write_config();
    const AppSettings& settings() const { return settings_; }
    // Tells a settings notice: a message box, or a scrolled text when it is too long for one.
    void msg_settings_notice(const std::string& notice);
    // Takes new values: the four switches into the Settings menu, everything into the file.
    void use_settings(const AppSettings& settings);
    // What read_config found worth telling the user (told once, by start()); empty if nothing.
    const std::string& settings_notice() const { return settings_notice_; }

    const FwProgress& fw_progress() const { return fw_progress_; }

    void check_for_update();

    // Replaceable for tests: where the version file is fetched from, how the help page is
    // opened and how the about box is shown.
    std::string update_url;
    std::function<bool(const wxString& url)> open_browser;
    // The online help, whether it can be reached (asked off the GUI thread, bounded; `cancelled`
    // says when to stop), and the manual opened in its place.
    std::string help_url;
    std::function<bool(const std::string& url, const std::function<bool()>& cancelled)> help_page_reachable;
    wxString help_manual;
    // F1 or Help: the online help in the browser when it can be reached and the browser starts,
    // else the manual that comes with the tool; a message when neither opens. The check runs on
    // a thread of its own, so the window never waits for the network.
    void show_help();
    // Whether a check of the help page is running.
    bool checking_help() const { return help_checking_; }
    std::function<void(const wxAboutDialogInfo& info, wxWindow* parent)> show_about_box;

    // The window icon's largest size (the about box shows ICON, or this when ICON is missing).
    const wxIcon& get_icon() const { return icon; }

protected:
    void on_scan(wxCommandEvent& event) override;
    void on_connect(wxCommandEvent& event) override;
    void on_cable_chosen(wxCommandEvent& event) override;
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
    // Stores the language chosen in Settings > Language; the window takes it at the next start.
    void on_language(wxCommandEvent& event) override;
    void on_restore_last_tube_address(wxCommandEvent& event) override;
    void on_factory_reset(wxCommandEvent& event) override;
    void on_update_firmware(wxCommandEvent& event) override;
    void on_fw_file_changed(wxFileDirPickerEvent& event) override;
    void on_line_monitor(wxCommandEvent& event) override;
    void on_rig(wxCommandEvent& event) override;
    void on_bench(wxCommandEvent& event) override;
    void on_check_for_updates(wxCommandEvent& event) override;
    void on_help(wxCommandEvent& event) override;
    void on_about(wxCommandEvent& event) override;

private:
    static void dummy_cb(const std::string&, const EventArgs&) {}
    void raise(const EventName& event, EventArgs args);
    void on_close(wxCloseEvent& event);
    void step_address(bool increase);
    void run_target_command(const EventName& event);
    // Tells the Communicator whether a Config Cable that appears is connected by itself: with
    // Auto Connect on, and not while every port is listed.
    void tell_auto_connect();
    // The four switches between the settings value and the Settings menu's check items.
    void settings_to_controls();
    void settings_from_controls();
    // The status bar's connection half, with its tooltip.
    void show_connection_text(const std::string& text);
    // The connection's mark (picture, tooltip and description) for the state.
    void show_connection_mark(bool connected);
    // The cable list's tooltip: the chosen entry when the field cuts it off, else what the list is.
    void show_cable_tooltip();
    void show_connected(const std::string& port);
    // Selects the entry of cb_cables for the device `name`; false when it is not listed.
    bool select_cable(const std::string& name);

    // A firmware transfer as the user confirmed it; told again when it has completed.
    struct FirmwareTransfer {
        int target = 0;
        std::string file_name;
        std::uintmax_t size = 0;
    };

    // Messages (modal, parent the main window; their texts: messages.h). The questions return
    // true only for Yes.
    int show(Message id, std::initializer_list<std::string_view> parts = {});
    void msg_no_cable();
    void msg_not_connected();
    void msg_target_tube();
    void msg_tube_address();
    void msg_fw_file_not_found();
    void msg_fw_file_refused(const std::string& why);
    bool msg_fw_update(const FirmwareTransfer& transfer);
    bool msg_last_tube_address();
    bool msg_factory_reset();
    void msg_cable_lost();
    void msg_connect_failed(const std::string& port, const ConnectResult& result);
    void msg_fw_update_failed(const std::string& reason);
    void msg_fw_update_done(const FirmwareTransfer& transfer, std::uint64_t sent);
    void fw_update_done();
    void fw_update_ended_early(const std::string& reason);
    void dlg_no_update();
    void dlg_update_available(const std::string& version);
    void dlg_update_check_failed();

    // The toolkit's application object, which runs the event loop.
    wxAppConsole* app = nullptr;
    EventCallback event_cb;
    AppSettings settings_;
    wxIcon icon;
    std::unique_ptr<wxBusyInfo> wait_box;
    std::unique_ptr<wxBusyCursor> wait_cursor;
    std::string settings_notice_;
    std::shared_ptr<const PortDirectory> ports_;
    std::vector<std::string> cable_names_;
    FwProgress fw_progress_;
    // Set while start_fw_update is being raised (the display opens inside it), then held by the
    // running transfer until it completes or fails.
    std::optional<FirmwareTransfer> confirmed_fw_;
    std::optional<FirmwareTransfer> running_fw_;
    // The log's count of firmware bytes on the wire when the running transfer started.
    std::uint64_t fw_bytes_before_ = 0;
    // From the opening of the progress display until the transfer's end has been told (a
    // failure: once its message is closed). A cable lost meanwhile is told by the transfer's
    // own message, not by one of its own: held until then.
    bool transfer_open_ = false;
    bool loss_held_ = false;
    // The port the transfer went out on (its words may name it).
    std::string transfer_port_;

    // The connection as the window shows it.
    bool connected_ = false;
    std::string connected_port_;

    // What went out on the line: reports wait in the inbox until the GUI thread drains them.
    ReportInbox line_inbox_;
    std::shared_ptr<LineLog> line_log_ = std::make_shared<LineLog>();
    wxWeakRef<LineMonitor> line_monitor_;

    // The firmware assistant while it is open; whether the running transfer is its own (read on
    // the firmware worker's thread, which routes its reports by it).
    FirmwareAssistant* assistant_ = nullptr;
    std::atomic<bool> fw_to_assistant_{false};

    // Sequences of frames (the rig window's plans, the addressing assistant's tubes), and the
    // journal they are read back from.
    SequenceCallback sequence_cb_;
    std::shared_ptr<LineJournal> journal_;
    RigWindow* rig_window_ = nullptr;
    BenchAssistant* bench_ = nullptr;
    BenchChoice bench_choice_;
    std::string rig_folder_;

    // The check whether the online help can be reached, while it runs (joined at the latest when
    // the window goes, after it was told to stop).
    std::thread help_check_;
    std::atomic<bool> help_cancel_{false};
    bool help_checking_ = false;
    void open_help(bool reachable);
    // The assistant's transfer has ended: the window's part of it (a cable loss held meanwhile).
    void assistant_transfer_ended(bool completed);
};

}  // namespace orven
