#pragma once
// Layout of the static tunable-white dialog: controls, texts, sizers and the OK binding only.
// Its behaviour (level and balance in and out) lives in StaticTwDialog.

#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/statbmp.h>

#include "gui/i18n.h"

namespace orven {

class dlg_static_tw : public wxDialog {
public:
    explicit dlg_static_tw(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& title = _("Static TW Settings"),
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 470),
                           long style = wxDEFAULT_DIALOG_STYLE);
    ~dlg_static_tw() override;

    wxSlider* sl_balance = nullptr;
    wxStaticBitmap* bm_gradient = nullptr;
    wxSlider* sl_level = nullptr;

protected:
    virtual void on_ok(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace orven
