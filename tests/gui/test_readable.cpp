// The window for every user: what a screen reader finds in the accessibility tree, what Enter and
// F1 do on the real toolkit windows, the window's size on a small screen, the logo on a dark
// theme, and a settings notice of any length.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <set>

#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>

#include "gtk_probe.h"
#include "press_return.h"
#include "gui/accessible.h"
#include "gui/logo_plate.h"
#include "gui/notice_dialog.h"
#include "gui/static_tw_dialog_ui.h"
#include "gui/static_w_dialog_ui.h"
#include "window_fixture.h"

using namespace orven;

using namespace gui_test;

namespace {

class ReadableTest : public OneWindowTest {
protected:
    void SetUp() override {
        OneWindowTest::SetUp();
        ASSERT_TRUE(gtk::available()) << "the toolkit's accessibility objects cannot be reached";
    }
};

// ---- Accessible names and descriptions ----------------------------------------------------------

struct Named {
    wxWindow* control;
    const char* name;
    const char* description;
};

// The control's own object and every operable part inside it carry the name and description.
// (A slider with its value drawn is the exception: GTK reports the value as its description.)
void expect_named(const Named& row) {
    SCOPED_TRACE(row.name);
    const gtk::AtkNode node = gtk::tree(row.control);
    EXPECT_EQ(node.name, row.name);
    EXPECT_EQ(node.description, row.description);
    std::vector<const gtk::AtkNode*> parts;
    gtk::controls(node, parts);
    for (const gtk::AtkNode* part : parts) {
        EXPECT_EQ(part->name, row.name) << part->role;
        if (part->role != "slider") {
            EXPECT_EQ(part->description, row.description) << part->role;
        }
    }
}

TEST_F(ReadableTest, EveryControlOfTheWindowHasItsOwnNameAndADescription) {
    const Named rows[] = {
        {ui->cb_cables, "Cable Port", "List of detected Config Cables"},
        {ui->bt_scan, "Scan", "Scan for Config Cables"},
        {ui->bt_connect, "Connect", "Connect to selected Config Cable"},
        {ui->en_target_tube, "Target Tube Address", "Send commands to tube(s) with this address"},
        {ui->cb_all_tubes, "All Tubes", "Send commands to all connected tubes"},
        {ui->bt_live_mode, "Live Mode", "Set tubes to live mode (play DMX data)"},
        {ui->bt_config_mode, "Config Mode", "Set tubes to config mode (accept config commands)"},
        {ui->bt_test_mode, "Test Mode", "Set tubes to test mode"},
        {ui->cb_tube_type, "Tube Type", "Select connected tube type"},
        {ui->cb_led_mode, "LED Mode", "Select LED mode for connected tubes"},
        {ui->bt_set_led_mode, "Set LED Mode", "Set selected LED mode"},
        {ui->en_tube_address, "Tube Address", "Enter DMX address"},
        {ui->bt_set_tube_address, "Set Tube Address", "Set entered DMX address"},
        {ui->bt_decrease, "Decrease Tube Address by 3", "Decrease DMX address value"},
        {ui->bt_increase, "Increase Tube Address by 3", "Increase DMX address value"},
        {ui->bt_restart, "Restart Tubes", "Restart tubes (like power cycle)"},
        {ui->bt_signalize_address, "Signalize Address", "Signalizes the address by flashing"},
        {ui->bt_sync, "Sync Tubes", "Sync tubes (not really needed in real life)"},
        {ui->bt_signalize_firmware, "Signalize Firmware Version", "Signalizes the firmware version by flashing"},
        {ui->cb_auto_blackout, "Auto Blackout Timeout", "Select auto blackout timeout"},
        {ui->bt_set_auto_blackout, "Set Auto Blackout", "Set selected auto blackout timeout"},
        {ui->fp_fw_file->GetTextCtrl(), "Firmware File", "Select a firmware update file"},
        {ui->fp_fw_file->GetPickerCtrl(), "Browse for Firmware File",
         "Choose the firmware update file in a file dialog"},
        {ui->bt_enter_bootloader, "Enter Bootloader", "Enter bootloader of tubes (needed before firmware update)"},
        {ui->bt_start_firmware_update, "Start Firmware Update", "Execute firmware update"},
    };
    for (const Named& row : rows) expect_named(row);

    // Walking the whole window as a screen reader does: every control it can reach has a name
    // that no other control has, and a description.
    const gtk::AtkNode window = gtk::tree(ui.get());
    std::vector<const gtk::AtkNode*> found;
    gtk::controls(window, found);
    EXPECT_EQ(found.size(), std::size(rows));
    std::map<std::string, int> names;
    for (const gtk::AtkNode* control : found) {
        SCOPED_TRACE(control->role + " \"" + control->name + "\"");
        EXPECT_FALSE(control->name.empty());
        EXPECT_FALSE(control->description.empty());
        ++names[control->name];
    }
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << "\"" << name << "\" names " << count << " controls";
}

TEST_F(ReadableTest, NamesFollowWhatTheControlsShow) {
    // The Connect button says what it will do.
    ui->cable_connected();
    expect_named({ui->bt_connect, "Disconnect", "Disconnect from the Config Cable"});
    EXPECT_EQ(utf8(ui->bt_connect->GetToolTipText()), "Disconnect from the Config Cable");
    ui->cable_disconnected();
    expect_named({ui->bt_connect, "Connect", "Connect to selected Config Cable"});
    EXPECT_EQ(utf8(ui->bt_connect->GetToolTipText()), "Connect to selected Config Cable");

    // The step buttons name their step.
    choose(ui->cb_tube_type, "TW Tube");
    expect_named({ui->bt_decrease, "Decrease Tube Address by 2", "Decrease DMX address value"});
    expect_named({ui->bt_increase, "Increase Tube Address by 2", "Increase DMX address value"});
    choose(ui->cb_tube_type, "RGBW Tube");
    expect_named({ui->bt_increase, "Increase Tube Address by 3", "Increase DMX address value"});

    // What the product reads back is what the tree holds.
    EXPECT_EQ(accessible_text(ui->bt_set_led_mode).name, "Set LED Mode");
    EXPECT_EQ(utf8(ui->bt_set_led_mode->GetName()), "Set LED Mode");
}

TEST_F(ReadableTest, ColourDialogSlidersHaveTheirOwnNames) {
    dlg_static_w white(ui.get());
    dlg_static_tw tunable(ui.get());
    const Named rows[] = {
        {white.sl_level, "White Level", "Static white level, 0 to 255"},
        {tunable.sl_level, "Level", "Static tunable white level, 0 to 255"},
        {tunable.sl_balance, "Balance", "Static tunable white balance, 0 to 255"},
    };
    for (const Named& row : rows) expect_named(row);
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{&white, &tunable}) {
        std::vector<const gtk::AtkNode*> found;
        const gtk::AtkNode tree = gtk::tree(dialog);
        gtk::controls(tree, found);
        std::set<std::string> names;
        for (const gtk::AtkNode* control : found) {
            EXPECT_FALSE(control->name.empty()) << control->role;
            EXPECT_TRUE(names.insert(control->name).second) << control->name;
        }
    }
}

// ---- The keyboard on the real toolkit windows --------------------------------------------------

TEST_F(ReadableTest, ReturnInADestructiveQuestionAnswersNo) {
    ui->cable_connected();
    const std::string firmware = (home.dir() / "fw.bin").string();
    std::ofstream(firmware) << "firmware";
    ui->fp_fw_file->SetPath(u8(firmware));
    guard_->let_through = true;

    // The same key in a plain Yes/No question answers Yes: the key really reaches the dialog.
    {
        PressReturn press;
        wxMessageDialog plain(ui.get(), "Yes or No?", "Warning", wxYES_NO);
        EXPECT_EQ(plain.ShowModal(), wxID_YES);
        EXPECT_NE(press.pressed_in, nullptr);
    }

    struct Row {
        const char* label;
        std::function<void()> ask;
    };
    const Row rows[] = {
        {"Start Firmware Update", [&] { click(ui->bt_start_firmware_update); }},
        {"Restore Last Tube Address", [&] { choose(ui.get(), ui->me_restore_last_tube_address); }},
        {"Factory Reset Tubes", [&] { choose(ui.get(), ui->me_factory_reset); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PressReturn press;
        events.clear();
        row.ask();
        EXPECT_NE(press.pressed_in, nullptr);
        EXPECT_TRUE(events.empty()) << "Return answered Yes";
    }
}

TEST_F(ReadableTest, ReturnInTheColourDialogsPressesOk) {
    guard_->let_through = true;
    dlg_static_w white(ui.get());
    dlg_static_tw tunable(ui.get());
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{&white, &tunable}) {
        SCOPED_TRACE(utf8(dialog->GetTitle()));
        EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_OK));
        PressReturn press;
        EXPECT_EQ(dialog->ShowModal(), wxID_OK);
        EXPECT_EQ(press.pressed_in, dialog);
    }
}

TEST_F(ReadableTest, MenusHaveMnemonicsAndF1OpensTheHelp) {
    const char* titles[] = {"&File", "&Settings", "E&xtras", "&Help"};
    ASSERT_EQ(ui->menubar->GetMenuCount(), std::size(titles));
    for (std::size_t i = 0; i < std::size(titles); ++i) EXPECT_EQ(utf8(ui->menubar->GetMenuLabel(i)), titles[i]);
    std::unique_ptr<wxAcceleratorEntry> accel(ui->me_help->GetAccel());
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(accel->GetKeyCode(), WXK_F1);
    EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL);

    // F1 pressed in the window opens the help page (here taken as reachable: no network is asked).
    ui->help_page_reachable = [](const std::string&, const std::function<bool()>&) { return true; };
    std::vector<std::string> opened;
    ui->open_browser = [&](const wxString& url) {
        opened.push_back(utf8(url));
        return true;
    };
    ASSERT_TRUE(run_loop_until([&] { return gtk::mapped(ui.get()); }));
    ASSERT_TRUE(gtk::send_key(ui.get(), 0xffbe /* GDK_KEY_F1 */));
    EXPECT_TRUE(run_loop_until([&] { return !opened.empty(); }, std::chrono::seconds(5)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/ct/dmx/help.html"), std::string::npos);
}

// ---- Size --------------------------------------------------------------------------------------

// Every shown window below `root` lies inside its parent and has at least the size it needs.
void expect_nothing_clipped(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        const wxRect rect = child->GetRect();
        const wxSize room = root->GetClientSize();
        const std::string what = utf8(child->GetClassInfo()->GetClassName()) + " \"" + utf8(child->GetLabel()) +
                                 "\" " + utf8(child->GetName());
        EXPECT_GE(rect.x, 0) << what;
        EXPECT_GE(rect.y, 0) << what;
        EXPECT_LE(rect.GetRight(), room.x - 1) << what;
        EXPECT_LE(rect.GetBottom(), room.y - 1) << what;
        const wxSize needed = child->GetEffectiveMinSize();
        EXPECT_GE(rect.width, needed.x) << what;
        EXPECT_GE(rect.height, needed.y) << what;
        expect_nothing_clipped(child);
    }
}

TEST_F(ReadableTest, TheWindowFitsASmallScreenWithNothingClipped) {
    // 768 pixels less a title bar and a desktop panel leave about 700.
    const wxSize smallest = ui->GetMinSize();
    EXPECT_LE(smallest.y, 700);
    EXPECT_LE(smallest.x, 1366);
    // It opens at its smallest size, which is what the layout needs: no more.
    EXPECT_EQ(ui->GetSize(), smallest);
    EXPECT_EQ(ui->GetClientSize(), ui->GetSizer()->GetMinSize());

    ui->SetSize(smallest);
    ui->Layout();
    expect_nothing_clipped(ui.get());
    // Still so with the other tube type's lists and after a scan with long port names.
    choose(ui->cb_tube_type, "TW Tube");
    auto directory = std::make_shared<PortDirectory>();
    directory->remember({{"/dev/ttyUSB0", "ORVEN Config Cable with a rather long product name",
                          "USB VID:PID=0403:6001 SER=A12345678901 MANUFACTURER=ORVEN"}});
    ui->set_port_directory(directory);
    ui->cable_scan_start();
    ui->cable_scan_stop({"/dev/ttyUSB0"});
    ui->Layout();
    expect_nothing_clipped(ui.get());
    EXPECT_EQ(ui->GetMinSize(), smallest);
}

// ---- The logo on the window's background --------------------------------------------------------

double luminance(unsigned char r, unsigned char g, unsigned char b) {
    auto linear = [](unsigned char channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The contrast (1..21) between the logo's lettering and what surrounds it, as shown: the shown
// picture composed over the background of the panel it sits on.
double logo_contrast(WX_UI& window) {
    wxImage source(resource_path(LOGO), wxBITMAP_TYPE_PNG);
    wxImage shown = window.bm_logo->GetBitmap().ConvertToImage();
    if (!source.IsOk() || !shown.IsOk() || source.GetSize() != shown.GetSize()) return 0.0;
    const wxColour panel = window.bm_logo->GetParent()->GetBackgroundColour();
    auto seen = [&](int x, int y) {
        const double a = shown.HasAlpha() ? shown.GetAlpha(x, y) / 255.0 : 1.0;
        auto over = [&](unsigned char c, unsigned char bg) { return static_cast<unsigned char>(a * c + (1 - a) * bg); };
        return luminance(over(shown.GetRed(x, y), panel.Red()), over(shown.GetGreen(x, y), panel.Green()),
                         over(shown.GetBlue(x, y), panel.Blue()));
    };
    // The lettering is the opaque part of the upper two thirds (the colour bar runs below it);
    // around it is where the picture is transparent.
    double ink = 0, around = 0;
    int ink_count = 0, around_count = 0;
    for (int y = 0; y < source.GetHeight() * 2 / 3; ++y) {
        for (int x = 0; x < source.GetWidth(); ++x) {
            const unsigned char alpha = source.GetAlpha(x, y);
            if (alpha == 255) ink += seen(x, y), ++ink_count;
            if (alpha == 0) around += seen(x, y), ++around_count;
        }
    }
    if (ink_count == 0 || around_count == 0) return 0.0;
    const double l1 = ink / ink_count, l2 = around / around_count;
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

TEST_F(ReadableTest, LogoReadsOnTheWindowBackground) {
    // Also run with a dark theme, below; ORVEN_EXPECT_DARK says the theme must have taken.
    if (std::getenv("ORVEN_EXPECT_DARK") != nullptr) {
        EXPECT_TRUE(is_dark(ui->bm_logo->GetParent()->GetBackgroundColour()));
        // In a dark room the plate is no brighter than the theme's own text.
        const wxImage shown = ui->bm_logo->GetBitmap().ConvertToImage();
        const int x = 2, y = shown.GetHeight() / 2;  // beside the lettering
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        EXPECT_LT(luminance(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)),
                  luminance(text.Red(), text.Green(), text.Blue()));
    }
    // The contrast graphics need to be recognised (3:1); the lettering is text, 4.5:1.
    EXPECT_GE(logo_contrast(*ui), 4.5);
}

TEST(ReadableDarkTheme, LogoReadsOnADarkTheme) {
    // A theme is chosen once per process: the test above runs again in a child with a dark one.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("GTK_THEME", "Adwaita:dark", 1);
        setenv("ORVEN_EXPECT_DARK", "1", 1);
        execl("/proc/self/exe", "gui_tests", "--gtest_filter=ReadableTest.LogoReadsOnTheWindowBackground",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(LogoPlate, OnlyADarkBackgroundGetsThePlate) {
    // No window is built here, which would register the PNG reader.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    wxLogNull quiet;  // a failure is this test's, not a log window at exit
    wxImage logo(resource_path(LOGO), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(logo.IsOk());
    const wxBitmap picture(logo);
    struct Row {
        wxColour background;
        bool dark;
    };
    const Row rows[] = {
        {wxColour(255, 255, 255), false}, {wxColour(246, 245, 244), false}, {wxColour(160, 160, 160), false},
        {wxColour(53, 53, 53), true},     {wxColour(0, 0, 0), true},        {wxColour(40, 42, 70), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.background.GetAsString()));
        EXPECT_EQ(is_dark(row.background), row.dark);
        const wxImage shown = logo_for_background(picture, row.background).ConvertToImage();
        ASSERT_EQ(shown.GetSize(), logo.GetSize());
        // The middle of the picture is transparent around the lettering on a light background,
        // covered by the plate on a dark one; the corners stay round.
        const int transparent_x = 2, transparent_y = logo.GetHeight() / 2;
        ASSERT_EQ(logo.GetAlpha(transparent_x, transparent_y), 0);
        EXPECT_EQ(shown.GetAlpha(transparent_x, transparent_y), row.dark ? 255 : 0);
        EXPECT_EQ(shown.GetAlpha(0, 0), 0);
        if (row.dark) {
            // A mid grey, not white.
            const double plate = luminance(shown.GetRed(transparent_x, transparent_y),
                                           shown.GetGreen(transparent_x, transparent_y),
                                           shown.GetBlue(transparent_x, transparent_y));
            EXPECT_GT(plate, 0.3);
            EXPECT_LT(plate, 0.45);
        }
    }
}

// ---- A settings notice of any length ----------------------------------------------------------

TEST(NoticeLength, LongNoticesAreScrolled) {
    struct Row {
        std::string text;
        bool scrolled;
    };
    std::string twelve_lines, thirteen_lines;
    for (int i = 0; i < 12; ++i) {
        if (i) twelve_lines += '\n';
        twelve_lines += "line";
    }
    thirteen_lines = twelve_lines + "\nline";
    const Row rows[] = {
        {"The settings file could not be read.", false},
        {twelve_lines, false},
        {thirteen_lines, true},
        {std::string(150, 'x'), false},
        {std::string(151, 'x'), true},
        {"short\n" + std::string(400, 'x') + "\nshort", true},
    };
    for (const Row& row : rows) EXPECT_EQ(needs_scrolled_notice(row.text), row.scrolled) << row.text.substr(0, 40);
}

// Checks the long notice's dialog as it will open: within the screen, the whole text in its
// scrolled field, OK reachable and the default.
class ExpectNotice : public wxExpectModalBase<NoticeDialog, ExpectNotice> {
public:
    explicit ExpectNotice(std::string text) : text_(std::move(text)) {}

protected:
    int OnInvoked(NoticeDialog* dlg) const override {
        EXPECT_EQ(utf8(dlg->GetTitle()), "Warning");
        EXPECT_EQ(utf8(dlg->text->GetValue()), text_);
        EXPECT_TRUE(dlg->text->HasFlag(wxTE_MULTILINE));
        EXPECT_TRUE(dlg->text->HasFlag(wxTE_READONLY));
        const wxRect screen = wxDisplay(dlg->GetParent()).GetClientArea();
        EXPECT_TRUE(screen.Contains(dlg->GetScreenRect())) << "dialog " << dlg->GetSize().x << " x " << dlg->GetSize().y;
        const wxRect ok = dlg->ok->GetRect();
        EXPECT_TRUE(wxRect(dlg->GetClientSize()).Contains(ok));
        EXPECT_EQ(dlg->GetDefaultItem(), dlg->ok);
        return wxID_OK;
    }

private:
    std::string text_;
};

TEST_F(ReadableTest, TenThousandLineNoticeFitsTheScreen) {
    std::string notice = "The settings file had problems:";
    for (int i = 1; i <= 10000; ++i) notice += "\nline " + std::to_string(i) + ": not inside any section";
    wxTEST_DIALOG(ui->msg_settings_notice(notice), ExpectNotice(notice));

    // Shown for real: on the screen, and Return takes OK.
    guard_->let_through = true;
    PressReturn press;
    press.on_shown = [](wxDialog* dialog) {
        const wxRect screen = wxDisplay(dialog).GetGeometry();
        EXPECT_TRUE(screen.Contains(dialog->GetScreenRect()));
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(screen.Contains(ok->GetScreenRect()));
        EXPECT_TRUE(ok->IsShownOnScreen());
    };
    ui->msg_settings_notice(notice);
    EXPECT_NE(press.pressed_in, nullptr);
}

}  // namespace
