#pragma once
// Layout of the addressing assistant (Extras > Address Tubes One by One…): controls, texts
// (bench_assistant_texts.h), sizers and bindings only. Its behaviour lives in BenchAssistant.
//
// From top to bottom: the first address and the step; the settings every tube gets (type, LED
// mode with its colour, blackout, operating mode); the offer to go on from the journal; the large
// button that addresses the next tube; what happened; the tubes done; Undo and Close.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>
#include <vector>

namespace orven {

class dlg_bench_assistant : public wxDialog {
public:
    explicit dlg_bench_assistant(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~dlg_bench_assistant() override;

    wxSpinCtrl* sp_first = nullptr;
    wxSpinCtrl* sp_step = nullptr;
    wxChoice* ch_tube_type = nullptr;
    wxChoice* ch_led_mode = nullptr;
    wxTextCtrl* en_colour = nullptr;
    wxChoice* ch_blackout = nullptr;
    wxChoice* ch_mode = nullptr;
    wxStaticText* lb_resume = nullptr;
    wxButton* bt_resume = nullptr;
    wxButton* bt_next = nullptr;   // the default button: Enter presses it
    wxStaticText* lb_status = nullptr;
    wxListBox* li_done = nullptr;
    wxButton* bt_undo = nullptr;
    wxButton* bt_close = nullptr;  // wxID_CLOSE

    void OnInternalIdle() override;

protected:
    virtual void on_tube_type(wxCommandEvent& event) { event.Skip(); }
    virtual void on_led_mode(wxCommandEvent& event) { event.Skip(); }
    virtual void on_numbers(wxCommandEvent& event) { event.Skip(); }
    virtual void on_resume(wxCommandEvent& event) { event.Skip(); }
    virtual void on_next(wxCommandEvent& event) { event.Skip(); }
    virtual void on_undo(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_button(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_window(wxCloseEvent& event) { event.Skip(); }
    virtual void on_char_hook(wxKeyEvent& event) { event.Skip(); }

private:
    std::vector<std::pair<wxWindow*, wxWindow*>> mnemonics_;
};

}  // namespace orven
