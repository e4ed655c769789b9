/*
 * Builds the whole frame in one constructor, with small helpers for headings, controls, rows and
 * lines. A section is a panel with its own vertical sizer, rows of controls go into that sizer,
 * and the constructor stacks the panels in the scrolled window's column from top to bottom. Parent
 * windows and sizers take ownership of what is created, so nothing is deleted here and no pointer
 * is kept. Sizes are settled last, once the sections are in place: the scrolled window's minimum,
 * then the frame's, then its position.
 */
#include "control_floor_frame.h"

#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/wx.h>

#include <initializer_list>
#include <utility>

namespace {

constexpr int BORDER = 5;

// The title is parsed as markup, not shown as it stands, so a title with "<" or "&" in it would
// have to be escaped first.
wxStaticText* heading(wxWindow* parent, const char* text) {
    auto* bold = new wxStaticText(parent, wxID_ANY, wxEmptyString);
    bold->SetLabelMarkup(wxString("<b>") + text + "</b>");
    return bold;
}

// A panel with a bold heading in a vertical sizer.
std::pair<wxPanel*, wxBoxSizer*> section(wxWindow* frame, const char* title) {
    auto* panel = new wxPanel(frame);
    auto* s = new wxBoxSizer(wxVERTICAL);
    // The panel owns the sizer from here on. The caller gets both pointers to add rows, and still
    // has to put the panel itself into a sizer of the parent window.
    panel->SetSizer(s);
    s->Add(heading(panel, title), 0, wxALL, BORDER);
    return {panel, s};
}

wxStaticText* label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

wxButton* button(wxWindow* parent, const char* text, long style = 0) {
    return new wxButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
}

wxTextCtrl* field(wxWindow* parent, const char* value) {
    auto* text = new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // Limits what can be typed to three characters, enough for the highest address the labels
    // name, 512.
    text->SetMaxLength(3);
    return text;
}

wxComboBox* list(wxWindow* parent, int entries) {
    wxArrayString choices;
    for (int i = 1; i <= entries; ++i) choices.Add(wxString::Format("Entry %d", i));
    auto* box =
        new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices, wxCB_READONLY);
    // An empty list has no entry 0 to select, so it stays without a selection; list(panel, 2)
    // holds "Entry 1" and "Entry 2" and shows the first.
    if (entries > 0) box->SetSelection(0);
    return box;
}

// The controls side by side, each with its border; labels centred against the others.
wxBoxSizer* row(std::initializer_list<wxWindow*> controls) {
    // The controls must already be children of the panel whose sizer takes this row, as a sizer
    // only places windows and does not change their parent.
    auto* s = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow* control : controls) {
        const bool is_label = dynamic_cast<wxStaticText*>(control) != nullptr;
        // The two flags belong to different enums, so both are cast to int to give the conditional
        // one plain type. Whatever is not a label, a picture included, is stretched to the row's
        // height.
        const int placing = is_label ? static_cast<int>(wxALIGN_CENTER_VERTICAL) : static_cast<int>(wxEXPAND);
        // The equal proportion of 1 shares the row's width evenly, so three controls get about a
        // third each unless one needs more.
        s->Add(control, 1, placing | wxALL, BORDER);
    }
    return s;
}

// The line's parent has to be the window the column lays out: the scrolled window for lines
// between sections, the frame itself for the one above the status line.
void add_line(wxWindow* frame, wxSizer* column) {
    column->Add(new wxStaticLine(frame), 0, wxEXPAND | wxLEFT | wxRIGHT, BORDER);
}

}  // namespace

ControlFloor::ControlFloor(const wxString& logo_file) : wxFrame(nullptr, wxID_ANY, "Control Floor") {
    auto* frame_column = new wxBoxSizer(wxVERTICAL);
    // The sections in a scrolled panel, the status line below it.
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    {
        auto [panel, s] = section(scrolled, "Interface");
        s->Add(row({label(panel, "Cable Port"), list(panel, 0)}), 0, wxEXPAND);
        s->Add(row({label(panel, "Control"), button(panel, "Scan"), button(panel, "Connect")}), 0, wxEXPAND);
        wxImage mark(17, 17);
        // Adds an alpha channel with every pixel opaque, so the bitmap is made from an image with
        // alpha.
        mark.InitAlpha();
        s->Add(row({label(panel, "Status"), new wxStaticBitmap(panel, wxID_ANY, wxBitmap(mark)),
                    label(panel, "Not Connected")}),
               0, wxEXPAND);
        top->Add(panel, 0, wxEXPAND);
    }
    top->Add(new wxStaticLine(scrolled, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND | wxALL,
             BORDER);
    {
        // Built by hand instead of with section(), because the logo and a line come before the
        // heading here.
        auto* panel = new wxPanel(scrolled);
        auto* s = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(s);
        wxBitmap logo;
        // Reading a PNG needs its image handler, which FloorApp::OnInit adds before it creates the
        // frame.
        logo.LoadFile(logo_file, wxBITMAP_TYPE_PNG);
        s->Add(new wxStaticBitmap(panel, wxID_ANY, logo, wxDefaultPosition, wxSize(200, 58)), 0,
               wxALIGN_CENTER_HORIZONTAL | wxALL, BORDER);
        s->Add(new wxStaticLine(panel), 0, wxEXPAND | wxALL, BORDER);
        s->Add(heading(panel, "Target Tube"), 0, wxALL, BORDER);
        auto* check = new wxCheckBox(panel, wxID_ANY, "All Tubes");
        check->SetValue(true);
        s->Add(row({label(panel, "Address"), field(panel, ""), check}), 0, wxEXPAND);
        // With proportion 1 against the left panel's 0, this panel takes all the spare width; the
        // bottom pair is split the same way.
        top->Add(panel, 1, wxEXPAND);
    }
    column->Add(top, 0, wxEXPAND);

    add_line(scrolled, column);
    {
        auto [panel, s] = section(scrolled, "Operating Mode");
        s->Add(row({button(panel, "Live Mode"), button(panel, "Config Mode"), button(panel, "Test Mode")}), 0,
               wxEXPAND);
        column->Add(panel, 0, wxEXPAND);
    }

    add_line(scrolled, column);
    {
        auto [panel, s] = section(scrolled, "Tube Setup");
        s->Add(row({label(panel, "Tube Type"), list(panel, 2)}), 0, wxEXPAND);
        s->Add(row({label(panel, "LED Mode"), list(panel, 12), button(panel, "Set")}), 0, wxEXPAND);
        // The line break makes the label two lines high, and the field and button stretch to match
        // it.
        s->Add(row({label(panel, "Tube Address\n(1 ... 512)"), field(panel, "1"), button(panel, "Set")}), 0, wxEXPAND);
        // Exact-fit buttons are only as wide as their text needs; centring the row instead of
        // expanding it keeps them that small.
        s->Add(row({button(panel, "-3", wxBU_EXACTFIT), button(panel, "+3", wxBU_EXACTFIT)}), 0,
               wxALIGN_CENTER_HORIZONTAL);
        column->Add(panel, 0, wxEXPAND);
    }

    add_line(scrolled, column);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    {
        auto [panel, s] = section(scrolled, "Tools");
        s->Add(row({button(panel, "Restart Tubes"), button(panel, "Signalize Address")}), 0, wxEXPAND);
        s->Add(row({button(panel, "Sync Tubes"), button(panel, "Signalize Firmware Version")}), 0, wxEXPAND);
        bottom->Add(panel, 0, wxEXPAND);
    }
    bottom->Add(new wxStaticLine(scrolled, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND | wxALL,
                BORDER);
    {
        auto [panel, s] = section(scrolled, "Auto Blackout");
        s->Add(row({label(panel, "Timeout"), list(panel, 9)}), 0, wxEXPAND);
        s->Add(button(panel, "Set"), 0, wxEXPAND | wxALL, BORDER);
        bottom->Add(panel, 1, wxEXPAND);
    }
    column->Add(bottom, 0, wxEXPAND);

    add_line(scrolled, column);
    {
        auto [panel, s] = section(scrolled, "Tube Firmware Update");
        s->Add(row({label(panel, "Firmware File"), field(panel, ""), button(panel, "Browse")}), 0, wxEXPAND);
        s->Add(
            row({label(panel, "Control"), button(panel, "Enter Bootloader"), button(panel, "Start Firmware Update")}),
            0, wxEXPAND);
        column->Add(panel, 0, wxEXPAND);
    }

    scrolled->SetSizer(column);
    // Only the scrolled window has a share in the frame's spare height, so the status line keeps
    // its own height when the frame grows.
    frame_column->Add(scrolled, 1, wxEXPAND);

    // The two-part status line: two labels cut with an ellipsis and a line between them.
    add_line(this, frame_column);
    {
        auto* panel = new wxPanel(this);
        auto* s = new wxBoxSizer(wxHORIZONTAL);
        panel->SetSizer(s);
        // Without automatic resizing a label keeps the width its sizer gave it when its text
        // changes, so the two halves stay equal.
        const long style = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END;
        s->Add(new wxStaticText(panel, wxID_ANY, "Not connected", wxDefaultPosition, wxDefaultSize, style), 1,
               wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
        s->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND);
        s->Add(new wxStaticText(panel, wxID_ANY, "Nothing sent yet", wxDefaultPosition, wxDefaultSize, style), 1,
               wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
        frame_column->Add(panel, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
    }
    SetSizer(frame_column);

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
    settings->AppendSeparator();
    auto* choices = new wxMenu();
    // Adjacent radio items form one group, in which the first starts out checked.
    choices->AppendRadioItem(wxID_ANY, "Choice One");
    choices->AppendRadioItem(wxID_ANY, "Choice Two");
    settings->AppendSubMenu(choices, "Choices");
    menus->Append(settings, "&Settings");
    auto* extras = new wxMenu();
    extras->Append(wxID_ANY, "Entry One");
    extras->Append(wxID_ANY, "Entry Two");
    extras->AppendSeparator();
    extras->Append(wxID_ANY, "Entry Five\tCtrl+U");
    extras->Append(wxID_ANY, "Entry Six\tCtrl+R");
    extras->Append(wxID_ANY, "Entry Seven\tCtrl+B");
    extras->Append(wxID_ANY, "Entry Three\tCtrl+L");
    extras->Append(wxID_ANY, "Entry Four");
    menus->Append(extras, "E&xtras");
    auto* help = new wxMenu();
    help->Append(wxID_ANY, "Help\tF1");
    help->Append(wxID_ABOUT, "About");
    menus->Append(help, "&Help");
    SetMenuBar(menus);

    // Must follow the last addition to the column, or the minimum would leave out later sections,
    // and must precede SetSizeHints, which works out the frame's size from it.
    scrolled->SetMinSize(column->GetMinSize());
    // Fits the frame to its content and makes that size the smallest it can be given; centring
    // comes after, as it depends on the final size.
    frame_column->SetSizeHints(this);
    Centre(wxBOTH);
}
