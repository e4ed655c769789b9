// Accessible names on Windows: each named control gets an accessible object of its own that
// answers the name and description (Microsoft Active Accessibility, which UI Automation reads
// too); everything else (role, state, children, position) comes from the control's standard
// object, as before. Without wxWidgets' accessibility support only the wx window name is set.

#include <wx/defs.h>

#if wxUSE_ACCESSIBILITY
#include <wx/access.h>
#endif

#include "gui/accessible.h"

namespace orven {

#if wxUSE_ACCESSIBILITY

namespace {

class NamedAccessible final : public wxAccessible {
public:
    NamedAccessible(wxWindow* control, const wxString& name, const wxString& description)
        : wxAccessible(control), name_(name), description_(description) {}

    wxAccStatus GetName(int child, wxString* name) override {
        if (child != wxACC_SELF || name_.empty()) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }
    wxAccStatus GetDescription(int child, wxString* description) override {
        if (child != wxACC_SELF || description_.empty()) return wxACC_NOT_IMPLEMENTED;
        *description = description_;
        return wxACC_OK;
    }

    const wxString& name() const { return name_; }
    const wxString& description() const { return description_; }
    void set_description(const wxString& description) { description_ = description; }

private:
    wxString name_;
    wxString description_;
};

NamedAccessible* named(wxWindow* control) {
    return control != nullptr ? dynamic_cast<NamedAccessible*>(control->GetAccessible()) : nullptr;
}

}  // namespace

void set_accessible(wxWindow* control, const wxString& name, const wxString& description) {
    if (control == nullptr) return;
    control->SetName(name);
    // An empty description leaves the control's own (its tooltip).
    control->SetAccessible(new NamedAccessible(control, name, description));
}

void set_accessible_description(wxWindow* control, const wxString& description) {
    if (NamedAccessible* accessible = named(control)) {
        accessible->set_description(description);
    } else if (control != nullptr) {
        control->SetAccessible(new NamedAccessible(control, wxString(), description));
    }
}

AccessibleText accessible_text(wxWindow* control) {
    const NamedAccessible* accessible = named(control);
    if (accessible == nullptr) return {};
    return {accessible->name().utf8_string(), accessible->description().utf8_string()};
}

bool accessibility_available() { return true; }

#else  // wxWidgets without accessibility support: the wx window name only

void set_accessible(wxWindow* control, const wxString& name, const wxString&) {
    if (control != nullptr) control->SetName(name);
}
void set_accessible_description(wxWindow*, const wxString&) {}
AccessibleText accessible_text(wxWindow* control) {
    return control != nullptr ? AccessibleText{control->GetName().utf8_string(), {}} : AccessibleText{};
}
bool accessibility_available() { return false; }

#endif

// Windows takes each control's role from its native window class (a list view is a list, an
// edit field is text): there is nothing to set.
void set_accessible_role(wxWindow*, const char*) {}

// Windows moves the focus to the control after a label whose mnemonic was pressed.
void set_mnemonic_target(wxWindow*, wxWindow*) {}

}  // namespace orven
