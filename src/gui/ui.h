#pragma once
// Layout of the main window: it creates the controls, menus and bindings and nothing else; every
// handler only lets the event continue. WX_UI derives from main_window and overrides the
// handlers. (The static colour dialogs' layouts: static_w_dialog_ui.h, static_tw_dialog_ui.h.)

#include <wx/wx.h>
#include <wx/filepicker.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>

#include <string>
#include <vector>

namespace orven {

// What screen readers call an address step button for its step (-3, +2, ...): the label alone
// ("-3") says nothing.
wxString step_button_name(int step);

// The cable list's tooltip (WX_UI shows an entry the list cuts off in its place).
inline constexpr const char* CABLES_TOOLTIP = wxTRANSLATE("List of detected Config Cables");

// A single-line text field tall enough for its text. GTK's entries ask for a height that does not
// grow with the font (GDK_DPI_SCALE, a large-text setting), which would cut the text off: the
// field gets at least its font's height plus the frame and padding the toolkit gives it at the
// default font size.
void fit_text_height(wxTextCtrl* field);

class main_window : public wxFrame {
public:
    explicit main_window(wxWindow* parent, wxWindowID id = wxID_ANY,
                         const wxString& title = wxString::FromUTF8("ORVEN\u2122 - DMX Config Tool"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~main_window() override;

    // Every section but the status bar, in a panel that scrolls when the screen is smaller than
    // the layout (fit_to_screen).
    wxScrolledWindow* p_sections = nullptr;
    // Interface
    wxComboBox* cb_cables = nullptr;
    wxButton* bt_scan = nullptr;
    wxButton* bt_connect = nullptr;
    wxStaticText* lb_status_head = nullptr;
    // The connection's mark beside lb_status (its picture: connection_mark).
    wxStaticBitmap* bm_connection = nullptr;
    wxStaticText* lb_status = nullptr;
    // Target Tube
    wxStaticBitmap* bm_logo = nullptr;
    wxTextCtrl* en_target_tube = nullptr;
    wxCheckBox* cb_all_tubes = nullptr;
    // Operating Mode
    wxButton* bt_live_mode = nullptr;
    wxButton* bt_config_mode = nullptr;
    wxButton* bt_test_mode = nullptr;
    // Tube Setup
    wxComboBox* cb_tube_type = nullptr;
    wxComboBox* cb_led_mode = nullptr;
    wxButton* bt_set_led_mode = nullptr;
    wxTextCtrl* en_tube_address = nullptr;
    wxButton* bt_set_tube_address = nullptr;
    wxButton* bt_decrease = nullptr;
    wxButton* bt_increase = nullptr;
    // Tools
    wxButton* bt_restart = nullptr;
    wxButton* bt_signalize_address = nullptr;
    wxButton* bt_sync = nullptr;
    wxButton* bt_signalize_firmware = nullptr;
    // Auto Blackout
    wxComboBox* cb_auto_blackout = nullptr;
    wxButton* bt_set_auto_blackout = nullptr;
    // Tube Firmware Update
    wxFilePickerCtrl* fp_fw_file = nullptr;
    wxButton* bt_enter_bootloader = nullptr;
    wxButton* bt_start_firmware_update = nullptr;
    // Status bar (bottom): the connection, and the last frame put on the line
    wxPanel* p_status = nullptr;
    wxStaticText* lb_connection = nullptr;
    wxStaticText* lb_last_frame = nullptr;
    // Menus
    wxMenuBar* menubar = nullptr;
    wxMenu* m_file = nullptr;
    wxMenu* m_settings = nullptr;
    wxMenu* m_extras = nullptr;
    wxMenu* m_help = nullptr;
    wxMenuItem* me_exit = nullptr;
    wxMenuItem* st_auto_scan = nullptr;
    wxMenuItem* st_auto_connect = nullptr;
    wxMenuItem* st_auto_set = nullptr;
    wxMenuItem* st_list_all_cable_ports = nullptr;
    // Settings > Language: one radio item per language (language_choices), with its settings
    // value at the same position in language_codes.
    wxMenu* m_language = nullptr;
    wxMenuItem* me_language = nullptr;
    std::vector<wxMenuItem*> st_language;
    std::vector<std::string> language_codes;
    wxMenuItem* me_restore_last_tube_address = nullptr;
    wxMenuItem* me_factory_reset = nullptr;
    wxMenuItem* me_update_firmware = nullptr;
    wxMenuItem* me_rig = nullptr;
    wxMenuItem* me_bench = nullptr;
    wxMenuItem* me_line_monitor = nullptr;
    wxMenuItem* me_check_for_updates = nullptr;
    wxMenuItem* me_help = nullptr;
    wxMenuItem* me_about = nullptr;

    // Sizes the window to its layout, or to the screen's free area when that is smaller: the
    // sections then scroll (the status bar stays in view) and no control is squeezed below the
    // size it needs. Called when the layout is built, and again whenever its contents change
    // size (the LED list filled).
    void fit_to_screen();

protected:
    virtual void on_scan(wxCommandEvent& event) { event.Skip(); }
    virtual void on_cable_chosen(wxCommandEvent& event) { event.Skip(); }
    virtual void on_connect(wxCommandEvent& event) { event.Skip(); }
    virtual void on_all_tubes(wxCommandEvent& event) { event.Skip(); }
    virtual void on_live_mode(wxCommandEvent& event) { event.Skip(); }
    virtual void on_config_mode(wxCommandEvent& event) { event.Skip(); }
    virtual void on_test_mode(wxCommandEvent& event) { event.Skip(); }
    virtual void on_tube_type(wxCommandEvent& event) { event.Skip(); }
    virtual void on_set_led_mode(wxCommandEvent& event) { event.Skip(); }
    virtual void on_set_tube_address(wxCommandEvent& event) { event.Skip(); }
    virtual void on_decrease(wxCommandEvent& event) { event.Skip(); }
    virtual void on_increase(wxCommandEvent& event) { event.Skip(); }
    virtual void on_restart(wxCommandEvent& event) { event.Skip(); }
    virtual void on_signalize_address(wxCommandEvent& event) { event.Skip(); }
    virtual void on_sync(wxCommandEvent& event) { event.Skip(); }
    virtual void on_signalize_firmware(wxCommandEvent& event) { event.Skip(); }
    virtual void on_set_auto_blackout(wxCommandEvent& event) { event.Skip(); }
    virtual void on_enter_bootloader(wxCommandEvent& event) { event.Skip(); }
    virtual void on_start_firmware_update(wxCommandEvent& event) { event.Skip(); }
    virtual void on_fw_file_changed(wxFileDirPickerEvent& event) { event.Skip(); }
    virtual void on_exit(wxCommandEvent& event) { event.Skip(); }
    virtual void on_auto_scan(wxCommandEvent& event) { event.Skip(); }
    virtual void on_auto_connect(wxCommandEvent& event) { event.Skip(); }
    virtual void on_auto_set(wxCommandEvent& event) { event.Skip(); }
    virtual void on_list_all_cable_ports(wxCommandEvent& event) { event.Skip(); }
    virtual void on_language(wxCommandEvent& event) { event.Skip(); }
    virtual void on_restore_last_tube_address(wxCommandEvent& event) { event.Skip(); }
    virtual void on_factory_reset(wxCommandEvent& event) { event.Skip(); }
    virtual void on_update_firmware(wxCommandEvent& event) { event.Skip(); }
    virtual void on_line_monitor(wxCommandEvent& event) { event.Skip(); }
    virtual void on_rig(wxCommandEvent& event) { event.Skip(); }
    virtual void on_bench(wxCommandEvent& event) { event.Skip(); }
    virtual void on_check_for_updates(wxCommandEvent& event) { event.Skip(); }
    virtual void on_help(wxCommandEvent& event) { event.Skip(); }
    virtual void on_about(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace orven
