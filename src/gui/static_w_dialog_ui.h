#pragma once
// Layout of the static white dialog: controls, texts, sizers and the OK binding only. Its
// behaviour (the level in and out) lives in StaticWDialog.

#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/statbmp.h>

#include "gui/i18n.h"

namespace orven {

class dlg_static_w : public wxDialog {
public:
    explicit dlg_static_w(wxWindow* parent, wxWindowID id = wxID_ANY,
                          const wxString& title = _("Static W Settings"),
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(300, 250),
                          long style = wxDEFAULT_DIALOG_STYLE);
    ~dlg_static_w() override;

    wxStaticBitmap* bm_gradient = nullptr;
    wxSlider* sl_level = nullptr;

protected:
    virtual void on_ok(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace orven
