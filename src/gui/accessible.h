#pragma once
// Names and descriptions that screen readers announce for the window's controls.
//
// wxWidgets on GTK passes no accessible names of its own: a button is announced by its label, a
// text field or a list not at all, and three buttons labelled "Set" cannot be told apart. So the
// names and descriptions are written into the toolkit's accessibility objects (ATK) of each
// control's native widget, and of the parts a user can focus inside it (the entry of a list, the
// scale of a slider, the button of a file picker): accessible_gtk.cpp. On Windows the control's
// accessible object answers them (accessible_msw.cpp).

#include <string>

#include <wx/window.h>

namespace orven {

// Names the control for assistive technologies (and as the wx window name), with a description
// of what it does. An empty description leaves the toolkit's own (the tooltip's text).
void set_accessible(wxWindow* control, const wxString& name, const wxString& description = wxString());
// Replaces only the description.
void set_accessible_description(wxWindow* control, const wxString& description);

// Gives the control the toolkit's role named `role` as ATK names it (for instance "statusbar",
// which screen readers read out on request). Nothing when the role is unknown.
void set_accessible_role(wxWindow* control, const char* role);

// What the accessibility tree holds for the control's native widget (UTF-8; empty when unset).
struct AccessibleText {
    std::string name;
    std::string description;
};
AccessibleText accessible_text(wxWindow* control);

// True when the toolkit's accessibility objects can be reached (wxGTK with ATK loaded, wxMSW
// built with accessibility).
bool accessibility_available();

}  // namespace orven
