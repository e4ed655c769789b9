#pragma once
// Pieces the two static colour dialogs' layouts share: the caption, a level slider and the
// button row with its single OK button.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace orven {

// Every element of the dialogs has a border of this many pixels.
inline constexpr int DIALOG_BORDER = 5;

// A centred caption.
wxStaticText* make_caption(wxWindow* parent, const wxString& text);
// A horizontal slider 0..255 with its value shown.
wxSlider* make_level_slider(wxWindow* parent, const wxSize& size);
// The standard button row with its single OK button, added at the bottom of `sizer`. OK is the
// default button: Enter closes the dialog.
wxButton* add_ok_row(wxDialog* dialog, wxSizer* sizer);

}  // namespace orven
