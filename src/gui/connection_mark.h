#pragma once
// The mark beside the connection state in the window: shape and colour together, so that the
// state reads at a glance, and without telling colours apart. Connected: a filled green disc with
// a tick. Not connected: a red ring crossed by a bar.

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace orven {

// The mark, `size` pixels square (at least 8), in colours that stand out on `background` (a
// lighter green and red on a dark one). Transparent around the shape.
wxBitmap connection_mark(bool connected, int size, const wxColour& background);

}  // namespace orven
