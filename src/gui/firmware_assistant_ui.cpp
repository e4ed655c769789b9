// Layout of the firmware assistant. Controls, texts, sizers and bindings only; the behaviour
// lives in FirmwareAssistant. Each control has a mnemonic (on its own label or the label before
// it), an accessible name and a tooltip.
#include "gui/firmware_assistant_ui.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include "gui/accessible.h"
#include "gui/dialog_layout.h"
#include "gui/i18n.h"
#include "gui/ui.h"

namespace orven {

namespace {

// The literals are read as UTF-8 whatever the locale. FromUTF8 gives an empty string for bytes
// that are not valid UTF-8, so a wrongly encoded literal would vanish instead of showing garbled.
wxString u8(const char* text) { return wxString::FromUTF8(text); }

// A label before a control: its mnemonic takes the focus to that control.
wxStaticText* make_label(wxWindow* parent, const wxString& text) { return new wxStaticText(parent, wxID_ANY, text); }

// A text the controller fills in; announced by `name`.
wxStaticText* make_value(wxWindow* parent, const wxString& name, long style = 0) {
    // Without wxST_NO_AUTORESIZE the control would resize itself to each new text, starting from
    // the empty one. With it the width comes from the sizer, so callers add these values with
    // wxEXPAND.
    auto* value = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   style | wxST_NO_AUTORESIZE);
    set_accessible(value, name);
    return value;
}

// The tooltip also serves as the accessible description. The name is passed separately from the
// label, because the label carries the mnemonic's ampersand and is often shorter than what should
// be announced.
wxButton* make_button(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& tooltip,
                      const wxString& name) {
    auto* button = new wxButton(parent, id, label);
    button->SetToolTip(tooltip);
    set_accessible(button, name, tooltip);
    return button;
}

// A row of the grid: the label, then the control (or a row of controls).
template <typename Control>
void add_row(wxFlexGridSizer* grid, wxWindow* label, Control* control) {
    // Each call fills the two cells of one row. Control stays a template parameter because
    // wxSizer::Add has separate overloads for windows and sizers, and a row may be either.
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    grid->Add(control, 1, wxEXPAND | wxALL, DIALOG_BORDER);
}

}  // namespace

// Creation order matters here: it is the default Tab order, so a control created elsewhere in the
// sequence also moves for keyboard users. The dialog owns the controls as their parent, and the
// nested sizers belong to the column.
dlg_firmware_assistant::dlg_firmware_assistant(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* column = new wxBoxSizer(wxVERTICAL);

    // What is sent where.
    auto* grid = new wxFlexGridSizer(2);
    // Spare width goes to the fields, not the labels, so a wider dialog shows more of the path.
    grid->AddGrowableCol(1, 1);

    wxStaticText* file_label = make_label(this, _("&Firmware File"));
    // The must-exist style concerns the browse dialog. The text field beside the button also lets
    // a path be typed.
    fp_file = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a Firmware File"), u8("*.bin"),
                                   wxDefaultPosition, wxDefaultSize,
                                   wxFLP_DEFAULT_STYLE | wxFLP_USE_TEXTCTRL | wxFLP_FILE_MUST_EXIST);
    fp_file->SetToolTip(_("The firmware file to send, unchanged, in 64-byte chunks"));
    set_accessible(fp_file, _("Firmware File"), _("The firmware file to send, unchanged, in 64-byte chunks"));
    if (fp_file->GetTextCtrl() != nullptr) {
        set_accessible(fp_file->GetTextCtrl(), _("Firmware File"), _("The path of the firmware file to send"));
        fit_text_height(fp_file->GetTextCtrl());
        // Fitting the text field can change its height after the picker has cached its best size.
        // The minimum size set below reads that height, so the cache is dropped first.
        fp_file->InvalidateBestSize();
    }
    if (fp_file->GetPickerCtrl() != nullptr) {
        set_accessible(fp_file->GetPickerCtrl(), _("Browse for Firmware File"),
                       _("Choose the firmware file in a file dialog"));
    }
    // The sample path is only measured, never shown: its width in the current font becomes the
    // minimum for the whole picker, browse button included.
    fp_file->SetMinSize(wxSize(fp_file->GetTextExtent(u8("/home/technician/firmware/tube-firmware-2.1.bin")).x,
                               fp_file->GetBestSize().y));
    add_row(grid, file_label, fp_file);

    wxStaticText* target_label = make_label(this, _("&Target Tube"));
    auto* target_row = new wxBoxSizer(wxHORIZONTAL);
    en_target = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // Three characters hold 512 but also 0 or 999, so the limit does not replace the range check
    // on the target.
    en_target->SetMaxLength(3);
    fit_text_height(en_target);
    en_target->SetToolTip(_("The address of the tube to update (1 to 512)"));
    set_accessible(en_target, _("Target Tube Address"), _("The address of the tube to update (1 to 512)"));
    target_row->Add(en_target, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, DIALOG_BORDER);
    cb_all_tubes = new wxCheckBox(this, wxID_ANY, _("&All Tubes"));
    cb_all_tubes->SetToolTip(_("Update every tube on the line"));
    set_accessible(cb_all_tubes, _("All Tubes"), _("Update every tube on the line"));
    target_row->Add(cb_all_tubes, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, DIALOG_BORDER);
    add_row(grid, target_label, target_row);

    // Fills the label cell of this row. Without it the check box would land in the label column
    // and every later cell would shift by one.
    grid->AddSpacer(0);
    cb_in_bootloader = new wxCheckBox(this, wxID_ANY, _("The tubes are already in their &bootloader"));
    cb_in_bootloader->SetToolTip(_("Send no Enter Bootloader and no wait: the firmware goes out at once"));
    set_accessible(cb_in_bootloader, _("Tubes Already in Their Bootloader"),
                   _("Send no Enter Bootloader and no wait: the firmware goes out at once"));
    grid->Add(cb_in_bootloader, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);

    lb_wait = make_label(this, _("&Wait after Enter Bootloader"));
    auto* wait_row = new wxBoxSizer(wxHORIZONTAL);
    // The arguments after the style are minimum, maximum, initial value and step, in seconds. One
    // step is 100 ms, matching the single decimal below, so a wait of 2050 ms has no exact display
    // here.
    sp_wait = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0.0, 600.0, 2.0, 0.1);
    sp_wait->SetDigits(1);
    sp_wait->SetToolTip(_("How long the tubes get to start their bootloader before the firmware follows"));
    set_accessible(sp_wait, _("Wait after Enter Bootloader, in seconds"),
                   _("How long the tubes get to start their bootloader before the firmware follows"));
    wait_row->Add(sp_wait, 0, wxALIGN_CENTER_VERTICAL);
    wait_row->Add(make_label(this, _("seconds")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, DIALOG_BORDER);
    add_row(grid, lb_wait, wait_row);
    column->Add(grid, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    // Progress.
    lb_step = make_value(this, _("Step"));
    lb_step->SetFont(lb_step->GetFont().Bold());
    column->Add(lb_step, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * DIALOG_BORDER);
    // The range is fixed at 1000 rather than the file size, so the size need not fit the gauge's
    // int: 16384 of 65536 bytes would be 250.
    ga_progress = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    ga_progress->SetToolTip(_("How much of the firmware file is on the line"));
    set_accessible(ga_progress, _("Firmware Progress"), _("How much of the firmware file is on the line"));
    column->Add(ga_progress, 0, wxEXPAND | wxALL, 2 * DIALOG_BORDER);
    auto* figures = new wxFlexGridSizer(2, 0, 4 * DIALOG_BORDER);
    figures->AddGrowableCol(0, 1);
    figures->AddGrowableCol(1, 1);
    lb_bytes = make_value(this, _("Bytes Sent"));
    lb_chunks = make_value(this, _("Chunks Sent"));
    lb_target = make_value(this, _("Target"));
    lb_time_left = make_value(this, _("Time Left"));
    // The grid fills row by row: bytes and chunks above, target and time left below. Reordering
    // this list rearranges them.
    for (wxStaticText* value : {lb_bytes, lb_chunks, lb_target, lb_time_left}) figures->Add(value, 1, wxEXPAND);
    column->Add(figures, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    wxStaticText* result_label = make_label(this, _("What went &out"));
    column->Add(result_label, 0, wxLEFT | wxRIGHT | wxTOP, 2 * DIALOG_BORDER);
    en_result = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    // Five lines of text plus 12 pixels: a character height of 16 gives 92. The width of -1 leaves
    // that dimension unconstrained.
    en_result->SetMinSize(wxSize(-1, 5 * en_result->GetCharHeight() + 12));
    en_result->SetToolTip(_("What was sent to the tubes, and the SHA-256 of a firmware file sent whole"));
    set_accessible(en_result, _("What Went Out"),
                   _("What was sent to the tubes, and the SHA-256 of a firmware file sent whole"));
    // The only item in the column with a proportion above 0, so all extra height goes to this
    // text.
    column->Add(en_result, 1, wxEXPAND | wxALL, 2 * DIALOG_BORDER);

    // Buttons.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    bt_start = make_button(this, wxID_ANY, _("&Start"), _("Check the file, ask, then send Enter Bootloader, wait and send "
                                                    "the firmware"), _("Start Firmware Update"));
    bt_retry = make_button(this, wxID_ANY, _("&Retry"), _("Send the whole firmware file again, from its size"),
                           _("Retry Firmware Update"));
    // wxDialog sends Escape to the button with wxID_CANCEL by default, so another id would cost
    // Cancel that key.
    bt_cancel = make_button(this, wxID_CANCEL, _("&Cancel"), _("Stop before the next chunk (Escape)"),
                            _("Cancel Firmware Update"));
    bt_exit_bootloader = make_button(this, wxID_ANY, _("E&xit Bootloader"),
                                     _("Send Exit Bootloader: the tubes leave their bootloader"), _("Exit Bootloader"));
    bt_signalize_firmware = make_button(this, wxID_ANY, _("Si&gnalize Firmware Version"),
                                        _("The tubes flash their firmware version"), _("Signalize Firmware Version"));
    bt_close = make_button(this, wxID_CLOSE, _("C&lose"), _("Close the assistant (Escape)"), _("Close"));
    for (wxButton* b : {bt_start, bt_retry, bt_cancel, bt_exit_bootloader, bt_signalize_firmware}) {
        buttons->Add(b, 0, wxALL, DIALOG_BORDER);
    }
    // Takes the free width, keeping Close at the right edge whichever of the other buttons are
    // shown.
    buttons->AddStretchSpacer(1);
    buttons->Add(bt_close, 0, wxALL, DIALOG_BORDER);
    column->Add(buttons, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    // Each label's mnemonic takes the focus to its field.
    mnemonics_ = {{file_label, fp_file}, {target_label, en_target}, {lb_wait, sp_wait}, {result_label, en_result}};
    // The pairs are plain pointers to children of this dialog and are kept because OnInternalIdle
    // applies them again.
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);

    SetSizer(column);
    // Wide enough for every button at once; the controller hides the ones that do not apply.
    column->SetSizeHints(this);
    // Comes after the size hints, which resize the dialog to fit its content; centring earlier
    // would use the old size.
    Centre(wxBOTH);

    // The handlers are virtual, so these pointers to the base members reach the overrides of a
    // derived class. It need not bind the same events again, which would run its handler twice.
    cb_all_tubes->Bind(wxEVT_CHECKBOX, &dlg_firmware_assistant::on_all_tubes, this);
    cb_in_bootloader->Bind(wxEVT_CHECKBOX, &dlg_firmware_assistant::on_in_bootloader, this);
    bt_start->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_start, this);
    bt_retry->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_retry, this);
    // Runs before wxDialog's own handling of wxID_CANCEL, which follows only if the handler calls
    // Skip, as the base version does.
    bt_cancel->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_cancel, this);
    bt_exit_bootloader->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_exit_bootloader, this);
    bt_signalize_firmware->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_signalize_firmware, this);
    bt_close->Bind(wxEVT_BUTTON, &dlg_firmware_assistant::on_close_button, this);
    // An override that does not call Skip keeps wxDialog's default close handling from running, so
    // it must close the dialog itself when it means to.
    Bind(wxEVT_CLOSE_WINDOW, &dlg_firmware_assistant::on_close_window, this);
}

// Nothing to delete: wxWidgets destroys the child controls with the dialog, and mnemonics_ owns
// none of its pointers.
dlg_firmware_assistant::~dlg_firmware_assistant() = default;

// The base call comes first so that links it changes are put right in the same pass. This runs
// again and again while the application is idle, so the work must stay small.
void dlg_firmware_assistant::OnInternalIdle() {
    wxDialog::OnInternalIdle();
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
}

}  // namespace orven
