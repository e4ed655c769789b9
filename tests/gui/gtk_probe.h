#pragma once
// What the toolkit underneath the window holds, read the way assistive technologies and the
// keyboard reach it: the accessibility (ATK) objects of the native widgets, and key presses sent
// to a native window. GTK and ATK are reached by name in the libraries wxWidgets has loaded, so
// the tests need no GTK development files.

#include <dlfcn.h>

#include <string>
#include <vector>

#include <wx/window.h>

namespace orven::gui_test::gtk {

template <typename F>
F fn(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// One object of the accessibility tree.
struct AtkNode {
    std::string role;  // "push button", "text", "slider", ...
    std::string name;
    std::string description;
    bool visible = false;
    std::vector<AtkNode> children;
};

inline bool available() {
    return fn<void*>("gtk_widget_get_accessible") != nullptr && fn<void*>("atk_object_get_name") != nullptr;
}

inline AtkNode read(void* object, int depth) {
    static auto get_name = fn<const char* (*)(void*)>("atk_object_get_name");
    static auto get_description = fn<const char* (*)(void*)>("atk_object_get_description");
    static auto get_role = fn<int (*)(void*)>("atk_object_get_role");
    static auto role_name = fn<const char* (*)(int)>("atk_role_get_name");
    static auto child_count = fn<int (*)(void*)>("atk_object_get_n_accessible_children");
    static auto ref_child = fn<void* (*)(void*, int)>("atk_object_ref_accessible_child");
    static auto ref_states = fn<void* (*)(void*)>("atk_object_ref_state_set");
    static auto has_state = fn<int (*)(void*, int)>("atk_state_set_contains_state");
    static auto state_for_name = fn<int (*)(const char*)>("atk_state_type_for_name");
    static auto unref = fn<void (*)(void*)>("g_object_unref");

    AtkNode node;
    const char* name = get_name(object);
    const char* description = get_description(object);
    const char* role = role_name(get_role(object));
    node.name = name ? name : "";
    node.description = description ? description : "";
    node.role = role ? role : "";
    if (void* states = ref_states(object)) {
        node.visible = has_state(states, state_for_name("visible")) != 0;
        unref(states);
    }
    if (depth < 30) {
        const int count = child_count(object);
        for (int i = 0; i < count; ++i) {
            void* child = ref_child(object, i);
            if (child == nullptr) continue;
            node.children.push_back(read(child, depth + 1));
            unref(child);
        }
    }
    return node;
}

// The accessibility object of a window's native widget, with everything below it.
inline AtkNode tree(wxWindow* window) {
    static auto accessible = fn<void* (*)(void*)>("gtk_widget_get_accessible");
    return read(accessible(window->GetHandle()), 0);
}

// Roles of the objects a user operates (and a screen reader must name).
inline bool operable(const std::string& role) {
    for (const char* r : {"push button", "toggle button", "check box", "radio button", "text", "combo box", "slider",
                          "spin button"}) {
        if (role == r) return true;
    }
    return false;
}

// The visible operable objects of a tree that are not parts of another operable object (a list's
// entry, a file picker's inner list), outside menus.
inline void controls(const AtkNode& node, std::vector<const AtkNode*>& out, bool inside_control = false) {
    if (node.role == "menu bar" || node.role == "menu") return;
    const bool is_control = operable(node.role) && node.visible && !inside_control;
    if (is_control) out.push_back(&node);
    for (const AtkNode& child : node.children) controls(child, out, inside_control || operable(node.role));
}

// The native widget of a window is mapped (shown on the display).
inline bool mapped(wxWindow* window) {
    static auto get_mapped = fn<int (*)(void*)>("gtk_widget_get_mapped");
    return window->GetHandle() != nullptr && get_mapped(window->GetHandle()) != 0;
}

// The width GTK gave a window's native widget, in pixels (0 before it is laid out).
inline int allocated_width(wxWindow* window) {
    static auto width = fn<int (*)(void*)>("gtk_widget_get_allocated_width");
    return window->GetHandle() != nullptr && width != nullptr ? width(window->GetHandle()) : 0;
}

// Modifier masks for send_key (GDK's).
inline constexpr unsigned CONTROL = 1u << 2;
inline constexpr unsigned ALT = 1u << 3;

// Sends a key press and release (a GDK key value, e.g. GDK_KEY_Return 0xff0d) with `modifiers`
// (CONTROL, ALT) to the native window of `window`, as the keyboard delivers it. False when it
// could not be sent.
inline bool send_key(wxWindow* window, unsigned keyval, unsigned modifiers = 0) {
    static auto send = fn<int (*)(void*, unsigned, unsigned)>("gtk_test_widget_send_key");
    static auto focus = fn<void* (*)(void*)>("gtk_window_get_focus");
    static auto child = fn<void* (*)(void*)>("gtk_bin_get_child");
    // GTK delivers a key to the window's focused widget; the helper needs a widget inside the
    // window (it looks for the input windows below the widget's parent).
    void* top = window->GetHandle();
    void* inside = top ? focus(top) : nullptr;
    if (inside == nullptr && top != nullptr) inside = child(top);
    return send != nullptr && inside != nullptr && send(inside, keyval, modifiers) != 0;
}

inline constexpr unsigned KEY_RETURN = 0xff0d;
inline constexpr unsigned KEY_ESCAPE = 0xff1b;
inline constexpr unsigned KEY_TAB = 0xff09;

// Ends a native dialog's modal run with a response (GTK_RESPONSE_CANCEL is -6).
inline void respond(wxWindow* dialog, int response) {
    static auto dialog_response = fn<void (*)(void*, int)>("gtk_dialog_response");
    dialog_response(dialog->GetHandle(), response);
}

}  // namespace orven::gui_test::gtk
