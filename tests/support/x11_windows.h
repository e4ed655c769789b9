#pragma once
// Finding a program's top-level window on the X display and closing it as a user does (the
// WM_DELETE_WINDOW a window manager sends for the close box). Xlib is loaded at run time, so
// nothing that includes this links it.
//
// Include this header last: Xlib's macros (None, Status, Bool, ...) must not reach anything else.

#include <dlfcn.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace x11_windows {

// The few Xlib calls needed, looked up at run time.
struct Xlib {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) const { return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr; }
    decltype(&XOpenDisplay) open_display = get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) close_display = get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XDefaultRootWindow) root_window = get<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
    decltype(&XQueryTree) query_tree = get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XInternAtom) intern_atom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XGetWindowProperty) get_property = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XGetWindowAttributes) get_attributes = get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    decltype(&XSelectInput) select_input = get<decltype(&XSelectInput)>("XSelectInput");
    decltype(&XPending) pending = get<decltype(&XPending)>("XPending");
    decltype(&XNextEvent) next_event = get<decltype(&XNextEvent)>("XNextEvent");
    decltype(&XConnectionNumber) connection_number = get<decltype(&XConnectionNumber)>("XConnectionNumber");
    decltype(&XSendEvent) send_event = get<decltype(&XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    decltype(&XSetErrorHandler) set_error_handler = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");
    // For DesktopWorkArea only.
    decltype(&XCreateSimpleWindow) create_simple_window = get<decltype(&XCreateSimpleWindow)>("XCreateSimpleWindow");
    decltype(&XChangeProperty) change_property = get<decltype(&XChangeProperty)>("XChangeProperty");
    decltype(&XSync) sync = get<decltype(&XSync)>("XSync");
    bool ok() const {
        return open_display && close_display && root_window && query_tree && intern_atom && get_property &&
               get_attributes && select_input && pending && next_event && connection_number && send_event &&
               flush && free && set_error_handler;
    }
    Xlib() {
        // A window can be destroyed between its map and our look at it; Xlib's default handler
        // would end this process on the BadWindow that follows. Such a window is simply not ours.
        if (ok()) previous_handler = set_error_handler([](Display*, XErrorEvent*) { return 0; });
    }
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    ~Xlib() {
        if (ok()) set_error_handler(previous_handler);
        if (lib) dlclose(lib);
    }

private:
    XErrorHandler previous_handler = nullptr;
};

class XConnection {
public:
    XConnection(const Xlib& x) : x_(x), display_(x.open_display(nullptr)) {}
    ~XConnection() {
        if (display_) x_.close_display(display_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return display_; }

private:
    const Xlib& x_;
    Display* display_;
};

inline std::string property_text(const Xlib& x, Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.get_property(display, window, property, 0, 1024, False, type, &actual, &format, &items, &after, &data) !=
            Success ||
        data == nullptr) {
        return {};
    }
    std::string text;
    if (format == 8) text.assign(reinterpret_cast<char*>(data), items);
    if (format == 32 && items > 0) text = std::to_string(*reinterpret_cast<unsigned long*>(data));
    x.free(data);
    return text;
}

inline bool viewable(const Xlib& x, Display* display, Window window) {
    XWindowAttributes attributes{};
    return x.get_attributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A viewable window at or below `under` that belongs to process `pid` and whose title holds
// `title`, or 0.
inline Window find_shown_window(const Xlib& x, Display* display, Window under, pid_t pid, const std::string& title) {
    const Atom net_wm_name = x.intern_atom(display, "_NET_WM_NAME", False);
    const Atom net_wm_pid = x.intern_atom(display, "_NET_WM_PID", False);
    const Atom utf8_string = x.intern_atom(display, "UTF8_STRING", False);
    if (property_text(x, display, under, net_wm_pid, XA_CARDINAL) == std::to_string(pid) &&
        property_text(x, display, under, net_wm_name, utf8_string).find(title) != std::string::npos &&
        viewable(x, display, under)) {
        return under;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!x.query_tree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find_shown_window(x, display, children[i], pid, title);
    if (children) x.free(children);
    return found;
}

// Asks the window to close, as a window manager does when the user clicks its close box.
inline void send_delete_window(const Xlib& x, Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.intern_atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    x.send_event(display, window, False, NoEventMask, &event);
    x.flush(display);
}

// What a window manager with a desktop panel announces (EWMH): the part of the screen that windows
// may take, `width` x `height` from the top left. Toolkits size their windows to it (GTK reads
// _NET_WORKAREA once a window manager says it supports it). Lasts while `display` stays open.
inline bool announce_work_area(const Xlib& x, Display* display, long width, long height) {
    if (!x.create_simple_window || !x.change_property || !x.sync) return false;
    const Window root = x.root_window(display);
    const Window check = x.create_simple_window(display, root, 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* name) { return x.intern_atom(display, name, False); };
    auto set_cardinals = [&](Window w, const char* name, Atom type, std::initializer_list<long> values) {
        const std::vector<long> data(values);
        x.change_property(display, w, atom(name), type, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    };
    set_cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    set_cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    const char name[] = "orven-test-desktop";
    x.change_property(display, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(name), static_cast<int>(sizeof name - 1));
    set_cardinals(root, "_NET_SUPPORTED", XA_ATOM,
                  {static_cast<long>(atom("_NET_WORKAREA")), static_cast<long>(atom("_NET_CURRENT_DESKTOP")),
                   static_cast<long>(atom("_NET_NUMBER_OF_DESKTOPS")),
                   static_cast<long>(atom("_NET_SUPPORTING_WM_CHECK"))});
    set_cardinals(root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {1});
    set_cardinals(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
    set_cardinals(root, "_NET_WORKAREA", XA_CARDINAL, {0, 0, width, height});
    x.sync(display, False);
    return true;
}

}  // namespace x11_windows
