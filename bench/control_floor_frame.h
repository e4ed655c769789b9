#pragma once
// The floor for the window program's start-up: a frame holding the same kinds and numbers of
// controls as the window, laid out in the same sections, and no program behind it (no settings,
// no cable, no device events, no window icon; no tooltips, names for screen readers or system
// colours either). The benchmark starts it (control_floor.cpp) in turn with the window program;
// what the window takes beyond it is the window's own. The GUI tests check that it holds what the
// window holds.
//
// The window, counted: 20 labels (7 section headings in bold, 11 row labels, the 2 halves of the
// status line), 17 buttons (16 and the firmware picker's), 7 text fields (3 and the 4 combo
// boxes' entries), 4 read-only combo boxes (0, 2, 12 and 9 entries), 9 lines, 1 check box,
// 2 pictures (the 200 x 58 logo and the connection's mark), 4 menus with 15 entries (one a
// submenu of radio items: the languages), 6 accelerators and 4 separators, 9 panels (the 8 sections' and the scrolled one that holds
// them).
#include <wx/frame.h>
#include <wx/string.h>

class ControlFloor : public wxFrame {
public:
    // Built hidden, with the picture read from `logo_file` (a PNG).
    explicit ControlFloor(const wxString& logo_file);
};
