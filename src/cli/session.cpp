#include "cli/session.h"

#include "app/line_words.h"
#include "cli/command.h"
#include "cli/rig.h"
#include "cli/text.h"
#include "line/cable.h"
#include "protocol/frame_decoder.h"

namespace orven {

void ConsoleView::set_fw_update_progress(double) {
    // The Communicator's share is of the file it read; the display counts what the cable
    // reported on the wire, which is there before the send that carried it returns.
    const Wire now = wire();
    // Filled under the lock but handed to the console after its release, so progress_mutex_ is not
    // held during console calls.
    FirmwareProgress::Told told;
    {
        std::lock_guard lock(progress_mutex_);
        if (!progress_ || !console_) return;
        told = progress_->update(now.bytes, now.size);
    }
    if (told.bar) console_->bar(*told.bar);
    if (!told.line.empty()) console_->say(std::move(told.line));
    if (told.bar && told.complete) console_->end_bar();
}

void ConsoleView::fw_update_failed(const std::string& reason) {
    std::lock_guard lock(mutex_);
    fw_failure_ = reason;
}

// An empty reason is replaced because lost() takes a non-empty lost_ as the sign that the cable
// went.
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
                wire_size_ = u32_at(decoded.value().parameters, 0);
                // A size frame starts a new transfer, so its bytes are counted from 0 again.
                wire_bytes_ = 0;
            }
        }
    }
    if (print_lines_ && console_) console_->report(report);
}

void ConsoleView::journal_failed(const std::string& words) {
    say(error_line("warning: the journal cannot be written (" + words + "); the frames still go out, but are not "
                   "recorded"));
}

void ConsoleView::set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw) {
    rgb_ = rgb;
    white_ = white;
    tw_ = tw;
}

// Only a reference to `err` is kept, so the stream must outlive the view. Flushing after each text
// makes a bar without a line break show at once.
void ConsoleView::set_err(std::ostream& err, std::function<int()> columns) {
    console_ = std::make_unique<Console>([&err](std::string_view text) { err << text << std::flush; },
                                         std::move(columns));
}

void ConsoleView::say(std::string text) {
    if (console_) console_->say(std::move(text));
}

void ConsoleView::flush_lines() {
    if (console_) console_->flush();
}

void ConsoleView::start_progress(bool terminal) {
    std::lock_guard lock(progress_mutex_);
    progress_.emplace(terminal, wire_size_.load());
    progress_bar_ = terminal;
}

void ConsoleView::start_frame_progress(bool terminal, std::uintmax_t total) {
    std::lock_guard lock(progress_mutex_);
    progress_.emplace(terminal, total, "rig", "frames");
    progress_bar_ = terminal;
    frame_total_ = total;
}

void ConsoleView::step_progress(std::uintmax_t done) {
    FirmwareProgress::Told told;
    {
        std::lock_guard lock(progress_mutex_);
        if (!progress_ || !console_) return;
        told = progress_->update(done, frame_total_);
    }
    if (told.bar) console_->bar(*told.bar);
    if (!told.line.empty()) console_->say(std::move(told.line));
    if (told.bar && told.complete) console_->end_bar();
}

// Clearing the state first makes later progress calls return early; only then is the bar ended.
void ConsoleView::end_progress() {
    {
        std::lock_guard lock(progress_mutex_);
        progress_.reset();
    }
    if (console_ && progress_bar_) console_->end_bar();
}

ConsoleView::Wire ConsoleView::wire() const { return {wire_frames_.load(), wire_bytes_.load(), wire_size_.load()}; }

std::string ConsoleView::fw_failure() const {
    std::lock_guard lock(mutex_);
    return fw_failure_;
}

// The wait gives up the mutex, which lets cable_lost() store the reason meanwhile. A reason
// already there is returned at once, and an empty string after the timeout.
std::string ConsoleView::lost(std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    lost_cv_.wait_for(lock, wait, [this] { return !lost_.empty(); });
    return lost_;
}

namespace {

// The system's words name the port as it was given, whole: a long name is shown quoted and short
// there too, so that it never pushes the reason itself out of the error line.
std::string with_name_quoted(std::string words, const std::string& name) {
    if (name.size() <= QUOTE_LIMIT) return words;  // a short name never stands in the way
    const std::string quoted = quote_arg(name);
    // The search goes on behind the replacement, so a quoted form that itself contains the name is
    // not replaced again.
    for (std::size_t at = words.find(name); at != std::string::npos; at = words.find(name, at + quoted.size())) {
        words.replace(at, name.size(), quoted);
    }
    return words;
}

}  // namespace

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
          env.make_pacer ? env.make_pacer() : nullptr,
          env.make_journal ? env.make_journal() : nullptr) {
    comm_.set_waiting_sends(true);
}

Session::Session(const Context& ctx) : Session(ctx.env) {
    view_->set_err(ctx.err, ctx.env.err_columns);
    if (ctx.verbose()) view_->print_lines();
}

Session::~Session() {
    // The journal's warning, if it comes, is told before the last lines are written.
    if (LineJournal* journal = comm_.journal()) static_cast<void>(journal->flush(LineJournal::CLOSE_GRACE));
    view_->flush_lines();
}

CompanionResult<> Session::connect(const std::optional<std::string>& port) {
    std::string name;
    if (port) {
        name = *port;
    } else {
        const auto cables = comm_.cable().scan();
        if (cables.empty()) {
            return run_failed(
                "no Config Cable found; name a port with -p (orven-dmx list --all lists every serial port)");
        }
        name = cables.front();
    }
    if (const ConnectResult opened = comm_.cable().connect(name); !opened) {
        return run_failed("cannot open port " + quote_arg(name) + ": " + with_name_quoted(describe(opened), name));
    }
    // Set only after the port opened, so port() does not name one that failed.
    port_ = name;
    return {};
}

CompanionResult<> Session::event(const EventName& event, const EventArgs& args) {
    const CommandResult sent = comm_.ui_cb(std::string(event.name), args);
    if (sent) return {};
    switch (sent.kind()) {
        case CommandError::not_sent: return run_failed(not_sent());
        // A value that does not fit its frame was refused before anything went out.
        case CommandError::not_built: return bad_input(sent.words() + "; nothing was sent");
        case CommandError::ignored:
        case CommandError::busy: break;
    }
    return run_failed(sent.words());
}

CompanionResult<> Session::frame(const FrameResult& frame) {
    if (!frame) return bad_input(frame.words() + "; nothing was sent");
    if (const SendResult sent = comm_.cable().set_cmd_data_wait(frame.value()); !sent) return run_failed(not_sent());
    return {};
}

// Waits at most 500 ms for a reason; without one the message speaks of a closed port, not a lost
// cable.
std::string Session::not_sent() {
    std::string lost = view_->lost(std::chrono::milliseconds(500));
    if (!lost.empty()) return "write failed, the cable was lost: " + lost;
    return "the frame was not sent: the port is no longer open";
}

}  // namespace orven
