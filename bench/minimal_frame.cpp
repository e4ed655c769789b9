// The smallest wxWidgets program with a window: one frame holding one label, shown. The benchmark
// measures it the same way as the window program, as the toolkit's own share of start-up time and
// memory.
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/wx.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal Frame");
        new wxStaticText(frame, wxID_ANY, "Hello");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
