#pragma once
// The firmware progress display: while a firmware transfer runs on its worker thread, a progress
// dialog modal to the whole application shows how far it got. The worker only stores a number
// (set_progress) or reports a failure (failed); a one-second timer on the GUI thread carries the
// number into the dialog. The display hides itself at 100 and is gone after a failure.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

namespace orven {

class FwProgress : public wxEvtHandler {
public:
    // Both run on the GUI thread once the dialog is gone: `on_done` after a transfer reached 100,
    // `on_failed` with the worker's reason after it reported a failure.
    FwProgress(std::function<void()> on_done, std::function<void(const std::string& reason)> on_failed);
    ~FwProgress() override;
    FwProgress(const FwProgress&) = delete;
    FwProgress& operator=(const FwProgress&) = delete;

    // GUI thread: progress 0, a new one-second timer and the dialog; returns at once.
    void show();
    // Any thread: the percentage done, 0..100.
    void set_progress(double value) { progress_.store(value); }
    // Any thread: the transfer ended early. The GUI thread closes the dialog, then calls on_failed.
    void failed(const std::string& reason);

    double progress() const { return progress_.load(); }
    // The dialog while it is shown, else null.
    wxGenericProgressDialog* dialog() const { return dialog_; }
    // The timer of the current (or last) transfer, else null.
    wxTimer* timer() const { return timer_.get(); }

private:
    void on_tick(wxTimerEvent& event);
    void close();
    void end_failed(const std::string& reason);

    std::function<void()> on_done_;
    std::function<void(const std::string&)> on_failed_;
    std::atomic<double> progress_{0.0};
    std::unique_ptr<wxTimer> timer_;
    wxGenericProgressDialog* dialog_ = nullptr;
    // Set while the dialog's Update() yields to the toolkit: a failure arriving then must not
    // delete the dialog under it.
    bool updating_ = false;
};

}  // namespace orven
