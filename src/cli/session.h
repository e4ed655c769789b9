#pragma once
// One run on the line: the Communicator with the console standing in for the window, the cable
// connected, every send waiting until its frame is on the wire.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <memory>
#include <string>

#include "app/communicator.h"
#include "app/view.h"
#include "cli/companion.h"
#include "cli/console.h"
#include "cli/errors.h"
#include "cli/progress.h"

namespace orven {

struct Context;

// The companion's stand-in for the window: the colour "dialogs" answer with the command line's
// colour option, firmware progress goes to standard error, failures are remembered for the error
// line, and with --verbose every frame the cable reports is printed there as the window's status
// bar shows it.
//
// Standard error is shared by the progress display, the printed frames and the command's own
// lines: each is handed to the console (console.h), which writes them in turn on its own thread,
// so the line never waits for standard error.
class ConsoleView : public View {
public:
    void set_event_cb(EventCallback cb) override { event_cb_ = std::move(cb); }
    void start() override {}
    void cable_scan_start() override {}
    void cable_scan_stop(const std::vector<std::string>&) override {}
    void cable_connected() override {}
    void cable_disconnected() override {}

    std::array<int, 3> show_color_dialog_rgb() override { return rgb_; }
    int show_color_dialog_w() override { return white_; }
    std::array<int, 2> show_color_dialog_tw() override { return tw_; }

    void show_fw_update_dlg() override {}
    void set_fw_update_progress(double value) override;
    void fw_update_failed(const std::string& reason) override;
    void cable_lost(const std::string& reason) override;
    // The companion opens its port itself (Session::connect) and says why that failed.
    void cable_connect_failed(const std::string&, const ConnectResult&) override {}
    // On the transmitter thread: counts what went out and hands the report to the console (--verbose).
    void line_report(const SendReport& report) override;
    // The companion watches no device events.
    void cables_changed(const std::vector<PortInfo>&) override {}
    // No GUI thread: the companion runs everything on its own thread, so a task runs at once.
    void post_to_gui(std::function<void()> task) override { task(); }
    // One warning line on standard error (on the journal's writer thread, handed to the console).
    void journal_failed(const std::string& words) override;

    void set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw);

    // Standard error for say(), the progress display and the printed frames (the terminal's width
    // for the bar); before connecting.
    void set_err(std::ostream& err, std::function<int()> columns);
    // --verbose: prints every report from now on (set_err first).
    void print_lines() { print_lines_ = true; }
    // `text` (whole lines) on standard error, in turn with the progress display and the frames.
    void say(std::string text);
    // Waits until everything handed to standard error so far is written.
    void flush_lines();

    // Firmware progress on standard error from now on, counted from the wire: the data bytes of
    // the chunks on the wire against the size their size frame announced.
    void start_progress(bool terminal);
    // Progress of `total` frames of a rig, told as step(done) says.
    void start_frame_progress(bool terminal, std::uintmax_t total);
    void step_progress(std::uintmax_t done);
    void end_progress();

    // What the cable reported on the wire since the start.
    struct Wire {
        std::uintmax_t frames = 0;    // every frame sent
        std::uintmax_t bytes = 0;     // firmware data bytes sent (the chunks')
        std::uintmax_t size = 0;      // the size the last firmware size frame sent announced
    };
    Wire wire() const;

    std::string fw_failure() const;
    // Why the cable was lost. The transmitter releases a waiting send before it reports the
    // reason, so give the report a moment to arrive.
    std::string lost(std::chrono::milliseconds wait) const;

private:
    EventCallback event_cb_;
    std::array<int, 3> rgb_{-1, -1, -1};  // as a cancelled colour chooser: nothing is sent
    int white_ = 0;
    std::array<int, 2> tw_{0, 0};

    // Failures, told by the worker and the transmitter; never held while writing.
    mutable std::mutex mutex_;
    mutable std::condition_variable lost_cv_;
    std::string fw_failure_;
    std::string lost_;

    // Counted on the transmitter thread.
    std::atomic<std::uintmax_t> wire_frames_{0};
    std::atomic<std::uintmax_t> wire_bytes_{0};
    std::atomic<std::uintmax_t> wire_size_{0};

    std::atomic<bool> print_lines_{false};
    // The progress display's state; held only to work out what to tell, never while writing.
    std::mutex progress_mutex_;
    std::optional<FirmwareProgress> progress_;
    bool progress_bar_ = false;
    std::uintmax_t frame_total_ = 0;  // a rig's frames, while their progress is shown
    // Last, so that it stops (writing what is waiting) before the rest goes.
    std::unique_ptr<Console> console_;
};

class Session {
public:
    explicit Session(const CompanionEnv& env);
    // A session for a command: with --verbose every frame is printed on standard error.
    explicit Session(const Context& ctx);
    // Every frame reported is printed before the session ends.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens `port`, or the first Config Cable found when none is named. Fails when there is none
    // or it does not open.
    CompanionResult<> connect(const std::optional<std::string>& port);
    // A command event: succeeds once its frames are on the wire.
    CompanionResult<> event(const EventName& event, const EventArgs& args);
    // A command without an event: the finished frame straight to the cable.
    CompanionResult<> frame(const FrameResult& frame);

    Communicator& comm() { return comm_; }
    ConsoleView& view() { return *view_; }
    // The port in use once connected.
    const std::string& port() const { return port_; }

    // Why a send did not go out.
    std::string not_sent();

private:
    ConsoleView* view_ = nullptr;
    Communicator comm_;
    std::string port_;
};

}  // namespace orven
