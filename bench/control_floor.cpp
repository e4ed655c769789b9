// The floor for the window program's start-up, as a program of its own: the frame of
// control_floor_frame.h, shown. The benchmark starts it in turn with the window program.
#include <wx/wx.h>

#include "control_floor_frame.h"

namespace {

class FloorApp : public wxApp {
public:
    bool OnInit() override {
        wxImage::AddHandler(new wxPNGHandler());
        (new ControlFloor(wxString::FromUTF8(ORVEN_FLOOR_LOGO)))->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(FloorApp);
