/*
 * Builds the controls in the order they stand: a caption, the balance slider beside the gradient,
 * the level slider below both, and the OK row. A derived class's constructor body runs after this
 * one, so it can already use the sliders and the bitmap.
 */
#include "gui/static_tw_dialog_ui.h"

#include <wx/sizer.h>

#include "gui/accessible.h"
#include "gui/i18n.h"
#include "gui/dialog_layout.h"

namespace orven {

dlg_static_tw::dlg_static_tw(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxSize(400, 470), wxDefaultSize);

    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(make_caption(this, _("Select Static TW Level and Balance")), 0, wxEXPAND | wxALL, DIALOG_BORDER);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // wxSL_INVERSE puts 255 at the top; a vertical slider otherwise has its minimum there.
    sl_balance = new wxSlider(this, wxID_ANY, 0, 0, 255, wxDefaultPosition, wxSize(-1, 300),
                              wxSL_VERTICAL | wxSL_LABELS | wxSL_INVERSE);
    set_accessible(sl_balance, _("Balance"),
                   _("Static tunable white balance, 0 to 255"));
    row->Add(sl_balance, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    bm_gradient = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(250, 250));
    // Reserves the picture's place, since the layout below is computed while the bitmap is still
    // empty.
    bm_gradient->SetMinSize(wxSize(250, 250));
    row->Add(bm_gradient, 0, wxALIGN_CENTER_VERTICAL | wxALL, DIALOG_BORDER);
    s->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);

    sl_level = make_level_slider(this, wxSize(300, -1));
    set_accessible(sl_level, _("Level"), _("Static tunable white level, 0 to 255"));
    s->Add(sl_level, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, DIALOG_BORDER);

    wxButton* ok = add_ok_row(this, s);

    SetSizer(s);
    Layout();
    Centre(wxBOTH);

    // on_ok skips the event unless overridden, which lets wxDialog's own button handling run after
    // it.
    ok->Bind(wxEVT_BUTTON, &dlg_static_tw::on_ok, this);
}

dlg_static_tw::~dlg_static_tw() = default;

}  // namespace orven
