#include "gui/fw_progress.h"

#include <utility>

namespace orven {

FwProgress::FwProgress(std::function<void()> on_done, std::function<void(const std::string&)> on_failed)
    : on_done_(std::move(on_done)), on_failed_(std::move(on_failed)) {}

FwProgress::~FwProgress() { close(); }

void FwProgress::show() {
    close();
    progress_.store(0.0);

    timer_ = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &FwProgress::on_tick, this, timer_->GetId());
    timer_->Start(1000);

    dialog_ = new wxGenericProgressDialog(
        _("Firmware Update"),
        _("Firmware is updating. Please wait.\nDo not interrupt transfer or disconnect tubes!"),
        100, nullptr,
        wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME | wxPD_APP_MODAL | wxPD_SMOOTH |
            wxPD_AUTO_HIDE);
}

void FwProgress::on_tick(wxTimerEvent&) {
    int whole = static_cast<int>(progress_.load());
    if (whole < 0) whole = 0;
    if (whole > 100) whole = 100;
    if (whole >= 100 && timer_) timer_->Stop();
    if (dialog_) {
        // Update() yields to the toolkit; a failure report arriving meanwhile waits for it.
        updating_ = true;
        dialog_->Update(whole);
        updating_ = false;
    }
    if (whole >= 100) {
        // Hidden by now (auto-hide at the maximum); the display is kept only while shown.
        const bool was_shown = dialog_ != nullptr;
        close();
        // Told once this tick is over, not from inside the timer's handler.
        if (was_shown && on_done_) CallAfter([this] { on_done_(); });
    }
}

void FwProgress::close() {
    if (timer_) {
        timer_->Stop();
        Unbind(wxEVT_TIMER, &FwProgress::on_tick, this, timer_->GetId());
    }
    if (dialog_) {
        wxGenericProgressDialog* dialog = dialog_;
        dialog_ = nullptr;
        dialog->Hide();
        delete dialog;  // re-enables the windows the application-modal dialog disabled
    }
}

void FwProgress::failed(const std::string& reason) {
    // Arrives on the firmware worker thread.
    CallAfter([this, reason] { end_failed(reason); });
}

void FwProgress::end_failed(const std::string& reason) {
    if (updating_) {
        CallAfter([this, reason] { end_failed(reason); });
        return;
    }
    close();
    if (on_failed_) on_failed_(reason);
}

}  // namespace orven
