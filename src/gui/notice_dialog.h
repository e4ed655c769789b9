#pragma once
// A notice too long for a message box (the settings file's reading may find thousands of lines
// worth telling): the text in a scrolled, read-only field with an OK button, the dialog never
// larger than the screen it opens on.

#include <string_view>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace orven {

// True when `text` has more lines or longer lines than a message box shows whole on a small
// screen: it goes into a NoticeDialog instead.
bool needs_scrolled_notice(std::string_view text);

class NoticeDialog : public wxDialog {
public:
    NoticeDialog(wxWindow* parent, const wxString& text, const wxString& title);
    wxTextCtrl* text = nullptr;
    wxButton* ok = nullptr;
};

}  // namespace orven
