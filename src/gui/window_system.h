#pragma once
// The toolkit's lifetime in the window program: the wxWidgets application object and the
// connection to the display, started by main() before the window is built and ended after the
// window is gone. (The tests start the toolkit in their own main.)

#include "base/result.h"

namespace orven {

enum class WindowSystemError {
    no_display,  // the toolkit could not reach a display (none set, or it refused)
    not_initialised,  // the application object would not initialise
};

using WindowSystemResult = Result<void, WindowSystemError>;

class WindowSystem {
public:
    WindowSystem() = default;
    // Ends what start() started.
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // Main thread, once, before any window: creates the application object and starts the
    // toolkit on the display. The program's own command line is not passed on (the toolkit
    // would take it for its own options).
    WindowSystemResult start();

private:
    bool started_ = false;
};

}  // namespace orven
