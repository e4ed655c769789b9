/*
 * Stacks a caption, the gradient, the level slider and the OK row in one column, leaving the
 * picture and the remembered level to StaticWDialog, whose constructor body runs once these
 * controls exist.
 */
#include "gui/static_w_dialog_ui.h"

#include <wx/sizer.h>

#include "gui/accessible.h"
#include "gui/i18n.h"
#include "gui/dialog_layout.h"

namespace orven {

dlg_static_w::dlg_static_w(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxSize(300, 250), wxDefaultSize);

    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(make_caption(this, _("Select Static White Level")), 0, wxEXPAND | wxALL, DIALOG_BORDER);

    bm_gradient = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(250, 50));
    bm_gradient->SetMinSize(wxSize(250, 50));
    s->Add(bm_gradient, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    sl_level = make_level_slider(this, wxDefaultSize);
    set_accessible(sl_level, _("White Level"), _("Static white level, 0 to 255"));
    // Expands with the same border as the gradient above, so both get the same width.
    s->Add(sl_level, 0, wxEXPAND | wxALL, DIALOG_BORDER);

    wxButton* ok = add_ok_row(this, s);

    SetSizer(s);
    // Nothing fits the dialog to its sizer: the controls share the size passed in, 300 by 250 by
    // default.
    Layout();
    Centre(wxBOTH);

    // Skipped by default, so the dialog's own OK handling closes it.
    ok->Bind(wxEVT_BUTTON, &dlg_static_w::on_ok, this);
}

dlg_static_w::~dlg_static_w() = default;

}  // namespace orven
