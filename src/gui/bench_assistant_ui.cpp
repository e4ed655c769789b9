// Layout of the addressing assistant. Controls, texts (bench_assistant_texts.h), sizers and
// bindings only; the behaviour lives in BenchAssistant. Each control has a mnemonic (on its own
// label or the label before it), an accessible name and a tooltip.
#include "gui/bench_assistant_ui.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include "base/words.h"
#include "gui/accessible.h"
#include "gui/bench_assistant_texts.h"
#include "gui/dialog_layout.h"
#include "gui/ui.h"

namespace orven {

namespace {
// A text of the window, in its language.
wxString u8(const char* text) { return wxString::FromUTF8(tr(text)); }
}  // namespace

// Controls are created from top to bottom because wx takes the tab order from the order of
// creation, so moving a creation line also moves its stop for the Tab key. The events are bound
// last. The handlers are virtual: once a derived class is constructed, the bindings reach its
// overrides.
dlg_bench_assistant::dlg_bench_assistant(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, u8(bench_texts::TITLE), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Four columns make two label and field pairs a row, so the seven fields fill three rows and
    // start a fourth. Only the field columns, 1 and 3, grow with the window.
    auto* grid = new wxFlexGridSizer(4);
    grid->AddGrowableCol(1, 1);
    grid->AddGrowableCol(3, 1);
    // Adds one label and field pair to the grid. The field exists before its label, so the order
    // of creation does not lead from the label to its field; the pair is kept in mnemonics_ to
    // link them explicitly.
    const auto row = [&](const bench_texts::FieldText& text, wxWindow* field) {
        auto* label = new wxStaticText(this, wxID_ANY, u8(text.label));
        field->SetToolTip(u8(text.tooltip));
        set_accessible(field, u8(text.name), u8(text.tooltip));
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
        grid->Add(field, 1, wxEXPAND | wxALL, DIALOG_BORDER);
        mnemonics_.emplace_back(label, field);
    };
    sp_first = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 512, 1);
    row(bench_texts::FIRST, sp_first);
    // 511 is the largest useful step: it leads from address 1 to 512.
    sp_step = new wxSpinCtrl(this, wxID_ANY, "3", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 511, 3);
    row(bench_texts::STEP, sp_step);
    ch_tube_type = new wxChoice(this, wxID_ANY);
    row(bench_texts::TUBE_TYPE, ch_tube_type);
    ch_led_mode = new wxChoice(this, wxID_ANY);
    row(bench_texts::LED_MODE, ch_led_mode);
    en_colour = new wxTextCtrl(this, wxID_ANY);
    fit_text_height(en_colour);
    row(bench_texts::COLOUR, en_colour);
    ch_blackout = new wxChoice(this, wxID_ANY);
    row(bench_texts::BLACKOUT, ch_blackout);
    ch_mode = new wxChoice(this, wxID_ANY);
    row(bench_texts::MODE, ch_mode);
    column->Add(grid, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    auto* resume_row = new wxBoxSizer(wxHORIZONTAL);
    lb_resume = new wxStaticText(this, wxID_ANY, wxEmptyString);
    // Proportion 1 gives the text the spare width and keeps the button at the right edge.
    resume_row->Add(lb_resume, 1, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    bt_resume = new wxButton(this, wxID_ANY, u8(bench_texts::RESUME_PLACEHOLDER));
    bt_resume->SetToolTip(u8(bench_texts::RESUME_TIP));
    set_accessible(bt_resume, u8(bench_texts::RESUME_NAME), u8(bench_texts::RESUME_TIP));
    resume_row->Add(bt_resume, 0, wxALL, DIALOG_BORDER);
    column->Add(resume_row, 0, wxEXPAND | wxLEFT | wxRIGHT, DIALOG_BORDER);

    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    // The large button, readable from a step away in a dark venue.
    bt_next = new wxButton(this, wxID_ANY, wxEmptyString);
    // The font is set before the button is measured below, because GetTextExtent and GetCharHeight
    // use the control's current font. The fractional size keeps the scale exact: 9 points become
    // 14.4.
    wxFont large = bt_next->GetFont();
    large.SetFractionalPointSize(large.GetFractionalPointSize() * 1.6);
    bt_next->SetFont(large.Bold());
    bt_next->SetToolTip(u8(bench_texts::NEXT_TIP));
    set_accessible(bt_next, u8(bench_texts::NEXT_NAME), u8(bench_texts::NEXT_TIP));
    // The least width is that of the translated label with wide numbers in it, plus 40 pixels
    // around the text, so the button need not grow as the numbers do. The height is three lines of
    // its font.
    bt_next->SetMinSize(wxSize(bt_next->GetTextExtent(wxString::FromUTF8(fill(tr(bench_texts::NEXT), {"888", "512"}))).x + 40,
                               3 * bt_next->GetCharHeight()));
    column->Add(bt_next, 0, wxEXPAND | wxALL, 2 * DIALOG_BORDER);
    // Without automatic resizing, and with two lines of height reserved below, a new status text
    // does not move the controls under it.
    lb_status = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    set_accessible(lb_status, u8(bench_texts::STATUS_NAME));
    lb_status->SetMinSize(wxSize(-1, 2 * lb_status->GetCharHeight()));
    column->Add(lb_status, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    auto* done_label = new wxStaticText(this, wxID_ANY, u8(bench_texts::DONE.label));
    column->Add(done_label, 0, wxLEFT | wxRIGHT | wxTOP, 2 * DIALOG_BORDER);
    // The only item of the column with a proportion, so the list takes all the extra height when
    // the window is enlarged.
    li_done = new wxListBox(this, wxID_ANY);
    li_done->SetMinSize(wxSize(-1, 6 * li_done->GetCharHeight() + 12));
    li_done->SetToolTip(u8(bench_texts::DONE.tooltip));
    set_accessible(li_done, u8(bench_texts::DONE.name), u8(bench_texts::DONE.tooltip));
    column->Add(li_done, 1, wxEXPAND | wxALL, 2 * DIALOG_BORDER);
    // This label stands above its field instead of beside it and does not go through row, so its
    // pair is recorded here.
    mnemonics_.emplace_back(done_label, li_done);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    bt_undo = new wxButton(this, wxID_ANY, u8(bench_texts::UNDO));
    bt_undo->SetToolTip(u8(bench_texts::UNDO_TIP));
    set_accessible(bt_undo, u8(bench_texts::UNDO_NAME), u8(bench_texts::UNDO_TIP));
    bt_close = new wxButton(this, wxID_CLOSE, u8(bench_texts::CLOSE));
    bt_close->SetToolTip(u8(bench_texts::CLOSE_TIP));
    set_accessible(bt_close, u8(bench_texts::CLOSE_NAME), u8(bench_texts::CLOSE_TIP));
    buttons->Add(bt_undo, 0, wxALL, DIALOG_BORDER);
    buttons->AddStretchSpacer(1);
    buttons->Add(bt_close, 0, wxALL, DIALOG_BORDER);
    column->Add(buttons, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    SetSizer(column);
    // Fits the window to its contents and makes that its least size, so it has to follow the last
    // control and every SetMinSize. Centring comes after it because it needs the final size.
    column->SetSizeHints(this);
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
    Centre(wxBOTH);

    ch_tube_type->Bind(wxEVT_CHOICE, &dlg_bench_assistant::on_tube_type, this);
    ch_led_mode->Bind(wxEVT_CHOICE, &dlg_bench_assistant::on_led_mode, this);
    // Typing reports text events and the arrows report spin events, so both are bound. One change
    // may therefore call on_numbers more than once, and an override has to bear repeated calls.
    for (wxSpinCtrl* numbers : {sp_first, sp_step}) {
        numbers->Bind(wxEVT_SPINCTRL, &dlg_bench_assistant::on_numbers, this);
        numbers->Bind(wxEVT_TEXT, &dlg_bench_assistant::on_numbers, this);
    }
    bt_resume->Bind(wxEVT_BUTTON, &dlg_bench_assistant::on_resume, this);
    bt_next->Bind(wxEVT_BUTTON, &dlg_bench_assistant::on_next, this);
    bt_undo->Bind(wxEVT_BUTTON, &dlg_bench_assistant::on_undo, this);
    bt_close->Bind(wxEVT_BUTTON, &dlg_bench_assistant::on_close_button, this);
    Bind(wxEVT_CLOSE_WINDOW, &dlg_bench_assistant::on_close_window, this);
    // The dialog gets this event before the focused control gets the key. An override that does
    // not call Skip keeps the key from that control.
    Bind(wxEVT_CHAR_HOOK, &dlg_bench_assistant::on_char_hook, this);
}

// The child windows are destroyed by wx with the dialog; mnemonics_ holds plain pointers and owns
// none of them.
dlg_bench_assistant::~dlg_bench_assistant() = default;

// Links the pairs again in idle time, after the base class has done its own idle work, so the
// links made here are the last ones set. It runs often and must stay cheap.
void dlg_bench_assistant::OnInternalIdle() {
    wxDialog::OnInternalIdle();
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
}

}  // namespace orven
