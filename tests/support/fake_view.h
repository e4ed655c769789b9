#pragma once
// A View for tests: records every call (from any thread), answers the colour dialogs with
// scripted values, and runs a scripted function as its "GUI" in start(), so a test can raise
// command events as the window would. Tasks posted to the GUI thread wait until the test runs
// them (run_posted), standing for the window's event loop.

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/communicator.h"

namespace orven::test_support {

class FakeView : public View {
public:
    // What start() runs in place of the event loop; gets the view to raise events with.
    std::function<void(FakeView&)> gui;
    // Print "UI Exit" when start() returns, as the window does.
    bool print_ui_exit = true;

    // Scripted colour dialog answers.
    std::array<int, 3> rgb_answer{-1, -1, -1};
    int w_answer = 0;
    std::array<int, 2> tw_answer{0, 0};
    // The port a scan with auto-connect is to prefer (preferred_port).
    std::string preferred;

    // When set, every call's name is also appended here; it outlives the view (which the
    // Communicator destroys), so a test can look at what happened during shutdown.
    std::shared_ptr<std::vector<std::string>> journal;

    // Raises a command event through the registered callback (as the window's handlers do).
    void raise(const std::string& name, const EventArgs& args = {});

    // View
    void set_event_cb(EventCallback cb) override;
    void start() override;
    void cable_scan_start() override;
    void cable_scan_stop(const std::vector<std::string>& cables) override;
    void cable_connected() override;
    void cable_disconnected() override;
    // Records the port, then cable_connected().
    void cable_connected_to(const std::string& port) override;
    // Answers with `preferred`.
    std::string preferred_port() override;
    std::array<int, 3> show_color_dialog_rgb() override;
    int show_color_dialog_w() override;
    std::array<int, 2> show_color_dialog_tw() override;
    void show_fw_update_dlg() override;
    void set_fw_update_progress(double value) override;
    void fw_update_failed(const std::string& reason) override;
    // Kept apart from calls(), as the progress values are not.
    void fw_update_sent(const FirmwareSent& sent) override;
    void fw_update_completed(const FirmwareSent& sent) override;
    void cable_lost(const std::string& reason) override;
    void cable_connect_failed(const std::string& port, const ConnectResult& result) override;
    // Kept apart from calls(): reports come from the transmitter thread at their own pace.
    void line_report(const SendReport& report) override;
    void cables_changed(const std::vector<PortInfo>& cables) override;
    // Queued; the test runs the queue as the GUI thread would (run_posted).
    void post_to_gui(std::function<void()> task) override;
    void journal_failed(const std::string& words) override;

    // The next report of a sent frame blocks the transmitter inside line_report until
    // release_report(): the frame is on the wire and the cable holds no lock, so a frame posted
    // meanwhile stays pending.
    void hold_next_sent_report();
    bool wait_report_held(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void release_report();

    // Runs the tasks posted so far (and any they post) on the caller's thread; how many ran.
    std::size_t run_posted();
    std::size_t posted_waiting() const;

    // Every call so far by operation name ("set_event_cb", "start", "cable_scan_start", ...),
    // in order. start() records "start" on entry and "start returned" when it returns.
    std::vector<std::string> calls() const;
    // Copies of what the calls carried.
    std::vector<std::vector<std::string>> scan_lists() const;
    std::vector<double> progress() const;
    std::vector<std::string> failures() const;
    std::vector<FirmwareSent> sent() const;
    std::vector<FirmwareSent> completed() const;
    std::vector<std::string> lost() const;
    std::vector<std::string> journal_failures() const;
    struct ConnectFailure {
        std::string port;
        ConnectResult result;
    };
    std::vector<ConnectFailure> connect_failures() const;
    std::vector<SendReport> reports() const;
    std::vector<std::vector<PortInfo>> changed_lists() const;
    // The ports of the connects that succeeded, in order.
    std::vector<std::string> connected_ports() const;
    bool has_event_cb() const;

    // Wait (up to `timeout`) until the condition holds; true if it does.
    bool wait_progress(double value, std::chrono::milliseconds timeout) const;
    // Until `count` progress values have been reported.
    bool wait_progress_count(std::size_t count, std::chrono::milliseconds timeout) const;
    bool wait_failure(std::chrono::milliseconds timeout) const;
    bool wait_lost(std::chrono::milliseconds timeout) const;
    // Until `count` line reports have come.
    bool wait_reports(std::size_t count, std::chrono::milliseconds timeout) const;
    // Until a transfer ended: progress reached 100 or a failure was reported.
    bool wait_transfer_end(std::chrono::milliseconds timeout) const;
    // Until a transfer has told its completion (fw_update_completed).
    bool wait_completed(std::chrono::milliseconds timeout) const;

private:
    void record(const std::string& call);
    template <typename Pred>
    bool wait_until(Pred pred, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, pred);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    EventCallback event_cb_;
    std::vector<std::string> calls_;
    std::vector<std::vector<std::string>> scan_lists_;
    std::vector<double> progress_;
    std::vector<std::string> failures_;
    std::vector<FirmwareSent> sent_;
    std::vector<FirmwareSent> completed_;
    std::vector<std::string> lost_;
    std::vector<std::string> journal_failures_;
    std::vector<ConnectFailure> connect_failures_;
    std::vector<SendReport> reports_;
    std::vector<std::vector<PortInfo>> changed_lists_;
    std::vector<std::string> connected_ports_;
    std::vector<std::function<void()>> posted_;
    bool hold_report_ = false;
    bool report_held_ = false;
};

}  // namespace orven::test_support
