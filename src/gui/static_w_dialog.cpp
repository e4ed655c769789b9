#include "gui/static_w_dialog.h"

#include <algorithm>

#include "gui/resources.h"

namespace orven {

StaticWDialog::StaticWDialog(wxWindow* parent, int level) : dlg_static_w(parent), level_(std::clamp(level, 0, 255)) {
    if (const wxBitmap gradient = load_picture(GRADIENT_W); gradient.IsOk()) bm_gradient->SetBitmap(gradient);
    TransferDataToWindow();
}

int StaticWDialog::ShowModal() {
    const int answer = dlg_static_w::ShowModal();
    // OK has taken the value already; the close box and Escape have not.
    TransferDataFromWindow();
    return answer;
}

bool StaticWDialog::TransferDataToWindow() {
    sl_level->SetValue(level_);
    return true;
}

bool StaticWDialog::TransferDataFromWindow() {
    level_ = sl_level->GetValue();
    return true;
}

}  // namespace orven
