#pragma once
// The static white dialog as WX_UI uses it: made with the remembered level, shown modally, and
// read afterwards. GUI thread only.
//
// The level goes into the slider when the dialog is made (TransferDataToWindow); the slider's
// value comes back into the level however the dialog ends (TransferDataFromWindow): OK, its
// close box or Escape. The dialog has no Cancel.

#include "gui/static_w_dialog_ui.h"

namespace orven {

class StaticWDialog : public dlg_static_w {
public:
    // `level` 0..255 (a value outside is taken as the nearest end); the gradient picture is
    // loaded into bm_gradient.
    StaticWDialog(wxWindow* parent, int level);

    // Modal; the slider's value is the level afterwards, whichever way the dialog closed.
    int ShowModal() override;
    int level() const { return level_; }

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    int level_;
};

}  // namespace orven
