#pragma once
// The logo on the window's background: the maker's logo has dark lettering, which vanishes on a
// dark theme, so there it is shown on a light plate with rounded corners.

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace orven {

// Whether a colour reads as dark: white text would stand out on it more than black.
bool is_dark(const wxColour& colour);
// The logo as shown on `background`: unchanged on a light background; on a dark one, on a light
// plate with rounded corners.
wxBitmap logo_for_background(const wxBitmap& logo, const wxColour& background);

}  // namespace orven
