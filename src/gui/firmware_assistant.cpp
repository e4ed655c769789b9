/*
 * Runs a firmware update as a sequence of steps, with go_to as the one place that changes step_
 * and fits the controls to it. Start checks and asks, then requests Enter Bootloader; line_report
 * starts the wait once that frame is out, and on_tick starts the transfer when the wait ends.
 * Requests leave through host_.raise, and the answers come back through line_report and the
 * transfer_ methods, which end in done or stopped. Those methods touch controls, so they belong on
 * the GUI thread. sent_ and size_ feed show_figures.
 */
#include "gui/firmware_assistant.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/firmware_file.h"
#include "app/line_words.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/words.h"
#include "gui/i18n.h"
#include "gui/messages.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

namespace orven {

namespace {

// Text is kept as UTF-8 and becomes a wxString only at the controls. FromUTF8 gives an empty
// string for bytes that are not valid UTF-8.
wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string to_utf8(const wxString& text) { return text.utf8_string(); }

// The assistant's own texts, in one place (its message boxes are in the window's message table).
namespace texts {
constexpr const char* READY = WORDS("Ready: Start checks the file, asks, then sends Enter Bootloader, waits and sends the "
                              "firmware.");
constexpr const char* READY_IN_BOOTLOADER = WORDS("Ready: Start checks the file, asks, then sends the firmware.");
constexpr const char* ENTERING = WORDS("Sending Enter Bootloader\u2026");
constexpr const char* WAITING = WORDS("Waiting for the tubes' bootloader: {} s");
constexpr const char* SENDING = WORDS("Sending the firmware\u2026 Cancel stops before the next chunk.");
constexpr const char* CANCELLING = WORDS("Cancelling: the transfer stops before its next chunk\u2026");
constexpr const char* CANCELLED = WORDS("Firmware update cancelled.");
constexpr const char* FAILED = WORDS("Firmware update failed.");
constexpr const char* DONE = WORDS("Firmware sent.");
constexpr const char* TARGET = WORDS("\u2192 {}");
constexpr const char* TIME_LEFT = WORDS("About {} left");
constexpr const char* TOOK = WORDS("Took {}");
// For a cancel during the wait, when the report has confirmed that Enter Bootloader went out. The
// next text is for a cancel before that report, so it claims nothing about the command.
constexpr const char* CANCELLED_IN_WAIT =
    WORDS("The firmware update was cancelled before the firmware: Enter Bootloader went out to {}, no firmware data.");
constexpr const char* CANCELLED_BEFORE_ENTER =
    WORDS("The firmware update was cancelled before the firmware: no firmware data went out.");
constexpr const char* ENTER_NOT_SENT = WORDS("Enter Bootloader did not go out to {}: {}. Nothing else was sent.");
constexpr const char* ENTERED_BEFORE = WORDS("Enter Bootloader had gone out to {} before the transfer.");
constexpr const char* WHAT_NOW =
    WORDS("The tubes wait in their bootloader: Retry sends the whole file again, from its size; Exit Bootloader "
          "returns them to normal operation.");
constexpr const char* SENT_WHOLE = WORDS("Sent {} in {} to {} from {}.");
constexpr const char* DIGEST = WORDS("SHA-256 of what was sent: {}");
constexpr const char* COMMAND_SENT = WORDS("{} \u2192 {}: on the line.");
constexpr const char* COMMAND_NOT_SENT = WORDS("{} \u2192 {}: not sent ({}).");
}  // namespace texts

// "0:07", "12:03".
std::string minutes_seconds(double seconds) {
    // The whole number of seconds is rounded before it is split, so 59.6 gives "1:00" and not
    // "0:60". Negative times show as "0:00".
    const auto whole = static_cast<long>(std::lround(std::max(0.0, seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// A chunk before the transfer has measured its own pace: the pause before it and one frame on
// a DMX line (the break byte, 513 slots of 44 µs, the pause after it).
constexpr double NOMINAL_CHUNK_SECONDS = 0.049;

// Ten ticks a second match the tenths the countdown shows.
constexpr int TICK_MS = 100;

}  // namespace

// The controls are filled before go_to, because go_to reads the two checkboxes to decide which
// fields are enabled and which ready text is shown.
FirmwareAssistant::FirmwareAssistant(wxWindow* parent, FirmwareAssistantHost host,
                                     const FirmwareAssistantChoice& choice)
    : dlg_firmware_assistant(parent), host_(std::move(host)), choice_(choice), ticker_(this) {
    Bind(wxEVT_TIMER, &FirmwareAssistant::on_tick, this, ticker_.GetId());
    TransferDataToWindow();
    go_to(Step::ready);
}

// Stopped first, so that no tick arrives while the dialog is being taken apart.
FirmwareAssistant::~FirmwareAssistant() { ticker_.Stop(); }

// wx also calls this when it initialises the dialog for showing, so it must be repeatable.
// ChangeValue is used because, unlike SetValue, it sends no text event.
bool FirmwareAssistant::TransferDataToWindow() {
    fp_file->SetPath(utf8(choice_.file));
    cb_all_tubes->SetValue(choice_.all_tubes);
    en_target->ChangeValue(choice_.all_tubes ? wxString() : utf8(choice_.address));
    en_target->Enable(!choice_.all_tubes);
    cb_in_bootloader->SetValue(choice_.in_bootloader);
    sp_wait->SetValue(static_cast<double>(choice_.wait.count()) / 1000.0);
    return true;
}

bool FirmwareAssistant::TransferDataFromWindow() {
    choice_.file = to_utf8(fp_file->GetPath());
    choice_.all_tubes = cb_all_tubes->IsChecked();
    choice_.address = to_utf8(en_target->GetValue());
    choice_.in_bootloader = cb_in_bootloader->IsChecked();
    // The wait is held within the Communicator's limit, then rounded to milliseconds. Cutting
    // could lose one: 1.005 times 1000 falls just below 1005 in binary.
    const double seconds = std::clamp(sp_wait->GetValue(), 0.0,
                                      static_cast<double>(Communicator::MAX_BOOTLOADER_DELAY.count()) / 1000.0);
    choice_.wait = std::chrono::milliseconds(std::lround(seconds * 1000.0));
    return true;
}

std::string FirmwareAssistant::step_text() const { return to_utf8(lb_step->GetLabel()); }
std::string FirmwareAssistant::result_text() const { return result_; }

// ---- Steps ------------------------------------------------------------------------------------

void FirmwareAssistant::go_to(Step step) {
    // Sets the whole state of the controls anew, whatever step came before, so a step may be
    // entered again just to refresh it.
    step_ = step;
    const bool choosing = step == Step::ready;
    // Cancelling still counts as running: the worker has been asked to stop but has not reported
    // yet.
    const bool running = step == Step::entering || step == Step::waiting || step == Step::sending ||
                         step == Step::cancelling;
    for (wxWindow* control : std::initializer_list<wxWindow*>{fp_file, cb_all_tubes, cb_in_bootloader}) {
        control->Enable(choosing);
    }
    // The address means nothing for all tubes, and the wait means nothing when Enter Bootloader is
    // skipped, so each field also depends on its checkbox.
    en_target->Enable(choosing && !cb_all_tubes->IsChecked());
    sp_wait->Enable(choosing && !cb_in_bootloader->IsChecked());
    lb_wait->Enable(choosing && !cb_in_bootloader->IsChecked());

    bt_start->Show(choosing);
    bt_cancel->Show(running);
    // Cancel stays visible but disabled once pressed, so the request is not repeated.
    bt_cancel->Enable(step != Step::cancelling);
    bt_retry->Show(step == Step::stopped);
    bt_exit_bootloader->Show(step == Step::stopped || step == Step::done);
    bt_signalize_firmware->Show(step == Step::done);
    bt_close->Show(!running);
    // Escape and the close box: Cancel while something runs, else Close.
    SetEscapeId(running ? wxID_CANCEL : wxID_CLOSE);
    // Enter presses the next step. While something runs the focus rests on the read-only text of
    // what went out, so an Enter pressed by habit cancels nothing; Escape (or Tab to Cancel) does.
    wxButton* next = choosing ? bt_start : step == Step::stopped ? bt_retry : bt_close;
    if (!running) next->SetDefault();
    // Outside the running steps the focus moves only if it is lost, hidden, disabled or in another
    // window; otherwise the user's place is kept.
    wxWindow* preferred = running ? static_cast<wxWindow*>(en_result) : next;
    if (wxWindow* focus = FindFocus(); focus == nullptr || !focus->IsShown() || !focus->IsEnabled() ||
                                       wxGetTopLevelParent(focus) != this || running) {
        if (preferred->IsEnabled()) preferred->SetFocus();
    }

    switch (step) {
        case Step::ready:
            lb_step->SetLabel(translated(cb_in_bootloader->IsChecked() ? texts::READY_IN_BOOTLOADER : texts::READY));
            break;
        case Step::entering: lb_step->SetLabel(translated(texts::ENTERING)); break;
        case Step::waiting: break;  // the countdown (on_tick)
        case Step::sending: lb_step->SetLabel(translated(texts::SENDING)); break;
        case Step::cancelling: lb_step->SetLabel(translated(texts::CANCELLING)); break;
        // cancelled_ chooses the words, so callers set it before they enter this step.
        case Step::stopped: lb_step->SetLabel(translated(cancelled_ ? texts::CANCELLED : texts::FAILED)); break;
        case Step::done: lb_step->SetLabel(translated(texts::DONE)); break;
    }
    // One timer serves all the running steps and is not restarted between them.
    if (running) {
        if (!ticker_.IsRunning()) ticker_.Start(TICK_MS);
    } else {
        ticker_.Stop();
    }
    show_figures();
    // Hidden buttons give up their room in the sizer, so the dialog is laid out again after the
    // changes above.
    Layout();
}

void FirmwareAssistant::show_figures() {
    // A target_ of 0 leaves the figures blank; on_start sets it once the question is answered with
    // Yes.
    const bool known = target_ != 0;
    // chunk_count takes 32 bits. The size is capped first because a plain conversion would wrap:
    // 4294967296 would become 0.
    const std::size_t chunks = chunk_count(static_cast<std::uint32_t>(std::min<std::uintmax_t>(size_, UINT32_MAX)));
    lb_bytes->SetLabel(known ? utf8(fill(tr_n("{} of {} bytes", "{} of {} bytes", size_), {std::to_string(sent_.bytes_sent), std::to_string(size_)}))
                             : wxString());
    lb_chunks->SetLabel(known ? utf8(fill(tr_n("{} of {} chunks", "{} of {} chunks", chunks), {std::to_string(sent_.chunks_sent), std::to_string(chunks)}))
                              : wxString());
    lb_target->SetLabel(known ? utf8(fill(tr(texts::TARGET), {target_words(target_)})) : wxString());
    const auto now = std::chrono::steady_clock::now();
    std::string time;
    if (step_ == Step::sending || step_ == Step::cancelling) {
        // The pace so far, or a DMX line's before the first chunk is out.
        double per_chunk = NOMINAL_CHUNK_SECONDS;
        // The chunks start after the pause that follows the size frame, so that pause is taken off
        // the elapsed time. While it lasts the result is not positive and the nominal pace stays.
        if (size_on_wire_ && sent_.chunks_sent > 0) {
            const double streaming = std::chrono::duration<double>(now - size_at_ - Communicator::FW_SIZE_GAP).count();
            if (streaming > 0) per_chunk = streaming / static_cast<double>(sent_.chunks_sent);
        }
        // The min keeps the unsigned subtraction from wrapping. With 20 of 100 chunks out in 1.2
        // s, a chunk takes 0.06 s, the other 80 take 4.8 s, and rounding up shows "0:05".
        double left = static_cast<double>(chunks - std::min(chunks, sent_.chunks_sent)) * per_chunk;
        // Until a chunk is out, the pause after the size frame is still counted as ahead.
        if (!size_on_wire_ || sent_.chunks_sent == 0) {
            left += std::chrono::duration<double>(Communicator::FW_SIZE_GAP).count();
        }
        time = fill(tr(texts::TIME_LEFT), {minutes_seconds(std::ceil(left))});
    } else if (step_ == Step::done) {
        // Counted from Start, so it includes the bootloader wait and any attempts before a Retry.
        // It stands still afterwards because the ticker is stopped in this step.
        time = fill(tr(texts::TOOK), {minutes_seconds(std::chrono::duration<double>(now - started_at_).count())});
    }
    lb_time_left->SetLabel(utf8(time));
    // A size of 0 would divide by zero, so the bar is then empty until done and full after it.
    const double fraction = size_ == 0 ? (step_ == Step::done ? 1.0 : 0.0)
                                       : static_cast<double>(sent_.bytes_sent) / static_cast<double>(size_);
    ga_progress->SetValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * ga_progress->GetRange())));
}

void FirmwareAssistant::on_tick(wxTimerEvent&) {
    if (step_ == Step::waiting) {
        // The time left is taken from a fixed deadline on the steady clock, so late ticks do not
        // add up and a change of the system time has no effect. The transfer starts at the first
        // tick at or after the deadline.
        const auto left = wait_until_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            begin_transfer();
            return;
        }
        char seconds[16];
        std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(left).count());
        lb_step->SetLabel(utf8(fill(tr(texts::WAITING), {seconds})));
        return;
    }
    // In the other running steps the time left goes on counting between two reports.
    show_figures();
}

// ---- Checks before anything is sent -------------------------------------------------------------

std::optional<int> FirmwareAssistant::checked_target() {
    // A missing callback counts as not connected. Whenever this method returns no target, it has
    // already shown the reason, so on_start just returns.
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return std::nullopt;
    }
    if (cb_all_tubes->IsChecked()) return ALL_TUBES;
    if (const auto address = parse_whole_number(to_utf8(en_target->GetValue()), 1, 512)) return *address;
    show_message(this, Message::target_tube);
    return std::nullopt;
}

std::optional<std::uintmax_t> FirmwareAssistant::checked_file(const std::string& path) {
    // The transfer's own checks, as the window's panel makes them: nothing is asked or sent for a
    // file it would refuse.
    if (path.empty()) {
        show_message(this, Message::fw_file_not_found);
        return std::nullopt;
    }
    const std::filesystem::path file = path_from_utf8(path);
    const FirmwareFileCheck check = check_firmware_file(file);
    if (!check) {
        if (check.kind() == FirmwareFileError::not_found) {
            show_message(this, Message::fw_file_not_found);
        } else {
            show_message(this, Message::fw_file_refused, {firmware_file_sentence(file, check.error())});
        }
        return std::nullopt;
    }
    // This size serves the question and the first figures; the transfer's reports later replace it
    // with their own.
    return check.value();
}

// ---- Buttons ----------------------------------------------------------------------------------

void FirmwareAssistant::on_all_tubes(wxCommandEvent&) {
    if (cb_all_tubes->IsChecked()) {
        en_target->ChangeValue(wxString());
        en_target->Disable();
    } else {
        // The field was emptied when all tubes was chosen, so it gets a valid address again. A
        // number already there is kept.
        if (en_target->GetValue().empty()) en_target->ChangeValue(utf8("1"));
        en_target->Enable();
    }
}

// The box is enabled only in the ready step, so this refreshes that step: the wait field and the
// ready text depend on the box.
void FirmwareAssistant::on_in_bootloader(wxCommandEvent&) { go_to(Step::ready); }

void FirmwareAssistant::on_start(wxCommandEvent&) {
    if (step_ != Step::ready) return;
    TransferDataFromWindow();
    // The order the panel keeps: the cable and the target first, then the file, then the
    // question.
    const std::optional<int> target = checked_target();
    if (!target) return;
    const std::string path = choice_.file;
    const std::optional<std::uintmax_t> size = checked_file(path);
    if (!size) return;
    // u8string yields char8_t in C++20, so the bytes are copied into an ordinary string.
    const std::u8string name = path_from_utf8(path).filename().u8string();
    const std::string file_name(name.begin(), name.end());
    if (show_message(this, Message::fw_update, {quote(file_name), byte_count(*size), target_words(*target)}) !=
        wxID_YES) {
        return;
    }
    if (host_.remember_file) host_.remember_file(path);

    // The state of the last run is cleared only after every check and a Yes, so a refused Start
    // leaves the earlier result on show.
    target_ = *target;
    path_ = path;
    file_name_ = file_name;
    size_ = *size;
    sent_ = FirmwareSent{};
    entered_bootloader_ = false;
    cancelled_ = false;
    failed_ = false;
    result_.clear();
    en_result->Clear();
    started_at_ = std::chrono::steady_clock::now();
    if (choice_.in_bootloader) {
        begin_transfer();
        return;
    }
    // The wait is counted from the moment Enter Bootloader is on the wire (line_report): the
    // transfer's first frame must never replace it in the cable's mailbox.
    awaited_.push_back({0x50, target_, tr("Enter Bootloader")});
    // The awaited entry and the step are both in place before raise, because line_report needs
    // them to recognise the answer, however soon it comes.
    go_to(Step::entering);
    host_.raise(events::ENTER_BOOTLOADER, {target_});
}

void FirmwareAssistant::begin_transfer() {
    // Resets what belongs to one attempt, for the first transfer and for Retry alike. result_,
    // entered_bootloader_ and started_at_ stay, as they describe the whole run. All of it precedes
    // raise, so a report that comes during the call finds the new state.
    sent_ = FirmwareSent{};
    size_on_wire_ = false;
    cancelled_ = false;
    failed_ = false;
    transfer_starting_ = true;
    go_to(Step::sending);
    // The window routes the worker's reports here from now on (owns_transfer).
    host_.raise(events::START_FW_UPDATE, {target_, path_});
    transfer_starting_ = false;
}

void FirmwareAssistant::on_retry(wxCommandEvent&) {
    if (step_ != Step::stopped) return;
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return;
    }
    // The file may have changed or gone since the last attempt, so it is checked again and its
    // size taken anew.
    const std::optional<std::uintmax_t> size = checked_file(path_);
    if (!size) return;
    size_ = *size;
    // An empty line separates the attempts in the result text.
    add_result_line("");
    begin_transfer();
}

void FirmwareAssistant::on_cancel(wxCommandEvent&) {
    // Before the transfer, a cancel takes effect here at once. During it, this only asks the
    // worker to stop, and the step changes when the worker reports. In the other steps, cancelling
    // included, it does nothing.
    switch (step_) {
        case Step::entering:
            // Nothing of the firmware went out; Enter Bootloader is on its way (its report is
            // noted when it comes).
            cancelled_ = true;
            add_result_line(tr(texts::CANCELLED_BEFORE_ENTER));
            add_result_line(tr(texts::WHAT_NOW));
            go_to(Step::stopped);
            break;
        case Step::waiting:
            cancelled_ = true;
            add_result_line(fill(tr(texts::CANCELLED_IN_WAIT), {target_words(target_)}));
            add_result_line(tr(texts::WHAT_NOW));
            go_to(Step::stopped);
            break;
        case Step::sending:
            // Set before the request, because transfer_failed reads it to tell a cancel from a
            // failure.
            cancelled_ = true;
            go_to(Step::cancelling);
            host_.raise(events::CANCEL_FW_UPDATE, {});
            break;
        default: break;
    }
}

void FirmwareAssistant::send_command(const EventName& event, std::uint8_t code, const std::string& words) {
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return;
    }
    // Noted before raise, so that line_report can match the answer. The target is the one of the
    // run, not what the address field holds.
    awaited_.push_back({code, target_, words});
    host_.raise(event, {target_});
}

void FirmwareAssistant::on_exit_bootloader(wxCommandEvent&) {
    if (step_ != Step::stopped && step_ != Step::done) return;
    send_command(events::EXIT_BOOTLOADER, 0x51, tr("Exit Bootloader"));
    // Out of the bootloader, there is nothing to retry: the next update starts from the beginning.
    if (step_ == Step::stopped) {
        // SetValue sends no checkbox event; go_to then brings the dependent controls into line.
        cb_in_bootloader->SetValue(false);
        go_to(Step::ready);
    }
}

void FirmwareAssistant::on_signalize_firmware(wxCommandEvent&) {
    if (step_ != Step::done) return;
    send_command(events::SIGNALIZE_FIRMWARE, 0x61, tr("Signalize Firmware Version"));
}

void FirmwareAssistant::on_close_button(wxCommandEvent&) {
    if (owns_transfer() || step_ == Step::entering || step_ == Step::waiting) return;
    // Reads the fields back into choice_, so the choices outlast the controls.
    TransferDataFromWindow();
    EndModal(wxID_CLOSE);
}

void FirmwareAssistant::on_close_window(wxCloseEvent& event) {
    // The close box while something runs is Cancel; the assistant stays until the transfer has
    // stopped and said what went out.
    const bool running = step_ == Step::entering || step_ == Step::waiting || owns_transfer();
    // A close that cannot be vetoed goes on to the end even while something runs.
    if (running && event.CanVeto()) {
        event.Veto();
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        on_cancel(cancel);
        return;
    }
    TransferDataFromWindow();
    // EndModal is valid only for a dialog shown with ShowModal; otherwise the window is just
    // hidden.
    if (IsModal()) EndModal(wxID_CLOSE);
    else Hide();
}

// ---- Reports ----------------------------------------------------------------------------------

void FirmwareAssistant::add_result_line(const std::string& line) {
    // result_ is the full text, and the control gets it whole each time and is scrolled to its
    // end.
    if (!result_.empty()) result_ += '\n';
    result_ += line;
    en_result->ChangeValue(utf8(result_));
    en_result->ShowPosition(en_result->GetLastPosition());
}

void FirmwareAssistant::line_report(const SendReport& report) {
    const DecodeResult frame = decode_frame(report.frame);
    if (!frame) return;
    // Other senders' frames come through here too, so a report counts only if its command and
    // target are awaited. The first match is taken, so two equal commands are answered in the
    // order they were sent.
    const auto awaited = std::find_if(awaited_.begin(), awaited_.end(), [&](const Awaited& a) {
        return a.code == frame.value().command && a.target == frame.value().target;
    });
    if (awaited == awaited_.end()) return;
    // Copied, because erasing the entry makes the iterator invalid.
    const Awaited command = *awaited;
    awaited_.erase(awaited);
    const bool sent = report.outcome == SendReport::Outcome::sent;
    if (command.code == 0x50 && step_ == Step::entering) {
        if (!sent) {
            failed_ = true;
            add_result_line(fill(tr(texts::ENTER_NOT_SENT), {target_words(target_), reason_words(report.reason)}));
            // Back to ready instead of stopped: Retry would send the firmware without Enter
            // Bootloader, which did not go out.
            go_to(Step::ready);
            return;
        }
        entered_bootloader_ = true;
        // The wait starts at this report and not at the request, so time spent queued does not
        // shorten it.
        wait_until_ = std::chrono::steady_clock::now() + choice_.wait;
        go_to(Step::waiting);
        if (choice_.wait <= std::chrono::milliseconds::zero()) {
            begin_transfer();
        } else {
            // One tick by hand shows the countdown at once, instead of the previous step's text
            // until the timer fires.
            wxTimerEvent tick(ticker_);
            on_tick(tick);
        }
        return;
    }
    // A report that comes after a cancel in the entering step lands here: it does not start a
    // wait, but it is remembered, so a failed Retry can still say that the command had gone out.
    if (command.code == 0x50) entered_bootloader_ = sent;
    add_result_line(sent ? fill(tr(texts::COMMAND_SENT), {command.words, target_words(command.target)})
                         : fill(tr(texts::COMMAND_NOT_SENT), {command.words, target_words(command.target),
                                                          reason_words(report.reason)}));
}

void FirmwareAssistant::transfer_sent(const FirmwareSent& sent) {
    if (!owns_transfer()) return;
    if (!size_on_wire_) {
        // The first report: the size frame is on the wire (the chunks follow its pause).
        size_on_wire_ = true;
        size_at_ = std::chrono::steady_clock::now();
    }
    sent_ = sent;
    // The worker's size replaces the one from the check, so the figures follow what is really
    // being sent.
    size_ = sent.size;
    show_figures();
}

void FirmwareAssistant::transfer_completed(const FirmwareSent& sent) {
    if (!owns_transfer()) return;
    sent_ = sent;
    size_ = sent.size;
    add_result_line(fill(tr(texts::SENT_WHOLE), {byte_count(sent.bytes_sent), fill(tr_n("{} chunk", "{} chunks", sent.chunks_sent), {std::to_string(sent.chunks_sent)}),
                                             target_words(target_), quote(file_name_)}));
    add_result_line(fill(tr(texts::DIGEST), {sent.sha256}));
    // If a cancel came too late to stop the last chunk, the run still ends as done.
    go_to(Step::done);
}

void FirmwareAssistant::transfer_failed(const std::string& reason) {
    if (!owns_transfer()) return;
    // A cancelled transfer is reported through this method too, and cancelled_ tells the two
    // apart.
    failed_ = !cancelled_;
    // The transfer's own words: what happened, and what went out (nothing, or how many chunks).
    add_result_line(reason);
    // False when the tubes were said to be in the bootloader already, as this run then sent no
    // such command.
    if (entered_bootloader_) add_result_line(fill(tr(texts::ENTERED_BEFORE), {target_words(target_)}));
    add_result_line(tr(texts::WHAT_NOW));
    go_to(Step::stopped);
}

}  // namespace orven
