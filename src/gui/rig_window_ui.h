#pragma once
// Layout of the rig window (Extras > Rig…): controls, texts, sizers and bindings only. Its
// behaviour (the table's checks, the plan, Apply and Cancel, the patch sheet) lives in RigWindow.
//
// From top to bottom: the file's buttons and the table's (Open, Save, Save As, Add Tubes, Remove,
// Sort by Address); the table of tubes; the problems; the plan's buttons (Changed only, Plan,
// Apply, Cancel) with the progress of an Apply and the frame being sent; the plan in words; the
// patch sheet's buttons and Close. The sections scroll when the screen is smaller than they are.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>
#include <vector>

namespace orven {

class dlg_rig : public wxDialog {
public:
    // The table's columns, in order.
    enum Column { COL_LABEL, COL_FROM, COL_ADDRESS, COL_TUBE_TYPE, COL_LED_MODE, COL_COLOUR, COL_BLACKOUT, COL_MODE,
                  COL_TOLD, COL_PROBLEMS, COLUMN_COUNT };

    explicit dlg_rig(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~dlg_rig() override;

    wxScrolledWindow* p_sections = nullptr;
    // File and table
    wxButton* bt_open = nullptr;
    wxButton* bt_save = nullptr;
    wxButton* bt_save_as = nullptr;
    wxButton* bt_add = nullptr;
    wxButton* bt_remove = nullptr;
    wxButton* bt_sort = nullptr;
    wxGrid* gr_tubes = nullptr;
    wxTextCtrl* en_problems = nullptr;  // read-only
    // Plan and apply
    wxCheckBox* cb_changed_only = nullptr;
    wxButton* bt_plan = nullptr;
    wxButton* bt_apply = nullptr;
    wxButton* bt_cancel = nullptr;  // wxID_CANCEL: Escape presses it while an Apply runs
    wxGauge* ga_apply = nullptr;
    wxStaticText* lb_frame = nullptr;
    wxTextCtrl* en_plan = nullptr;  // read-only, one frame a line
    // Patch sheet, close
    wxButton* bt_preview = nullptr;
    wxButton* bt_print = nullptr;
    wxButton* bt_export = nullptr;
    wxButton* bt_close = nullptr;  // wxID_CLOSE

    // Sizes the window to its layout, or to the screen's free area when that is smaller (the
    // sections then scroll).
    void fit_to_screen();
    // Keeps each label's mnemonic on its field (the toolkit links it anew when it orders the
    // controls for Tab).
    void OnInternalIdle() override;

protected:
    virtual void on_open(wxCommandEvent& event) { event.Skip(); }
    virtual void on_save(wxCommandEvent& event) { event.Skip(); }
    virtual void on_save_as(wxCommandEvent& event) { event.Skip(); }
    virtual void on_add(wxCommandEvent& event) { event.Skip(); }
    virtual void on_remove(wxCommandEvent& event) { event.Skip(); }
    virtual void on_sort(wxCommandEvent& event) { event.Skip(); }
    virtual void on_cell_changed(wxGridEvent& event) { event.Skip(); }
    virtual void on_changed_only(wxCommandEvent& event) { event.Skip(); }
    virtual void on_plan(wxCommandEvent& event) { event.Skip(); }
    virtual void on_apply(wxCommandEvent& event) { event.Skip(); }
    virtual void on_cancel(wxCommandEvent& event) { event.Skip(); }
    virtual void on_preview(wxCommandEvent& event) { event.Skip(); }
    virtual void on_print(wxCommandEvent& event) { event.Skip(); }
    virtual void on_export(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_button(wxCommandEvent& event) { event.Skip(); }
    virtual void on_close_window(wxCloseEvent& event) { event.Skip(); }

private:
    std::vector<std::pair<wxWindow*, wxWindow*>> mnemonics_;
};

}  // namespace orven
