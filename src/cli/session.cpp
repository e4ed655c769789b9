#include "cli/session.h"

#include "cli/errors.h"
#include "cli/text.h"
#include "line/cable.h"

namespace orven {

void ConsoleView::set_fw_update_progress(double value) {
    std::lock_guard lock(mutex_);
    if (!progress_) return;
    progress_->update(value);
    progress_sent_ = progress_->sent();
}

void ConsoleView::fw_update_failed(const std::string& reason) {
    std::lock_guard lock(mutex_);
    fw_failure_ = reason;
}

void ConsoleView::cable_lost(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        lost_ = reason.empty() ? std::string("write failed") : reason;
    }
    lost_cv_.notify_all();
}

void ConsoleView::set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw) {
    rgb_ = rgb;
    white_ = white;
    tw_ = tw;
}

void ConsoleView::start_progress(std::ostream& err, bool terminal, std::function<int()> columns,
                                 std::uintmax_t size) {
    std::lock_guard lock(mutex_);
    progress_.emplace(err, terminal, std::move(columns), size);
    progress_sent_ = 0;
}

std::uintmax_t ConsoleView::end_progress() {
    std::lock_guard lock(mutex_);
    if (progress_) progress_->finish();
    progress_.reset();
    return progress_sent_;
}

std::uintmax_t ConsoleView::progress_sent() const {
    std::lock_guard lock(mutex_);
    return progress_sent_;
}

std::string ConsoleView::fw_failure() const {
    std::lock_guard lock(mutex_);
    return fw_failure_;
}

std::string ConsoleView::lost(std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    lost_cv_.wait_for(lock, wait, [this] { return !lost_.empty(); });
    return lost_;
}

Session::Session(const CompanionEnv& env)
    : comm_(
          [this] {
              auto view = std::make_unique<ConsoleView>();
              view_ = view.get();
              return view;
          },
          [&env] {
              return std::make_unique<Cable>(std::shared_ptr<PortEnumerator>(env.make_enumerator()), env.make_port());
          }) {
    comm_.set_waiting_sends(true);
}

void Session::connect(const std::optional<std::string>& port) {
    std::string name;
    if (port) {
        name = *port;
    } else {
        const auto cables = comm_.cable().scan();
        if (cables.empty()) {
            throw RunFailure("no Config Cable found; name a port with -p (orven-dmx list --all lists every serial port)");
        }
        name = cables.front();
    }
    if (const ConnectResult opened = comm_.cable().connect(name); !opened) {
        throw RunFailure("cannot open port " + quote_arg(name) + ": " + describe(opened));
    }
    port_ = name;
}

void Session::event(const EventName& event, const EventArgs& args) {
    if (!comm_.ui_cb(std::string(event.name), args)) throw RunFailure(not_sent());
}

void Session::frame(const Frame& frame) {
    if (const SendResult sent = comm_.cable().set_cmd_data_wait(frame); !sent) throw RunFailure(not_sent());
}

std::string Session::not_sent() {
    std::string lost = view_->lost(std::chrono::milliseconds(500));
    if (!lost.empty()) return "write failed, the cable was lost: " + lost;
    return "the frame was not sent: the port is no longer open";
}

}  // namespace orven
