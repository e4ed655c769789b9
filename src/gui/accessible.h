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

// Makes the mnemonic of `label` ("&Target Tube": Alt+T) take the focus to `control` (its first
// part that takes the focus: a file picker's path field, a spin control's field), and screen
// readers announce the label with it. On GTK the label has to be told its control (wxWidgets links
// it to the next control when it orders the window's Tab sequence, which for a compound control
// is a part that cannot take the focus: call it again after that, it changes nothing when the
// link is right); on Windows the mnemonic goes to the next control by itself, and this does
// nothing.
void set_mnemonic_target(wxWindow* label, wxWindow* control);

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
