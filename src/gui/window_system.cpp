/*
 * Performs by hand the startup and shutdown that wxEntry would otherwise do, leaving the event
 * loop to be run by the window.
 */
#include "gui/window_system.h"

#include <wx/app.h>
#include <wx/init.h>

namespace orven {

WindowSystemResult WindowSystem::start() {
    if (started_) return {};
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char name[] = "orven-dmx-config";
    static char* argv[] = {name, nullptr};
    // On failure the toolkit has deleted the application object again.
    if (!wxEntryStart(argc, argv)) {
        return fail(WindowSystemError::no_display, "The window system could not be started (is there a display?)");
    }
    if (!wxTheApp->CallOnInit()) {
        // started_ is still false here, so the destructor would skip this cleanup.
        wxEntryCleanup();
        return fail(WindowSystemError::not_initialised, "The window system could not be initialised");
    }
    started_ = true;
    return {};
}

WindowSystem::~WindowSystem() {
    if (!started_ || wxTheApp == nullptr) return;
    // OnExit has to come first, because the cleanup deletes the application object.
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace orven
