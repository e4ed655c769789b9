#pragma once
// The static tunable-white dialog as WX_UI uses it: made with the remembered level and balance,
// shown modally, and read afterwards. GUI thread only.
//
// The values go into the sliders when the dialog is made (TransferDataToWindow); the sliders'
// values come back however the dialog ends (TransferDataFromWindow): OK, its close box or
// Escape. The dialog has no Cancel.

#include "gui/static_tw_dialog_ui.h"

namespace orven {

class StaticTwDialog : public dlg_static_tw {
public:
    // `level` and `balance` 0..255 (a value outside is taken as the nearest end); the gradient
    // picture is loaded into bm_gradient.
    StaticTwDialog(wxWindow* parent, int level, int balance);

    // Modal; the sliders' values are the level and balance afterwards, whichever way the dialog
    // closed.
    int ShowModal() override;
    int level() const { return level_; }
    int balance() const { return balance_; }

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    int level_;
    int balance_;
};

}  // namespace orven
