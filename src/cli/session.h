#pragma once
// One run on the line: the Communicator with the console standing in for the window, the cable
// connected, every send waiting until its frame is on the wire.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

#include "app/communicator.h"
#include "app/view.h"
#include "cli/companion.h"
#include "cli/progress.h"

namespace orven {

// The companion's stand-in for the window: the colour "dialogs" answer with the command line's
// colour option, firmware progress goes to standard error, failures are remembered for the error
// line.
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
    // Not shown yet: it runs on the transmitter thread and must only hand the report over.
    void line_report(const SendReport&) override {}
    // The companion watches no device events.
    void cables_changed(const std::vector<PortInfo>&) override {}
    // No GUI thread: the companion runs everything on its own thread, so a task runs at once.
    void post_to_gui(std::function<void()> task) override { task(); }

    void set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw);
    void start_progress(std::ostream& err, bool terminal, std::function<int()> columns, std::uintmax_t size);
    // Ends the progress display; returns the bytes it saw on the wire.
    std::uintmax_t end_progress();
    std::uintmax_t progress_sent() const;
    std::string fw_failure() const;
    // Why the cable was lost. The transmitter releases a waiting send before it reports the
    // reason, so give the report a moment to arrive.
    std::string lost(std::chrono::milliseconds wait) const;

private:
    EventCallback event_cb_;
    std::array<int, 3> rgb_{-1, -1, -1};  // as a cancelled colour chooser: nothing is sent
    int white_ = 0;
    std::array<int, 2> tw_{0, 0};

    mutable std::mutex mutex_;
    mutable std::condition_variable lost_cv_;
    std::optional<FirmwareProgress> progress_;
    std::uintmax_t progress_sent_ = 0;
    std::string fw_failure_;
    std::string lost_;
};

class Session {
public:
    explicit Session(const CompanionEnv& env);

    // Opens `port`, or the first Config Cable found when none is named. RunFailure when there is
    // none or it does not open.
    void connect(const std::optional<std::string>& port);
    // A command event: returns once its frames are on the wire; RunFailure otherwise.
    void event(const EventName& event, const EventArgs& args);
    // A command without an event: the finished frame straight to the cable.
    void frame(const Frame& frame);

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
