/*
 * Addresses tubes on the bench one at a time. next_tube and undo check the state, build frames and
 * pass them to send, which starts a sequence at the host; its report comes back to ended, which
 * records the finished tube or takes the last one back. show_state derives what can be pressed
 * from sending_, done_, address_ and journal_last_, so it has to run after a change to any of
 * them. BenchHistory replays the journal at opening to find where an earlier run stopped.
 */
#include "gui/bench_assistant.h"

#include <algorithm>
#include <utility>

#include "app/line_words.h"
#include "app/rig_plan.h"
#include "base/text.h"
#include "base/words.h"
#include "gui/bench_assistant_texts.h"
#include "gui/messages.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "protocol/modes.h"

namespace orven {

namespace {

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string to_utf8(const wxString& text) { return text.utf8_string(); }

// This one string both tags the sequences sent and selects journal entries in BenchHistory. With a
// different value, entries written under the old one would no longer be found.
constexpr const char* JOB = "rig address";
constexpr int HIGHEST = 512;

// A choice's entries: "(not sent)", then the names.
template <typename Names>
void fill_choice(wxChoice* choice, const Names& names, std::string_view selected) {
    // Entry 0 stays "(not sent)", and a selected name that is empty or not in the list leaves the
    // choice there.
    choice->Clear();
    choice->Append(utf8(tr(bench_texts::NOT_SENT)));
    int at = 0;
    for (const auto& entry : names) {
        choice->Append(utf8(entry.name));
        if (entry.name == selected) at = static_cast<int>(choice->GetCount()) - 1;
    }
    choice->SetSelection(at);
}

// The name chosen, empty for "(not sent)".
std::string chosen(const wxChoice* choice) {
    // Covers both entry 0 and wxNOT_FOUND, which is -1.
    return choice->GetSelection() <= 0 ? std::string() : to_utf8(choice->GetStringSelection());
}

}  // namespace

// Keeps the given addresses as a stack: a set-address pushes, a restore pops. Giving 1, 4 and 7
// and then restoring once leaves 4 as the last. Entries must come oldest first, or a restore would
// take back the wrong address.
void BenchHistory::apply(const JournalEntry& e) {
    if (e.kind != JournalEntry::Kind::frame || e.job != JOB || !e.frame) return;
    if (e.outcome == SendReport::Outcome::dropped) return;
    const DecodedFrame& f = *e.frame;
    if (f.target != ALL_TUBES) return;
    if (f.command == dmx_cmd::SET_TUBE_ADDRESS && f.parameters.size() == 2) {
        // The address travels as two bytes, high byte first, counted from zero: bytes 1 and 0 give
        // 256, which is address 257.
        given_.push_back({((int{f.parameters[0]} << 8) | f.parameters[1]) + 1, e.time});
    } else if (f.command == dmx_cmd::RESTORE_TUBE_ADDRESS && e.outcome == SendReport::Outcome::sent && !given_.empty()) {
        // A restore counts only when it was sent, while a set-address counts unless it was
        // dropped. In doubt the address is taken as given.
        given_.pop_back();
    }
}

std::optional<BenchHistory::Given> BenchHistory::last() const {
    if (given_.empty()) return std::nullopt;
    return given_.back();
}

BenchAssistant::BenchAssistant(wxWindow* parent, BenchAssistantHost host, const BenchChoice& choice)
    : dlg_bench_assistant(parent), host_(std::move(host)), choice_(choice) {
    if (host_.read_journal) {
        BenchHistory history;
        // The history is used only if the whole reading succeeds; otherwise journal_last_ stays
        // empty and no offer is shown.
        const auto reading = host_.read_journal([&](const JournalEntry& e) { history.apply(e); }, {});
        if (reading) journal_last_ = history.last();
    }
    TransferDataToWindow();
    lb_status->SetLabel(utf8(tr(bench_texts::READY)));
    show_state();
    bt_next->SetFocus();
}

// Tells a late sequence report that the window is gone; the callback made in send checks this flag
// before it touches the object.
BenchAssistant::~BenchAssistant() { *alive_ = false; }

bool BenchAssistant::TransferDataToWindow() {
    sp_first->SetValue(std::clamp(choice_.first, 1, HIGHEST));
    sp_step->SetValue(std::clamp(choice_.step, 1, HIGHEST - 1));
    ch_tube_type->Clear();
    int type = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        ch_tube_type->Append(utf8(TUBE_TYPES[i].name));
        if (TUBE_TYPES[i].name == choice_.tube_type) type = static_cast<int>(i);
    }
    ch_tube_type->SetSelection(type);
    fill_led_modes();
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    en_colour->ChangeValue(utf8(choice_.colour));
    fill_choice(ch_blackout, BLACKOUT_TIMEOUTS, choice_.blackout);
    fill_choice(ch_mode, OPERATING_MODES, choice_.mode);
    // Taken from the control, not from choice_, so that address_ is the clamped number the user
    // sees.
    address_ = sp_first->GetValue();
    return true;
}

bool BenchAssistant::TransferDataFromWindow() {
    choice_.first = sp_first->GetValue();
    choice_.step = sp_step->GetValue();
    choice_.tube_type = to_utf8(ch_tube_type->GetStringSelection());
    choice_.led_mode = chosen(ch_led_mode);
    choice_.colour = to_utf8(en_colour->GetValue());
    choice_.blackout = chosen(ch_blackout);
    choice_.mode = chosen(ch_mode);
    return true;
}

// Works from choice_, not from the controls, so the caller must have stored the tube type there
// first. A mode the type doesn't offer falls back to "(not sent)".
void BenchAssistant::fill_led_modes() {
    const auto modes = led_modes_for_tube(choice_.tube_type);
    fill_choice(ch_led_mode, modes, choice_.led_mode);
    en_colour->Enable(ch_led_mode->GetSelection() > 0 &&
                      colour_kind(to_utf8(ch_led_mode->GetStringSelection())) != ColourKind::none);
}

// A field left at "(not sent)" stays unset in the result. The first value that cannot be parsed
// ends the check, and its error is returned.
Result<TubeSettings, ValueError> BenchAssistant::settings() const {
    TubeSettings s;
    const auto bad = [](std::string words) { return fail(ValueError::invalid, std::move(words)); };
    if (auto type = parse_tube_type(to_utf8(ch_tube_type->GetStringSelection()))) s.tube_type = *type;
    if (const std::string mode = chosen(ch_led_mode); !mode.empty()) {
        auto led = parse_led_mode(mode);
        if (!led) return led.error();
        s.led_mode = *led;
    }
    const std::string colour(trim_blanks(to_utf8(en_colour->GetValue())));
    // Without an LED mode the kind is none, so text left in the disabled colour field is neither
    // parsed nor sent.
    const ColourKind kind = s.led_mode ? s.led_mode->colour : ColourKind::none;
    switch (kind) {
        case ColourKind::rgb: {
            auto c = parse_colour<3>("colour", colour, "R,G,B");
            if (!c) return bad(fill(tr(bench_texts::COLOUR_WANTED), {s.led_mode->name, c.words()}));
            s.rgb = *c;
            break;
        }
        case ColourKind::white: {
            auto c = parse_colour<1>("colour", colour, "LEVEL");
            if (!c) return bad(fill(tr(bench_texts::COLOUR_WANTED), {s.led_mode->name, c.words()}));
            s.white = (*c)[0];
            break;
        }
        case ColourKind::tw: {
            auto c = parse_colour<2>("colour", colour, "LEVEL,BALANCE");
            if (!c) return bad(fill(tr(bench_texts::COLOUR_WANTED), {s.led_mode->name, c.words()}));
            s.tw = *c;
            break;
        }
        case ColourKind::none: break;
    }
    if (const std::string b = chosen(ch_blackout); !b.empty()) {
        auto v = parse_blackout(b);
        if (!v) return v.error();
        s.blackout = *v;
    }
    if (const std::string m = chosen(ch_mode); !m.empty()) {
        auto v = parse_operating_mode(m);
        if (!v) return v.error();
        s.mode = *v;
    }
    return s;
}

// Adds the step now in the field to the journal's last address: 22 with step 3 gives 25, while 511
// with step 3 gives 514, past the end, so nothing is returned.
std::optional<int> BenchAssistant::resume_address() const {
    if (!journal_last_) return std::nullopt;
    const int next = journal_last_->address + sp_step->GetValue();
    if (next > HIGHEST) return std::nullopt;
    return next;
}

std::string BenchAssistant::status_text() const { return to_utf8(lb_status->GetLabel()); }

// Settings can be changed only while nothing is being sent and no tube is done. Undoing the last
// remaining tube therefore unlocks them again.
void BenchAssistant::show_state() {
    const bool idle = !sending_;
    const bool choosing = idle && done_.empty();
    for (wxWindow* w : std::initializer_list<wxWindow*>{sp_first, sp_step, ch_tube_type, ch_led_mode, ch_blackout, ch_mode}) {
        w->Enable(choosing);
    }
    en_colour->Enable(choosing && ch_led_mode->GetSelection() > 0 &&
                      colour_kind(to_utf8(ch_led_mode->GetStringSelection())) != ColourKind::none);
    const auto resume = resume_address();
    const bool offer = choosing && journal_last_.has_value();
    lb_resume->Show(offer);
    bt_resume->Show(offer);
    if (offer) {
        lb_resume->SetLabel(utf8(fill(tr(bench_texts::RESUME_TEXT), {std::to_string(journal_last_->address),
                                                                 local_time_text(journal_last_->time)})));
        // If the step leads past 512 the offer stays visible with a dash and a disabled button; a
        // smaller step brings it back.
        bt_resume->SetLabel(utf8(fill(tr(bench_texts::RESUME), {resume ? std::to_string(*resume) : std::string("\u2014")})));
        bt_resume->Enable(resume.has_value());
    }
    const int tube = static_cast<int>(done_.size()) + 1;
    if (address_ > HIGHEST) {
        bt_next->SetLabel(utf8(fill(tr(bench_texts::PAST_END), {std::to_string(address_)})));
        bt_next->Enable(false);
    } else {
        bt_next->SetLabel(utf8(fill(sending_ ? tr(bench_texts::SENDING) : tr(bench_texts::NEXT),
                                    {std::to_string(tube), std::to_string(address_)})));
        bt_next->Enable(idle);
    }
    bt_undo->Enable(idle && !done_.empty());
    bt_close->Enable(idle);
    // Escape and the close box close it, once the tube's frames are out.
    SetEscapeId(idle ? wxID_CLOSE : wxID_NONE);
    if (idle && bt_next->IsEnabled()) bt_next->SetDefault();
    if (idle) {
        // Disabling or hiding the focused control can leave the keyboard without a target, so
        // focus returns to a button that can be pressed. Focus on a usable control of this window
        // is left alone.
        wxWindow* focus = FindFocus();
        if (focus == nullptr || !focus->IsEnabled() || !focus->IsShown() || wxGetTopLevelParent(focus) != this) {
            (bt_next->IsEnabled() ? static_cast<wxWindow*>(bt_next) : static_cast<wxWindow*>(bt_close))->SetFocus();
        }
    }
    Layout();
}

void BenchAssistant::on_tube_type(wxCommandEvent&) {
    // Stores the other fields first, so refilling the LED modes works with the new tube type. The
    // old LED mode is then cleared, since the list depends on the type.
    TransferDataFromWindow();
    choice_.led_mode.clear();
    fill_led_modes();
    sp_step->SetValue(address_step(choice_.tube_type));
    show_state();
}

void BenchAssistant::on_led_mode(wxCommandEvent&) { show_state(); }

void BenchAssistant::on_numbers(wxCommandEvent& event) {
    event.Skip();
    // During a run address_ moves on by itself while the first address field keeps its value;
    // copying the field back would send the run to its start again.
    if (!done_.empty() || sending_) return;
    address_ = sp_first->GetValue();
    show_state();
}

void BenchAssistant::on_resume(wxCommandEvent&) {
    if (const auto next = resume_address()) {
        sp_first->SetValue(*next);
        address_ = *next;
        journal_last_.reset();  // taken
        show_state();
        bt_next->SetFocus();
    }
}

void BenchAssistant::on_next(wxCommandEvent&) { next_tube(); }
void BenchAssistant::on_undo(wxCommandEvent&) { undo(); }

// The guards repeat what the button's state already shows, because this method is public and Space
// calls it without a button click.
void BenchAssistant::next_tube() {
    if (sending_ || address_ > HIGHEST) return;
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return;
    }
    if (done_.empty()) address_ = sp_first->GetValue();
    const auto s = settings();
    if (!s) {
        show_message(this, Message::bench_not_ready, {s.words()});
        return;
    }
    // Every frame is built before the first goes out.
    const auto settings_sent = settings_frames(*s, address_, 0);
    if (!settings_sent) {
        show_message(this, Message::bench_not_ready, {settings_sent.words()});
        return;
    }
    std::vector<SequenceFrame> frames;
    // The order matters: the first frame goes to all tubes and gives the address, and the frames
    // after it are sent to that address, which the tube must already have.
    DmxConfigPacket set(ALL_TUBES);
    set.set_tube_address(address_);
    frames.push_back({set.get_message().value(), {}});
    for (const PlannedFrame& f : *settings_sent) frames.push_back({f.frame, f.pause_after});
    DmxConfigPacket show(address_);
    show.show_address();
    frames.push_back({show.get_message().value(), {}});
    send(std::move(frames), false);
}

void BenchAssistant::undo() {
    if (sending_ || done_.empty()) return;
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return;
    }
    // The entry is only read here; ended removes it once the restore has gone out, so a refused or
    // failed undo leaves the list as it was.
    const Done& last = done_.back();
    if (show_message(this, Message::bench_undo, {std::to_string(last.tube), std::to_string(last.address)}) != wxID_YES) {
        return;
    }
    DmxConfigPacket restore(ALL_TUBES);
    restore.restore_tube_address();
    send({{restore.get_message().value(), {}}}, true);
}

void BenchAssistant::send(std::vector<SequenceFrame> frames, bool undoing) {
    SequenceRequest request;
    request.job = JOB;
    const std::size_t count = frames.size();
    request.frames = std::move(frames);
    // The request holds only a weak reference, so a pending sequence doesn't keep the flag alive
    // after the window is destroyed.
    const std::weak_ptr<bool> alive = alive_;
    request.ended = [this, alive, count, undoing](const SequenceEnd& end) {
        if (const auto a = alive.lock(); a && *a) ended(end, count, undoing);
    };
    const auto started = host_.start_sequence ? host_.start_sequence(std::move(request))
                                              : Result<void, SequenceRefusal>(fail(SequenceRefusal::exiting, ""));
    if (!started) {
        show_message(this, Message::sequence_refused, {started.words()});
        return;
    }
    // Set only after the host has accepted the sequence, so a refusal leaves the window usable.
    // The end report must therefore arrive after start_sequence has returned, or this would
    // overwrite it.
    sending_ = true;
    show_state();
}

void BenchAssistant::ended(const SequenceEnd& end, std::size_t frames, bool undoing) {
    sending_ = false;
    const bool completed = end.how == SequenceEnd::How::completed;
    if (undoing) {
        if (completed) {
            // Copied, because pop_back destroys the element that its address and number are still
            // needed from.
            const Done last = done_.back();
            done_.pop_back();
            li_done->Delete(li_done->GetCount() - 1);
            // Goes back to the address the undone tube was given, ready to be used again: after
            // tubes at 1 and 4, undoing the second sets 4.
            address_ = last.address;
            lb_status->SetLabel(utf8(fill(tr(bench_texts::UNDONE), {std::to_string(last.tube), std::to_string(last.address)})));
        } else {
            lb_status->SetLabel(utf8(fill(tr(bench_texts::UNDO_FAILED), {reason_words(end.words)})));
        }
    } else if (completed) {
        const int tube = static_cast<int>(done_.size()) + 1;
        done_.push_back({tube, address_, std::chrono::system_clock::now()});
        li_done->Append(utf8(fill(tr(bench_texts::DONE_LINE), {std::to_string(tube), std::to_string(address_),
                                                           clock_text(done_.back().time)})));
        li_done->SetSelection(static_cast<int>(li_done->GetCount()) - 1);
        lb_status->SetLabel(utf8(fill(tr(bench_texts::TUBE_DONE), {std::to_string(tube), std::to_string(address_)})));
        // The step field is locked during a run, so the spacing stays even. The sum may pass 512;
        // show_state then disables the large button.
        address_ += sp_step->GetValue();
    } else {
        // The tube may have its address already: pressing again sends the same frames again,
        // which does no harm to the one tube on the line.
        lb_status->SetLabel(utf8(fill(tr(bench_texts::TUBE_FAILED),
                                      {std::to_string(done_.size() + 1), std::to_string(end.sent), std::to_string(frames),
                                       end.words.empty() ? tr(bench_texts::STOPPED) : reason_words(end.words)})));
    }
    // Wrap puts line breaks into the label's text, so it is applied again after each new text. The
    // lower bound keeps a narrow window from giving a useless width.
    lb_status->Wrap(std::max(100, GetClientSize().x - 40));
    show_state();
    if (bt_next->IsEnabled()) bt_next->SetFocus();
}

void BenchAssistant::on_char_hook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == 0) {
        wxWindow* focus = FindFocus();
        // A spin control may keep the focus in an inner text child, so the parent is checked as
        // well.
        const bool typing = focus != nullptr && (dynamic_cast<wxTextCtrl*>(focus) != nullptr ||
                                                 dynamic_cast<wxSpinCtrl*>(focus) != nullptr ||
                                                 (focus->GetParent() != nullptr &&
                                                  dynamic_cast<wxSpinCtrl*>(focus->GetParent()) != nullptr));
        // A focused button takes its own Space; everywhere else (a list, a choice) Space is the
        // large button's.
        const bool button = focus != nullptr && dynamic_cast<wxButton*>(focus) != nullptr;
        if (!typing && !button) {
            // Space is consumed even when the large button is disabled, so it doesn't reach the
            // focused list or choice.
            if (bt_next->IsEnabled()) next_tube();
            return;
        }
    }
    event.Skip();
}

void BenchAssistant::on_close_button(wxCommandEvent&) {
    if (sending_) return;
    TransferDataFromWindow();
    if (IsModal()) EndModal(wxID_CLOSE);
    else Hide();
}

// A close that cannot be vetoed goes through even during a sequence. The event is not skipped, so
// the window is hidden or its modal loop ended, not destroyed, and the owner can still read
// choice().
void BenchAssistant::on_close_window(wxCloseEvent& event) {
    // The tube's frames take well under a second: the assistant waits for them.
    if (sending_ && event.CanVeto()) {
        event.Veto();
        return;
    }
    TransferDataFromWindow();
    if (IsModal()) EndModal(wxID_CLOSE);
    else Hide();
}

}  // namespace orven
