/*
 * Copies an AddTubesChoice into the dialog's controls, held to their ranges, and reads it back
 * from them on request. Choosing a tube type overwrites the step with that type's address step.
 */
#include "gui/add_tubes_dialog.h"

#include <algorithm>

#include "app/values.h"
#include "protocol/modes.h"

namespace orven {

AddTubesDialog::AddTubesDialog(wxWindow* parent, const AddTubesChoice& choice)
    : dlg_add_tubes(parent), choice_(choice) {
    TransferDataToWindow();
    sp_first->SetFocus();
}

bool AddTubesDialog::TransferDataToWindow() {
    sp_first->SetValue(std::clamp(choice_.first, 1, 512));
    sp_count->SetValue(std::clamp(choice_.count, 1, 512));
    const int type = ch_tube_type->FindString(wxString::FromUTF8(choice_.tube_type));
    // An unknown type name falls back to the first entry. SetSelection sends no choice event, so a
    // step the caller passed in is kept.
    ch_tube_type->SetSelection(type == wxNOT_FOUND ? 0 : type);
    sp_step->SetValue(std::clamp(choice_.step, 1, 511));
    return true;
}

bool AddTubesDialog::TransferDataFromWindow() {
    choice_.first = sp_first->GetValue();
    choice_.count = sp_count->GetValue();
    choice_.tube_type = ch_tube_type->GetStringSelection().utf8_string();
    choice_.step = sp_step->GetValue();
    return true;
}

void AddTubesDialog::on_tube_type(wxCommandEvent&) {
    sp_step->SetValue(address_step(ch_tube_type->GetStringSelection().utf8_string()));
}

}  // namespace orven
