// The window on a small screen with large text: within the desktop's free area, its sections
// scrolling when they need more room, no control squeezed below its size or cut off, and every
// control brought into view when it takes the focus. Run on the test display, and again in a
// child on a 1366 x 768 screen with the text scaled 1.5 times and a desktop panel.
#include <gtest/gtest.h>

#include "gui/bench_assistant.h"
#include "gui/rig_window.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/filepicker.h>
#include <wx/statbmp.h>

#include "private_display.h"
#include "window_fixture.h"

// Last: Xlib's macros must not reach anything else.
#include "x11_windows.h"

using namespace orven;
using namespace gui_test;

namespace {

// The controls inside `root` a user reads or operates, the inner parts of compound ones left out.
void controls_below(wxWindow* root, std::vector<wxWindow*>& out) {
    for (wxWindow* child : root->GetChildren()) {
        const bool control = dynamic_cast<wxButton*>(child) || dynamic_cast<wxTextCtrl*>(child) ||
                             dynamic_cast<wxComboBox*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                             dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBitmap*>(child) ||
                             dynamic_cast<wxFilePickerCtrl*>(child);
        if (control) out.push_back(child);
        if (!control || dynamic_cast<wxFilePickerCtrl*>(child)) controls_below(child, out);
    }
}

std::string name_of(wxWindow* w) {
    const std::string label = utf8(w->GetLabel());
    return utf8(w->GetClassInfo()->GetClassName()) + " \"" + (label.empty() ? utf8(w->GetName()) : label) + "\"";
}

class ScreenFit : public OneWindowTest {};

TEST_F(ScreenFit, NothingIsCutOffOrSqueezed) {
    const bool expect_scroll = std::getenv("ORVEN_EXPECT_SCROLL") != nullptr;
    ASSERT_TRUE(run_loop_until([&] { return ui->IsShownOnScreen(); }));
    run_loop_for(std::chrono::milliseconds(200));

    // Within the desktop's free area.
    const int display = wxDisplay::GetFromWindow(ui.get());
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    EXPECT_TRUE(area.Contains(ui->GetScreenRect()))
        << "window " << ui->GetSize().x << " x " << ui->GetSize().y << " at " << ui->GetPosition().x << ","
        << ui->GetPosition().y << ", free area " << area.width << " x " << area.height;

    // The status bar stays in view below the sections.
    const wxRect client(ui->GetClientSize());
    EXPECT_TRUE(client.Contains(ui->p_status->GetRect()));
    EXPECT_TRUE(client.Contains(ui->p_sections->GetRect()));

    // Scrolling only where the screen is too small, and never sideways for a screen this wide.
    const wxSize shown = ui->p_sections->GetClientSize();
    const wxSize needed = ui->p_sections->GetVirtualSize();
    EXPECT_EQ(needed.y > shown.y, expect_scroll) << "needed " << needed.y << ", shown " << shown.y;
    EXPECT_LE(needed.x, shown.x) << "no sideways scrolling";

    std::vector<wxWindow*> controls;
    controls_below(ui->p_sections, controls);
    ASSERT_GT(controls.size(), 40u);
    const wxRect view(ui->p_sections->GetScreenPosition(), shown);
    for (wxWindow* control : controls) {
        if (!control->IsShown()) continue;
        SCOPED_TRACE(name_of(control));
        // Never given less than it asks for, and a text field tall enough for its text.
        const wxSize min = control->GetEffectiveMinSize();
        EXPECT_GE(control->GetSize().x, min.x);
        EXPECT_GE(control->GetSize().y, min.y);
        if (auto* field = dynamic_cast<wxTextCtrl*>(control)) {
            EXPECT_GE(field->GetSize().y, field->GetCharHeight() + 6);
        }
        // A control taking the focus (Tab) is scrolled into view, whole.
        if (control->IsEnabled() && control->AcceptsFocus()) {
            control->SetFocus();
            run_loop_for(std::chrono::milliseconds(30));
            EXPECT_TRUE(view.Contains(control->GetScreenRect()))
                << "at " << control->GetScreenRect().y << ".." << control->GetScreenRect().GetBottom() << ", view "
                << view.y << ".." << view.GetBottom() << " scrolled to " << ui->p_sections->GetViewStart().y
                << " virtual " << ui->p_sections->GetVirtualSize().y << " client " << ui->p_sections->GetClientSize().y
                << " focus " << (wxWindow::FindFocus() ? name_of(wxWindow::FindFocus()) : "none") << " active "
                << ui->IsActive();
        }
    }
}

// The rig window and the addressing assistant within the free area too: the rig window's sections
// scroll up and down (never sideways: its table scrolls inside), nothing is squeezed, and a
// control taking the focus is scrolled into view.
TEST_F(ScreenFit, TheRigWindowAndTheAddressingAssistantFitToo) {
    const int display = wxDisplay::GetFromWindow(ui.get());
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    auto* rig = new RigWindow(ui.get(), RigWindowHost{});
    rig->add_tubes(1, 12, 3);
    rig->Show();
    auto* bench = new BenchAssistant(ui.get(), BenchAssistantHost{}, BenchChoice{});
    bench->Show();
    ASSERT_TRUE(run_loop_until([&] { return rig->IsShownOnScreen() && bench->IsShownOnScreen(); }));
    run_loop_for(std::chrono::milliseconds(200));
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{rig, bench}) {
        SCOPED_TRACE(utf8(dialog->GetTitle()));
        EXPECT_LE(dialog->GetSize().x, area.width);
        EXPECT_LE(dialog->GetSize().y, area.height);
    }
    const wxSize shown = rig->p_sections->GetClientSize();
    EXPECT_LE(rig->p_sections->GetVirtualSize().x, shown.x) << "no sideways scrolling";
    std::vector<wxWindow*> controls;
    controls_below(rig->p_sections, controls);
    controls.push_back(rig->gr_tubes);
    const wxRect view(rig->p_sections->GetScreenPosition(), shown);
    for (wxWindow* control : controls) {
        if (!control->IsShown()) continue;
        SCOPED_TRACE(name_of(control));
        const wxSize min = control->GetEffectiveMinSize();
        EXPECT_GE(control->GetSize().x, min.x);
        EXPECT_GE(control->GetSize().y, min.y);
        if (control->IsEnabled() && control->AcceptsFocus() && control != rig->gr_tubes) {
            control->SetFocus();
            run_loop_for(std::chrono::milliseconds(30));
            EXPECT_TRUE(view.Contains(control->GetScreenRect()))
                << "at " << control->GetScreenRect().y << ".." << control->GetScreenRect().GetBottom() << ", view "
                << view.y << ".." << view.GetBottom();
        }
    }
    std::vector<wxWindow*> bench_controls;
    controls_below(bench, bench_controls);
    const wxRect bench_client(bench->GetClientSize());
    for (wxWindow* control : bench_controls) {
        if (!control->IsShown()) continue;
        SCOPED_TRACE(name_of(control));
        EXPECT_GE(control->GetSize().x, control->GetEffectiveMinSize().x);
        EXPECT_TRUE(bench_client.Contains(control->GetRect()) || control->GetParent() != bench);
    }
    rig->Destroy();
    bench->Destroy();
    wxTheApp->ProcessIdle();
}

// The same on a 13-inch laptop's screen, 1366 x 768, with the text 1.5 times as large
// (GDK_DPI_SCALE) and a 36-pixel desktop panel: the layout needs more than is left, so it scrolls.
TEST(SmallScreen, TheWindowFitsA1366By768ScreenWithTextScaledOneAndAHalfTimes) {
    PrivateDisplay server("1366x768x24");
    if (server.name().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/install-deps.sh installs it)";
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    std::optional<x11_windows::XConnection> desktop;
    {
        DisplayVariable on(server.name());
        desktop.emplace(x);
    }
    ASSERT_NE(desktop->get(), nullptr);
    ASSERT_TRUE(x11_windows::announce_work_area(x, desktop->get(), 1366, 768 - 36));

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", server.name().c_str(), 1);
        setenv("GDK_DPI_SCALE", "1.5", 1);
        setenv("ORVEN_EXPECT_SCROLL", "1", 1);
        execl("/proc/self/exe", "gui_tests", "--gtest_filter=ScreenFit.*",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
