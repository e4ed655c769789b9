/*
 * Builds small wx pieces that belong to the window passed in, so callers use the returned pointers
 * but do not delete them.
 */
#include "gui/dialog_layout.h"

namespace orven {

wxStaticText* make_caption(wxWindow* parent, const wxString& text) {
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL);
}

wxSlider* make_level_slider(wxWindow* parent, const wxSize& size) {
    return new wxSlider(parent, wxID_ANY, 0, 0, 255, wxDefaultPosition, size, wxSL_HORIZONTAL | wxSL_LABELS);
}

wxButton* add_ok_row(wxDialog* dialog, wxSizer* sizer) {
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(dialog, wxID_OK);
    buttons->AddButton(ok);
    // Realize arranges the buttons added so far in the platform's order, so it follows AddButton.
    buttons->Realize();
    ok->SetDefault();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    return ok;
}

}  // namespace orven
