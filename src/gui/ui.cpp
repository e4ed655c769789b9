// Layout of the main window. Controls, texts, sizers, menus and bindings only; the behaviour lives
// in WX_UI.
#include "gui/ui.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <wx/display.h>

#include "gui/accessible.h"
#include "gui/connection_mark.h"
#include "gui/i18n.h"
#include "gui/language.h"
#include "protocol/modes.h"

namespace orven {

namespace {

constexpr int BORDER = 5;

// Every text goes through UTF-8 explicitly: a narrow literal converted through the C locale
// would lose the trademark sign (and with it the whole string).
wxString u8(const char* text) { return wxString::FromUTF8(text); }

void use_system_colours(wxWindow* w) {
    w->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    w->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

// A section panel with the frame's colours and tab traversal between its controls. Panels sit
// flush in their row; the 5-pixel borders belong to the controls and lines inside.
wxPanel* make_panel(wxWindow* parent) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    use_system_colours(panel);
    return panel;
}

// Section heading: the normal font size, bold. Bold through the label's markup: a bold font set
// on the control would give each heading a style of its own to compute (about 4 ms at start).
// (The Windows build's wxWidgets has no markup: a bold font there.)
wxStaticText* make_heading(wxWindow* parent, const wxString& text) {
#if wxUSE_MARKUP
    wxString markup = text;
    markup.Replace("&", "&amp;");
    markup.Replace("<", "&lt;");
    auto* heading = new wxStaticText(parent, wxID_ANY, wxEmptyString);
    heading->SetLabelMarkup("<b>" + markup + "</b>");
#else
    auto* heading = new wxStaticText(parent, wxID_ANY, text);
    heading->SetFont(heading->GetFont().Bold());
#endif
    return heading;
}

wxStaticText* make_label(wxWindow* parent, const wxString& text) { return new wxStaticText(parent, wxID_ANY, text); }

// A button with its tooltip. Screen readers announce it by `name` (its label when null) and the
// tooltip's text.
wxButton* make_button(wxWindow* parent, const wxString& label, const wxString& tooltip,
                      const wxString& name = wxString(), long style = 0) {
    auto* button = new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
    button->SetToolTip(tooltip);
    set_accessible(button, name.empty() ? label : name, tooltip);
    return button;
}

// A read-only list, announced by `name` and `description` (the tooltip's text when it has one).
wxComboBox* make_list(wxWindow* parent, const std::vector<wxString>& items, const wxString& tooltip,
                      const wxString& name, const wxString& description = wxString()) {
    wxArrayString choices;
    for (const wxString& item : items) choices.Add(item);
    auto* list = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices,
                                wxCB_READONLY);
    if (!choices.IsEmpty()) list->SetSelection(0);
    if (!tooltip.empty()) list->SetToolTip(tooltip);
    set_accessible(list, name, description.empty() ? tooltip : description);
    return list;
}

wxTextCtrl* make_address_field(wxWindow* parent, const char* value, const wxString& tooltip, const wxString& name,
                               long style = 0) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, u8(value), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | style);
    field->SetMaxLength(3);
    fit_text_height(field);
    field->SetToolTip(tooltip);
    set_accessible(field, name, tooltip);
    return field;
}

// The auto blackout timeouts as the list shows them, in the order of BLACKOUT_TIMEOUTS: the
// times are the same in every language, "Disabled" is not. (WX_UI sends the key by position.)
std::vector<wxString> blackout_items() {
    std::vector<wxString> items;
    for (const auto& timeout : BLACKOUT_TIMEOUTS) {
        const wxString name = u8(std::string(timeout.name).c_str());
        items.push_back(timeout.code == 0 ? wxGETTEXT_IN_CONTEXT("auto blackout", "Disabled") : name);
    }
    return items;
}

wxStaticLine* hline(wxWindow* parent) {
    return new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
}

// A line between two sections of the window, added to the frame's column. It keeps its 5-pixel
// border at the sides only: above and below it, the sections' own borders space it, and the
// window stays low enough for a 768-pixel screen.
void add_section_line(wxSizer* column, wxWindow* parent) {
    column->Add(hline(parent), 0, wxEXPAND | wxLEFT | wxRIGHT, BORDER);
}

wxStaticLine* vline(wxWindow* parent) {
    return new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
}

// Adds a label to a row, vertically centred against the controls beside it.
void add_label(wxSizer* row, wxWindow* label, int proportion) {
    row->Add(label, proportion, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
}

void add_control(wxSizer* row, wxWindow* control, int proportion) {
    row->Add(control, proportion, wxEXPAND | wxALL, BORDER);
}

// Scrolls `view` so that `control` (somewhere inside it) is shown whole, when it fits. The
// toolkit's own scrolling to a focused control stops at the sections' panels, which hold the
// controls.
void scroll_into_view(wxScrolledWindow* view, wxWindow* control) {
    int unit_x = 0, unit_y = 0;
    view->GetScrollPixelsPerUnit(&unit_x, &unit_y);
    if (unit_y <= 0 || control == nullptr) return;
    const wxRect shown(view->GetClientSize());
    const wxRect at(view->ScreenToClient(control->GetScreenPosition()), control->GetSize());
    if (at.height > shown.height || (at.y >= 0 && at.GetBottom() <= shown.GetBottom())) return;
    const int start = view->GetViewStart().y * unit_y;
    const int wanted = at.y < 0 ? start + at.y - BORDER : start + at.GetBottom() - shown.GetBottom() + BORDER;
    view->Scroll(-1, at.y < 0 ? std::max(0, wanted / unit_y) : (wanted + unit_y - 1) / unit_y);
}

}  // namespace

void fit_text_height(wxTextCtrl* field) {
    // The frame and padding of a GTK entry at the default font: 27 pixels for 17 of text.
    constexpr int FRAME_AND_PADDING = 10;
    const wxSize best = field->GetBestSize();
    const int needed = field->GetCharHeight() + FRAME_AND_PADDING;
    if (best.y < needed) field->SetMinSize(wxSize(best.x, needed));
}

wxString step_button_name(int step) {
    return step < 0 ? wxString::Format(_("Decrease Tube Address by %d"), -step)
                    : wxString::Format(_("Increase Tube Address by %d"), step);
}

main_window::main_window(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    use_system_colours(this);

    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    // The sections scroll together when the screen is smaller than they need; the status bar
    // below them stays in view. The scrolled panel brings a focused control into view.
    p_sections = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL);
    use_system_colours(p_sections);
    auto* sections = new wxBoxSizer(wxVERTICAL);

    // 1. Interface | Target Tube
    auto* top_row = new wxBoxSizer(wxHORIZONTAL);

    wxPanel* p_interface = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_interface, _("Interface")), 0, wxALL, BORDER);

        auto* port_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(port_row, make_label(p_interface, _("Cable Port")), 1);
        cb_cables = make_list(p_interface, {}, _(CABLES_TOOLTIP), _("Cable Port"));
        // Wide enough for a typical entry, whatever a scan lists: a longer one is cut in the
        // field (the open list shows it whole) rather than widening the window.
        const wxSize list_size = cb_cables->GetBestSize();
        const int typical = cb_cables->GetTextExtent(u8("ttyUSB0 \u2014 ORVEN Config Cable")).x;
        cb_cables->SetMinSize(wxSize(std::max(list_size.x, typical + list_size.y + 16), list_size.y));
        add_control(port_row, cb_cables, 2);
        s->Add(port_row, 0, wxEXPAND);

        auto* control_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(control_row, make_label(p_interface, _("Control")), 1);
        bt_scan = make_button(p_interface, _("Scan"), _("Scan for Config Cables"));
        add_control(control_row, bt_scan, 1);
        bt_connect = make_button(p_interface, _("Connect"), _("Connect to selected Config Cable"));
        bt_connect->Disable();
        add_control(control_row, bt_connect, 1);
        s->Add(control_row, 0, wxEXPAND);

        // The state's text with a mark that tells it by its shape as well as its colour.
        auto* status_row = new wxBoxSizer(wxHORIZONTAL);
        lb_status_head = make_label(p_interface, _("Status"));
        add_label(status_row, lb_status_head, 1);
        auto* state = new wxBoxSizer(wxHORIZONTAL);
        // As tall as a line of text (at least 12 pixels, whatever the font says while it loads).
        const int mark = std::max(12, lb_status_head->GetCharHeight());
        bm_connection = new wxStaticBitmap(p_interface, wxID_ANY,
                                           connection_mark(false, mark, p_interface->GetBackgroundColour()));
        bm_connection->SetToolTip(_("No Config Cable connected"));
        set_accessible(bm_connection, _("Connection State"), _("No Config Cable connected"));
        state->Add(bm_connection, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, BORDER);
        lb_status = make_label(p_interface, _("Not Connected"));
        state->Add(lb_status, 1, wxALIGN_CENTER_VERTICAL);
        status_row->Add(state, 2, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
        s->Add(status_row, 0, wxEXPAND);

        p_interface->SetSizer(s);
    }
    top_row->Add(p_interface, 0, wxEXPAND);
    top_row->Add(vline(p_sections), 0, wxEXPAND | wxALL, BORDER);

    wxPanel* p_target = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        bm_logo = new wxStaticBitmap(p_target, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(200, 58));
        bm_logo->SetMinSize(wxSize(200, 58));
        set_accessible(bm_logo, _("ORVEN\u2122 logo"));
        s->Add(bm_logo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, BORDER);
        s->Add(hline(p_target), 0, wxEXPAND | wxALL, BORDER);
        s->Add(make_heading(p_target, _("Target Tube")), 0, wxALL, BORDER);

        auto* address_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(address_row, make_label(p_target, _("Address")), 1);
        en_target_tube =
            make_address_field(p_target, "", _("Send commands to tube(s) with this address"), _("Target Tube Address"));
        en_target_tube->Disable();
        add_control(address_row, en_target_tube, 1);
        cb_all_tubes = new wxCheckBox(p_target, wxID_ANY, _("All Tubes"));
        cb_all_tubes->SetValue(true);
        cb_all_tubes->SetToolTip(_("Send commands to all connected tubes"));
        set_accessible(cb_all_tubes, _("All Tubes"), _("Send commands to all connected tubes"));
        address_row->Add(cb_all_tubes, 1, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
        s->Add(address_row, 0, wxEXPAND);

        p_target->SetSizer(s);
    }
    top_row->Add(p_target, 1, wxEXPAND);
    sections->Add(top_row, 0, wxEXPAND);

    // 2. / 3. Operating Mode
    add_section_line(sections, p_sections);
    wxPanel* p_mode = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_mode, _("Operating Mode")), 0, wxALL, BORDER);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        bt_live_mode = make_button(p_mode, _("Live Mode"), _("Set tubes to live mode (play DMX data)"));
        bt_config_mode = make_button(p_mode, _("Config Mode"), _("Set tubes to config mode (accept config commands)"));
        bt_test_mode = make_button(p_mode, _("Test Mode"), _("Set tubes to test mode"));
        for (wxButton* b : {bt_live_mode, bt_config_mode, bt_test_mode}) add_control(row, b, 1);
        s->Add(row, 0, wxEXPAND);
        p_mode->SetSizer(s);
    }
    sections->Add(p_mode, 0, wxEXPAND);

    // 4. / 5. Tube Setup
    add_section_line(sections, p_sections);
    wxPanel* p_setup = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_setup, _("Tube Setup")), 0, wxALL, BORDER);

        auto* type_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(type_row, make_label(p_setup, _("Tube Type")), 1);
        cb_tube_type = make_list(p_setup, {_("RGBW Tube"), _("TW Tube")}, _("Select connected tube type"), _("Tube Type"));
        add_control(type_row, cb_tube_type, 1);
        type_row->AddStretchSpacer(1);
        s->Add(type_row, 0, wxEXPAND);

        auto* mode_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(mode_row, make_label(p_setup, _("LED Mode")), 1);
        cb_led_mode = make_list(p_setup, {}, _("Select LED mode for connected tubes"), _("LED Mode"));
        add_control(mode_row, cb_led_mode, 1);
        bt_set_led_mode = make_button(p_setup, _("Set"), _("Set selected LED mode"), _("Set LED Mode"));
        add_control(mode_row, bt_set_led_mode, 1);
        s->Add(mode_row, 0, wxEXPAND);

        auto* address_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(address_row, make_label(p_setup, _("Tube Address\n(1 ... 512)")), 1);
        // Enter in the field presses its Set.
        en_tube_address = make_address_field(p_setup, "1", _("Enter DMX address"), _("Tube Address"),
                                             wxTE_PROCESS_ENTER);
        address_row->Add(en_tube_address, 1, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
        bt_set_tube_address = make_button(p_setup, _("Set"), _("Set entered DMX address"), _("Set Tube Address"));
        address_row->Add(bt_set_tube_address, 1, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
        s->Add(address_row, 0, wxEXPAND);

        auto* step_row = new wxBoxSizer(wxHORIZONTAL);
        step_row->AddStretchSpacer(3);
        bt_decrease = make_button(p_setup, u8("-3"), _("Decrease DMX address value"), wxString(), wxBU_EXACTFIT);
        set_accessible(bt_decrease, step_button_name(-3), _("Decrease DMX address value"));
        add_control(step_row, bt_decrease, 1);
        bt_increase = make_button(p_setup, u8("+3"), _("Increase DMX address value"), wxString(), wxBU_EXACTFIT);
        set_accessible(bt_increase, step_button_name(3), _("Increase DMX address value"));
        add_control(step_row, bt_increase, 1);
        step_row->AddStretchSpacer(3);
        s->Add(step_row, 0, wxEXPAND);

        p_setup->SetSizer(s);
    }
    sections->Add(p_setup, 0, wxEXPAND);

    // 6. / 7. Tools | Auto Blackout
    add_section_line(sections, p_sections);
    auto* bottom_row = new wxBoxSizer(wxHORIZONTAL);

    wxPanel* p_tools = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_tools, _("Tools")), 0, wxALL, BORDER);

        // Two rows of two buttons; a grid keeps the columns aligned.
        auto* grid = new wxFlexGridSizer(2);
        grid->AddGrowableCol(0, 1);
        grid->AddGrowableCol(1, 1);
        bt_restart = make_button(p_tools, _("Restart Tubes"), _("Restart tubes (like power cycle)"));
        bt_signalize_address = make_button(p_tools, _("Signalize Address"), _("Signalizes the address by flashing"));
        bt_sync = make_button(p_tools, _("Sync Tubes"), _("Sync tubes (not really needed in real life)"));
        bt_signalize_firmware =
            make_button(p_tools, _("Signalize Firmware Version"), _("Signalizes the firmware version by flashing"));
        for (wxButton* b : {bt_restart, bt_signalize_address, bt_sync, bt_signalize_firmware})
            grid->Add(b, 0, wxEXPAND | wxALL, BORDER);
        s->Add(grid, 0, wxEXPAND);

        p_tools->SetSizer(s);
    }
    bottom_row->Add(p_tools, 0, wxEXPAND);
    bottom_row->Add(vline(p_sections), 0, wxEXPAND | wxALL, BORDER);

    wxPanel* p_blackout = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_blackout, _("Auto Blackout")), 0, wxALL, BORDER);

        auto* row = new wxBoxSizer(wxHORIZONTAL);
        add_label(row, make_label(p_blackout, _("Timeout")), 1);
        cb_auto_blackout =
            make_list(p_blackout, blackout_items(), wxString(), _("Auto Blackout Timeout"), _("Select auto blackout timeout"));
        add_control(row, cb_auto_blackout, 1);
        s->Add(row, 0, wxEXPAND);

        bt_set_auto_blackout = new wxButton(p_blackout, wxID_ANY, _("Set"));
        set_accessible(bt_set_auto_blackout, _("Set Auto Blackout"), _("Set selected auto blackout timeout"));
        s->Add(bt_set_auto_blackout, 0, wxEXPAND | wxALL, BORDER);

        p_blackout->SetSizer(s);
    }
    bottom_row->Add(p_blackout, 1, wxEXPAND);
    sections->Add(bottom_row, 0, wxEXPAND);

    // 8. / 9. Tube Firmware Update
    add_section_line(sections, p_sections);
    wxPanel* p_firmware = make_panel(p_sections);
    {
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(make_heading(p_firmware, _("Tube Firmware Update")), 0, wxALL, BORDER);

        auto* file_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(file_row, make_label(p_firmware, _("Firmware File")), 1);
        // With its text field, the picker's file dialog is made when the user opens it. Without
        // one, GTK's picker builds a complete hidden file dialog with the window (60-90 ms and
        // 2 MiB at every start). The text field is the default picker on Windows and macOS.
        fp_fw_file = new wxFilePickerCtrl(p_firmware, wxID_ANY, wxEmptyString, _("Select a Firmware File"),
                                          u8("*.bin"), wxDefaultPosition, wxDefaultSize,
                                          wxFLP_DEFAULT_STYLE | wxFLP_USE_TEXTCTRL | wxFLP_FILE_MUST_EXIST);
        fp_fw_file->SetToolTip(_("Select a firmware update file"));
        set_accessible(fp_fw_file, _("Firmware File"), _("Select a firmware update file"));
        // The picker is a path field and a button: each gets its own name.
        if (fp_fw_file->GetPickerCtrl() != nullptr) {
            set_accessible(fp_fw_file->GetPickerCtrl(), _("Browse for Firmware File"),
                           _("Choose the firmware update file in a file dialog"));
        }
        if (fp_fw_file->GetTextCtrl() != nullptr) {
            fit_text_height(fp_fw_file->GetTextCtrl());
            fp_fw_file->InvalidateBestSize();
        }
        add_control(file_row, fp_fw_file, 2);
        s->Add(file_row, 0, wxEXPAND);

        auto* control_row = new wxBoxSizer(wxHORIZONTAL);
        add_label(control_row, make_label(p_firmware, _("Control")), 1);
        bt_enter_bootloader =
            make_button(p_firmware, _("Enter Bootloader"), _("Enter bootloader of tubes (needed before firmware update)"));
        add_control(control_row, bt_enter_bootloader, 1);
        bt_start_firmware_update = make_button(p_firmware, _("Start Firmware Update"), _("Execute firmware update"));
        add_control(control_row, bt_start_firmware_update, 1);
        s->Add(control_row, 0, wxEXPAND);

        p_firmware->SetSizer(s);
    }
    sections->Add(p_firmware, 0, wxEXPAND);

    p_sections->SetSizer(sections);
    frame_sizer->Add(p_sections, 1, wxEXPAND);
    // Tab (or a mnemonic) to a control outside the shown part scrolls it into view.
    p_sections->Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        event.Skip();
        wxWindow* focused = wxWindow::FindFocus();
        for (wxWindow* w = focused; w != nullptr; w = w->GetParent()) {
            if (w == p_sections) {
                scroll_into_view(p_sections, focused);
                break;
            }
        }
    });

    // 10. Status bar: the connection | the last frame on the line. Plain labels, so screen
    // readers find the texts (a drawn status bar holds none for them); one row, each half cut
    // with an ellipsis rather than widening the window (the whole text is the tooltip).
    add_section_line(frame_sizer, this);
    p_status = make_panel(this);
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto make_field = [&](const wxString& text) {
            auto* field = new wxStaticText(p_status, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                           wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
            field->SetMinSize(wxSize(120, field->GetBestSize().y));
            return field;
        };
        lb_connection = make_field(_("Not connected"));
        row->Add(lb_connection, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
        row->Add(vline(p_status), 0, wxEXPAND);
        lb_last_frame = make_field(_("Nothing sent yet"));
        row->Add(lb_last_frame, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, BORDER);
        p_status->SetSizer(row);
        set_accessible(p_status, _("Status bar"));
        set_accessible_role(p_status, "statusbar");
    }
    frame_sizer->Add(p_status, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);

    SetSizer(frame_sizer);

    // Menu bar (the menu titles with mnemonics: Alt+F, Alt+S, Alt+X, Alt+H)
    menubar = new wxMenuBar();

    m_file = new wxMenu();
    me_exit = m_file->Append(wxID_EXIT, _("Exit") + "\tCTRL+Q");
    menubar->Append(m_file, _("&File"));

    m_settings = new wxMenu();
    st_auto_scan = m_settings->AppendCheckItem(wxID_ANY, _("Auto Scan"));
    st_auto_scan->Check(true);
    st_auto_connect = m_settings->AppendCheckItem(wxID_ANY, _("Auto Connect"),
                                                  _("Auto Connect first detected ORVEN\u2122 Config Cable"));
    m_settings->AppendSeparator();
    st_auto_set = m_settings->AppendCheckItem(wxID_ANY, _("Auto-Set Tube Address after Decrease/Increase"));
    m_settings->AppendSeparator();
    st_list_all_cable_ports = m_settings->AppendCheckItem(wxID_ANY, _("List all Cable Ports"));
    m_settings->AppendSeparator();
    // The languages whose catalogs are there; the one in the settings is checked by WX_UI.
    m_language = new wxMenu();
    for (const LanguageChoice& choice : language_choices()) {
        st_language.push_back(
            m_language->AppendRadioItem(wxID_ANY, choice.name, _("Use this language from the next start of the tool")));
        language_codes.push_back(choice.code);
    }
    me_language = m_settings->AppendSubMenu(m_language, _("Language"),
                                            _("The language of the window, applied at the next start of the tool"));
    menubar->Append(m_settings, _("&Settings"));

    m_extras = new wxMenu();
    me_restore_last_tube_address = m_extras->Append(wxID_ANY, _("Restore Last Tube Address"));
    me_factory_reset = m_extras->Append(wxID_ANY, _("Factory Reset Tubes"));
    m_extras->AppendSeparator();
    me_update_firmware = m_extras->Append(wxID_ANY, _("&Update Firmware\u2026") + "\tCtrl+U",
                                          _("Send a firmware file to the tubes, step by step, with Cancel and Retry"));
    me_rig = m_extras->Append(wxID_ANY, _("&Rig\u2026") + "\tCtrl+R",
                              _("A rig file as a table of tubes: edit, plan, apply, print the patch sheet"));
    me_bench = m_extras->Append(wxID_ANY, _("Address Tubes &One by One\u2026") + "\tCtrl+B",
                                _("Bench addressing: each tube alone on the line gets the next address"));
    me_line_monitor = m_extras->Append(wxID_ANY, _("Line Monitor") + "\tCtrl+L",
                                       _("Every frame put on the line since the start"));
    me_check_for_updates = m_extras->Append(wxID_ANY, _("Check for Updates"));
    menubar->Append(m_extras, _("E&xtras"));

    m_help = new wxMenu();
    me_help = m_help->Append(wxID_ANY, _("Help") + "\tF1");
    me_about = m_help->Append(wxID_ABOUT, _("About"));
    menubar->Append(m_help, _("&Help"));

    SetMenuBar(menubar);

    // The smallest size is what the layout needs (with the menu bar), or the screen when that is
    // smaller; a size given by the caller is kept if it is larger.
    fit_to_screen();
    if (size != wxDefaultSize) SetSize(size);
    Layout();

    // Controls: bound on the control itself, so a skipped event still travels up to the frame.
    bt_scan->Bind(wxEVT_BUTTON, &main_window::on_scan, this);
    bt_connect->Bind(wxEVT_BUTTON, &main_window::on_connect, this);
    cb_cables->Bind(wxEVT_COMBOBOX, &main_window::on_cable_chosen, this);
    cb_all_tubes->Bind(wxEVT_CHECKBOX, &main_window::on_all_tubes, this);
    bt_live_mode->Bind(wxEVT_BUTTON, &main_window::on_live_mode, this);
    bt_config_mode->Bind(wxEVT_BUTTON, &main_window::on_config_mode, this);
    bt_test_mode->Bind(wxEVT_BUTTON, &main_window::on_test_mode, this);
    cb_tube_type->Bind(wxEVT_COMBOBOX, &main_window::on_tube_type, this);
    bt_set_led_mode->Bind(wxEVT_BUTTON, &main_window::on_set_led_mode, this);
    bt_set_tube_address->Bind(wxEVT_BUTTON, &main_window::on_set_tube_address, this);
    en_tube_address->Bind(wxEVT_TEXT_ENTER, &main_window::on_set_tube_address, this);
    bt_decrease->Bind(wxEVT_BUTTON, &main_window::on_decrease, this);
    bt_increase->Bind(wxEVT_BUTTON, &main_window::on_increase, this);
    bt_restart->Bind(wxEVT_BUTTON, &main_window::on_restart, this);
    bt_signalize_address->Bind(wxEVT_BUTTON, &main_window::on_signalize_address, this);
    bt_sync->Bind(wxEVT_BUTTON, &main_window::on_sync, this);
    bt_signalize_firmware->Bind(wxEVT_BUTTON, &main_window::on_signalize_firmware, this);
    bt_set_auto_blackout->Bind(wxEVT_BUTTON, &main_window::on_set_auto_blackout, this);
    bt_enter_bootloader->Bind(wxEVT_BUTTON, &main_window::on_enter_bootloader, this);
    bt_start_firmware_update->Bind(wxEVT_BUTTON, &main_window::on_start_firmware_update, this);
    fp_fw_file->Bind(wxEVT_FILEPICKER_CHANGED, &main_window::on_fw_file_changed, this);

    // A menu's Ctrl shortcut works whatever has the focus: a text field (the cable list's entry
    // has it at start) would otherwise take Ctrl+U for its own editing.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetModifiers() == wxMOD_CONTROL) {
            for (std::size_t m = 0; m < menubar->GetMenuCount(); ++m) {
                for (wxMenuItem* item : menubar->GetMenu(m)->GetMenuItems()) {
                    const std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel());
                    if (key && key->GetFlags() == wxACCEL_CTRL && key->GetKeyCode() == event.GetKeyCode() &&
                        item->IsEnabled()) {
                        ProcessCommand(item);
                        return;
                    }
                }
            }
        }
        event.Skip();
    });

    // Menus: their events arrive at the frame.
    Bind(wxEVT_MENU, &main_window::on_exit, this, me_exit->GetId());
    Bind(wxEVT_MENU, &main_window::on_auto_scan, this, st_auto_scan->GetId());
    Bind(wxEVT_MENU, &main_window::on_auto_connect, this, st_auto_connect->GetId());
    Bind(wxEVT_MENU, &main_window::on_auto_set, this, st_auto_set->GetId());
    Bind(wxEVT_MENU, &main_window::on_list_all_cable_ports, this, st_list_all_cable_ports->GetId());
    for (wxMenuItem* item : st_language) Bind(wxEVT_MENU, &main_window::on_language, this, item->GetId());
    Bind(wxEVT_MENU, &main_window::on_restore_last_tube_address, this, me_restore_last_tube_address->GetId());
    Bind(wxEVT_MENU, &main_window::on_factory_reset, this, me_factory_reset->GetId());
    Bind(wxEVT_MENU, &main_window::on_update_firmware, this, me_update_firmware->GetId());
    Bind(wxEVT_MENU, &main_window::on_line_monitor, this, me_line_monitor->GetId());
    Bind(wxEVT_MENU, &main_window::on_rig, this, me_rig->GetId());
    Bind(wxEVT_MENU, &main_window::on_bench, this, me_bench->GetId());
    Bind(wxEVT_MENU, &main_window::on_check_for_updates, this, me_check_for_updates->GetId());
    Bind(wxEVT_MENU, &main_window::on_help, this, me_help->GetId());
    Bind(wxEVT_MENU, &main_window::on_about, this, me_about->GetId());
}

main_window::~main_window() = default;

void main_window::fit_to_screen() {
    // What the sections need without scrolling, and what the frame adds around them (menu bar,
    // status bar, and the decorations once the window manager has told them).
    wxSizer* sections = p_sections->GetSizer();
    const wxSize content = sections->GetMinSize();
    p_sections->SetMinSize(content);
    p_sections->SetVirtualSize(content);
    // (The toolkit's own fitting stops at the screen's free area: measured here without it.)
    const wxSize whole = ClientToWindowSize(GetSizer()->GetMinSize());

    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    if (whole.x <= area.width && whole.y <= area.height) {
        p_sections->SetScrollRate(0, 0);
        GetSizer()->SetSizeHints(this);
        SetSize(whole);
        Centre(wxBOTH);
        return;
    }
    // Too large for the screen: the sections scroll in what is left, and a scroll bar that
    // appears takes its own room, so the other direction does not have to scroll as well.
    const int step = std::max(1, GetCharHeight());
    p_sections->SetScrollRate(step, step);
    const int bar_width = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    const int bar_height = std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
    const bool tall = whole.y > area.height;
    const bool wide = whole.x + (tall ? bar_width : 0) > area.width;
    wxSize fitted = content;
    if (tall) fitted.y = std::max(step, content.y - (whole.y + (wide ? bar_height : 0) - area.height));
    if (wide) fitted.x = std::max(step, content.x - (whole.x + (tall ? bar_width : 0) - area.width));
    if (tall && !wide) fitted.x = content.x + bar_width;
    if (wide && !tall) fitted.y = content.y + bar_height;
    p_sections->SetMinSize(fitted);
    GetSizer()->SetSizeHints(this);
    SetSize(GetMinSize());
    Centre(wxBOTH);
}

}  // namespace orven
