// The static colour dialogs: preset from the remembered values, what is stored and returned for
// each way of closing them, the values surviving a new window, and the whole static-mode path on
// a pseudo-terminal.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <wx/colordlg.h>

#include "gui/static_tw_dialog.h"
#include "gui/static_w_dialog.h"
#include "window_rig.h"
#include "protocol/frame_decoder.h"

using namespace orven;

using namespace gui_test;

namespace {

// The native chooser reads the colour back from its own widget when it closes with OK, so the
// pick is made there, as the user's click would (GTK's colour selection, reached by name: the
// test does not link GTK itself).
struct Rgba {
    double red, green, blue, alpha;
};

void* native_selection(wxColourDialog* dlg) {
    using GetSelection = void* (*)(void* dialog);
    auto get_selection =
        reinterpret_cast<GetSelection>(dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    return get_selection ? get_selection(dlg->GetHandle()) : nullptr;
}

void pick_in_native_chooser(wxColourDialog* dlg, const wxColour& colour) {
    using SetRgba = void (*)(void* selection, const Rgba* colour);
    auto set_rgba = reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    void* selection = native_selection(dlg);
    ASSERT_NE(set_rgba, nullptr);
    ASSERT_NE(selection, nullptr);
    const Rgba rgba{colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, colour.Alpha() / 255.0};
    set_rgba(selection, &rgba);
}

// What the user sees in the chooser, as 0..255 values.
std::array<int, 4> shown_in_native_chooser(wxColourDialog* dlg) {
    using GetRgba = void (*)(void* selection, Rgba* colour);
    auto get_rgba = reinterpret_cast<GetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_get_current_rgba"));
    void* selection = native_selection(dlg);
    if (!get_rgba || !selection) return {-1, -1, -1, -1};
    Rgba rgba{};
    get_rgba(selection, &rgba);
    auto byte = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
    return {byte(rgba.red), byte(rgba.green), byte(rgba.blue), byte(rgba.alpha)};
}

// The colour chooser: checks the preset colour, picks `chosen` and closes with `answer`.
class ExpectColour : public wxExpectModalBase<wxColourDialog, ExpectColour> {
public:
    ExpectColour(wxColour preset, wxColour chosen, int answer) : preset_(preset), chosen_(chosen), answer_(answer) {}

protected:
    int OnInvoked(wxColourDialog* dlg) const override {
        const wxColour shown = dlg->GetColourData().GetColour();
        EXPECT_EQ(shown.Red(), preset_.Red());
        EXPECT_EQ(shown.Green(), preset_.Green());
        EXPECT_EQ(shown.Blue(), preset_.Blue());
        EXPECT_EQ(shown.Alpha(), wxALPHA_OPAQUE);
        EXPECT_EQ(shown_in_native_chooser(dlg),
                  (std::array<int, 4>{preset_.Red(), preset_.Green(), preset_.Blue(), 255}));
        EXPECT_NE(dlg->GetParent(), nullptr);
        pick_in_native_chooser(dlg, chosen_);
        return answer_;
    }

private:
    wxColour preset_, chosen_;
    int answer_;
};

// The white dialog: checks the preset level, moves the slider and closes with `answer`
// (wxID_CANCEL is what the close box gives).
class ExpectWhite : public wxExpectModalBase<dlg_static_w, ExpectWhite> {
public:
    ExpectWhite(int preset, int chosen, int answer) : preset_(preset), chosen_(chosen), answer_(answer) {}

protected:
    int OnInvoked(dlg_static_w* dlg) const override {
        EXPECT_EQ(dlg->sl_level->GetValue(), preset_);
        if (wxFileName::FileExists(resource_path(GRADIENT_W))) {
            EXPECT_TRUE(dlg->bm_gradient->GetBitmap().IsOk());
        }
        dlg->sl_level->SetValue(chosen_);
        return answer_;
    }

private:
    int preset_, chosen_, answer_;
};

class ExpectTunableWhite : public wxExpectModalBase<dlg_static_tw, ExpectTunableWhite> {
public:
    ExpectTunableWhite(std::array<int, 2> preset, std::array<int, 2> chosen, int answer)
        : preset_(preset), chosen_(chosen), answer_(answer) {}

protected:
    int OnInvoked(dlg_static_tw* dlg) const override {
        EXPECT_EQ(dlg->sl_level->GetValue(), preset_[0]);
        EXPECT_EQ(dlg->sl_balance->GetValue(), preset_[1]);
        if (wxFileName::FileExists(resource_path(GRADIENT_TW))) {
            EXPECT_TRUE(dlg->bm_gradient->GetBitmap().IsOk());
        }
        dlg->sl_level->SetValue(chosen_[0]);
        dlg->sl_balance->SetValue(chosen_[1]);
        return answer_;
    }

private:
    std::array<int, 2> preset_, chosen_;
    int answer_;
};

class ColorDialogTest : public WindowTestBase {};

// The dialogs on their own: the values go into the sliders when made (the nearest end for a
// value outside 0..255), and the sliders' values come out after ShowModal however it ended.
TEST_F(ColorDialogTest, DialogsTakeTheValuesInAndTheSlidersOut) {
    auto ui = make_window();
    struct Row {
        const char* label;
        std::array<int, 2> in;
        std::array<int, 2> preset;
    };
    const Row rows[] = {
        {"in range", {17, 240}, {17, 240}},
        {"outside", {300, -5}, {255, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StaticWDialog white(ui.get(), row.in[0]);
        EXPECT_EQ(white.sl_level->GetValue(), row.preset[0]);
        wxTEST_DIALOG(white.ShowModal(), ExpectWhite(row.preset[0], 99, wxID_CANCEL));
        EXPECT_EQ(white.level(), 99);

        StaticTwDialog tunable(ui.get(), row.in[0], row.in[1]);
        EXPECT_EQ(tunable.sl_level->GetValue(), row.preset[0]);
        EXPECT_EQ(tunable.sl_balance->GetValue(), row.preset[1]);
        wxTEST_DIALOG(tunable.ShowModal(), ExpectTunableWhite(row.preset, {1, 254}, wxID_OK));
        EXPECT_EQ(tunable.level(), 1);
        EXPECT_EQ(tunable.balance(), 254);
    }
}

TEST_F(ColorDialogTest, ChooserCancelledChangesNothing) {
    auto ui = make_window();
    AppSettings colours;
    colours.static_r = 10, colours.static_g = 20, colours.static_b = 30;
    ui->use_settings(colours);
    const std::string before = home.config_text();
    std::array<int, 3> result{};
    wxTEST_DIALOG(result = ui->show_color_dialog_rgb(),
                  ExpectColour(wxColour(10, 20, 30), wxColour(1, 2, 3), wxID_CANCEL));
    EXPECT_EQ(result, (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ(ui->settings().static_r, 10);
    EXPECT_EQ(ui->settings().static_g, 20);
    EXPECT_EQ(ui->settings().static_b, 30);
    EXPECT_EQ(home.config_text(), before);
}

TEST_F(ColorDialogTest, ChooserConfirmedStoresAndComesBackInANewWindow) {
    {
        auto ui = make_window();
        std::array<int, 3> result{};
        wxTEST_DIALOG(result = ui->show_color_dialog_rgb(),
                      ExpectColour(wxColour(0, 0, 0), wxColour(200, 100, 50, 128), wxID_OK));
        EXPECT_EQ(result, (std::array<int, 3>{200, 100, 50}));
        const std::string file = home.config_text();
        EXPECT_NE(file.find("static_r = 200\nstatic_g = 100\nstatic_b = 50\n"), std::string::npos) << file;
    }
    auto again = make_window();
    std::array<int, 3> result{};
    wxTEST_DIALOG(result = again->show_color_dialog_rgb(),
                  ExpectColour(wxColour(200, 100, 50), wxColour(255, 0, 255), wxID_OK));
    EXPECT_EQ(result, (std::array<int, 3>{255, 0, 255}));
}

TEST_F(ColorDialogTest, WhiteLevelIsKeptHoweverTheDialogCloses) {
    struct Row {
        const char* how;
        int answer;
    };
    int preset = 0;
    for (const Row& row : {Row{"OK", wxID_OK}, Row{"close box", wxID_CANCEL}}) {
        SCOPED_TRACE(row.how);
        const int chosen = preset + 100;
        {
            auto ui = make_window();
            int result = -1;
            wxTEST_DIALOG(result = ui->show_color_dialog_w(), ExpectWhite(preset, chosen, row.answer));
            EXPECT_EQ(result, chosen);
            EXPECT_EQ(ui->settings().static_w, chosen);
            EXPECT_NE(home.config_text().find("static_w = " + std::to_string(chosen) + "\n"), std::string::npos);
        }
        preset = chosen;  // the next window starts from it
    }
}

TEST_F(ColorDialogTest, RealWhiteDialogClosedByItsCloseBoxOrOk) {
    struct Row {
        const char* how;
        std::function<void(dlg_static_w*)> close;
    };
    const Row rows[] = {
        {"close box", [](dlg_static_w* dlg) { dlg->Close(); }},
        {"OK button", [](dlg_static_w* dlg) {
             auto* ok = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
             ASSERT_NE(ok, nullptr);
             click(ok);
         }},
    };
    auto ui = make_window();
    guard_->let_through = true;
    int level = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        level += 50;
        bool seen = false;
        // Once the dialog is up, move its slider and close it as the user would.
        ui->CallAfter([&] {
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* dlg = dynamic_cast<dlg_static_w*>(window); dlg && dlg->IsModal()) {
                    seen = true;
                    dlg->sl_level->SetValue(level);
                    row.close(dlg);
                    return;
                }
            }
        });
        EXPECT_EQ(ui->show_color_dialog_w(), level);
        EXPECT_TRUE(seen);
        EXPECT_EQ(ui->settings().static_w, level);
        EXPECT_NE(home.config_text().find("static_w = " + std::to_string(level) + "\n"), std::string::npos);
    }
}

TEST_F(ColorDialogTest, TunableWhiteIsKeptAndComesBackInANewWindow) {
    {
        auto ui = make_window();
        std::array<int, 2> result{};
        wxTEST_DIALOG(result = ui->show_color_dialog_tw(), ExpectTunableWhite({0, 0}, {180, 30}, wxID_CANCEL));
        EXPECT_EQ(result, (std::array<int, 2>{180, 30}));
        EXPECT_NE(home.config_text().find("static_tw_level = 180\nstatic_tw_balance = 30\n"), std::string::npos);
    }
    auto again = make_window();
    std::array<int, 2> result{};
    wxTEST_DIALOG(result = again->show_color_dialog_tw(), ExpectTunableWhite({180, 30}, {255, 0}, wxID_OK));
    EXPECT_EQ(result, (std::array<int, 2>{255, 0}));
}

// The whole path: LED mode Set on the window -> Communicator -> colour dialog -> two frames on
// the line, the colour first, then the mode after the 0.5 s pause.
TEST_F(ColorDialogTest, StaticModesSendTheColourThenTheMode) {
    WindowRig rig;
    rig.scan_and_connect();
    set_check(rig.ui->cb_all_tubes, false);
    rig.ui->en_target_tube->ChangeValue("7");

    choose(rig.ui->cb_led_mode, "W (Static)");
    // The click holds the window for the pause: timed around it, it takes at least that long
    // (arrival times on the master side depend on when its reader ran, and are not compared).
    auto clicked = std::chrono::steady_clock::now();
    wxTEST_DIALOG(click(rig.ui->bt_set_led_mode), ExpectWhite(0, 200, wxID_CANCEL));
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, Communicator::LED_MODE_GAP);
    auto sends = rig.pty.wait_sends(2, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 2u);
    DecodedFrame colour = decoded(sends[0]);
    DecodedFrame mode = decoded(sends[1]);
    EXPECT_EQ(colour.target, 7);
    EXPECT_EQ(colour.command, 0x31);
    EXPECT_EQ(colour.parameters, (std::vector<std::uint8_t>{200, 200, 200}));
    EXPECT_EQ(mode.command, 0x30);
    EXPECT_EQ(mode.parameters, (std::vector<std::uint8_t>{0x43}));

    choose(rig.ui->cb_led_mode, "RGB (Static)");
    clicked = std::chrono::steady_clock::now();
    wxTEST_DIALOG(click(rig.ui->bt_set_led_mode),
                  ExpectColour(wxColour(0, 0, 0), wxColour(0x12, 0x34, 0x56), wxID_OK));
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, Communicator::LED_MODE_GAP);
    sends = rig.pty.wait_sends(4, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(decoded(sends[2]).parameters, (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(decoded(sends[3]).parameters, (std::vector<std::uint8_t>{0x33}));

    // A cancelled chooser sends nothing at all, not even the mode.
    wxTEST_DIALOG(click(rig.ui->bt_set_led_mode),
                  ExpectColour(wxColour(0x12, 0x34, 0x56), wxColour(1, 1, 1), wxID_CANCEL));
    EXPECT_EQ(rig.pty.sends_after_quiet(std::chrono::milliseconds(300)).size(), 4u);

    choose(rig.ui->cb_tube_type, "TW Tube");
    choose(rig.ui->cb_led_mode, "TW (Static)");
    clicked = std::chrono::steady_clock::now();
    wxTEST_DIALOG(click(rig.ui->bt_set_led_mode), ExpectTunableWhite({0, 0}, {90, 250}, wxID_OK));
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, Communicator::LED_MODE_GAP);
    sends = rig.pty.wait_sends(6, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 6u);
    EXPECT_EQ(decoded(sends[4]).command, 0x32);
    EXPECT_EQ(decoded(sends[4]).parameters, (std::vector<std::uint8_t>{90, 250}));
    EXPECT_EQ(decoded(sends[5]).parameters, (std::vector<std::uint8_t>{0x53}));
}

}  // namespace
