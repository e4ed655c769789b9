#pragma once
// A modal dialog shown for real, as the user sees it, and answered from the keyboard: Return is
// pressed in it once it is on the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "gtk_probe.h"
#include "window_fixture.h"

namespace orven::gui_test {

// Shows the next modal dialog for real and presses Return in it once it is on the screen; gives
// up with Cancel after 5 s. Records the dialog it pressed Return in.
class PressReturn : public wxModalDialogHook {
public:
    PressReturn() { Register(); }
    ~PressReturn() override { Unregister(); }
    wxDialog* pressed_in = nullptr;
    // Called with the dialog once it is on the screen, before Return is pressed.
    std::function<void(wxDialog*)> on_shown;

protected:
    int Enter(wxDialog* dialog) override {
        const auto began = std::chrono::steady_clock::now();
        poll_.Bind(wxEVT_TIMER, [this, dialog, began](wxTimerEvent&) {
            if (pressed_in == nullptr && gtk::mapped(dialog)) {
                pressed_in = dialog;
                if (on_shown) on_shown(dialog);
                EXPECT_TRUE(gtk::send_key(dialog, gtk::KEY_RETURN));
            } else if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5)) {
                ADD_FAILURE() << "Return did not close \"" << utf8(dialog->GetTitle()) << "\"";
                poll_.Stop();
                if (dynamic_cast<wxMessageDialog*>(dialog)) gtk::respond(dialog, -6);
                else dialog->EndModal(wxID_CANCEL);
            }
        });
        poll_.Start(50);
        return wxID_NONE;  // shown as the user sees it
    }
    void Exit(wxDialog*) override { poll_.Stop(); }

private:
    wxTimer poll_;
};

}  // namespace orven::gui_test
