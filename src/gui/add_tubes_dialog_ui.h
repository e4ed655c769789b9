#pragma once
// Layout of the rig window's Add Tubes dialog: the first address, how many, the tube type and the
// step, then OK and Cancel. Behaviour: AddTubesDialog.

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>

#include <utility>
#include <vector>

namespace orven {

class dlg_add_tubes : public wxDialog {
public:
    explicit dlg_add_tubes(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~dlg_add_tubes() override;

    wxSpinCtrl* sp_first = nullptr;
    wxSpinCtrl* sp_count = nullptr;
    wxChoice* ch_tube_type = nullptr;
    wxSpinCtrl* sp_step = nullptr;

    void OnInternalIdle() override;

protected:
    virtual void on_tube_type(wxCommandEvent& event) { event.Skip(); }

private:
    std::vector<std::pair<wxWindow*, wxWindow*>> mnemonics_;
};

}  // namespace orven
