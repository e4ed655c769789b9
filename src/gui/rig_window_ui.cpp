// Layout of the rig window. Controls, texts, sizers and bindings only; the behaviour lives in
// RigWindow. Each control has a mnemonic (on its own label or the label before it), an accessible
// name and a tooltip; the texts are in rig_window_texts.h.
#include "gui/rig_window_ui.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "base/words.h"
#include "gui/accessible.h"
#include "gui/dialog_layout.h"
#include "gui/rig_window_texts.h"

namespace orven {

namespace {

// A text of the window, in its language.
wxString u8(const char* text) { return wxString::FromUTF8(tr(text)); }

// Makes a button from its three texts. The id matters only where wx gives it a meaning
// (wxID_CANCEL, wxID_CLOSE); the others pass wxID_ANY, and their clicks are told apart by binding
// to each button.
wxButton* make_button(wxWindow* parent, wxWindowID id, const rig_texts::ButtonText& text) {
    auto* button = new wxButton(parent, id, u8(text.label));
    button->SetToolTip(u8(text.tooltip));
    set_accessible(button, u8(text.name), u8(text.tooltip));
    return button;
}

// Makes a read-only text field that can still take the focus, so its content can be read and
// copied from the keyboard. Lines are not wrapped: each problem or frame keeps one line, and long
// ones scroll sideways.
wxTextCtrl* make_text(wxWindow* parent, const char* name, const char* tooltip, int lines) {
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    // The width of -1 is left to the sizer. With a character height of 16, three lines come to 3 *
    // 16 + 12 = 60 pixels, the 12 being room for the border and margins.
    text->SetMinSize(wxSize(-1, lines * text->GetCharHeight() + 12));
    text->SetToolTip(u8(tooltip));
    set_accessible(text, u8(name), u8(tooltip));
    return text;
}

// Column widths, in characters of the window's font.
constexpr int COLUMN_CHARS[dlg_rig::COLUMN_COUNT] = {18, 5, 7, 10, 16, 11, 8, 7, 34, 48};

}  // namespace

// Builds the controls from top to bottom, then ties labels to fields, sizes the dialog and binds
// the events. The order matters: fit_to_screen needs the finished sizer and the table's minimum
// size. The handlers are virtual, so binding dlg_rig's members here still reaches RigWindow's
// overrides when an event arrives.
dlg_rig::dlg_rig(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, u8(rig_texts::TITLE), pos, size, style) {
    // Every control is a child of this scrolled window rather than of the dialog, so that all of
    // them can scroll together on a small screen.
    p_sections = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
    wxWindow* p = p_sections;
    auto* column = new wxBoxSizer(wxVERTICAL);

    // File and table.
    auto* file_row = new wxBoxSizer(wxHORIZONTAL);
    bt_open = make_button(p, wxID_ANY, rig_texts::OPEN);
    bt_save = make_button(p, wxID_ANY, rig_texts::SAVE);
    bt_save_as = make_button(p, wxID_ANY, rig_texts::SAVE_AS);
    bt_add = make_button(p, wxID_ANY, rig_texts::ADD);
    bt_remove = make_button(p, wxID_ANY, rig_texts::REMOVE);
    bt_sort = make_button(p, wxID_ANY, rig_texts::SORT);
    for (wxButton* b : {bt_open, bt_save, bt_save_as}) file_row->Add(b, 0, wxALL, DIALOG_BORDER);
    file_row->AddSpacer(4 * DIALOG_BORDER);
    for (wxButton* b : {bt_add, bt_remove, bt_sort}) file_row->Add(b, 0, wxALL, DIALOG_BORDER);
    column->Add(file_row, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    // Each field label is created just before its field, since wx takes the tab order from the
    // order of creation.
    auto* tubes_label = new wxStaticText(p, wxID_ANY, u8(rig_texts::TUBES_LABEL));
    column->Add(tubes_label, 0, wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);
    // wxWANTS_CHARS lets the table have Tab and Enter; without it the dialog's keyboard navigation
    // could take them before a cell sees them.
    gr_tubes = new wxGrid(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_SUNKEN);
    // Starts with no rows but with its columns fixed. Selection goes by whole rows, which suits
    // commands that work on tubes and not on cells.
    gr_tubes->CreateGrid(0, COLUMN_COUNT, wxGrid::wxGridSelectRows);
    const int char_width = std::max(1, gr_tubes->GetCharWidth());
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        // The column index ties COLUMNS, COLUMN_CHARS and the grid together, so a new column needs
        // an entry at the same place in both arrays. A missing width would be 0 characters and
        // leave 8 pixels.
        gr_tubes->SetColLabelValue(c, u8(rig_texts::COLUMNS[c]));
        gr_tubes->SetColSize(c, COLUMN_CHARS[c] * char_width + 8);
    }
    gr_tubes->SetRowLabelSize(5 * char_width + 8);
    gr_tubes->SetColLabelSize(gr_tubes->GetCharHeight() + 12);
    // The minimum height below repeats this row height, and fit_to_screen reads it back through
    // GetDefaultRowSize; a change here has to be made there too.
    gr_tubes->SetDefaultRowSize(gr_tubes->GetCharHeight() + 10, true);
    // Tab moves along a row and, at its end, on to the next control: the keyboard can leave.
    gr_tubes->SetTabBehaviour(wxGrid::Tab_Leave);
    gr_tubes->SetToolTip(u8(rig_texts::TUBES_TIP));
    set_accessible(gr_tubes, u8(rig_texts::TUBES_NAME), u8(rig_texts::TUBES_TIP));
    // Seven rows (more where the screen is taller), and every column where the screen is wide enough (else the table scrolls
    // sideways inside: the sections keep their width).
    int columns_width = gr_tubes->GetRowLabelSize() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, gr_tubes) + 4;
    // With characters 7 pixels wide, the 164 characters of the ten columns and 8 pixels for each
    // give 1148 + 80 = 1228, to which the row labels and the scroll bar are added.
    for (int c = 0; c < COLUMN_COUNT; ++c) columns_width += gr_tubes->GetColSize(c);
    // The dialog has no final place yet, so the parent's screen counts. Where none is found, the
    // first display is used.
    const int display = wxDisplay::GetFromWindow(parent != nullptr ? parent : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // The screen less the borders around the table, a scroll bar of the sections and a frame.
    const int room = std::max(72 * char_width, area.width - 8 * DIALOG_BORDER -
                                                   2 * wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, gr_tubes) - 24);
    // The smaller width wins: a wide screen gets every column, a narrow one gets `room`, which is
    // at least 72 characters. In height, a character height of 16 gives 28 for the headings and 7
    // * 26 = 182 for the rows, 210 together.
    gr_tubes->SetMinSize(wxSize(std::min(columns_width, room),
                                gr_tubes->GetColLabelSize() + 7 * (gr_tubes->GetCharHeight() + 10)));
    // The only item of the column with a proportion above 0, so any extra height of the dialog
    // goes to the table.
    column->Add(gr_tubes, 1, wxEXPAND | wxALL, 2 * DIALOG_BORDER);

    auto* problems_label = new wxStaticText(p, wxID_ANY, u8(rig_texts::PROBLEMS_LABEL));
    column->Add(problems_label, 0, wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);
    en_problems = make_text(p, rig_texts::PROBLEMS_NAME, rig_texts::PROBLEMS_TIP, 3);
    column->Add(en_problems, 0, wxEXPAND | wxALL, 2 * DIALOG_BORDER);

    column->Add(new wxStaticLine(p), 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    // Plan and apply.
    auto* plan_row = new wxBoxSizer(wxHORIZONTAL);
    cb_changed_only = new wxCheckBox(p, wxID_ANY, u8(rig_texts::CHANGED_ONLY));
    cb_changed_only->SetToolTip(u8(rig_texts::CHANGED_ONLY_TIP));
    set_accessible(cb_changed_only, u8(rig_texts::CHANGED_ONLY_NAME), u8(rig_texts::CHANGED_ONLY_TIP));
    bt_plan = make_button(p, wxID_ANY, rig_texts::PLAN);
    bt_apply = make_button(p, wxID_ANY, rig_texts::APPLY);
    // Must keep wxID_CANCEL: wxDialog looks for a button with this id when Escape is pressed.
    bt_cancel = make_button(p, wxID_CANCEL, rig_texts::CANCEL);
    plan_row->Add(cb_changed_only, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    for (wxButton* b : {bt_plan, bt_apply, bt_cancel}) plan_row->Add(b, 0, wxALL, DIALOG_BORDER);
    // The range is fixed and independent of the plan's length, so progress counts in thousandths:
    // 3 of 12 frames are 250.
    ga_apply = new wxGauge(p, wxID_ANY, 1000, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    ga_apply->SetToolTip(u8(rig_texts::PROGRESS_TIP));
    set_accessible(ga_apply, u8(rig_texts::PROGRESS_NAME), u8(rig_texts::PROGRESS_TIP));
    plan_row->Add(ga_apply, 1, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    column->Add(plan_row, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    // Without wxST_NO_AUTORESIZE the label would resize itself to each new text; this way it keeps
    // the width the sizer gives it. It has no label before it, hence the accessible name.
    lb_frame = new wxStaticText(p, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    set_accessible(lb_frame, u8(rig_texts::FRAME_NAME));
    column->Add(lb_frame, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * DIALOG_BORDER);

    auto* plan_label = new wxStaticText(p, wxID_ANY, u8(rig_texts::PLAN_LABEL));
    column->Add(plan_label, 0, wxLEFT | wxRIGHT | wxTOP, 2 * DIALOG_BORDER);
    en_plan = make_text(p, rig_texts::PLAN_NAME, rig_texts::PLAN_TIP, 4);
    column->Add(en_plan, 0, wxEXPAND | wxALL, 2 * DIALOG_BORDER);

    // Patch sheet and close.
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bt_preview = make_button(p, wxID_ANY, rig_texts::PREVIEW);
    bt_print = make_button(p, wxID_ANY, rig_texts::PRINT);
    bt_export = make_button(p, wxID_ANY, rig_texts::EXPORT);
    bt_close = make_button(p, wxID_CLOSE, rig_texts::CLOSE);
    for (wxButton* b : {bt_preview, bt_print, bt_export}) bottom->Add(b, 0, wxALL, DIALOG_BORDER);
    bottom->AddStretchSpacer(1);
    bottom->Add(bt_close, 0, wxALL, DIALOG_BORDER);
    column->Add(bottom, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    p_sections->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(p_sections, 1, wxEXPAND);
    SetSizer(outer);

    // Only these fields take their mnemonic from a separate label; buttons and the check box carry
    // their own. The pairs are kept because OnInternalIdle uses them again.
    mnemonics_ = {{tubes_label, gr_tubes}, {problems_label, en_problems}, {plan_label, en_plan}};
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
    fit_to_screen();

    bt_open->Bind(wxEVT_BUTTON, &dlg_rig::on_open, this);
    bt_save->Bind(wxEVT_BUTTON, &dlg_rig::on_save, this);
    bt_save_as->Bind(wxEVT_BUTTON, &dlg_rig::on_save_as, this);
    bt_add->Bind(wxEVT_BUTTON, &dlg_rig::on_add, this);
    bt_remove->Bind(wxEVT_BUTTON, &dlg_rig::on_remove, this);
    bt_sort->Bind(wxEVT_BUTTON, &dlg_rig::on_sort, this);
    // Raised after a user's edit of a cell, not by SetCellValue, so filling the table from code
    // does not come back as an edit.
    gr_tubes->Bind(wxEVT_GRID_CELL_CHANGED, &dlg_rig::on_cell_changed, this);
    cb_changed_only->Bind(wxEVT_CHECKBOX, &dlg_rig::on_changed_only, this);
    bt_plan->Bind(wxEVT_BUTTON, &dlg_rig::on_plan, this);
    bt_apply->Bind(wxEVT_BUTTON, &dlg_rig::on_apply, this);
    bt_cancel->Bind(wxEVT_BUTTON, &dlg_rig::on_cancel, this);
    bt_preview->Bind(wxEVT_BUTTON, &dlg_rig::on_preview, this);
    bt_print->Bind(wxEVT_BUTTON, &dlg_rig::on_print, this);
    bt_export->Bind(wxEVT_BUTTON, &dlg_rig::on_export, this);
    bt_close->Bind(wxEVT_BUTTON, &dlg_rig::on_close_button, this);
    // Bound handlers run before wxDialog's own, so closing by the title bar is decided in
    // on_close_window unless it skips the event.
    Bind(wxEVT_CLOSE_WINDOW, &dlg_rig::on_close_window, this);
}

dlg_rig::~dlg_rig() = default;

// Ties the labels to their fields again on each idle pass, so a tie lost in the meantime is
// restored. This runs often, so the work must stay small and harmless to repeat. The base call
// keeps wx's own idle work going.
void dlg_rig::OnInternalIdle() {
    wxDialog::OnInternalIdle();
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
}

// Sizes and centres the dialog for the parent's screen: at its full content where that fits, else
// with scrolling sections. Needs the sizers of both p_sections and the dialog to be set.
void dlg_rig::fit_to_screen() {
    wxSizer* sections = p_sections->GetSizer();
    const wxSize content = sections->GetMinSize();
    p_sections->SetVirtualSize(content);
    // The content with the title bar and borders added, as the screen has to hold the whole
    // window.
    const wxSize whole = ClientToWindowSize(content);
    const int display = wxDisplay::GetFromWindow(GetParent() != nullptr ? GetParent() : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const int step = std::max(1, GetCharHeight());
    if (whole.x <= area.width && whole.y <= area.height) {
        // A rate of 0 turns scrolling off in both directions, so no scroll bar takes room from
        // content that fits.
        p_sections->SetScrollRate(0, 0);
        p_sections->SetMinSize(content);
        GetSizer()->SetSizeHints(this);
        // The table takes the room the screen leaves, up to about twenty rows more.
        const int row = gr_tubes->GetDefaultRowSize();
        // With rows of 26 pixels, a window 700 high may grow to 700 + 520 = 1220; a screen 1080
        // high caps that at 972.
        SetSize(wxSize(whole.x, std::min(area.height * 9 / 10, whole.y + 20 * row)));
        Centre(wxBOTH);
        return;
    }
    // Too large for the screen: the sections scroll in what is left, and a scroll bar that
    // appears takes its own room, so the other direction does not have to scroll as well.
    p_sections->SetScrollRate(step, step);
    // GetMetric returns -1 where the platform does not know the value, which would otherwise
    // shrink the sums below.
    const int bar_width = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    const int bar_height = std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
    const wxSize frame = whole - content;
    const bool tall = whole.y > area.height;
    // A vertical bar takes width, so it can make a window too wide that fitted before: 1216 wide
    // on a screen of 1220 becomes 1233 with a bar of 17. At least one of the two flags is true
    // here, as the case where both directions fit has returned.
    const bool wide = whole.x + (tall ? bar_width : 0) > area.width;
    wxSize fitted = content;
    // The lower bound of one step keeps the size positive on a very small screen. Content 900 by
    // 1100 in a frame of 16 by 39 on a screen 1920 by 1040 is cut to a height of 1001 and widened
    // by a bar of 17 to 917.
    if (tall) fitted.y = std::max(step, area.height - frame.y - (wide ? bar_height : 0));
    if (wide) fitted.x = std::max(step, area.width - frame.x - (tall ? bar_width : 0));
    if (tall && !wide) fitted.x = content.x + bar_width;
    if (wide && !tall) fitted.y = content.y + bar_height;
    // Must come before SetSizeHints, which derives the dialog's minimum from this one item of its
    // sizer.
    p_sections->SetMinSize(fitted);
    GetSizer()->SetSizeHints(this);
    SetSize(ClientToWindowSize(fitted));
    Centre(wxBOTH);
}

}  // namespace orven
