#include "fake_view.h"

#include <iostream>

namespace orven::test_support {

// Line reports and posted tasks do not pass through here, so they leave no name in calls() or the
// journal.
void FakeView::record(const std::string& call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (journal) journal->push_back(call);
    }
    changed_.notify_all();
}

// Copies the callback under the lock and calls it after the release: mutex_ is not recursive, so a
// handler that calls a recording method of this view would otherwise deadlock. Without a
// registered callback the event is dropped.
void FakeView::raise(const std::string& name, const EventArgs& args) {
    EventCallback cb;
    {
        std::lock_guard lock(mutex_);
        cb = event_cb_;
    }
    if (cb) cb(name, args);
}

void FakeView::set_event_cb(EventCallback cb) {
    {
        std::lock_guard lock(mutex_);
        event_cb_ = std::move(cb);
    }
    record("set_event_cb");
}

void FakeView::start() {
    record("start");
    if (gui) gui(*this);
    if (print_ui_exit) std::cout << "UI Exit" << std::endl;
    record("start returned");
}

void FakeView::cable_scan_start() { record("cable_scan_start"); }

void FakeView::cable_scan_stop(const std::vector<std::string>& cables) {
    {
        std::lock_guard lock(mutex_);
        scan_lists_.push_back(cables);
    }
    record("cable_scan_stop");
}

void FakeView::cable_connected() { record("cable_connected"); }
void FakeView::cable_disconnected() { record("cable_disconnected"); }

// Leaves only the name "cable_connected" in calls(), the same as a plain connect; the port is
// stored first, so it is there once that name shows.
void FakeView::cable_connected_to(const std::string& port) {
    {
        std::lock_guard lock(mutex_);
        connected_ports_.push_back(port);
    }
    cable_connected();
}

std::string FakeView::preferred_port() { return preferred; }

std::vector<std::string> FakeView::connected_ports() const {
    std::lock_guard lock(mutex_);
    return connected_ports_;
}

std::array<int, 3> FakeView::show_color_dialog_rgb() {
    record("show_color_dialog_rgb");
    return rgb_answer;
}

int FakeView::show_color_dialog_w() {
    record("show_color_dialog_w");
    return w_answer;
}

std::array<int, 2> FakeView::show_color_dialog_tw() {
    record("show_color_dialog_tw");
    return tw_answer;
}

void FakeView::show_fw_update_dlg() { record("show_fw_update_dlg"); }

void FakeView::set_fw_update_progress(double value) {
    {
        std::lock_guard lock(mutex_);
        progress_.push_back(value);
    }
    record("set_fw_update_progress");
}

void FakeView::fw_update_failed(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        failures_.push_back(reason);
    }
    record("fw_update_failed");
}

void FakeView::fw_update_sent(const FirmwareSent& sent) {
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(sent);
    }
    changed_.notify_all();
}

void FakeView::fw_update_completed(const FirmwareSent& sent) {
    {
        std::lock_guard lock(mutex_);
        completed_.push_back(sent);
    }
    changed_.notify_all();
}

void FakeView::cable_lost(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        lost_.push_back(reason);
    }
    record("cable_lost");
}

void FakeView::journal_failed(const std::string& words) {
    {
        std::lock_guard lock(mutex_);
        journal_failures_.push_back(words);
    }
    record("journal_failed");
}

void FakeView::cable_connect_failed(const std::string& port, const ConnectResult& result) {
    {
        std::lock_guard lock(mutex_);
        connect_failures_.push_back({port, result});
    }
    record("cable_connect_failed");
}

void FakeView::line_report(const SendReport& report) {
    std::unique_lock lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
    if (report.outcome == SendReport::Outcome::sent && hold_report_) {
        // Cleared before blocking, so one hold_next_sent_report() stops one sent report; reports
        // with another outcome pass and leave it armed. The wait gives up mutex_, which lets other
        // threads record calls and lets release_report() clear the flag.
        hold_report_ = false;
        report_held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !report_held_; });
    }
}

void FakeView::hold_next_sent_report() {
    std::lock_guard lock(mutex_);
    hold_report_ = true;
}

bool FakeView::wait_report_held(std::chrono::milliseconds timeout) const {
    return wait_until([&] { return report_held_; }, timeout);
}

// Frees only a report that is already held: called earlier, it finds report_held_ false and leaves
// the hold armed, so wait_report_held() should succeed first.
void FakeView::release_report() {
    {
        std::lock_guard lock(mutex_);
        report_held_ = false;
    }
    changed_.notify_all();
}

void FakeView::cables_changed(const std::vector<PortInfo>& cables) {
    {
        std::lock_guard lock(mutex_);
        changed_lists_.push_back(cables);
    }
    record("cables_changed");
}

void FakeView::post_to_gui(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    changed_.notify_all();
}

std::size_t FakeView::run_posted() {
    std::size_t ran = 0;
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            // Empties the queue in one step so that tasks run unlocked and can post more. Those go
            // in the next round: two queued tasks, the first of which posts a third, give rounds
            // of 2 and 1 and a result of 3. A task that keeps posting itself would keep the loop
            // going.
            tasks.swap(posted_);
        }
        if (tasks.empty()) return ran;
        for (auto& task : tasks) {
            task();
            ++ran;
        }
    }
}

std::size_t FakeView::posted_waiting() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

std::vector<FakeView::ConnectFailure> FakeView::connect_failures() const {
    std::lock_guard lock(mutex_);
    return connect_failures_;
}

std::vector<SendReport> FakeView::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<std::vector<PortInfo>> FakeView::changed_lists() const {
    std::lock_guard lock(mutex_);
    return changed_lists_;
}

bool FakeView::wait_reports(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return reports_.size() >= count; }, timeout);
}

std::vector<std::string> FakeView::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::vector<std::string>> FakeView::scan_lists() const {
    std::lock_guard lock(mutex_);
    return scan_lists_;
}

std::vector<double> FakeView::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::vector<std::string> FakeView::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<FirmwareSent> FakeView::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<FirmwareSent> FakeView::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

std::vector<std::string> FakeView::lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

std::vector<std::string> FakeView::journal_failures() const {
    std::lock_guard lock(mutex_);
    return journal_failures_;
}

bool FakeView::has_event_cb() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(event_cb_);
}

// Looks at the latest value only: after 40 and then 10, waiting for 30 does not succeed until a
// later value reaches it.
bool FakeView::wait_progress(double value, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return !progress_.empty() && progress_.back() >= value; }, timeout);
}

bool FakeView::wait_progress_count(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return progress_.size() >= count; }, timeout);
}

bool FakeView::wait_failure(std::chrono::milliseconds timeout) const {
    return wait_until([&] { return !failures_.empty(); }, timeout);
}

bool FakeView::wait_lost(std::chrono::milliseconds timeout) const {
    return wait_until([&] { return !lost_.empty(); }, timeout);
}

// Failures are never cleared, so after one failure this returns true at once for any later
// transfer on the same view.
bool FakeView::wait_transfer_end(std::chrono::milliseconds timeout) const {
    return wait_until(
        [&] { return !failures_.empty() || (!progress_.empty() && progress_.back() >= 100.0); },
        timeout);
}

bool FakeView::wait_completed(std::chrono::milliseconds timeout) const {
    return wait_until([&] { return !completed_.empty(); }, timeout);
}

}  // namespace orven::test_support
