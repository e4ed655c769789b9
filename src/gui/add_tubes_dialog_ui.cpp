// Layout of the Add Tubes dialog: controls, texts (rig_window_texts.h), sizers, bindings.
#include "gui/add_tubes_dialog_ui.h"

#include <wx/button.h>

#include <utility>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/words.h"
#include "gui/accessible.h"
#include "gui/dialog_layout.h"
#include "gui/rig_window_texts.h"
#include "protocol/modes.h"

namespace orven {

namespace {
// A text of the window, in its language.
wxString u8(const char* text) { return wxString::FromUTF8(tr(text)); }
}  // namespace

// Each field is created, then handed to the row helper, so creation order is also the tab order.
// The handlers are bound last, when the controls they use exist.
dlg_add_tubes::dlg_add_tubes(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, u8(rig_texts::ADD_TITLE)) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1, 1);
    // Adds one label and field line to the grid. The tooltip doubles as the accessible
    // description, and the pair is remembered so that the label's mnemonic can be tied to its
    // field later.
    const auto row = [&](const char* label_text, wxWindow* field, const char* tip, const char* name) {
        auto* label = new wxStaticText(this, wxID_ANY, u8(label_text));
        field->SetToolTip(u8(tip));
        set_accessible(field, u8(name), u8(tip));
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
        grid->Add(field, 1, wxEXPAND | wxALL, DIALOG_BORDER);
        mnemonics_.emplace_back(label, field);
    };
    sp_first = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 512, 1);
    row(rig_texts::ADD_FIRST, sp_first, rig_texts::ADD_FIRST_TIP, rig_texts::ADD_FIRST_NAME);
    sp_count = new wxSpinCtrl(this, wxID_ANY, "8", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 512, 8);
    row(rig_texts::ADD_COUNT, sp_count, rig_texts::ADD_COUNT_TIP, rig_texts::ADD_COUNT_NAME);
    ch_tube_type = new wxChoice(this, wxID_ANY);
    // The name is passed with its length, so it needs no terminating null.
    for (const auto& type : TUBE_TYPES) ch_tube_type->Append(wxString::FromUTF8(type.name.data(), type.name.size()));
    ch_tube_type->SetSelection(0);
    row(rig_texts::ADD_TYPE, ch_tube_type, rig_texts::ADD_TYPE_TIP, rig_texts::ADD_TYPE_NAME);
    // The step stops at 511 because a tube at 1 plus 511 gives 512, the highest address the first
    // field takes.
    sp_step = new wxSpinCtrl(this, wxID_ANY, "3", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 511, 3);
    row(rig_texts::ADD_STEP, sp_step, rig_texts::ADD_STEP_TIP, rig_texts::ADD_STEP_NAME);
    column->Add(grid, 1, wxEXPAND | wxALL, DIALOG_BORDER);
    // Add is the default button: Enter adds the tubes, Escape cancels.
    auto* buttons = new wxStdDialogButtonSizer();
    for (const auto& [button_id, text] : {std::pair{wxID_OK, rig_texts::ADD_OK}, std::pair{wxID_CANCEL, rig_texts::ADD_CANCEL}}) {
        auto* button = new wxButton(this, button_id, u8(text.label));
        button->SetToolTip(u8(text.tooltip));
        set_accessible(button, u8(text.name), u8(text.tooltip));
        buttons->AddButton(button);
        if (button_id == wxID_OK) button->SetDefault();
    }
    // Realize arranges the buttons in the platform's order, so it must follow the last AddButton.
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    SetSizerAndFit(column);
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
    Centre(wxBOTH);
    // The member is virtual, so a choice reaches the derived dialog's override.
    ch_tube_type->Bind(wxEVT_CHOICE, &dlg_add_tubes::on_tube_type, this);
}

dlg_add_tubes::~dlg_add_tubes() = default;

// Ties the labels to their fields again on each idle pass, after the base class has done its own
// idle work. On Windows set_mnemonic_target does nothing, so this costs little there.
void dlg_add_tubes::OnInternalIdle() {
    wxDialog::OnInternalIdle();
    for (const auto& [label, field] : mnemonics_) set_mnemonic_target(label, field);
}

}  // namespace orven
