#pragma once
// The firmware assistant (Extras > Update Firmware…): a firmware update step by step, beside the
// firmware panel's two buttons. Start checks the target and the file (as the panel does), asks
// the panel's question, sends Enter Bootloader (unless the tubes are in their bootloader
// already), counts down a wait from the moment that frame is on the wire, then streams the file
// with its progress in bytes, chunks, target and time left. Cancel stops the transfer before its
// next chunk. A transfer that failed or was cancelled says what went out and offers Retry (the
// whole file again, from its size frame) and Exit Bootloader; a completed one gives the SHA-256 of
// what was sent and offers Exit Bootloader and Signalize Firmware Version.
//
// GUI thread only. The assistant raises command events through its host (the window), and the
// window hands it what the firmware worker and the cable report, on the GUI thread (CallAfter):
// line_report, transfer_sent, transfer_completed, transfer_failed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "app/communicator.h"
#include "app/view.h"
#include "gui/firmware_assistant_ui.h"

namespace orven {

// What the assistant is opened with and what it gives back (TransferDataToWindow /
// TransferDataFromWindow).
struct FirmwareAssistantChoice {
    std::string file;          // UTF-8 path; may be empty
    bool all_tubes = true;
    std::string address;       // the target field's text (used when not all tubes)
    bool in_bootloader = false;
    std::chrono::milliseconds wait = Communicator::BOOTLOADER_DELAY;
};

// What the assistant needs of the window it belongs to.
struct FirmwareAssistantHost {
    // Whether a Config Cable is connected: nothing is sent without one.
    std::function<bool()> connected;
    // Raises a command event (the window's event callback).
    std::function<void(const EventName& event, EventArgs args)> raise;
    // A file the user confirmed for sending: the window remembers it in the settings.
    std::function<void(const std::string& path)> remember_file;
};

class FirmwareAssistant : public dlg_firmware_assistant {
public:
    enum class Step {
        ready,       // choosing the file and the target
        entering,    // Enter Bootloader posted, not yet on the wire
        waiting,     // counting down the wait after Enter Bootloader
        sending,     // the transfer runs
        cancelling,  // Cancel pressed: the transfer stops before its next chunk
        stopped,     // cancelled or failed: Retry, Exit Bootloader
        done,        // every chunk on the wire: the SHA-256, Exit Bootloader, Signalize
    };

    FirmwareAssistant(wxWindow* parent, FirmwareAssistantHost host, const FirmwareAssistantChoice& choice);
    ~FirmwareAssistant() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The choice as the dialog holds it (after TransferDataFromWindow).
    const FirmwareAssistantChoice& choice() const { return choice_; }

    Step step() const { return step_; }
    // While true, the firmware transfer running is this assistant's (from its Start or Retry
    // until its end has been told here).
    bool owns_transfer() const {
        return step_ == Step::sending || step_ == Step::cancelling || transfer_starting_;
    }
    // The texts shown, for tests and screen readers alike.
    std::string step_text() const;
    std::string result_text() const;

    // A frame's fate on the line (every report the window gets): Enter Bootloader on the wire
    // starts the wait; the commands the assistant sent are noted with their outcome.
    void line_report(const SendReport& report);
    // The worker's reports, on the GUI thread.
    void transfer_sent(const FirmwareSent& sent);
    void transfer_completed(const FirmwareSent& sent);
    void transfer_failed(const std::string& reason);

protected:
    void on_all_tubes(wxCommandEvent& event) override;
    void on_in_bootloader(wxCommandEvent& event) override;
    void on_start(wxCommandEvent& event) override;
    void on_retry(wxCommandEvent& event) override;
    void on_cancel(wxCommandEvent& event) override;
    void on_exit_bootloader(wxCommandEvent& event) override;
    void on_signalize_firmware(wxCommandEvent& event) override;
    void on_close_button(wxCommandEvent& event) override;
    void on_close_window(wxCloseEvent& event) override;

private:
    // The target the controls name (1..512 or ALL_TUBES), or nothing after telling why not.
    std::optional<int> checked_target();
    // The file, checked as the transfer checks it (nothing after telling why not): its size.
    std::optional<std::uintmax_t> checked_file(const std::string& path);
    void begin_transfer();
    void go_to(Step step);
    void show_figures();
    void on_tick(wxTimerEvent& event);
    // A command the assistant sends besides the transfer, noted when its report comes.
    void send_command(const EventName& event, std::uint8_t code, const std::string& words);
    void add_result_line(const std::string& line);

    FirmwareAssistantHost host_;
    FirmwareAssistantChoice choice_;
    Step step_ = Step::ready;
    bool transfer_starting_ = false;

    // The update as confirmed at Start.
    int target_ = 0;
    std::string path_;
    std::string file_name_;
    std::uintmax_t size_ = 0;
    bool entered_bootloader_ = false;  // Enter Bootloader went out in this update
    bool cancelled_ = false;           // the user asked to stop the running step
    bool failed_ = false;

    // Progress, from the worker's reports.
    FirmwareSent sent_;
    std::chrono::steady_clock::time_point wait_until_{};
    std::chrono::steady_clock::time_point size_at_{};
    std::chrono::steady_clock::time_point started_at_{};
    bool size_on_wire_ = false;

    // Commands whose report is awaited: the command code, the target, and their words.
    struct Awaited {
        std::uint8_t code;
        int target;
        std::string words;
    };
    std::vector<Awaited> awaited_;

    std::string result_;
    wxTimer ticker_;
};

}  // namespace orven
