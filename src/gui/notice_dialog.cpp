#include "gui/notice_dialog.h"

#include <algorithm>
#include <cstddef>

#include <wx/display.h>
#include <wx/sizer.h>

#include "gui/accessible.h"
#include "gui/i18n.h"

namespace orven {

bool needs_scrolled_notice(std::string_view text) {
    // What a message box still shows whole on a small screen.
    constexpr std::size_t MAX_LINES = 12;
    constexpr std::size_t MAX_LINE = 150;
    std::size_t lines = 1, line = 0;
    for (char c : text) {
        if (c == '\n') {
            if (++lines > MAX_LINES) return true;
            line = 0;
        } else if (++line > MAX_LINE) {
            return true;
        }
    }
    return false;
}

NoticeDialog::NoticeDialog(wxWindow* parent, const wxString& message, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // At most 600 x 400 pixels, and never more than three quarters of the screen it opens on.
    const int display = wxDisplay::GetFromWindow(parent != nullptr ? parent : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxSize most(std::min(600, area.width * 3 / 4), std::min(400, area.height * 3 / 4));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text = new wxTextCtrl(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    set_accessible(text, title, _("The whole notice"));
    sizer->Add(text, 1, wxEXPAND | wxALL, 10);
    auto* buttons = new wxStdDialogButtonSizer();
    ok = new wxButton(this, wxID_OK);
    buttons->AddButton(ok);
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(sizer);

    // The text scrolls inside its field; the dialog keeps the size it is given.
    text->SetMinSize(wxSize(100, 60));
    SetMinSize(sizer->ComputeFittingWindowSize(this));
    SetSize(most);
    ok->SetDefault();
    ok->SetFocus();
    SetEscapeId(wxID_OK);
    CentreOnParent();
}

}  // namespace orven
