// A minimal window: a frame with a menu (Quit on Ctrl+Q), a label set from a worker thread through
// CallAfter and a PNG round trip, printing one line on start and two on close.
#include <wx/wx.h>
#include <wx/mstream.h>

#include <cstdio>
#include <thread>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Encodes a small image as PNG and decodes it again: proves libpng and zlib are linked in.
bool png_round_trip()
{
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), 0x20, 0x80, 0xe0);
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_PNG))
        return false;
    wxMemoryInputStream in(out);
    wxImage back;
    return back.LoadFile(in, wxBITMAP_TYPE_PNG) && back.GetRed(3, 3) == 0x20 && back.GetBlue(7, 7) == 0xe0;
}

class ProbeFrame : public wxFrame {
public:
    ProbeFrame()
        : wxFrame(nullptr, wxID_ANY, "Windows probe", wxDefaultPosition, wxSize(420, 220))
    {
        auto* file = new wxMenu;
        file->Append(wxID_EXIT, "&Quit\tCtrl+Q");
        auto* bar = new wxMenuBar;
        bar->Append(file, "&File");
        SetMenuBar(bar);

        auto* panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(panel, wxID_ANY, "wxWidgets " wxVERSION_NUM_DOT_STRING " (MSW)"),
                   wxSizerFlags().Border(wxALL, 10));
        sizer->Add(new wxStaticText(panel, wxID_ANY, png_round_trip() ? "PNG: ok" : "PNG: FAILED"),
                   wxSizerFlags().Border(wxLEFT | wxRIGHT, 10));
        thread_label_ = new wxStaticText(panel, wxID_ANY, "worker thread: waiting");
        sizer->Add(thread_label_, wxSizerFlags().Border(wxALL, 10));
        sizer->Add(new wxButton(panel, wxID_EXIT, "Quit"), wxSizerFlags().Border(wxALL, 10));
        panel->SetSizer(sizer);

        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            say("probe: closing");
            if (worker_.joinable())
                worker_.join();
            event.Skip();
        });

        worker_ = std::thread([this] {
            CallAfter([this] { thread_label_->SetLabel("worker thread: done"); });
        });
    }

private:
    wxStaticText* thread_label_;
    std::thread worker_;
};

class ProbeApp : public wxApp {
public:
    bool OnInit() override
    {
        wxImage::AddHandler(new wxPNGHandler);
        (new ProbeFrame)->Show();
        say("probe: shown");
        return true;
    }
    int OnExit() override
    {
        say("probe: exit");
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP(ProbeApp);
