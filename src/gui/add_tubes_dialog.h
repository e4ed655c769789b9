#pragma once
// The rig window's Add Tubes dialog: the first address, how many tubes and the step between them
// (the tube type's address step unless changed), the tube type the new rows get.

#include <string>

#include "gui/add_tubes_dialog_ui.h"

namespace orven {

struct AddTubesChoice {
    int first = 1;
    int count = 8;
    std::string tube_type = "RGBW Tube";
    int step = 3;
};

class AddTubesDialog : public dlg_add_tubes {
public:
    AddTubesDialog(wxWindow* parent, const AddTubesChoice& choice);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    const AddTubesChoice& choice() const { return choice_; }

protected:
    // A new type sets its step.
    void on_tube_type(wxCommandEvent& event) override;

private:
    AddTubesChoice choice_;
};

}  // namespace orven
