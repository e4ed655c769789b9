#pragma once
// The pictures the window loads: where they are found (beside the program, or in an installed
// tree's share folder), decoding them quietly, and the window icon in its sizes.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

namespace orven {

// Pictures, relative to the directory of the program's own executable.
inline constexpr const char* LOGO = "res/logo_sm.png";
inline constexpr const char* GRADIENT_W = "res/gradient_w.png";
inline constexpr const char* GRADIENT_TW = "res/gradient_tw.png";
inline constexpr const char* ICON = "res/icon.png";
// The manual the window opens when the online help cannot be reached (built from its manual
// page), found the same way: beside the program, or in the installed tree's share folder.
inline constexpr const char* HELP_MANUAL = "help/orven-dmx-config.html";
// The window icon in the sizes a window manager draws (title bar, task bar, switcher), smallest
// first; ICON, 256 x 256, is decoded only for the about box.
inline constexpr const char* WINDOW_ICONS[] = {
    "res/icons/16x16/orven-dmx-config.png", "res/icons/24x24/orven-dmx-config.png",
    "res/icons/32x32/orven-dmx-config.png", "res/icons/48x48/orven-dmx-config.png",
    "res/icons/64x64/orven-dmx-config.png",
};

// Absolute path of a picture (LOGO, GRADIENT_W, ...) for a program in exe_dir: beside the program
// when it is there, else in exe_dir/../share/orven-dmx-config (an installed tree), else the place
// beside the program.
wxString find_resource(const wxString& exe_dir, const char* relative);
// The same for this program: find_resource with the directory of the running executable.
wxString resource_path(const char* relative);

// GUI thread. The picture `relative` (resource_path) decoded; a missing or broken file gives an
// empty bitmap instead of a log window.
wxBitmap load_picture(const char* relative);

// GUI thread. The window icon in each size of WINDOW_ICONS that loads (empty when none does).
wxIconBundle load_window_icons();
// GUI thread. The about box's icon: ICON, else `fallback` (the window icon's largest size).
wxIcon load_about_icon(const wxIcon& fallback);

}  // namespace orven
