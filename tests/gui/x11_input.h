#pragma once
// Driving another program's windows as a user does: real pointer clicks through the XTest
// extension (the library wxWidgets itself depends on), key presses sent to a window, and where a
// window lies on the screen. Libraries are loaded at run time, as in x11_windows.h.
//
// Include this header last: Xlib's macros (None, Status, Bool, ...) must not reach anything else.

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "x11_windows.h"

namespace x11_input {

struct XTest {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) const { return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr; }
    int (*motion)(Display*, int, int, int, unsigned long) =
        get<int (*)(Display*, int, int, int, unsigned long)>("XTestFakeMotionEvent");
    int (*button)(Display*, unsigned, Bool, unsigned long) =
        get<int (*)(Display*, unsigned, Bool, unsigned long)>("XTestFakeButtonEvent");
    int (*key)(Display*, unsigned, Bool, unsigned long) =
        get<int (*)(Display*, unsigned, Bool, unsigned long)>("XTestFakeKeyEvent");
    bool ok() const { return motion && button; }
    XTest() = default;
    XTest(const XTest&) = delete;
    XTest& operator=(const XTest&) = delete;
    ~XTest() {
        if (lib) dlclose(lib);
    }
};

// The window's top-left corner on the screen; false when it cannot be told.
inline bool origin(const x11_windows::Xlib& x, Display* display, Window window, int& left, int& top) {
    auto translate = x.get<decltype(&XTranslateCoordinates)>("XTranslateCoordinates");
    Window child = 0;
    return translate && translate(display, window, x.root_window(display), 0, 0, &left, &top, &child);
}

// Moves the pointer to (left, top) on the screen and clicks the first button there.
inline void click(const XTest& test, const x11_windows::Xlib& x, Display* display, int left, int top) {
    test.motion(display, -1, left, top, 0);
    x.flush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    test.button(display, 1, True, 0);
    test.button(display, 1, False, 0);
    x.flush(display);
}

// Moves the pointer to a place where it covers nothing of the program (so no tooltip hides a
// control the next click aims at).
inline void park_pointer(const XTest& test, const x11_windows::Xlib& x, Display* display) {
    test.motion(display, -1, 1, 1, 0);
    x.flush(display);
}

// Sends a key press and release to `window` (XSendEvent), with modifier `state` (ControlMask,
// ...). GTK takes such keys when the program runs with GDK_CORE_DEVICE_EVENTS=1.
inline bool send_key(const x11_windows::Xlib& x, Display* display, Window window, KeySym key, unsigned state) {
    auto to_keycode = x.get<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
    if (!to_keycode) return false;
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = x.root_window(display);
    event.xkey.subwindow = 0;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.state = state;
    event.xkey.keycode = to_keycode(display, key);
    event.xkey.same_screen = True;
    x.send_event(display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    x.send_event(display, window, True, KeyReleaseMask, &event);
    x.flush(display);
    return event.xkey.keycode != 0;
}

// A key pressed and released on the keyboard itself (XTest), for the window with the input focus:
// what a toolkit's own widgets (a file dialog's typed path) take as typing, where a sent event
// is not.
inline bool press_key(const XTest& test, const x11_windows::Xlib& x, Display* display, KeySym key) {
    auto to_keycode = x.get<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
    if (!to_keycode || !test.key) return false;
    const unsigned code = to_keycode(display, key);
    if (code == 0) return false;
    test.key(display, code, True, 0);
    test.key(display, code, False, 0);
    x.flush(display);
    return true;
}

}  // namespace x11_input
