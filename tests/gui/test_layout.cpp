// The layout classes on their own: the main window's initial state, texts, menus and bindings, and
// the two static colour dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "gui/static_tw_dialog_ui.h"
#include "gui/static_w_dialog_ui.h"
#include "gui/ui.h"

using namespace orven;

namespace {

// Goes through FromUTF8 because the plain conversion from const char* uses the current locale,
// under which text beyond ASCII may not survive.
wxString u8(const char* text) { return wxString::FromUTF8(text); }
// Copies the bytes into a std::string, so the result outlives the buffer that utf8_str() returns.
// Comparing in UTF-8 lets the expected texts be ordinary literals and keeps failure messages
// readable.
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Finds the static text with this exact label anywhere below `root`.
wxStaticText* find_text(wxWindow* root, const wxString& label) {
    // Depth-first: a child is tested before its own descendants, and the first match wins if a
    // label occurs twice. `root` itself is not tested.
    for (wxWindow* child : root->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text != nullptr && text->GetLabel() == label) return text;
        if (wxStaticText* found = find_text(child, label)) return found;
    }
    // No match is reported as nullptr rather than as a failure, so callers check the result before
    // they use it.
    return nullptr;
}

// Counts all descendants of type T below `root`, without `root` itself. The test is a
// dynamic_cast, so classes derived from T count too.
template <typename T>
int count_children(wxWindow* root) {
    int n = 0;
    for (wxWindow* child : root->GetChildren()) {
        if (dynamic_cast<T*>(child) != nullptr) ++n;
        // T appears in no parameter and cannot be deduced, so the recursion has to name it.
        n += count_children<T>(child);
    }
    return n;
}

// Keeps the order of the list, so one comparison with an expected vector checks the texts, their
// order and their number together.
std::vector<std::string> list_items(wxComboBox* list) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(utf8(list->GetString(i)));
    return items;
}

// Frames and dialogs are destroyed the way wx expects and the pending deletions flushed at once.
template <typename W>
struct Owned {
    W* w;
    explicit Owned(W* window) : w(window) {}
    ~Owned() {
        // Destroy() on a top-level window only schedules the deletion. Without the idle pass that
        // follows, the window would live on into later tests.
        w->Destroy();
        wxTheApp->ProcessIdle();
    }
    W* operator->() const { return w; }
    // A copy would call Destroy() a second time on the same window, so the wrapper can be neither
    // copied nor assigned.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// GoogleTest builds a new fixture for each test, so every LayoutTest starts with a freshly
// constructed window and may change it freely.
class LayoutTest : public ::testing::Test {
protected:
    Owned<main_window> win{new main_window(nullptr)};
};

TEST_F(LayoutTest, InitialStateBeforeAnyScan) {
    EXPECT_FALSE(win->bt_connect->IsEnabled());
    EXPECT_TRUE(win->bt_scan->IsEnabled());
    EXPECT_EQ(utf8(win->lb_status_head->GetLabel()), "Status");
    EXPECT_EQ(utf8(win->lb_status->GetLabel()), "Not Connected");
    // These three lines belong together: while All Tubes is checked there is no single target, so
    // the target address is empty and disabled.
    EXPECT_TRUE(win->cb_all_tubes->GetValue());
    EXPECT_EQ(utf8(win->en_target_tube->GetValue()), "");
    EXPECT_FALSE(win->en_target_tube->IsEnabled());
    EXPECT_EQ(utf8(win->en_tube_address->GetValue()), "1");
    EXPECT_TRUE(win->en_tube_address->IsEnabled());
    EXPECT_EQ(win->cb_cables->GetCount(), 0u);
    // The LED mode list starts empty even though a tube type is already preselected at this point,
    // as ReadOnlyListsAndTheirEntries expects.
    EXPECT_EQ(win->cb_led_mode->GetCount(), 0u);
    EXPECT_EQ(utf8(win->fp_fw_file->GetPath()), "");
}

TEST_F(LayoutTest, FrameTitleAndSize) {
    EXPECT_EQ(utf8(win->GetTitle()), "ORVEN\u2122 - DMX Config Tool");
    // The smallest size is what the layout needs, and the window opens at it; low enough for a
    // 768-pixel screen with a title bar and a desktop panel.
    EXPECT_EQ(win->GetSize(), win->GetMinSize());
    EXPECT_LE(win->GetMinSize().y, 700);
    // The controls must fit into the smallest allowed window without clipping.
    const wxSize needed = win->GetSizer()->GetMinSize();
    // The sizer lays out the client area, so its minimum is compared with the client size.
    // GetSize() also includes the frame's decorations and could be large enough while controls are
    // still clipped.
    const wxSize client = win->GetClientSize();
    EXPECT_LE(needed.x, client.x);
    EXPECT_LE(needed.y, client.y);
    // This style lets the Tab key move the focus from control to control inside the frame.
    EXPECT_TRUE(win->HasFlag(wxTAB_TRAVERSAL));
    EXPECT_TRUE(win->HasFlag(wxCAPTION));
}

TEST_F(LayoutTest, ReadOnlyListsAndTheirEntries) {
    for (wxComboBox* list : {win->cb_cables, win->cb_tube_type, win->cb_led_mode, win->cb_auto_blackout}) {
        EXPECT_TRUE(list->HasFlag(wxCB_READONLY)) << utf8(list->GetToolTipText());
    }
    // The parentheses around the vector are required: the preprocessor does not treat braces as
    // grouping, so the commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(list_items(win->cb_tube_type), (std::vector<std::string>{"RGBW Tube", "TW Tube"}));
    EXPECT_EQ(win->cb_tube_type->GetSelection(), 0);
    EXPECT_EQ(list_items(win->cb_auto_blackout),
              (std::vector<std::string>{"Disabled", "1s", "5s", "10s", "30s", "1min", "5min", "10min", "30min"}));
    // Index 0 is "Disabled", so no timeout is preselected. Reordering the entries would change
    // what this line means.
    EXPECT_EQ(win->cb_auto_blackout->GetSelection(), 0);
}

TEST_F(LayoutTest, AddressFieldsHoldAtMostThreeCharacters) {
    for (wxTextCtrl* field : {win->en_target_tube, win->en_tube_address}) {
        SCOPED_TRACE(utf8(field->GetToolTipText()));
        EXPECT_TRUE(field->HasFlag(wxTE_RIGHT));
        // en_target_tube starts out disabled, so both fields are enabled to be typed into under
        // the same conditions.
        field->Enable();
        // Typed one key at a time, the fourth key is refused.
        field->ChangeValue("");
        // WriteText inserts at the cursor, so the field grows to "5", "51" and "512". The "3"
        // would be a fourth character and must leave "512" unchanged.
        for (const char* key : {"5", "1", "2", "3"}) field->WriteText(key);
        EXPECT_EQ(utf8(field->GetValue()), "512");
        // A longer paste never makes the field hold more than three characters.
        field->ChangeValue("");
        // Only the length is checked, so it does not matter whether the eleven nines are cut down
        // to three or refused altogether.
        field->WriteText("99999999999");
        EXPECT_LE(field->GetValue().length(), 3u);
    }
}

TEST_F(LayoutTest, LabelsAndTooltips) {
    struct Row {
        // The base class pointer lets buttons, lists, text fields and the bitmap share one table.
        // GetLabel and GetToolTipText are both available on wxWindow.
        wxWindow* control;
        const char* label;  // nullptr: no label to check
        const char* tooltip;
    };
    const Row rows[] = {
        {win->cb_cables, nullptr, "List of detected Config Cables"},
        {win->bt_scan, "Scan", "Scan for Config Cables"},
        {win->bt_connect, "Connect", "Connect to selected Config Cable"},
        {win->en_target_tube, nullptr, "Send commands to tube(s) with this address"},
        {win->cb_all_tubes, "All Tubes", "Send commands to all connected tubes"},
        {win->bt_live_mode, "Live Mode", "Set tubes to live mode (play DMX data)"},
        {win->bt_config_mode, "Config Mode", "Set tubes to config mode (accept config commands)"},
        {win->bt_test_mode, "Test Mode", "Set tubes to test mode"},
        {win->cb_tube_type, nullptr, "Select connected tube type"},
        {win->cb_led_mode, nullptr, "Select LED mode for connected tubes"},
        {win->bt_set_led_mode, "Set", "Set selected LED mode"},
        {win->en_tube_address, nullptr, "Enter DMX address"},
        {win->bt_set_tube_address, "Set", "Set entered DMX address"},
        {win->bt_decrease, "-3", "Decrease DMX address value"},
        {win->bt_increase, "+3", "Increase DMX address value"},
        {win->bt_restart, "Restart Tubes", "Restart tubes (like power cycle)"},
        {win->bt_signalize_address, "Signalize Address", "Signalizes the address by flashing"},
        {win->bt_sync, "Sync Tubes", "Sync tubes (not really needed in real life)"},
        {win->bt_signalize_firmware, "Signalize Firmware Version", "Signalizes the firmware version by flashing"},
        {win->cb_auto_blackout, nullptr, ""},
        {win->bt_set_auto_blackout, "Set", ""},
        {win->fp_fw_file, nullptr, "Select a firmware update file"},
        {win->bt_enter_bootloader, "Enter Bootloader", "Enter bootloader of tubes (needed before firmware update)"},
        {win->bt_start_firmware_update, "Start Firmware Update", "Execute firmware update"},
        {win->bm_connection, nullptr, "No Config Cable connected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tooltip);
        // A null control would crash the checks below. The ASSERT ends the whole test at this row,
        // while a wrong label or tooltip lets the remaining rows run.
        ASSERT_NE(row.control, nullptr);
        if (row.label != nullptr) {
            EXPECT_EQ(utf8(row.control->GetLabel()), row.label);
        }
        // The file picker hands its tooltip on to the button the user points at.
        wxWindow* pointed = row.control == win->fp_fw_file ? win->fp_fw_file->GetPickerCtrl() : row.control;
        // An empty string in the table is a real expectation: the auto blackout controls must have
        // no tooltip text.
        EXPECT_EQ(utf8(pointed->GetToolTipText()), row.tooltip);
    }
    // The exact-fit style lets the two step buttons be as narrow as "-3" and "+3" allow, instead
    // of taking the default button width.
    EXPECT_TRUE(win->bt_decrease->HasFlag(wxBU_EXACTFIT));
    EXPECT_TRUE(win->bt_increase->HasFlag(wxBU_EXACTFIT));
    EXPECT_EQ(win->bm_logo->GetMinSize(), wxSize(200, 58));
    // Without this style a text control does not send wxEVT_TEXT_ENTER, the event that
    // EachEventReachesItsHandlerAndTravelsOn expects to lead to on_set_tube_address.
    EXPECT_TRUE(win->en_tube_address->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(win->en_target_tube->HasFlag(wxTE_PROCESS_ENTER)) << "no Set of its own to press";
}

TEST_F(LayoutTest, SectionHeadingsAreBoldInTheNormalSize) {
    // A heading is drawn bold (through its markup, not its font): it is wider than the plain
    // label of the same text by exactly what the bold normal-size font adds, and as tall.
    for (const char* heading : {"Interface", "Target Tube", "Operating Mode", "Tube Setup", "Tools", "Auto Blackout",
                                "Tube Firmware Update"}) {
        SCOPED_TRACE(heading);
        wxStaticText* text = find_text(win.w, u8(heading));
        ASSERT_NE(text, nullptr);
        wxWindow* panel = text->GetParent();
        const wxFont plain_font = panel->GetFont();
        wxFont bold_font = plain_font;
        bold_font.SetWeight(wxFONTWEIGHT_BOLD);
        int plain_width = 0, bold_width = 0;
        // The font is passed in as the last argument, so both widths are measured without changing
        // the panel's own font.
        panel->GetTextExtent(u8(heading), &plain_width, nullptr, nullptr, nullptr, &plain_font);
        panel->GetTextExtent(u8(heading), &bold_width, nullptr, nullptr, nullptr, &bold_font);
        // Guards the comparison below: if bold were no wider than plain on this system, the
        // difference would be zero and an unbolded heading would pass.
        ASSERT_GT(bold_width, plain_width);
        auto* plain = new wxStaticText(panel, wxID_ANY, u8(heading));
        // Comparing differences cancels any fixed margin the control adds around its text. If a
        // heading measures 60 pixels plain and 66 bold, the two controls must differ by exactly 6.
        EXPECT_EQ(text->GetBestSize().x - plain->GetBestSize().x, bold_width - plain_width);
        EXPECT_EQ(text->GetBestSize().y, plain->GetBestSize().y);
        // The comparison label carries the same text as the heading, so it is removed at once and
        // the window tree is as before for the next find_text.
        plain->Destroy();
    }
    // Ordinary field labels must not have a bold font. The line break in the "Tube Address" text
    // is part of the label, since find_text compares the complete string.
    for (const char* label : {"Cable Port", "Control", "Address", "Tube Type", "LED Mode", "Tube Address\n(1 ... 512)",
                              "Timeout", "Firmware File"}) {
        SCOPED_TRACE(label);
        wxStaticText* text = find_text(win.w, u8(label));
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    }
}

TEST_F(LayoutTest, MenusInOrder) {
    enum Kind { NORMAL, CHECK, SEPARATOR };
    struct Item {
        wxMenuItem* item;  // nullptr for a separator
        const char* label;
        Kind kind;
        // Read only for CHECK items; in the other rows it is just a filler.
        bool checked;
    };
    struct Menu {
        const char* title;
        wxMenu* menu;
        std::vector<Item> items;
    };
    // Vectors are used because the menus differ in length. Their order is the expected order on
    // screen, from left to right and from top to bottom.
    const std::vector<Menu> menus = {
        {"File", win->m_file, {{win->me_exit, "Exit", NORMAL, false}}},
        {"Settings",
         win->m_settings,
         {{win->st_auto_scan, "Auto Scan", CHECK, true},
          {win->st_auto_connect, "Auto Connect", CHECK, false},
          {nullptr, "", SEPARATOR, false},
          {win->st_auto_set, "Auto-Set Tube Address after Decrease/Increase", CHECK, false},
          {nullptr, "", SEPARATOR, false},
          {win->st_list_all_cable_ports, "List all Cable Ports", CHECK, false},
          {nullptr, "", SEPARATOR, false},
          {win->me_language, "Language", NORMAL, false}}},
        {"Extras",
         win->m_extras,
         {{win->me_restore_last_tube_address, "Restore Last Tube Address", NORMAL, false},
          {win->me_factory_reset, "Factory Reset Tubes", NORMAL, false},
          {nullptr, "", SEPARATOR, false},
          {win->me_update_firmware, "Update Firmware\u2026", NORMAL, false},
          {win->me_rig, "Rig\u2026", NORMAL, false},
          {win->me_bench, "Address Tubes One by One\u2026", NORMAL, false},
          {win->me_line_monitor, "Line Monitor", NORMAL, false},
          {win->me_check_for_updates, "Check for Updates", NORMAL, false}}},
        {"Help", win->m_help, {{win->me_help, "Help", NORMAL, false}, {win->me_about, "About", NORMAL, false}}},
    };

    ASSERT_EQ(win->GetMenuBar(), win->menubar);
    // The loop below indexes the menu bar with positions from this table, so a different count has
    // to stop the test here.
    ASSERT_EQ(win->menubar->GetMenuCount(), menus.size());
    for (size_t m = 0; m < menus.size(); ++m) {
        const Menu& menu = menus[m];
        SCOPED_TRACE(menu.title);
        // GetMenuLabelText strips the mnemonic marker, so the table holds the text as the user
        // reads it, without an ampersand.
        EXPECT_EQ(utf8(win->menubar->GetMenuLabelText(m)), menu.title);
        ASSERT_EQ(win->menubar->GetMenu(m), menu.menu);
        // Separators count as items. Settings has eight entries, of which positions 2, 4 and 6 are
        // separators and the other five belong to members. Equal counts also ensure that
        // FindItemByPosition finds an item for every index below.
        ASSERT_EQ(menu.menu->GetMenuItemCount(), menu.items.size());
        for (size_t i = 0; i < menu.items.size(); ++i) {
            const Item& want = menu.items[i];
            wxMenuItem* got = menu.menu->FindItemByPosition(i);
            SCOPED_TRACE(want.label);
            // A separator has no member to compare with, so the row ends here, before its nullptr
            // would be held against the real item.
            if (want.kind == SEPARATOR) {
                EXPECT_TRUE(got->IsSeparator());
                continue;
            }
            // Compares the pointers, not just the texts: the member that other code uses must be
            // the very item shown at this position.
            EXPECT_EQ(got, want.item);
            EXPECT_EQ(utf8(got->GetItemLabelText()), want.label);
            // Works in both directions: a CHECK item must be checkable and a NORMAL item must not
            // be.
            EXPECT_EQ(got->IsCheckable(), want.kind == CHECK);
            if (want.kind == CHECK) {
                EXPECT_EQ(got->IsChecked(), want.checked);
            }
        }
    }

    // GetAccel returns a new object that the caller has to delete, hence the unique_ptr, and null
    // if the item has no shortcut, hence the ASSERT before it is used.
    std::unique_ptr<wxAcceleratorEntry> accel(win->me_exit->GetAccel());
    ASSERT_NE(accel, nullptr);
    // The flags are compared for equality, so a shortcut with an additional Shift or Alt would
    // fail as well.
    EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(accel->GetKeyCode(), 'Q');
    std::unique_ptr<wxAcceleratorEntry> monitor_key(win->me_line_monitor->GetAccel());
    ASSERT_NE(monitor_key, nullptr);
    EXPECT_EQ(monitor_key->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(monitor_key->GetKeyCode(), 'L');
    std::unique_ptr<wxAcceleratorEntry> firmware_key(win->me_update_firmware->GetAccel());
    ASSERT_NE(firmware_key, nullptr);
    EXPECT_EQ(firmware_key->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(firmware_key->GetKeyCode(), 'U');
    // Its mnemonic: Alt+X, then U.
    EXPECT_EQ(utf8(win->me_update_firmware->GetItemLabel()).rfind("&Update", 0), 0u);
    // The help string is separate from the label: it is the longer description that a frame can
    // show in its status bar.
    EXPECT_EQ(utf8(win->st_auto_connect->GetHelp()), "Auto Connect first detected ORVEN\u2122 Config Cable");
}

// Records every handler that ran and then lets the base class decide about the event.
class recording_window : public main_window {
public:
    recording_window() : main_window(nullptr) {}
    // Handler names in the order they ran. The test empties it before each event.
    std::vector<std::string> calls;

// The stringized name is what the test compares with its table, so both must be spelled alike.
// `override` makes the build fail if a handler is renamed in the base class, and the qualified
// call runs the base version instead of recursing.
#define ORVEN_RECORD(name)                           \
    void name(wxCommandEvent& event) override {      \
        calls.emplace_back(#name);                   \
        main_window::name(event);                    \
    }
    // A handler needs its line here to be noticed: without one the base version would run, but
    // `calls` would stay empty.
    ORVEN_RECORD(on_scan)
    ORVEN_RECORD(on_connect)
    ORVEN_RECORD(on_cable_chosen)
    ORVEN_RECORD(on_all_tubes)
    ORVEN_RECORD(on_live_mode)
    ORVEN_RECORD(on_config_mode)
    ORVEN_RECORD(on_test_mode)
    ORVEN_RECORD(on_tube_type)
    ORVEN_RECORD(on_set_led_mode)
    ORVEN_RECORD(on_set_tube_address)
    ORVEN_RECORD(on_decrease)
    ORVEN_RECORD(on_increase)
    ORVEN_RECORD(on_restart)
    ORVEN_RECORD(on_signalize_address)
    ORVEN_RECORD(on_sync)
    ORVEN_RECORD(on_signalize_firmware)
    ORVEN_RECORD(on_set_auto_blackout)
    ORVEN_RECORD(on_enter_bootloader)
    ORVEN_RECORD(on_start_firmware_update)
    ORVEN_RECORD(on_exit)
    ORVEN_RECORD(on_auto_scan)
    ORVEN_RECORD(on_auto_connect)
    ORVEN_RECORD(on_auto_set)
    ORVEN_RECORD(on_list_all_cable_ports)
    ORVEN_RECORD(on_restore_last_tube_address)
    ORVEN_RECORD(on_factory_reset)
    ORVEN_RECORD(on_update_firmware)
    ORVEN_RECORD(on_check_for_updates)
    ORVEN_RECORD(on_help)
    ORVEN_RECORD(on_about)
#undef ORVEN_RECORD
};

// Counts the events that travelled past the window up to the application.
struct AppProbe {
    int seen = 0;
    // Takes the base class wxEvent so that the same method can be bound to every event type in the
    // table.
    void on_event(wxEvent& event) {
        ++seen;
        // Skipping keeps the probe transparent: any other handler of the application still
        // receives the event.
        event.Skip();
    }
};

TEST(LayoutBindings, EachEventReachesItsHandlerAndTravelsOn) {
    // Has to be a recording_window: the bindings made for main_window reach the overrides through
    // virtual calls.
    Owned<recording_window> win{new recording_window()};
    // Each row sets exactly one of `control` and `item`; the other is nullptr, and the loop uses
    // that to choose the source and the id.
    struct Row {
        const char* handler;
        wxEventType type;
        wxWindow* control;   // the control that raises the event, or
        wxMenuItem* item;    // the menu item
    };
    const Row rows[] = {
        {"on_scan", wxEVT_BUTTON, win->bt_scan, nullptr},
        {"on_connect", wxEVT_BUTTON, win->bt_connect, nullptr},
        {"on_cable_chosen", wxEVT_COMBOBOX, win->cb_cables, nullptr},
        {"on_all_tubes", wxEVT_CHECKBOX, win->cb_all_tubes, nullptr},
        {"on_live_mode", wxEVT_BUTTON, win->bt_live_mode, nullptr},
        {"on_config_mode", wxEVT_BUTTON, win->bt_config_mode, nullptr},
        {"on_test_mode", wxEVT_BUTTON, win->bt_test_mode, nullptr},
        {"on_tube_type", wxEVT_COMBOBOX, win->cb_tube_type, nullptr},
        {"on_set_led_mode", wxEVT_BUTTON, win->bt_set_led_mode, nullptr},
        {"on_set_tube_address", wxEVT_BUTTON, win->bt_set_tube_address, nullptr},
        // Enter in the address field presses its Set.
        {"on_set_tube_address", wxEVT_TEXT_ENTER, win->en_tube_address, nullptr},
        {"on_decrease", wxEVT_BUTTON, win->bt_decrease, nullptr},
        {"on_increase", wxEVT_BUTTON, win->bt_increase, nullptr},
        {"on_restart", wxEVT_BUTTON, win->bt_restart, nullptr},
        {"on_signalize_address", wxEVT_BUTTON, win->bt_signalize_address, nullptr},
        {"on_sync", wxEVT_BUTTON, win->bt_sync, nullptr},
        {"on_signalize_firmware", wxEVT_BUTTON, win->bt_signalize_firmware, nullptr},
        {"on_set_auto_blackout", wxEVT_BUTTON, win->bt_set_auto_blackout, nullptr},
        {"on_enter_bootloader", wxEVT_BUTTON, win->bt_enter_bootloader, nullptr},
        {"on_start_firmware_update", wxEVT_BUTTON, win->bt_start_firmware_update, nullptr},
        {"on_exit", wxEVT_MENU, nullptr, win->me_exit},
        {"on_auto_scan", wxEVT_MENU, nullptr, win->st_auto_scan},
        {"on_auto_connect", wxEVT_MENU, nullptr, win->st_auto_connect},
        {"on_auto_set", wxEVT_MENU, nullptr, win->st_auto_set},
        {"on_list_all_cable_ports", wxEVT_MENU, nullptr, win->st_list_all_cable_ports},
        {"on_restore_last_tube_address", wxEVT_MENU, nullptr, win->me_restore_last_tube_address},
        {"on_factory_reset", wxEVT_MENU, nullptr, win->me_factory_reset},
        {"on_update_firmware", wxEVT_MENU, nullptr, win->me_update_firmware},
        {"on_check_for_updates", wxEVT_MENU, nullptr, win->me_check_for_updates},
        {"on_help", wxEVT_MENU, nullptr, win->me_help},
        {"on_about", wxEVT_MENU, nullptr, win->me_about},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.handler);
        // A new probe for every row, so the count starts at zero.
        AppProbe probe;
        wxTheApp->Bind(row.type, &AppProbe::on_event, &probe);
        win->calls.clear();

        // Menu items are not windows, so their events are raised on the frame itself, while
        // control events start at the control and climb through its parents.
        wxWindow* source = row.control != nullptr ? row.control : win.w;
        // The id has to be the real one of the control or item, because a handler may be bound to
        // a particular id.
        wxCommandEvent event(row.type, row.control != nullptr ? row.control->GetId() : row.item->GetId());
        event.SetEventObject(source);
        // ProcessEvent runs synchronously, so both records are complete when it returns. It also
        // bypasses the user interface, so bt_connect can be tested although it starts out
        // disabled. A command event that is skipped on its way passes up to the frame and from
        // there to wxTheApp.
        source->GetEventHandler()->ProcessEvent(event);

        // Must happen before `probe` goes out of scope, as the application would otherwise keep a
        // pointer to a dead object. Nothing between Bind and Unbind may leave the loop early.
        wxTheApp->Unbind(row.type, &AppProbe::on_event, &probe);
        // The vector must hold exactly this one name, so an event that reaches no handler, a wrong
        // one or two of them fails.
        EXPECT_EQ(win->calls, std::vector<std::string>{row.handler});
        EXPECT_EQ(probe.seen, 1) << "the default handler must let the event continue";
    }
}

TEST(LayoutDialogs, StaticWhiteDialog) {
    Owned<dlg_static_w> dlg{new dlg_static_w(nullptr)};
    EXPECT_EQ(utf8(dlg->GetTitle()), "Static W Settings");
    EXPECT_EQ(dlg->GetMinSize(), wxSize(300, 250));
    // Only a lower bound: labels and fonts of the platform may make the dialog larger than its
    // minimum.
    EXPECT_GE(dlg->GetSize().x, 300);
    EXPECT_GE(dlg->GetSize().y, 250);
    EXPECT_NE(find_text(dlg.w, u8("Select Static White Level")), nullptr);
    // The gradient may grow in width with the dialog, but its height is fixed at 50.
    EXPECT_GE(dlg->bm_gradient->GetSize().x, 250);
    EXPECT_EQ(dlg->bm_gradient->GetSize().y, 50);

    EXPECT_EQ(dlg->sl_level->GetMin(), 0);
    EXPECT_EQ(dlg->sl_level->GetMax(), 255);
    EXPECT_EQ(dlg->sl_level->GetValue(), 0);
    EXPECT_TRUE(dlg->sl_level->HasFlag(wxSL_HORIZONTAL));
    EXPECT_TRUE(dlg->sl_level->HasFlag(wxSL_LABELS));

    EXPECT_NE(dlg->FindWindow(wxID_OK), nullptr);
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL), nullptr);
    // The two id checks would miss a button with some other id; the count makes sure that OK is
    // the only one.
    EXPECT_EQ(count_children<wxButton>(dlg.w), 1);
}

TEST(LayoutDialogs, StaticTunableWhiteDialog) {
    Owned<dlg_static_tw> dlg{new dlg_static_tw(nullptr)};
    EXPECT_EQ(utf8(dlg->GetTitle()), "Static TW Settings");
    EXPECT_EQ(dlg->GetMinSize(), wxSize(400, 470));
    EXPECT_GE(dlg->GetSize().x, 400);
    EXPECT_GE(dlg->GetSize().y, 470);
    EXPECT_NE(find_text(dlg.w, u8("Select Static TW Level and Balance")), nullptr);
    EXPECT_EQ(dlg->bm_gradient->GetSize(), wxSize(250, 250));

    struct Row {
        const char* name;
        wxSlider* slider;
        int orientation;
        // wx puts the minimum of a vertical slider at the top. wxSL_INVERSE turns that round, so 0
        // is at the bottom and the value rises as the thumb moves up.
        bool inverse;
    };
    const Row rows[] = {
        {"sl_balance", dlg->sl_balance, wxSL_VERTICAL, true},
        {"sl_level", dlg->sl_level, wxSL_HORIZONTAL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.slider->GetMin(), 0);
        EXPECT_EQ(row.slider->GetMax(), 255);
        EXPECT_EQ(row.slider->GetValue(), 0);
        EXPECT_TRUE(row.slider->HasFlag(row.orientation));
        EXPECT_TRUE(row.slider->HasFlag(wxSL_LABELS));
        // Compares the flag with the expected value, so the horizontal slider is also checked for
        // not being inverted.
        EXPECT_EQ(row.slider->HasFlag(wxSL_INVERSE), row.inverse);
    }
    // Each slider is measured along the direction in which it moves: the height for the balance,
    // the width for the level.
    EXPECT_GE(dlg->sl_balance->GetSize().y, 300);
    EXPECT_GE(dlg->sl_level->GetSize().x, 300);

    EXPECT_NE(dlg->FindWindow(wxID_OK), nullptr);
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(count_children<wxButton>(dlg.w), 1);
}

// Counts the calls of on_ok before the dialog's own handling goes on.
template <typename Dialog>
class recording_dialog : public Dialog {
public:
    recording_dialog() : Dialog(nullptr) {}
    int ok_calls = 0;

protected:
    void on_ok(wxCommandEvent& event) override {
        ++ok_calls;
        // The base version has to run too: it lets the event continue, and without that the dialog
        // would not close.
        Dialog::on_ok(event);
    }
};

// OK goes through on_ok and, as that only lets the event continue, closes the modal dialog.
template <typename Dialog>
void expect_ok_closes() {
    Owned<recording_dialog<Dialog>> dlg{new recording_dialog<Dialog>()};
    // Keeps a dialog that ignores OK from blocking the test run. Declared after `dlg`, so it is
    // destroyed first and cannot fire on a dialog that is gone.
    wxTimer give_up;
    // Ending with wxID_CANCEL makes ShowModal return something other than wxID_OK, so a timeout
    // after five seconds becomes an ordinary failure.
    give_up.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg->EndModal(wxID_CANCEL); });
    give_up.StartOnce(5000);
    // ShowModal blocks, so the click has to be queued beforehand. It runs once the modal loop
    // dispatches events, when there is a modal state for OK to end. The captured references stay
    // valid because this function is still waiting in ShowModal.
    dlg->CallAfter([&] {
        auto* ok = dlg->FindWindow(wxID_OK);
        // Built by hand and sent to the button's own handler, from where it climbs to the dialog
        // like a real click.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(dlg->ShowModal(), wxID_OK);
    // Stopped as soon as the loop ends, so that EndModal cannot be called on a dialog that is no
    // longer modal.
    give_up.Stop();
    EXPECT_EQ(dlg->ok_calls, 1);
}

// The helper checks with EXPECT, so a failure in the first dialog does not keep the second from
// being tested.
TEST(LayoutDialogs, OkClosesEitherDialog) {
    expect_ok_closes<dlg_static_w>();
    expect_ok_closes<dlg_static_tw>();
}

}  // namespace
