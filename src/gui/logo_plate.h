#pragma once
// The logo on the window's background: the maker's logo has dark lettering, which vanishes on a
// dark theme, so there it is shown on a plate with rounded corners: light enough for the
// lettering, and dimmer than the theme's text.

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace orven {

// The plate's colour: relative luminance 0.39, a contrast of 5.5:1 with the logo's lettering.
inline const wxColour LOGO_PLATE{168, 168, 168};

// Whether a colour reads as dark: white text would stand out on it more than black.
bool is_dark(const wxColour& colour);
// The logo as shown on `background`: unchanged on a light background; on a dark one, on a light
// plate with rounded corners.
wxBitmap logo_for_background(const wxBitmap& logo, const wxColour& background);

}  // namespace orven
