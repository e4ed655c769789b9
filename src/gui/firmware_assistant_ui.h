#pragma once
// Layout of the firmware assistant (Extras > Update Firmware…): controls, texts, sizers and
// bindings only. Its behaviour (the steps of an update, the progress, Cancel and Retry) lives in
// FirmwareAssistant.
//
// From top to bottom: what is sent where (the file, the target, whether the tubes are in their
// bootloader already, the wait after Enter Bootloader); the progress (the step, a bar, bytes,
// chunks, target, time left, and a text of what went out that can be selected and copied); one
// row of buttons, of which the controller shows the ones that apply.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/i18n.h"

#include <utility>
#include <vector>

namespace orven {

class dlg_firmware_assistant : public wxDialog {
public:
    explicit dlg_firmware_assistant(wxWindow* parent, wxWindowID id = wxID_ANY,
                                    const wxString& title = _("Update Firmware"),
                                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                                    long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~dlg_firmware_assistant() override;

    // What is sent where
    wxFilePickerCtrl* fp_file = nullptr;
    wxTextCtrl* en_target = nullptr;
    wxCheckBox* cb_all_tubes = nullptr;
    wxCheckBox* cb_in_bootloader = nullptr;
    wxStaticText* lb_wait = nullptr;
    wxSpinCtrlDouble* sp_wait = nullptr;  // seconds, 0..600 in tenths
    // Progress
    wxStaticText* lb_step = nullptr;
    wxGauge* ga_progress = nullptr;  // per mille of the bytes
    wxStaticText* lb_bytes = nullptr;
    wxStaticText* lb_chunks = nullptr;
    wxStaticText* lb_target = nullptr;
    wxStaticText* lb_time_left = nullptr;
    wxTextCtrl* en_result = nullptr;  // read-only, several lines
    // Buttons, in the order of the row
    wxButton* bt_start = nullptr;
    wxButton* bt_retry = nullptr;
    wxButton* bt_cancel = nullptr;  // wxID_CANCEL: Escape and the close box press it while it is shown
    wxButton* bt_exit_bootloader = nullptr;
    wxButton* bt_signalize_firmware = nullptr;
    wxButton* bt_close = nullptr;  // wxID_CLOSE

    // Keeps each label's mnemonic on its field (the toolkit links it anew when it orders the
    // controls for Tab).
    void OnInternalIdle() override;

protected:
    virtual void on_all_tubes(wxCommandEvent& event) { event.Skip(); }
    virtual void on_in_bootloader(wxCommandEvent& event) { event.Skip(); }
    virtual void on_start(wxCommandEvent& event) { event.Skip(); }
    virtual void on_retry(wxCommandEvent& event) { event.Skip(); }
    virtual void on_cancel(wxCommandEvent& event) { event.Skip(); }
    virtual void on_exit_bootloader(wxCommandEvent& event) { event.Skip(); }
    virtual void on_signalize_firmware(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_button(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_window(wxCloseEvent& event) { event.Skip(); }

private:
    // The labels before the fields, each with its field.
    std::vector<std::pair<wxWindow*, wxWindow*>> mnemonics_;
};

}  // namespace orven
