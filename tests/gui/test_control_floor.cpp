// The benchmark measures the window's start-up against a floor: a frame with the same kinds and
// numbers of controls and nothing behind them. A control added to the window and not to the floor
// (or the other way round) would quietly make that comparison flatter the window or wrong it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <wx/statbmp.h>
#include <wx/statline.h>

#include "control_floor_frame.h"
#include "gui/ui.h"
#include "gui/resources.h"

using namespace orven;

namespace {

// How many controls of each kind a frame holds, and what its menu bar holds.
std::map<std::string, int> census(wxFrame* frame) {
    std::map<std::string, int> count;
    auto walk = [&](auto& self, wxWindow* parent) -> void {
        for (wxWindow* child : parent->GetChildren()) {
            if (dynamic_cast<wxStaticText*>(child)) ++count["labels"];
            if (dynamic_cast<wxButton*>(child)) ++count["buttons"];
            if (dynamic_cast<wxTextCtrl*>(child)) ++count["text fields"];
            if (dynamic_cast<wxComboBox*>(child)) ++count["lists"];
            if (dynamic_cast<wxStaticLine*>(child)) ++count["lines"];
            if (dynamic_cast<wxCheckBox*>(child)) ++count["check boxes"];
            if (dynamic_cast<wxStaticBitmap*>(child)) ++count["pictures"];
            if (dynamic_cast<wxPanel*>(child)) ++count["panels"];
            self(self, child);
        }
    };
    walk(walk, frame);
    if (wxMenuBar* menus = frame->GetMenuBar()) {
        count["menus"] = static_cast<int>(menus->GetMenuCount());
        for (std::size_t m = 0; m < menus->GetMenuCount(); ++m) {
            for (wxMenuItem* item : menus->GetMenu(m)->GetMenuItems()) {
                if (item->IsSeparator()) {
                    ++count["menu separators"];
                } else {
                    ++count["menu entries"];
                    if (item->IsCheckable()) ++count["menu check entries"];
                    if (item->GetItemLabel().Contains("\t")) ++count["accelerators"];
                }
            }
        }
    }
    return count;
}

TEST(ControlFloor, HoldsTheSameKindsAndNumbersOfControlsAsTheWindow) {
    auto* window = new main_window(nullptr);
    auto* floor = new ControlFloor(resource_path(LOGO));
    const auto held = census(window);
    EXPECT_EQ(census(floor), held);
    // The counts the floor's description gives.
    EXPECT_EQ(held.at("labels"), 20);
    EXPECT_EQ(held.at("buttons"), 17);
    EXPECT_EQ(held.at("lists"), 4);
    EXPECT_EQ(held.at("lines"), 9);
    EXPECT_EQ(held.at("pictures"), 2);
    EXPECT_EQ(held.at("panels"), 9);
    EXPECT_EQ(held.at("menu entries"), 15);
    EXPECT_EQ(held.at("accelerators"), 6);
    window->Destroy();
    floor->Destroy();
}

}  // namespace
