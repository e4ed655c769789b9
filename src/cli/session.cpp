#include "cli/session.h"

#include "app/line_words.h"
#include "cli/command.h"
#include "cli/errors.h"
#include "cli/text.h"
#include "line/cable.h"
#include "protocol/frame_decoder.h"

namespace orven {

void ConsoleView::set_fw_update_progress(double) {
    // The Communicator's share is of the file it read; the display counts what the cable
    // reported on the wire, which is there before the send that carried it returns.
    const Wire now = wire();
    std::lock_guard lock(err_mutex_);
    if (progress_) progress_->update(now.bytes, now.size);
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

void ConsoleView::line_report(const SendReport& report) {
    if (report.outcome == SendReport::Outcome::sent) {
        ++wire_frames_;
        // Only the firmware frames matter here, and only when they are sound.
        const std::uint8_t command = report.frame[packet::COMMAND_OFFSET];
        if (command == dmx_cmd::SET_UPDATE_DATA || command == dmx_cmd::SET_UPDATE_FILESIZE) {
            const DecodeResult decoded = decode_frame(report.frame);
            if (decoded.ok() && decoded.value().command == dmx_cmd::SET_UPDATE_DATA) {
                wire_bytes_ += chunk_data_bytes(decoded.value());
            } else if (decoded.ok() && decoded.value().parameters.size() == 4) {
                const auto& p = decoded.value().parameters;
                wire_size_ = (std::uintmax_t{p[0]} << 24) | (std::uintmax_t{p[1]} << 16) |
                             (std::uintmax_t{p[2]} << 8) | std::uintmax_t{p[3]};
                wire_bytes_ = 0;
            }
        }
    }
    if (printer_) printer_->put(report);
}

void ConsoleView::set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw) {
    rgb_ = rgb;
    white_ = white;
    tw_ = tw;
}

void ConsoleView::print_lines() {
    printer_ = std::make_unique<LinePrinter>([this](const std::string& line) { say(line); });
}

void ConsoleView::say(const std::string& text) {
    std::lock_guard lock(err_mutex_);
    if (!err_) return;
    // A bar left open ends first, so that the text starts on a line of its own.
    if (progress_) progress_->finish();
    *err_ << text << std::flush;
}

void ConsoleView::flush_lines() {
    if (printer_) printer_->flush();
}

void ConsoleView::start_progress(bool terminal, std::function<int()> columns) {
    std::lock_guard lock(err_mutex_);
    if (!err_) return;
    progress_.emplace(*err_, terminal, std::move(columns), wire_size_.load());
}

void ConsoleView::end_progress() {
    flush_lines();
    std::lock_guard lock(err_mutex_);
    if (progress_) progress_->finish();
    progress_.reset();
}

ConsoleView::Wire ConsoleView::wire() const { return {wire_frames_.load(), wire_bytes_.load(), wire_size_.load()}; }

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
          },
          env.make_pacer ? env.make_pacer() : nullptr) {
    comm_.set_waiting_sends(true);
}

Session::Session(const Context& ctx) : Session(ctx.env) {
    view_->set_err(ctx.err);
    if (ctx.verbose()) view_->print_lines();
}

Session::~Session() { view_->flush_lines(); }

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
