// The floor for the window program's start-up: a wxWidgets frame holding the same kinds and numbers
// of controls as the window, laid out in the same sections, and no program behind it (no settings,
// no cable, no device events, no window icon; no tooltips or names for screen readers either).
// The benchmark starts it in turn with the window program; what the window takes beyond it is the
// window's own.
//
// The window, counted: 20 labels (7 section headings in bold, 11 row labels, the 2 halves of the
// status line), 17 buttons (16 and the firmware picker's), 7 text fields (3 and the 4 combo
// boxes' entries), 4 read-only combo boxes (0, 2, 12 and 9 entries), 9 lines, 1 check box,
// 1 picture (the 200 x 58 logo), 4 menus with 11 entries, 3 accelerators and 3 separators,
// 8 panels.
#include <wx/statline.h>
#include <wx/wx.h>

#include <initializer_list>

namespace {

constexpr int BORDER = 5;

class FloorFrame : public wxFrame {
public:
    FloorFrame() : wxFrame(nullptr, wxID_ANY, "Control Floor") {
        auto* column = new wxBoxSizer(wxVERTICAL);

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        {
            auto [panel, s] = section("Interface");
            s->Add(row({label(panel, "Cable Port"), list(panel, 0)}), 0, wxEXPAND);
            s->Add(row({label(panel, "Control"), button(panel, "Scan"), button(panel, "Connect")}), 0, wxEXPAND);
            s->Add(row({label(panel, "Status"), label(panel, "Not Connected")}), 0, wxEXPAND);
            top->Add(panel, 0, wxEXPAND);
        }
        top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND | wxALL,
                 BORDER);
        {
            auto* panel = new wxPanel(this);
            auto* s = new wxBoxSizer(wxVERTICAL);
            panel->SetSizer(s);
            wxBitmap logo;
            logo.LoadFile(wxString::FromUTF8(ORVEN_FLOOR_LOGO), wxBITMAP_TYPE_PNG);
            s->Add(new wxStaticBitmap(panel, wxID_ANY, logo, wxDefaultPosition, wxSize(200, 58)), 0,
                   wxALIGN_CENTER_HORIZONTAL | wxALL, BORDER);
            s->Add(new wxStaticLine(panel), 0, wxEXPAND | wxALL, BORDER);
            s->Add(heading(panel, "Target Tube"), 0, wxALL, BORDER);
            auto* check = new wxCheckBox(panel, wxID_ANY, "All Tubes");
            check->SetValue(true);
            s->Add(row({label(panel, "Address"), field(panel), check}), 0, wxEXPAND);
            top->Add(panel, 1, wxEXPAND);
        }
        column->Add(top, 0, wxEXPAND);

        add_line(column);
        {
            auto [panel, s] = section("Operating Mode");
            s->Add(row({button(panel, "Live Mode"), button(panel, "Config Mode"), button(panel, "Test Mode")}), 0,
                   wxEXPAND);
            column->Add(panel, 0, wxEXPAND);
        }

        add_line(column);
        {
            auto [panel, s] = section("Tube Setup");
            s->Add(row({label(panel, "Tube Type"), list(panel, 2)}), 0, wxEXPAND);
            s->Add(row({label(panel, "LED Mode"), list(panel, 12), button(panel, "Set")}), 0, wxEXPAND);
            s->Add(row({label(panel, "Tube Address\n(1 ... 512)"), field(panel), button(panel, "Set")}), 0, wxEXPAND);
            s->Add(row({button(panel, "-3", wxBU_EXACTFIT), button(panel, "+3", wxBU_EXACTFIT)}), 0,
                   wxALIGN_CENTER_HORIZONTAL);
            column->Add(panel, 0, wxEXPAND);
        }

        add_line(column);
        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        {
            auto [panel, s] = section("Tools");
            s->Add(row({button(panel, "Restart Tubes"), button(panel, "Signalize Address")}), 0, wxEXPAND);
            s->Add(row({button(panel, "Sync Tubes"), button(panel, "Signalize Firmware Version")}), 0, wxEXPAND);
            bottom->Add(panel, 0, wxEXPAND);
        }
        bottom->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
                    wxEXPAND | wxALL, BORDER);
        {
            auto [panel, s] = section("Auto Blackout");
            s->Add(row({label(panel, "Timeout"), list(panel, 9)}), 0, wxEXPAND);
            s->Add(button(panel, "Set"), 0, wxEXPAND | wxALL, BORDER);
            bottom->Add(panel, 1, wxEXPAND);
        }
        column->Add(bottom, 0, wxEXPAND);

        add_line(column);
        {
            auto [panel, s] = section("Tube Firmware Update");
            s->Add(row({label(panel, "Firmware File"), field(panel), button(panel, "Browse")}), 0, wxEXPAND);
            s->Add(row({label(panel, "Control"), button(panel, "Enter Bootloader"),
                        button(panel, "Start Firmware Update")}),
                   0, wxEXPAND);
            column->Add(panel, 0, wxEXPAND);
        }

        // The two-part status line: two labels cut with an ellipsis and a line between them.
        add_line(column);
        {
            auto* panel = new wxPanel(this);
            auto* s = new wxBoxSizer(wxHORIZONTAL);
            panel->SetSizer(s);
            const long style = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END;
            s->Add(new wxStaticText(panel, wxID_ANY, "Not connected", wxDefaultPosition, wxDefaultSize, style), 1,
                   wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
            s->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND);
            s->Add(new wxStaticText(panel, wxID_ANY, "Nothing sent yet", wxDefaultPosition, wxDefaultSize, style), 1,
                   wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
            column->Add(panel, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
        }
        SetSizer(column);

        auto* menus = new wxMenuBar();
        auto* file = new wxMenu();
        file->Append(wxID_EXIT, "Exit\tCTRL+Q");
        menus->Append(file, "&File");
        auto* settings = new wxMenu();
        settings->AppendCheckItem(wxID_ANY, "Check One")->Check(true);
        settings->AppendCheckItem(wxID_ANY, "Check Two");
        settings->AppendSeparator();
        settings->AppendCheckItem(wxID_ANY, "Check Three");
        settings->AppendSeparator();
        settings->AppendCheckItem(wxID_ANY, "Check Four");
        menus->Append(settings, "&Settings");
        auto* extras = new wxMenu();
        extras->Append(wxID_ANY, "Entry One");
        extras->Append(wxID_ANY, "Entry Two");
        extras->AppendSeparator();
        extras->Append(wxID_ANY, "Entry Three\tCtrl+L");
        extras->Append(wxID_ANY, "Entry Four");
        menus->Append(extras, "E&xtras");
        auto* help = new wxMenu();
        help->Append(wxID_ANY, "Help\tF1");
        help->Append(wxID_ABOUT, "About");
        menus->Append(help, "&Help");
        SetMenuBar(menus);

        column->SetSizeHints(this);
        Centre(wxBOTH);
    }

private:
    // A panel with a bold heading in a vertical sizer.
    std::pair<wxPanel*, wxBoxSizer*> section(const char* title) {
        auto* panel = new wxPanel(this);
        auto* s = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(s);
        s->Add(heading(panel, title), 0, wxALL, BORDER);
        return {panel, s};
    }

    static wxStaticText* heading(wxWindow* parent, const char* text) {
        auto* heading = new wxStaticText(parent, wxID_ANY, wxEmptyString);
        heading->SetLabelMarkup(wxString("<b>") + text + "</b>");
        return heading;
    }

    static wxStaticText* label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

    static wxButton* button(wxWindow* parent, const char* text, long style = 0) {
        return new wxButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    }

    static wxTextCtrl* field(wxWindow* parent) {
        auto* text = new wxTextCtrl(parent, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        text->SetMaxLength(3);
        return text;
    }

    static wxComboBox* list(wxWindow* parent, int entries) {
        wxArrayString choices;
        for (int i = 1; i <= entries; ++i) choices.Add(wxString::Format("Entry %d", i));
        auto* box =
            new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices, wxCB_READONLY);
        if (entries > 0) box->SetSelection(0);
        return box;
    }

    // The controls side by side, each with its border; labels centred against the others.
    static wxBoxSizer* row(std::initializer_list<wxWindow*> controls) {
        auto* s = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls) {
            const bool is_label = dynamic_cast<wxStaticText*>(control) != nullptr;
            const int placing = is_label ? static_cast<int>(wxALIGN_CENTER_VERTICAL) : static_cast<int>(wxEXPAND);
            s->Add(control, 1, placing | wxALL, BORDER);
        }
        return s;
    }

    void add_line(wxSizer* column) { column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, BORDER); }
};

class FloorApp : public wxApp {
public:
    bool OnInit() override {
        wxImage::AddHandler(new wxPNGHandler());
        (new FloorFrame())->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(FloorApp);
