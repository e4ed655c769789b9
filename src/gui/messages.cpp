#include "gui/messages.h"

#include <cstddef>
#include <iterator>

#include <wx/msgdlg.h>

namespace orven {

namespace {

constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(MESSAGES); ++i) {
        if (MESSAGES[i].id != static_cast<Message>(i)) return false;
    }
    return true;
}
static_assert(in_order(), "MESSAGES lists every message once, in the order of Message");
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(Message::bench_not_ready) + 1);

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

const MessageForm& message_form(Message id) { return MESSAGES[static_cast<std::size_t>(id)]; }

std::string message_text(Message id, std::initializer_list<std::string_view> parts) {
    constexpr std::string_view SLOT = "{}";
    const std::string_view form = message_form(id).text;
    std::string text;
    auto part = parts.begin();
    std::size_t from = 0;
    for (std::size_t at = form.find(SLOT); at != std::string_view::npos && part != parts.end();
         at = form.find(SLOT, from)) {
        text.append(form.substr(from, at - from));
        text.append(*part++);
        from = at + SLOT.size();
    }
    text.append(form.substr(from));
    return text;
}

int show_message(wxWindow* parent, Message id, std::initializer_list<std::string_view> parts) {
    return show_message_text(parent, id, message_text(id, parts));
}

int show_message_text(wxWindow* parent, Message id, const std::string& text) {
    const MessageForm& form = message_form(id);
    wxMessageDialog dialog(parent, utf8(text), utf8(form.title), form.style);
    return dialog.ShowModal();
}

}  // namespace orven
