// Accessible names where the toolkit is GTK: written into the ATK objects of the native widgets.
#include "gui/accessible.h"

#include <dlfcn.h>

namespace orven {

namespace {

// The few GTK and ATK calls needed, looked up in the libraries wxWidgets has loaded already, so
// the build needs no GTK development files. Every pointer is null when a library is missing, and
// then nothing is named (the window works as before).
struct Atk {
    using Object = void;
    template <typename F>
    static F find(const char* name) {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    Object* (*widget_accessible)(void*) = find<Object* (*)(void*)>("gtk_widget_get_accessible");
    void (*set_name)(Object*, const char*) = find<void (*)(Object*, const char*)>("atk_object_set_name");
    void (*set_description)(Object*, const char*) =
        find<void (*)(Object*, const char*)>("atk_object_set_description");
    const char* (*get_name)(Object*) = find<const char* (*)(Object*)>("atk_object_get_name");
    const char* (*get_description)(Object*) = find<const char* (*)(Object*)>("atk_object_get_description");
    int (*child_count)(Object*) = find<int (*)(Object*)>("atk_object_get_n_accessible_children");
    Object* (*ref_child)(Object*, int) = find<Object* (*)(Object*, int)>("atk_object_ref_accessible_child");
    int (*role)(Object*) = find<int (*)(Object*)>("atk_object_get_role");
    int (*role_for_name)(const char*) = find<int (*)(const char*)>("atk_role_for_name");
    void (*unref)(void*) = find<void (*)(void*)>("g_object_unref");
    void (*set_role)(Object*, int) = find<void (*)(Object*, int)>("atk_object_set_role");

    bool ok() const {
        return widget_accessible && set_name && set_description && get_name && get_description && child_count &&
               ref_child && role && role_for_name && unref;
    }

    static const Atk& get() {
        static const Atk atk;
        return atk;
    }

    Object* of(wxWindow* control) const {
        return ok() && control != nullptr && control->GetHandle() != nullptr
                   ? widget_accessible(control->GetHandle())
                   : nullptr;
    }

    // Whether an object inside a control is a part the user reaches on its own (and so needs the
    // control's name), or holds such parts.
    bool focusable_part(int r) const {
        for (const char* name : {"text", "slider", "push button", "toggle button", "combo box", "spin button"}) {
            if (r == role_for_name(name)) return true;
        }
        return false;
    }
    bool container(int r) const {
        for (const char* name : {"filler", "panel"}) {
            if (r == role_for_name(name)) return true;
        }
        return false;
    }

    // Names the parts inside `object` (a list's entry, a slider's scale, a file picker's button);
    // a list's popup menu and a slider's value labels keep their own texts.
    void name_parts(Object* object, const char* name, const char* description, int depth) const {
        if (depth > 3) return;
        const int count = child_count(object);
        for (int i = 0; i < count; ++i) {
            Object* child = ref_child(object, i);
            if (child == nullptr) continue;
            const int r = role(child);
            if (focusable_part(r)) {
                if (name) set_name(child, name);
                if (description) set_description(child, description);
            }
            if (container(r) || focusable_part(r)) name_parts(child, name, description, depth + 1);
            unref(child);
        }
    }
};

}  // namespace

void set_accessible(wxWindow* control, const wxString& name, const wxString& description) {
    if (control == nullptr) return;
    control->SetName(name);
    const Atk& atk = Atk::get();
    Atk::Object* object = atk.of(control);
    if (object == nullptr) return;
    const std::string name_text = name.utf8_string();
    const std::string description_text = description.utf8_string();
    const char* d = description.empty() ? nullptr : description_text.c_str();
    atk.set_name(object, name_text.c_str());
    if (d) atk.set_description(object, d);
    atk.name_parts(object, name_text.c_str(), d, 0);
}

void set_accessible_description(wxWindow* control, const wxString& description) {
    const Atk& atk = Atk::get();
    Atk::Object* object = atk.of(control);
    if (object == nullptr) return;
    const std::string text = description.utf8_string();
    atk.set_description(object, text.c_str());
    atk.name_parts(object, nullptr, text.c_str(), 0);
}

void set_accessible_role(wxWindow* control, const char* role) {
    const Atk& atk = Atk::get();
    Atk::Object* object = atk.of(control);
    if (object == nullptr || atk.set_role == nullptr || role == nullptr) return;
    const int r = atk.role_for_name(role);
    if (r > 0) atk.set_role(object, r);
}

AccessibleText accessible_text(wxWindow* control) {
    const Atk& atk = Atk::get();
    Atk::Object* object = atk.of(control);
    if (object == nullptr) return {};
    const char* name = atk.get_name(object);
    const char* description = atk.get_description(object);
    return {name ? name : "", description ? description : ""};
}

bool accessibility_available() { return Atk::get().ok(); }

namespace {

// The few GTK calls a label's mnemonic needs, looked up as above.
struct Mnemonics {
    template <typename F>
    static F find(const char* name) {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    void (*set_mnemonic_widget)(void*, void*) = find<void (*)(void*, void*)>("gtk_label_set_mnemonic_widget");
    void* (*mnemonic_widget)(void*) = find<void* (*)(void*)>("gtk_label_get_mnemonic_widget");
    int (*can_focus)(void*) = find<int (*)(void*)>("gtk_widget_get_can_focus");
    void* (*children)(void*) = find<void* (*)(void*)>("gtk_container_get_children");
    unsigned long (*container_type)() = find<unsigned long (*)()>("gtk_container_get_type");
    unsigned long (*label_type)() = find<unsigned long (*)()>("gtk_label_get_type");
    int (*is_a)(void*, unsigned long) = find<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    void (*free_list)(void*) = find<void (*)(void*)>("g_list_free");

    bool ok() const {
        return set_mnemonic_widget && mnemonic_widget && can_focus && children && container_type && label_type && is_a && free_list;
    }
    static const Mnemonics& get() {
        static const Mnemonics m;
        return m;
    }

    // GList, as GLib lays it out.
    struct List {
        void* data;
        List* next;
        List* prev;
    };

    // The first widget at or below `widget` that takes the focus, or null.
    void* focusable(void* widget, int depth = 0) const {
        if (widget == nullptr || depth > 6) return nullptr;
        if (can_focus(widget)) return widget;
        if (!is_a(widget, container_type())) return nullptr;
        auto* list = static_cast<List*>(children(widget));
        void* found = nullptr;
        for (List* item = list; item != nullptr && found == nullptr; item = item->next) {
            found = focusable(item->data, depth + 1);
        }
        free_list(list);
        return found;
    }
};

}  // namespace

void set_mnemonic_target(wxWindow* label, wxWindow* control) {
    const Mnemonics& gtk = Mnemonics::get();
    if (!gtk.ok() || label == nullptr || control == nullptr || label->GetHandle() == nullptr) return;
    void* label_widget = label->GetHandle();
    if (!gtk.is_a(label_widget, gtk.label_type())) return;
    void* target = gtk.focusable(control->GetHandle());
    if (target != nullptr && gtk.mnemonic_widget(label_widget) != target) gtk.set_mnemonic_widget(label_widget, target);
}

}  // namespace orven
