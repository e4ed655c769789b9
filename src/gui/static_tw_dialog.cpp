/*
 * Keeps a level and a balance beside the sliders that edit them, copying them in before the dialog
 * is shown and back out after it closes.
 */
#include "gui/static_tw_dialog.h"

#include <algorithm>

#include "gui/resources.h"

namespace orven {

// Clamping keeps both within the balance slider's 0 to 255: 300 becomes 255, -5 becomes 0.
StaticTwDialog::StaticTwDialog(wxWindow* parent, int level, int balance)
    : dlg_static_tw(parent), level_(std::clamp(level, 0, 255)), balance_(std::clamp(balance, 0, 255)) {
    if (const wxBitmap gradient = load_picture(GRADIENT_TW); gradient.IsOk()) bm_gradient->SetBitmap(gradient);
    TransferDataToWindow();
}

int StaticTwDialog::ShowModal() {
    const int answer = dlg_static_tw::ShowModal();
    // OK has taken the values already; the close box and Escape have not.
    TransferDataFromWindow();
    return answer;
}

bool StaticTwDialog::TransferDataToWindow() {
    sl_level->SetValue(level_);
    sl_balance->SetValue(balance_);
    return true;
}

bool StaticTwDialog::TransferDataFromWindow() {
    level_ = sl_level->GetValue();
    balance_ = sl_balance->GetValue();
    return true;
}

}  // namespace orven
